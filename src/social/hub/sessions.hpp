#pragma once
// Finished play sessions on their way to the server. A session leaves the application's pending
// list only once the server has answered for it: taken, or refused with a 4xx status (it will
// never be taken). Any other failure stops the run; that session and the ones after it wait for
// the next refresh. The end of a game reports its session while the refresh that the game's end
// starts offers it too: a session one worker posts, or the server has answered for, is left out by
// every other.

#include <string>
#include <vector>

#include "records/state.hpp"
#include "social/client.hpp"
#include "social/hub/fwd.hpp"

namespace hub {

// Posts the sessions in order; the ids the application may forget.
std::vector<std::string> post_sessions(const social::SocialClient& client,
                                       const std::vector<launcher::PlayedSession>& sessions);

// post_sessions of those that no other worker is posting and the server has not answered for,
// claimed under the lock first and let go after, whatever happened.
std::vector<std::string> post_unclaimed_sessions(const social::SocialClient& client, const SharedState& shared,
                                                 const std::vector<launcher::PlayedSession>& sessions);

} // namespace hub
