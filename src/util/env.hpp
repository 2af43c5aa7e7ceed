#pragma once
// Reading the process environment.

#include <optional>
#include <string>

namespace util {

// The variable's value when it is set and valid UTF-8 (empty included).
std::optional<std::string> env_text(const char* name);
// The variable's value when it is set, valid UTF-8 and not empty.
std::optional<std::string> env_nonempty(const char* name);
bool env_present(const char* name);

} // namespace util
