#pragma once
// The social hub's part of the frame: the local activity, the hub's tick with the queued play
// sessions, and the events it hands over. Nothing here waits for the network.

#include <chrono>
#include <optional>
#include <vector>

#include "social/hub/fwd.hpp"

namespace hub {
class Hub;
}
namespace presence {
class PresenceState;
}
namespace social {
struct Activity;
}

namespace launcher {

class LauncherApp;

// What the user is playing or hosting now, as the hub reports it; none while sharing is off or
// no game runs.
std::optional<social::Activity> local_social_activity(const presence::PresenceState& presence);

// Whether the social server has suspended the account: the suspended screen is then all the
// window shows, and nothing that only the other pages show moves on.
bool account_suspended(const LauncherApp& app);

// Ticks the hub and applies its events (main/social_notices.hpp: cards, desktop notices, the
// sessions the server answered for); the time the hub wants the next frame.
std::chrono::steady_clock::time_point drive_social_hub(LauncherApp& app, hub::Hub& hub,
                                                       std::chrono::steady_clock::time_point now);

} // namespace launcher
