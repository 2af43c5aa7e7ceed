#pragma once
// The social events the hub hands the application each frame, gathered from what merges and
// workers queued, the heartbeat's party state and lobby invites, the party-launch queue and the
// changes among the user's friends.
// Each party invite, party launch and lobby invite is announced once.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "social/friend_changes.hpp"
#include "social/hub/state.hpp"

namespace hub {

// How far before the hub's first answer a launch may lie and still be followed (the time the
// first heartbeat took, clocks that differ a little).
inline constexpr std::chrono::seconds launch_tolerance{10};

// Steps of drain_notices under the lock: the queue, new party invites, party launches to follow.
std::vector<SocialEvent> take_events(HubState& state);

// Friend changes since the last call as events, each with the friend's summary from the friends
// list (a change for someone not in it is dropped). While the server is not reachable the
// previous snapshot is dropped and nothing is announced.
std::vector<SocialEvent> friend_change_events(HubState& state, notices::DiffState& diff, Clock::time_point now);

// The lobby invites not announced before, in the heartbeat's order; they join `seen`.
std::vector<SocialEvent> new_lobby_invites(const std::vector<social::Invite>& invites, std::set<std::string>& seen);

} // namespace hub
