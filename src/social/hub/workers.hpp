#pragma once
// The hub's short workers that are not started through a busy key: the people search, the
// report of finished sessions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/state.hpp"
#include "social/client.hpp"
#include "social/people.hpp"
#include "social/hub/shared.hpp"
#include "util/repaint.hpp"

namespace hub {

// GET /v1/users?q={text} on a thread of its own. The answer is stored with its query unless a
// later search has already been answered; a failure is stored as the query's failure (which ends
// the spinner) and leaves earlier results in place.
void start_user_search(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                       std::string text);

// Posts the sessions on a thread of its own and queues SessionsSent with the ids the server
// answered for, when there are any.
void start_session_report(const social::SocialClient& client, const SharedState& shared,
                          const util::Repaint& repaint, std::vector<launcher::PlayedSession> sessions);

// The profile load of a profile page: stored under the requested id (and as `me` when it is the
// signed-in user's own); a failure becomes the user's error text.
void load_profile_job(Worker& worker, std::int64_t user);
// The friend lists, then the user's profile when the cache holds it (looked up between the two).
void refresh_friends_job(Worker& worker, std::int64_t user);

// The join text a lobby invite carries: the fresh profile's own lobby link for that app when
// there is one, else the caller's.
std::optional<std::string> invite_join_text(const std::optional<social::Profile>& fresh, const std::string& app,
                                            const std::optional<std::string>& given);

} // namespace hub
