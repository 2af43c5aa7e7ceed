#pragma once
// The launcher's typefaces: Inter Regular, SemiBold and Bold compiled into the program, in front
// of the toolkit's own fonts (which supply symbols and emoji), and the dark style.

#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace ui {

// Once, first thing at start-up: families proportional ("inter" first), "semibold" and "bold"
// (their Inter face, then the toolkit's proportional list), monospace unchanged; the text
// styles' sizes; the dark style.
void install_fonts(const toolkit::Context& ctx);

// The definitions install_fonts hands the toolkit, built from the toolkit's defaults.
toolkit::FontDefinitions launcher_font_definitions(toolkit::FontDefinitions defaults);

toolkit::FontId bold_font(float size);

} // namespace ui
