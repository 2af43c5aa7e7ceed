#pragma once
// The development identity (OVRA_DEV_USER) and the window title that shows it.

#include <optional>
#include <string>

namespace launcher {

// OVRA_DEV_USER trimmed, when it is 1 to 32 bytes of a-z, 0-9, "_" and "-".
std::optional<std::string> dev_user();
// "Ovra Launcher", or "Ovra Launcher ({user}, dev)".
std::string window_title(const std::optional<std::string>& user);

} // namespace launcher
