#pragma once
// The drain of the interface's actions: the one place where what the pages asked for while they
// drew changes the application.

#include "main/actions.hpp"

namespace launcher {

class LauncherApp;

// Performs the frame's actions in push order on the UI thread, then ends. Handlers of nested
// payloads may return further actions, which join the back of the queue.
void apply_actions(LauncherApp& app, Actions actions);

} // namespace launcher
