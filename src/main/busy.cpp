/*
 * Decides whether the launcher is busy and, once per update, acts on a change of that answer. The
 * shorter update_busy overloads fill in the wall clock and the hub reader and end in the longest
 * one. That one first lets the stored choice expire, then compares the fresh answer with
 * dnd_state.was_busy, so notices are held or brought back only on a change.
 */
#include "main/busy.hpp"

#include <utility>
#include <vector>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "playtime/playtime.hpp"
#include "dnd/mode.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "toasts/stack.hpp"

namespace notices {

bool is_busy(const launcher::CoreView& core, std::int64_t unix_now)
{
    return dnd::is_on(core.state.dnd, core.presence.any_running(), unix_now);
}

bool is_busy(const launcher::LauncherApp& app, std::int64_t unix_now)
{
    return is_busy(launcher::core_view(app), unix_now);
}

HubPending hub_pending(const launcher::LauncherApp& app)
{
    if (!app.hub) return {};
    // The reader keeps a reference to app and looks at app.hub only when called, so both must
    // still exist then. update_busy calls it just when busy ends.
    return [&app] {
        StillPending pending;
        for (const social::Invite& invite : app.hub->invites()) pending.invites.insert(invite.id);
        if (const auto lists = app.hub->friends()) pending.friends = *lists;
        return pending;
    };
}

std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now)
{
    return update_busy(app, now, playtime::now_secs());
}

std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now)
{
    return update_busy(app, now, unix_now, hub_pending(app));
}

std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now, const HubPending& hub)
{
    const bool playing = app.presence.any_running();
    if (dnd::expire(app.state.dnd, playing, unix_now)) app.state.save();

    const bool busy = dnd::is_on(app.state.dnd, playing, unix_now);
    if (busy != app.dnd_state.was_busy) {
        app.dnd_state.was_busy = busy;
        if (busy) {
            // Without a hub no social card is shown that could be held.
            if (hub) hold_shown_cards(app.notices, app.dnd_state.held, app.state.dnd.invites_through);
        } else {
            // A moved-from vector has no promised content, hence the clear. Without a hub the held
            // notices are dropped here.
            std::vector<toasts::Notice> held = std::move(app.dnd_state.held);
            app.dnd_state.held.clear();
            if (hub)
                if (auto back = comeback(std::move(held), hub())) toasts::show(app.notices, std::move(*back));
        }
    }

    const dnd::Manual& manual = app.state.dnd.manual;
    // With until at 1000 and unix_now at 940 this returns now plus 60 s. An On without an end
    // gives no wake time.
    if (manual.kind == dnd::Manual::Kind::On && manual.until && *manual.until > unix_now)
        return now + std::chrono::seconds(*manual.until - unix_now);
    return std::nullopt;
}

} // namespace notices
