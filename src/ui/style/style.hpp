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
inline constexpr ImU32 white = IM_COL32(255, 255, 255, 255); // text on coloured fills and scrims
inline constexpr ImU32 transparent = IM_COL32(0, 0, 0, 0);

// `colour` with its alpha replaced.
constexpr ImU32 with_alpha(ImU32 colour, unsigned alpha)
{
    return (colour & ~IM_COL32_A_MASK) | ((alpha & 0xFFu) << IM_COL32_A_SHIFT);
}
// Black at `alpha`: the shade laid over pictures, behind modals and in shadows.
constexpr ImU32 scrim(unsigned alpha) { return with_alpha(IM_COL32(0, 0, 0, 0), alpha); }
inline constexpr ImU32 modal_dim = scrim(160);
inline constexpr ImU32 window_shadow = scrim(150);

// Controls and fills beyond the base palette.
inline constexpr ImU32 menu_item_hover = IM_COL32(56, 56, 64, 255);
inline constexpr ImU32 menu_item_active = IM_COL32(64, 64, 72, 255);
inline constexpr ImU32 field_hover = IM_COL32(56, 56, 63, 255);
inline constexpr ImU32 toggle_track_hover = IM_COL32(60, 60, 68, 255);
inline constexpr ImU32 track = IM_COL32(44, 44, 50, 255);         // empty part of a bar or ring
inline constexpr ImU32 row_hover = IM_COL32(32, 32, 37, 255);     // a list row or bar under the pointer
inline constexpr ImU32 free_space = IM_COL32(16, 16, 18, 255);    // the free part of the disk bar
inline constexpr ImU32 loading_pulse = IM_COL32(56, 56, 63, 255); // the far end of a placeholder's pulse
inline constexpr ImU32 do_not_disturb = IM_COL32(244, 172, 60, 255);
inline constexpr ImU32 caution = IM_COL32(232, 170, 70, 255);         // a warning that blocks nothing
inline constexpr ImU32 popup = IM_COL32(38, 38, 44, 255);            // the maintainer's dialogs
inline constexpr ImU32 favourite_star = IM_COL32(255, 196, 64, 255);
inline constexpr ImU32 star_outline = IM_COL32(204, 204, 204, 204); // a star not yet set, over a picture
inline constexpr ImU32 rise = IM_COL32(110, 200, 90, 255);          // a figure that went up
inline constexpr ImU32 chart_rest = IM_COL32(92, 92, 104, 255);     // the apps a chart does not name
inline constexpr ImU32 storage_other = IM_COL32(90, 90, 101, 255);  // disk space used outside the launcher
// The per-app colours of the storage page, by slot modulo 6.
inline constexpr ImU32 storage_apps[6] = {
    IM_COL32(0x4C, 0x92, 0xF5, 255), IM_COL32(0xA0, 0x76, 0xF0, 255), IM_COL32(0x38, 0xC4, 0xAC, 255),
    IM_COL32(0xF0, 0xAC, 0x40, 255), IM_COL32(0xE8, 0x68, 0xA4, 255), IM_COL32(0x92, 0xCC, 0x54, 255),
};
// The play-time heat map's cells from little to much play (an empty cell is `panel`).
inline constexpr ImU32 heat_levels[4] = {
    IM_COL32(0x16, 0x3a, 0x68, 255), IM_COL32(0x1c, 0x5c, 0xaa, 255), IM_COL32(0x2e, 0x80, 0xe6, 255),
    IM_COL32(0x6e, 0xb0, 0xff, 255),
};

// The social pages beyond the base palette.
inline constexpr ImU32 leader_crown = favourite_star;             // over the party leader's face
inline constexpr ImU32 invited_ring = IM_COL32(63, 63, 69, 153); // around a face still invited
// Tints over a picture: an offline friend's face, a gamerpic not yet unlocked.
inline constexpr ImU32 dimmed_picture = IM_COL32(150, 150, 150, 255);
inline constexpr ImU32 locked_picture = IM_COL32(0x5a, 0x5a, 0x5a, 255);
inline constexpr ImU32 locked_icon = IM_COL32(96, 96, 96, 191); // an achievement not yet unlocked
inline constexpr ImU32 heart = IM_COL32(240, 84, 110, 255);      // a post the user hearted
inline constexpr ImU32 review_positive = IM_COL32(0x66, 0xC0, 0xF4, 255);
inline constexpr ImU32 review_negative = IM_COL32(0xDE, 0x68, 0x4A, 255);
// The discs of people without a picture on a notice card, by user id modulo 8.
inline constexpr ImU32 person_discs[8] = {
    IM_COL32(88, 101, 242, 255), IM_COL32(46, 160, 120, 255), IM_COL32(200, 92, 140, 255), IM_COL32(222, 140, 60, 255),
    IM_COL32(64, 150, 210, 255), IM_COL32(150, 110, 220, 255), IM_COL32(190, 80, 80, 255), IM_COL32(80, 170, 170, 255),
};

// Medals of the leaderboard ranks 1 to 3 (gold also the trophy), achievements and badge tiers.
inline constexpr ImU32 medal_gold = IM_COL32(0xEC, 0xC0, 0x5C, 255);
inline constexpr ImU32 medal_silver = IM_COL32(0xBE, 0xC8, 0xD6, 255);
inline constexpr ImU32 medal_bronze = IM_COL32(0xCD, 0x8C, 0x5C, 255);
inline constexpr ImU32 achievement_gold = IM_COL32(244, 194, 78, 255);
inline constexpr ImU32 badge_gold = achievement_gold;
inline constexpr ImU32 badge_silver = IM_COL32(192, 192, 200, 255);
inline constexpr ImU32 badge_bronze = IM_COL32(205, 127, 50, 255);

// A controller's face buttons in their maker's colours: south, east, west, north.
inline constexpr ImU32 pad_a = IM_COL32(96, 186, 70, 255);
inline constexpr ImU32 pad_b = IM_COL32(222, 72, 64, 255);
inline constexpr ImU32 pad_x = IM_COL32(64, 140, 230, 255);
inline constexpr ImU32 pad_y = IM_COL32(236, 186, 60, 255);
inline constexpr ImU32 pad_cross = IM_COL32(124, 178, 232, 255);
inline constexpr ImU32 pad_circle = IM_COL32(232, 104, 104, 255);
inline constexpr ImU32 pad_square = IM_COL32(220, 140, 200, 255);
inline constexpr ImU32 pad_triangle = IM_COL32(64, 200, 160, 255);
// The controller hint bar's glyphs: discs behind the symbols, the dark letter on a bright disc, brighter strokes.
inline constexpr ImU32 pad_hint_disc = IM_COL32(52, 52, 52, 255);
inline constexpr ImU32 pad_hint_disc_light = IM_COL32(70, 70, 70, 255);
inline constexpr ImU32 pad_dark_letter = IM_COL32(40, 30, 10, 255);
inline constexpr ImU32 pad_circle_hint = IM_COL32(255, 102, 102, 255);
inline constexpr ImU32 pad_triangle_hint = IM_COL32(64, 226, 160, 255);

// Big picture mode beyond the base palette: the quick menu's panel, the disc behind a person
// without a picture, a tile's status chip.
inline constexpr ImU32 bigpicture_menu_panel = IM_COL32(0x1c, 0x1e, 0x25, 255);
inline constexpr ImU32 bigpicture_face_disc = IM_COL32(0x3a, 0x3e, 0x4a, 255);
inline constexpr ImU32 bigpicture_status_chip = IM_COL32(0x38, 0x38, 0x3f, 255);

// A colour written premultiplied (as the look is specified) in ImGui's straight alpha.
ImU32 from_premultiplied(int r, int g, int b, int a);

// The look's colour arithmetic is on premultiplied values: a colour's channels times its alpha,
// alpha included, each 0–255.
struct Premultiplied {
    double r = 0, g = 0, b = 0, a = 0;
};
Premultiplied premultiplied(ImU32 colour);
// Each channel rounded to the nearest byte, back in ImGui's straight alpha.
ImU32 from_premultiplied(const Premultiplied& colour);
// `from` moved toward `to` by t (held to 0–1), channel by channel on premultiplied values: t 0.3
// toward transparent fades a colour to 70 %, toward white lightens it.
ImU32 blend(ImU32 from, ImU32 to, double t);
// Every premultiplied channel, alpha included, times k: darker and fainter at once.
ImU32 scaled(ImU32 colour, double k);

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
