#pragma once
// Where the sign-in files live and what time it is, for the sign-in code; and the one way a
// sign-in file is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "auth/loopback.hpp"
#include "util/error.hpp"

namespace auth {

// Whole seconds since the Unix epoch; 0 while the clock reads earlier than 1970.
using UnixClock = std::function<std::uint64_t()>;
std::uint64_t system_unix_now();

// What the sign-in code takes from its surroundings. The launcher passes the default data
// folder (launcher::data_dir()): the sign-in files never follow OVRA_LAUNCHER_DATA. Tests bring
// their own folder, clocks and listener timing.
struct Env {
    std::filesystem::path data_dir;
    UnixClock unix_now = system_unix_now;
    RedirectSettings redirect;
};

// a + b, or the largest value when that overflows.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// Creates the folder with its parents, then writes the bytes to a new file beside `path` made
// with mode 0600, syncs it and renames it over `path`: a reader sees the old file or the new
// one, and a secret is never in a file anyone else may read. The error is the system's, with
// the path as context.
util::Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace auth
