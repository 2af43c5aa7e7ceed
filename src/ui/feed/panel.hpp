#pragma once
// "Friends activity" on the Home page: what friends (and the user) recently did, one sentence per
// row with the person's avatar and a medallion; a row opens what it talks about.

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace feed {

// A hub that is reachable, or backing off while it still holds events.
bool activity_available(const launcher::CoreView& core);
// The panel: the full available width with `fill`, else at most 640.
void draw_friends_activity(const launcher::CoreView& core, bool fill, const toolkit::Context& ctx,
                           ui::Actions& actions);

} // namespace feed
