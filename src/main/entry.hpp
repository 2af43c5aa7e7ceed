#pragma once
// Process entry: one run is a command, the self-check, or the windowed launcher.

#include <string>
#include <vector>

namespace launcher {

// Opens the launcher's window (full screen for big picture mode); returns the exit status.
using StartWindow = int (*)(bool big_picture);

// The arguments after the program name; returns the process exit status. The windowed launcher
// starts through `start_window`, which the interface provides.
int run(const std::vector<std::string>& args, StartWindow start_window);

// The commands the first argument may name, compared whole.
bool is_command(const std::string& word);

} // namespace launcher
