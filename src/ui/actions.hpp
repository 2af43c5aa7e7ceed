#pragma once
// The drain of the interface's actions (the action type itself is the core's: main/actions.hpp).

#include "main/actions.hpp"
#include "ui/forward.hpp"

namespace ui {

// Performs the frame's actions in push order on the UI thread, then ends. Handlers of nested
// payloads may return further actions, which join the back of the queue.
void apply_ui_actions(launcher::LauncherApp& app, const toolkit::Context& ctx, Actions actions);

} // namespace ui
