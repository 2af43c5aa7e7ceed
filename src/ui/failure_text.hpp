#pragma once
// A failed request's text as the pages show it: the sentence the net layer gives it first
// (net/failure.hpp), and the error's own words, with their URLs, only in a tooltip that wraps to
// stay inside the window. A text that is no request failure is shown as it is.

#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace ui {

// The sentence for an error's text; the text itself when it has none.
std::string failure_sentence(std::string_view message);

// The sentence as a label wrapped at the current wrap position (or the width left), in the font
// and colour; hovering it shows the error's own words.
void failure_label(const toolkit::Context& ctx, std::string_view message, toolkit::FontId font, ImU32 color);

// Over the last item (the sentence drawn some other way): the tooltip below while it is hovered
// and a sentence took the text's place.
void failure_detail_on_hover(const toolkit::Context& ctx, std::string_view message);

// A tooltip with the sentence, and the error's own words under it in dimmer text when a
// sentence took their place.
void failure_tooltip(const toolkit::Context& ctx, std::string_view message);

// The widest a tooltip's text may wrap at so that the tooltip fits inside the window.
float tooltip_wrap_width();

} // namespace ui
