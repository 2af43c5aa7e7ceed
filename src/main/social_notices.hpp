#pragma once
// One frame's social events as the launcher acts on them: while the user is busy they pass the
// busy filter first (held or dropped); the rest become notice cards and, while the window lacks
// focus, desktop notices; the sessions the server stored leave the waiting list.

#include <cstdint>
#include <vector>

#include "social/follow.hpp"
#include "social/hub/fwd.hpp"

namespace launcher {

class LauncherApp;

// Applies the events in order and returns the party launches among them, for the party step.
std::vector<social::Follow> apply_social_events(LauncherApp& app, std::vector<hub::SocialEvent> events,
                                                std::int64_t unix_now);

} // namespace launcher
