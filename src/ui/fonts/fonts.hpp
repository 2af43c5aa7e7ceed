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
// The font part of install_fonts alone, which needs no GUI context.
void set_up_fonts(toolkit::Fonts& fonts);
// The window's: set_up_fonts and every size the window's first page (Home, with the library
// listed and the social dock) draws, so that its first atlas is the one the first frame shows.
void set_up_window_fonts(toolkit::Fonts& fonts);
// The rest of install_fonts: the dark style, the popups' shadow and the hand over widgets.
void install_style(const toolkit::Context& ctx);

// The definitions install_fonts hands the toolkit, built from the toolkit's defaults.
toolkit::FontDefinitions launcher_font_definitions(toolkit::FontDefinitions defaults);

toolkit::FontId bold_font(float size);

} // namespace ui
