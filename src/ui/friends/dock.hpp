#pragma once
// The friends dock: the panel in the lower right corner with the user's own entry, the counts
// and, when open, the people search and the friends list. It floats over the pages; its
// rectangle is kept under the temporary id "friends-dock" for the notice cards and the pad focus.

#include <optional>

#include "main/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}
namespace ui {
struct SocialUi;
}
namespace dnd {
struct MenuView;
}

namespace friends {

// Once per frame after the central page, with the social pages' records (its own and the open
// profile) and what the moon button reads; nothing unless the library is ready and the social
// server is reachable or backing off.
void draw_dock(ui::SocialUi& own, const launcher::CoreView& core, const dnd::MenuView& dnd_menu,
               const toolkit::Context& ctx, launcher::Actions& actions);

// For a screen that draws no dock (big picture mode): a one-pixel rectangle in the dock's place,
// its right edge at `right` and its top at `top`, so the notice cards stack above that point.
void pin_dock_point(const toolkit::Context& ctx, float right, float top);

// The tallest the dock may grow on a screen `screen_height` high: 0.7 of it within 60..560.
float dock_max_height(float screen_height);
// The height the dock moves to: its body's last height + 61 (321 before the body was measured)
// up to the maximum while open, 60 while closed.
float dock_target_height(float screen_height, bool open, std::optional<float> body_height);

} // namespace friends
