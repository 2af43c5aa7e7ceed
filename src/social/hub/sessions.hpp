#pragma once
// Finished play sessions on their way to the server. A session leaves the application's pending
// list only once the server has answered for it: taken, or refused with a 4xx status (it will
// never be taken). Any other failure stops the run; that session and the ones after it wait for
// the next refresh.

#include <string>
#include <vector>

#include "main/state.hpp"
#include "social/client.hpp"

namespace hub {

// Posts the sessions in order; the ids the application may forget.
std::vector<std::string> post_sessions(const social::SocialClient& client,
                                       const std::vector<launcher::PlayedSession>& sessions);

} // namespace hub
