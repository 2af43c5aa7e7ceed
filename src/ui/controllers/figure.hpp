#pragma once
// The controller figure: a flat drawing of a gamepad showing one pad's live input (sticks with
// their dead-zone rings, triggers as filling bars, bumpers, middle buttons, guide, d-pad and
// face buttons lit while pressed), labelled in the style of a pad family. Pure painting into a
// rectangle of aspect 440 : 210; it keeps nothing between frames.

#include <imgui.h>

#include "controllers/pad_reader.hpp"
#include "ui/forward.hpp"
#include "ui/toolkit/rect.hpp"

namespace controllers {

// The design box every coordinate of the figure lies in.
inline constexpr float kFigureWidth = 440, kFigureHeight = 210;

void draw_pad_figure(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, const pad::ConnectedPad& pad,
                     pad::PadFamily family, float deadzone);

} // namespace controllers
