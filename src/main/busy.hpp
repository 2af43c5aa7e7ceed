#pragma once
// The do-not-disturb step of each frame: a timed choice that ran out and an "Off" that no game
// needs any more go back to unset (and are saved), and the notices held back while the user was
// busy are shown once the user stops being busy.

#include <chrono>
#include <cstdint>
#include <optional>

namespace launcher {
class LauncherApp;
}

namespace notices {

using Clock = std::chrono::steady_clock;

// The one busy rule, with "playing" meaning a game started from the launcher runs.
bool is_busy(const launcher::LauncherApp& app, std::int64_t unix_now);

// Runs the step at `now` (and the wall clock's whole seconds); returns when a timed
// do-not-disturb ends, so the frame can wake for it.
std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now);
std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now);

} // namespace notices
