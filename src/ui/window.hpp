#pragma once
// The launcher's window: it makes the application object, owns what the interface keeps between
// frames, and runs each frame (the core's step, then the interface and its actions). It is the seam
// between the window and the core: the only part of the interface that holds the application; the
// frame reads the core's view and hands back actions, which the seam gives to the core's drain.

#include <memory>

#include "main/app.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace toolkit {
struct RawInput;
}

namespace ui {

struct FrameUi;

// One frame of the interface as the window runs it (after the core's frame step): the frame drawn
// from the core's view, then its actions drained, then those the window performs itself.
void window_frame(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, Actions first = {});

// The core's drain of `actions` with the window's part of each (its choices, the social pages'
// records, the controllers window's), without the window's own actions (big picture).
void apply_actions(launcher::LauncherApp& app, FrameUi& own, Actions actions);

// The pads' events of this frame, before the toolkit reads the frame's input.
void pump_pads(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, toolkit::RawInput& raw);

// The application object as the window starts it: the fonts installed first, the interface's own
// textures loaded after (tests make theirs the same way).
std::unique_ptr<launcher::LauncherApp> make_app(const toolkit::Context& ctx,
                                                launcher::LauncherApp::StartOptions options = {});

// Opens the window and runs it until it closes; returns the process exit status.
int run_window(bool big_picture);

} // namespace ui
