#pragma once
// A block of text at the cursor, wrapped within a width, in one font and colour.

#include <string_view>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace ui {

void text_block(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour, float width);

} // namespace ui
