#pragma once
// Where the user's folders are.

#include <filesystem>
#include <optional>

namespace platform {

// HOME (its bytes, UTF-8 or not) when set and not empty, else the user database's home for this
// user id when not empty.
std::optional<std::filesystem::path> home_dir();

// An XDG variable's value (its bytes) when it is an absolute path; relative values are ignored.
std::optional<std::filesystem::path> xdg_dir(const char* variable);

} // namespace platform
