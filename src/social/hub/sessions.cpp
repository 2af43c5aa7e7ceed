#include "social/hub/sessions.hpp"

#include "social/hub/backoff.hpp"
#include "social/hub/calls.hpp"

namespace hub {

std::vector<std::string> post_sessions(const social::SocialClient& client,
                                       const std::vector<launcher::PlayedSession>& sessions)
{
    std::vector<std::string> answered;
    for (const launcher::PlayedSession& session : sessions) {
        auto reply = calls::record_session(client, session);
        if (!reply && !is_client_refusal(reply.error())) break;
        answered.push_back(session.id);
    }
    return answered;
}

} // namespace hub
