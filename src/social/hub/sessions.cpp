/*
 * Posts finished play sessions to the server and returns the ids that need no further post.
 * post_unclaimed_sessions claims the sessions nobody else is posting, sends them in order through
 * post_sessions and notes the answered ids in the claim. When the claim ends, it frees its ids in
 * the shared state and records the answered ones, so several workers can be offered the same
 * sessions.
 */
#include "social/party.hpp"
#include "social/hub/sessions.hpp"

#include <utility>

#include "social/hub/backoff.hpp"
#include "social/hub/shared.hpp"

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

// The sessions one worker posts: those no other posts and the server has not answered for,
// claimed when made and let go when it ends, also when the post threw (or they would never go
// again).
class SessionClaim {
public:
    SessionClaim(SharedState shared, const std::vector<launcher::PlayedSession>& offered) : shared_(std::move(shared))
    {
        shared_->with([&](HubState& s) {
            // The insert fails for an id another worker has claimed and also for one offered
            // twice, so each id is posted once.
            for (const launcher::PlayedSession& session : offered)
                if (!s.sessions_answered.contains(session.id) && s.sessions_posting.insert(session.id).second)
                    mine_.push_back(session);
        });
    }
    ~SessionClaim()
    {
        if (mine_.empty()) return;
        shared_->with([&](HubState& s) {
            // If the post threw, `answered_` is still empty and the ids become free for another
            // try.
            for (const launcher::PlayedSession& session : mine_) s.sessions_posting.erase(session.id);
            s.sessions_answered.insert(answered_.begin(), answered_.end());
        });
    }
    // A copy would release the same claims a second time.
    SessionClaim(const SessionClaim&) = delete;
    SessionClaim& operator=(const SessionClaim&) = delete;

    const std::vector<launcher::PlayedSession>& sessions() const { return mine_; }
    void set_answered(std::vector<std::string> ids) { answered_ = std::move(ids); }

private:
    SharedState shared_;
    std::vector<launcher::PlayedSession> mine_;
    std::vector<std::string> answered_;
};

} // namespace

std::vector<std::string> post_sessions(const social::SocialClient& client,
                                       const std::vector<launcher::PlayedSession>& sessions)
{
    std::vector<std::string> answered;
    for (const launcher::PlayedSession& session : sessions) {
        auto reply = client.record_session(session_body(session));
        // A client refusal counts as answered, since it is not to be sent again. Any other error
        // ends the round: if the second of three fails so, only the first id is returned.
        if (!reply && !is_client_refusal(reply.error())) break;
        answered.push_back(session.id);
    }
    return answered;
}

std::vector<std::string> post_unclaimed_sessions(const social::SocialClient& client, const SharedState& shared,
                                                 const std::vector<launcher::PlayedSession>& sessions)
{
    SessionClaim claim(shared, sessions);
    if (claim.sessions().empty()) return {};
    std::vector<std::string> answered = post_sessions(client, claim.sessions());
    claim.set_answered(answered);
    return answered;
}

} // namespace hub
