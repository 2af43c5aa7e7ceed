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

// Ticks the hub and takes its events; the time the hub wants the next frame.
std::chrono::steady_clock::time_point drive_social_hub(LauncherApp& app, hub::Hub& hub,
                                                       std::chrono::steady_clock::time_point now);

// Applies what the core itself does with the hub's events: the sessions the server answered for
// leave the queue (saved when it got shorter); the party leader's launches are followed. The other
// kinds are the notices' business.
void apply_social_events(LauncherApp& app, const std::vector<hub::SocialEvent>& events);

} // namespace launcher
