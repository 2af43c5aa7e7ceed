#pragma once
// Stars: the shape, the toggle beside the game page title, the context menus of cover cards and
// of the side panel's starred entries, the side panel's hint row and the "PREVIEW" badge of
// staged art. Every change is a UiAction::SetFavorite; nothing here touches State.

#include <array>
#include <cstddef>
#include <string_view>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace library {

// Ten outline points, point 0 straight up; inner points at 0.45 r.
std::array<ImVec2, 10> star_points(ImVec2 centre, float radius);
// Filled: a fan and a 1 px outline; else a 1.4 px outline. A transparent colour paints nothing.
void paint_star(ImDrawList* list, bool filled, ImU32 colour, ImVec2 centre, float radius);

// The 36 × 36 toggle 32 px right of the title drawn at `title_anchor` (its left end, bottom)
// in the 46 px bold family.
void star_button(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index, ImDrawList* list,
                 ui::Actions& actions, ImVec2 title_anchor);

// Menu entries, to be called inside the context popup of a cover card or a starred entry.
void card_menu(const toolkit::Context& ctx, ui::Actions& actions, const std::string& app, bool starred);
void sidebar_item_menu(const toolkit::Context& ctx, ui::Actions& actions, const std::string& app);

// The side panel's row when its starred list shows nothing.
void star_icon(const toolkit::Context& ctx, std::string_view text);
// The hint text for that row.
std::string_view star_hint(bool any_starred);

// "PREVIEW" on a dark pill whose top-right corner is `top_right`.
void preview_badge(const toolkit::Context& ctx, ImDrawList* list, ImVec2 top_right);

} // namespace library
