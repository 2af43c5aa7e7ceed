#pragma once
// Drawing pieces shared by the storage page, its free-up card and its two windows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace storage::draw {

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

// A frame that grows with its contents: a child window with a 1-point border of `ui::style::outline`.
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
// Swatch, label in 12.5 pt secondary and value in semibold 12.5 pt primary text, wrapping 18 × 6.
void legend(const toolkit::Context& ctx, const std::vector<LegendEntry>& entries);


// "Played {}" with the lower-cased age, else "Never played".
std::string played_text(std::int64_t now, bool played, std::int64_t last_played);
std::int64_t now_secs();


} // namespace storage::draw
