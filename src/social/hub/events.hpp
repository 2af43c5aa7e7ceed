#pragma once
// The social events the hub hands the application each frame, gathered from what merges and
// workers queued, the heartbeat's party state and lobby invites, and the party-launch queue.
// Each party invite, party launch and lobby invite is announced once.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "social/hub/state.hpp"

namespace hub {

// A party launch older than this (by the server's clock) is not followed: it is one the user
// missed while away, or followed before the launcher restarted.
inline constexpr std::chrono::seconds max_launch_age{120};

// Steps of drain_notices under the lock: the queue, new party invites, party launches to follow.
// `unix_now` stands in for the server's time when the heartbeat carried none.
std::vector<SocialEvent> take_events(HubState& state, std::int64_t unix_now);

// The lobby invites not announced before, in the heartbeat's order; they join `seen`.
std::vector<SocialEvent> new_lobby_invites(const std::vector<social::Invite>& invites, std::set<std::string>& seen);

} // namespace hub
