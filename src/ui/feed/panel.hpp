#pragma once
// "Friends activity" on the Home page: what friends (and the user) recently did, one sentence per
// row with the person's avatar and a medallion; a row opens what it talks about.

#include <cstdint>
#include <vector>

#include "social/hub/fwd.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/memory.hpp"

namespace feed {

// The events the panel shows (by their place in the feed), worked out once for each version of
// the feed and kept in the toolkit's memory under shown_events_id(): a frame over a feed that
// stands neither copies nor filters it.
struct ShownEvents {
    std::uint64_t version = 0; // of the feed they were picked from (hub::FeedView)
    std::vector<std::uint32_t> rows;
};
const std::vector<std::uint32_t>& shown_events(const toolkit::Context& ctx, const hub::FeedView& view);
toolkit::Id shown_events_id();

// A hub that is reachable, or backing off while it still holds events.
bool activity_available(const launcher::CoreView& core);
// The panel: the full available width with `fill`, else at most 640.
void draw_friends_activity(const launcher::CoreView& core, bool fill, const toolkit::Context& ctx,
                           ui::Actions& actions);

} // namespace feed
