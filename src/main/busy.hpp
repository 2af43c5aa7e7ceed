#pragma once
// The do-not-disturb step of each frame: a timed choice that ran out and an "Off" that no game
// needs any more go back to unset (and are saved); becoming busy holds the shown social notices,
// and ending busy shows those still worth showing, as they were or as one summary card.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "social/notices/holding.hpp"

namespace launcher {
class LauncherApp;
struct CoreView;
}

namespace notices {

using Clock = std::chrono::steady_clock;

// The one busy rule, with "playing" meaning a game started from the launcher runs.
bool is_busy(const launcher::CoreView& core, std::int64_t unix_now);
bool is_busy(const launcher::LauncherApp& app, std::int64_t unix_now);

// Reads what the social hub knows of pending invites and the friends lists; empty without a hub.
using HubPending = std::function<StillPending()>;
HubPending hub_pending(const launcher::LauncherApp& app);

// Runs the step at `now` (and the wall clock's whole seconds); returns when a timed
// do-not-disturb ends, so the frame can wake for it.
std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now);
std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now);
std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now, const HubPending& hub);

} // namespace notices
