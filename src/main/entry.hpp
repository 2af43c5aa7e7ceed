#pragma once
// Process entry: one run is a command, the self-check, or the windowed launcher.

#include <string>
#include <vector>

namespace launcher {

// The arguments after the program name; returns the process exit status.
int run(const std::vector<std::string>& args);

// The commands the first argument may name, compared whole.
bool is_command(const std::string& word);

} // namespace launcher
