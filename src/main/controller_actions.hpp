#pragma once
// The controllers window's actions and the pieces of them big picture mode calls directly.

#include <optional>
#include <string>
#include <vector>

#include "main/controller_action.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace controllers {

// Performs one action; called by the action drain after the frame.
void apply_controller_action(launcher::LauncherApp& app, ControllerAction action);

// "Controllers", or "Controller settings · {name}" (the id itself for an app not in the list).
std::string settings_title(const std::vector<launcher::LibraryEntry>& apps, const std::optional<std::string>& app);

// A rumble at the effective strength of the app (or the global settings) on that pad.
void test_rumble(const launcher::LauncherApp& app, const std::optional<std::string>& app_id, std::uint64_t pad);
// Drops the app's overrides and saves the state.
void forget_app_settings(launcher::LauncherApp& app, const std::string& app_id);
// The valid saved lines to the joystick reader; nothing without one.
void send_mappings(const launcher::LauncherApp& app);
// Ends the wizard and, when steps 0 and 1 have answers, stores its line, saves the state, tells
// the reader and leaves a notice.
void save_layout(launcher::LauncherApp& app);

} // namespace controllers
