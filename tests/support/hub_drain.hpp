#pragma once
// For page tests over a hub of their own (test::CoreParts::hub, no application object): what a
// social page pushed, performed as the window's drain performs it and through the same functions,
// the interface's part (ui::social_step) and the hub's (friends::perform_on_hub,
// reviews::apply_review_action, safety::handle_action, hq::perform_on_hub). What only the core
// does (the dock's open state saved, an invite's join address, a game launched or installed, the
// party, the app page closed) is not performed: a test of that drives the application.
//
//   test::CoreParts core;
//   core.hub.emplace(fake.url(), token, "", util::Repaint{});
//   ui.frame([&](const toolkit::Context& ctx) {
//       friends::draw_dock(own.social, core.view(), menu, ctx, actions);
//       test::apply_reads(*core.hub, actions);
//   });
//   test::apply_to_hub(core, own, std::move(actions));

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

#include "main/actions.hpp"
#include "main/hq_action.hpp"
#include "main/review_actions.hpp"
#include "main/safety_actions.hpp"
#include "main/social_actions.hpp"
#include "support/core_parts.hpp"
#include "support/read_actions.hpp"
#include "ui/reviews/section_state.hpp"
#include "ui/social_ui.hpp"

namespace test {

// The window's records the social pages keep (ui::FrameUi's social records and the game page's
// review editors).
struct SocialRecords {
    ui::SocialUi social;
    reviews::SectionStates reviews;
};

// The reads of the frame (the fetches its cached views wanted, the posted comment and finished
// save it took) taken out of `actions` and performed on the hub; what the user asked for stays.
inline void apply_reads(hub::Hub& hub, launcher::Actions& actions)
{
    const auto kept = std::stable_partition(actions.begin(), actions.end(),
                                            [](const launcher::UiAction& a) { return !is_read_action(a); });
    launcher::Actions reads;
    std::move(kept, actions.end(), std::back_inserter(reads));
    actions.erase(kept, actions.end());
    for (launcher::UiAction& read : reads)
        friends::perform_on_hub(hub, std::move(std::get<launcher::UiAction::Social>(read.action).social));
}

// Each action in push order: the interface's part against the core's view as the action finds
// it, then the hub's part; the answers that follow (a review sent) join the back of the queue.
inline void apply_to_hub(CoreParts& core, SocialRecords& own, launcher::Actions actions)
{
    using launcher::UiAction;
    std::deque<UiAction> queue(std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    while (!queue.empty()) {
        UiAction action = std::move(queue.front());
        queue.pop_front();
        ui::social_step(own.social, own.reviews, core.view(), action);
        if (!core.hub) continue;
        hub::Hub& hub = *core.hub;
        if (auto* social = std::get_if<UiAction::Social>(&action.action))
            friends::perform_on_hub(hub, std::move(social->social));
        if (auto* review = std::get_if<UiAction::Review>(&action.action))
            for (UiAction& next : reviews::apply_review_action(hub, std::move(review->review)))
                queue.push_back(std::move(next));
        if (auto* safety = action.get<UiAction::Safety>(); safety && safety->action)
            safety::handle_action(hub, *safety->action);
        if (auto* hq = action.get<UiAction::Hq>()) hq::perform_on_hub(hub, hq->hq);
    }
}

// The hub's part of the core's frame step, for a test that waits on the hub's workers: the
// refresh, the push channel and the people search when due, and the HQ's first load. The notices
// it gathered are dropped (a test of those drives the application).
inline hub::Clock::time_point tick(CoreParts& core, hub::Clock::time_point now)
{
    if (!core.hub) return now;
    const auto wake = core.hub->tick(now, std::nullopt, core.state.pending_sessions);
    core.hub->load_hq();
    (void)core.hub->drain_notices();
    return wake;
}

} // namespace test
