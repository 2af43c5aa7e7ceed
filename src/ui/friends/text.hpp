#pragma once
// Two pieces nearly every social page uses: one line of text painted at an anchor, cut to a
// width, and the name of an app by its id from the launcher's app list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
struct LibraryEntry;
}

namespace friends {

// The low byte places the text against the anchor's x, the high byte against its y.
inline constexpr std::uint16_t ALIGN_LEFT = 0, ALIGN_CENTER_X = 1, ALIGN_RIGHT = 2;
inline constexpr std::uint16_t ALIGN_TOP = 0 << 8, ALIGN_CENTER_Y = 1 << 8, ALIGN_BOTTOM = 2 << 8;
inline constexpr std::uint16_t ALIGN_CENTER = ALIGN_CENTER_X | ALIGN_CENTER_Y;

// Lays the text out on one row no wider than `max_width` (at least 10); text that does not fit
// is cut at a character and ends with "…". Returns the rectangle the text takes; an empty text
// paints nothing but still has its rectangle.
toolkit::Rect paint_text(const toolkit::Context& ctx, ImDrawList* painter, std::uint16_t alignment,
                         std::string_view text, toolkit::FontId font, float x, float y, float max_width,
                         ImU32 colour);

// The text as `paint_text` would lay it out: whole, or cut with "…".
std::string fitted_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width);

// The name of the first app in the list with exactly this id; the id itself when there is none.
std::string app_name(const std::vector<launcher::LibraryEntry>& apps, std::string_view id);

} // namespace friends
