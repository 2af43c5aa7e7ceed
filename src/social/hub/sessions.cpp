#include "social/party.hpp"
#include "social/hub/sessions.hpp"

#include "social/hub/backoff.hpp"

namespace hub {

namespace {

// The session's JSON form: {"id", "app", "started_at", "ended_at"}.
json::Value session_body(const launcher::PlayedSession& session)
{
    return json::Value(json::Value::Object{
        {"id", session.id},
        {"app", session.app},
        {"started_at", session.started_at},
        {"ended_at", session.ended_at},
    });
}

} // namespace

std::vector<std::string> post_sessions(const social::SocialClient& client,
                                       const std::vector<launcher::PlayedSession>& sessions)
{
    std::vector<std::string> answered;
    for (const launcher::PlayedSession& session : sessions) {
        auto reply = client.record_session(session_body(session));
        if (!reply && !is_client_refusal(reply.error())) break;
        answered.push_back(session.id);
    }
    return answered;
}

} // namespace hub
