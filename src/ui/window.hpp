#pragma once
// The launcher's window: it makes the application object, owns what the interface keeps between
// frames, and runs each frame (the core's step, then the interface and its actions).

#include <memory>

#include "main/app.hpp"
#include "ui/toolkit/context.hpp"

namespace ui {

// The application object as the window starts it: the fonts installed first, the interface's own
// textures loaded after (tests make theirs the same way).
std::unique_ptr<launcher::LauncherApp> make_app(const toolkit::Context& ctx,
                                                launcher::LauncherApp::StartOptions options = {});

// Opens the window and runs it until it closes; returns the process exit status.
int run_window(bool big_picture);

} // namespace ui
