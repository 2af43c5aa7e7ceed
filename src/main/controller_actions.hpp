#pragma once
// The core's part of the controllers window's actions: the input settings and the saved layouts in
// the state (saved at once), the joystick reader told of the layouts, a test rumble. Where the
// window is open, its pad, its notice and the setup wizard are the interface's own records; its
// step of the drain performs their part of each action, just before this.

#include <optional>
#include <string>
#include <vector>

#include "main/controller_action.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace controllers {

// Performs the core's part of one action; called by the action drain after the frame.
void apply_controller_action(launcher::LauncherApp& app, ControllerAction action);

// "Controllers", or "Controller settings · {name}" (the id itself for an app not in the list).
std::string settings_title(const std::vector<launcher::LibraryEntry>& apps, const std::optional<std::string>& app);

} // namespace controllers
