#pragma once
// The launcher replacing its own program file, and the clean-up of the copy it leaves behind.

#include <filesystem>
#include <optional>

namespace launcher {

// Canonical path of the running program; none for a development build (the program or any
// folder above it is named "target") or when the system cannot tell.
std::optional<std::filesystem::path> launcher_exe();

// Deletes the ".ovra-launcher-old" an earlier self-update left beside the program. Errors are ignored.
void remove_old_copy();

} // namespace launcher
