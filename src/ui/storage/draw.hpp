#pragma once
// Drawing pieces shared by the storage page, its free-up card and its two windows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace launcher {
class LauncherApp;
}

namespace storage::draw {

inline constexpr ImU32 primary = IM_COL32(0xF5, 0xF5, 0xF7, 255);
inline constexpr ImU32 secondary = IM_COL32(0xA0, 0xA0, 0xAA, 255);
inline constexpr ImU32 muted = IM_COL32(0x69, 0x69, 0x73, 255);
inline constexpr ImU32 launcher_apps = IM_COL32(0x00, 0x74, 0xE4, 255);
inline constexpr ImU32 everything_else = IM_COL32(0x5A, 0x5A, 0x65, 255);
inline constexpr ImU32 disk_track = IM_COL32(0x10, 0x10, 0x12, 255);
inline constexpr ImU32 app_track = IM_COL32(0x2C, 0x2C, 0x32, 255);
inline constexpr ImU32 danger = IM_COL32(0xF0, 0x60, 0x58, 255);
inline constexpr ImU32 pulse_to = IM_COL32(0x38, 0x38, 0x3F, 255);
inline constexpr ImU32 row_hover = IM_COL32(0x20, 0x20, 0x25, 255);
inline constexpr ImU32 line = IM_COL32(0x26, 0x26, 0x2C, 255);
inline constexpr ImU32 dialog_fill = IM_COL32(0x1E, 0x1E, 0x23, 255);

toolkit::FontId regular(float size);
toolkit::FontId semibold(float size);
toolkit::FontId bold(float size);

// One line at the cursor.
void text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour);
// Wrapped at the available width.
void wrapped(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour);
// Vertical space; the storage drawing runs with no vertical item spacing of its own.
void space(float height);
inline constexpr ImVec2 item_spacing{8, 0};

// A frame that grows with its contents: a child window with a 1-point border of `line`.
void begin_card(const char* id, ImU32 fill, float rounding, ImVec2 padding);
void end_card();

// A rounded rectangle blending towards #38383F and back, for figures still being measured.
void pulse(const toolkit::Context& ctx, ImDrawList* list, ui::Rect rect, float rounding);
// Takes its size in the layout.
void pulse_block(const toolkit::Context& ctx, ImVec2 size, float rounding);

struct LegendEntry {
    ImU32 swatch = 0;
    std::string label;
    std::string value;
};
// Swatch, label in 12.5 pt secondary and value in semibold 12.5 pt primary, wrapping 18 × 6.
void legend(const toolkit::Context& ctx, const std::vector<LegendEntry>& entries);


// "Played {}" with the lower-cased age, else "Never played".
std::string played_text(std::int64_t now, bool played, std::int64_t last_played);
std::int64_t now_secs();

// The launcher's dialog style over the whole viewport: a black backdrop at alpha 160 and a
// centred frame; `dismissed` is set by Escape or a click on the backdrop.
void begin_modal(const char* id, float max_width, bool& dismissed);
void end_modal();

} // namespace storage::draw
