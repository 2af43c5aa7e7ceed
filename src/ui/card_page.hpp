#pragma once
// The card the pre-library screens share: a dark rounded card with a soft shadow, some way down
// the central area and centred in it, whose content column is 380 points wide. Content lays its
// items out top-down and centres each with center_next or centered_text.

#include <functional>
#include <string_view>

#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace ui {

inline constexpr float card_content_width = 380;

void card_page(const toolkit::Context& ctx, const std::function<void()>& content);

// Moves the cursor, at the start of a line of a centred column `column_width` wide, so that an
// item `item_width` wide comes out centred.
void center_next(float item_width, float column_width = card_content_width);

// Text wrapped to the column, each line centred in it.
void centered_text(const toolkit::Context& ctx, const StyledText& text, float column_width = card_content_width);

// Vertical space in points.
void vertical_space(float points);

// Rounded to 1/32 point, as layout spaces are.
float to_32nds(float points);

} // namespace ui
