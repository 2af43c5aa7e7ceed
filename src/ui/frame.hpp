#pragma once
// The main window's frame: which screen it shows, the panels, windows and dialogs in their fixed
// order, and the drain of the actions they pushed.

#include "ui/forward.hpp"

namespace ui {

void ui_frame(launcher::LauncherApp& app, const toolkit::Context& ctx);

} // namespace ui
