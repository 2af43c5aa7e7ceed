#pragma once
// The do-not-disturb controls: the moon glyph, the friends dock's moon button with its right-click
// menu, and the block of the settings menu. All of them only push `ui::UiAction::SetDoNotDisturb`;
// the action drain changes the settings.

#include <cstddef>

#include <imgui.h>

#include "dnd/mode.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace dnd {

// What the controls read: the settings and whether a game started from the launcher runs (the
// core's), and how many notices wait for do-not-disturb to end (`held`).
struct MenuView {
    Settings settings;
    bool playing = false;
    std::size_t held = 0;
};
MenuView menu_view(const launcher::CoreView& core, std::size_t held);

// The tilted crescent, 2 × radius high, as one filled mesh in `color`.
void paint_moon(ImDrawList* list, ImU32 color, ImVec2 centre, float radius);

// The 26 × 26 round moon button centred on `centre`: a click turns do-not-disturb off when it is on
// (automatic mode included), else on until turned off; a right click opens `context_menu`.
void dnd_button(const MenuView& view, const toolkit::Context& ctx, ImGuiID id, ui::Actions& actions,
                ImVec2 centre);

// The button's right-click menu (a popup the button opens); closes on a choice.
void context_menu(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions);

// The do-not-disturb block of the settings menu at the cursor: a header row with the status, then
// the choices; choosing keeps the menu open.
void settings_section(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions);

// The four chips ("Off", "1 hour", "Tomorrow", "Always") and the two checkboxes, shared by both menus.
void menu_options(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions,
                  bool close_on_choice);

} // namespace dnd
