#pragma once
// The launcher's one look: the palette, the text styles and the dark style mapped onto ImGui.
// ImGui colours are straight (not premultiplied) alpha: "white at alpha a" is (255, 255, 255, a).

#include <string_view>

#include <imgui.h>

#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/paint.hpp"

namespace ui {

// The named font families next to toolkit::proportional and toolkit::monospace.
inline constexpr std::string_view semibold = "semibold";
inline constexpr std::string_view bold = "bold";

namespace style {

// The palette.
inline constexpr ImU32 text = IM_COL32(245, 245, 247, 255);
inline constexpr ImU32 text_secondary = IM_COL32(160, 160, 170, 255);
inline constexpr ImU32 text_dim = IM_COL32(105, 105, 115, 255);
inline constexpr ImU32 accent = IM_COL32(0, 116, 228, 255);
inline constexpr ImU32 success = IM_COL32(88, 160, 40, 255);
inline constexpr ImU32 danger = IM_COL32(240, 96, 88, 255);
inline constexpr ImU32 panel = IM_COL32(32, 32, 37, 255);
inline constexpr ImU32 hover = IM_COL32(44, 44, 50, 255);
inline constexpr ImU32 card = IM_COL32(22, 22, 25, 255);
inline constexpr ImU32 dialog = IM_COL32(30, 30, 35, 255);
inline constexpr ImU32 outline = IM_COL32(38, 38, 44, 255);
inline constexpr ImU32 background = IM_COL32(16, 16, 18, 255);
inline constexpr ImU32 dark_text = IM_COL32(16, 16, 18, 255);
inline constexpr ImU32 players_dot = IM_COL32(92, 214, 92, 255);
inline constexpr ImU32 discord = IM_COL32(88, 101, 242, 255);
inline constexpr ImU32 gitlab = IM_COL32(226, 67, 41, 255);

// A colour written premultiplied (as the look is specified) in ImGui's straight alpha.
ImU32 from_premultiplied(int r, int g, int b, int a);

enum class TextStyle { small, body, monospace, button, heading };
toolkit::FontId font(TextStyle style);

// What the dark style holds beyond ImGuiStyle.
struct Extras {
    ImU32 panel_fill = IM_COL32(16, 16, 18, 255);
    ImU32 faint_background = IM_COL32(22, 22, 25, 255);
    ImU32 extreme_background = IM_COL32(32, 32, 37, 255);
    ImU32 link = IM_COL32(0, 116, 228, 255);
    float widget_height = 32;
    // ImGui draws no shadows: windows that want one call toolkit::paint_window_shadow with this;
    // popups, menus and tooltips get it from the toolkit.
    toolkit::Shadow window_shadow{{0, 10}, 28, 0, IM_COL32(0, 0, 0, 150)};
};
const Extras& extras();

// Dear ImGui's dark colours, then the launcher's settings over them.
void apply_dark(ImGuiStyle& style);

} // namespace style
} // namespace ui
