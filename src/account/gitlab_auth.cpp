/*
 * Supplies the bearer token for GitLab requests from one of three sources held in a variant. The
 * factories fix the kind, and access_token dispatches on it: a personal token is returned as it
 * is, a server session is asked for its token, and an OAuth token is renewed when it is about to
 * expire. One mutex guards the OAuth token in memory.
 */
#include "account/gitlab_auth.hpp"

namespace account {

namespace {

bool fresh(const auth::OAuthToken& token, std::uint64_t now)
{
    // Exactly 60 seconds left already counts as stale: at time 1000 an expiry of 1060 is refreshed
    // and 1061 is still used.
    return auth::saturating_add(now, 60) < token.expires_at;
}

} // namespace

std::shared_ptr<GitlabAuth> GitlabAuth::token(std::string token)
{
    return std::make_shared<GitlabAuth>(Personal{std::move(token)});
}

std::shared_ptr<GitlabAuth> GitlabAuth::saved(const OAuthApp& app, bool publish, const auth::Env& env)
{
    auto file = auth::read_saved(env.data_dir, publish);
    // A sign-in saved for another GitLab is ignored, so its token is not sent to this one.
    if (!file || file->gitlab_url != app.gitlab_url) return nullptr;
    return oauth(app, std::move(file->token), publish, env);
}

std::shared_ptr<GitlabAuth> GitlabAuth::oauth(OAuthApp app, auth::OAuthToken token, bool publish, auth::Env env)
{
    return std::make_shared<GitlabAuth>(OAuth{std::move(app), std::move(token), publish, std::move(env)});
}

std::shared_ptr<GitlabAuth> GitlabAuth::server(std::shared_ptr<ovra_session::ServerSession> session)
{
    return std::make_shared<GitlabAuth>(Server{std::move(session)});
}

GitlabAuth::Kind GitlabAuth::kind() const
{
    if (std::holds_alternative<Personal>(source_)) return Kind::Token;
    if (std::holds_alternative<OAuth>(source_)) return Kind::OAuth;
    return Kind::Server;
}

std::optional<auth::OAuthToken> GitlabAuth::oauth_token()
{
    auto* oauth = std::get_if<OAuth>(&source_);
    if (!oauth) return std::nullopt;
    // A refresh holds this lock during its request, so this call can wait for the network. The
    // kind is read without the lock because it does not change after construction.
    std::lock_guard guard(refresh_);
    return oauth->token;
}

util::Result<std::string> GitlabAuth::access_token()
{
    if (auto* personal = std::get_if<Personal>(&source_)) return personal->token;
    if (auto* server = std::get_if<Server>(&source_)) {
        if (!server->session) return util::fail(ovra_session::kRefusedText);
        return ovra_session::access_token(*server->session);
    }
    return oauth_access_token(std::get<OAuth>(source_));
}

util::Result<std::string> GitlabAuth::oauth_access_token(OAuth& oauth)
{
    // Held across the request: callers that arrive meanwhile wait and then see the new token.
    std::lock_guard guard(refresh_);
    if (fresh(oauth.token, oauth.env.unix_now())) return oauth.token.access_token;

    // Another launcher process may have refreshed the file.
    if (auto file = auth::read_saved(oauth.env.data_dir, oauth.publish);
        file && file->gitlab_url == oauth.app.gitlab_url && fresh(file->token, oauth.env.unix_now())) {
        // The whole token is taken over, including its refresh token, so a later refresh does not
        // use the one this process held before.
        oauth.token = std::move(file->token);
        return oauth.token.access_token;
    }

    if (!oauth.token.refresh_token) return util::fail(kGitlabSessionExpired);
    auto reply = auth::token_request(oauth.app, {
                                                    {"grant_type", "refresh_token"},
                                                    {"refresh_token", *oauth.token.refresh_token},
                                                });
    if (!reply) {
        // Only a refusal removes the saved sign-in. Other failures keep it and the token in
        // memory, so a later call can try again.
        if (std::holds_alternative<auth::TokenRefused>(reply.error())) {
            auth::forget(oauth.env.data_dir, oauth.publish);
            return util::fail(kGitlabSessionExpired);
        }
        return std::unexpected(auth::to_error(std::move(reply.error())).context("refreshing the GitLab session"));
    }
    // The clock is read again here, so the lifetime counts from the reply and not from before the
    // request.
    oauth.token = auth::expiry(*reply, oauth.token.refresh_token, oauth.env.unix_now());
    // The new token works from memory even when it could not be kept on disk.
    (void)auth::save(oauth.env.data_dir, oauth.publish, oauth.app.gitlab_url, oauth.token);
    return oauth.token.access_token;
}

gitlab::TokenSource token_source(std::shared_ptr<GitlabAuth> auth)
{
    // The closure owns a reference, so the GitlabAuth lives as long as any copy of the source. The
    // pointer must not be null, since it is used unchecked.
    return [auth = std::move(auth)]() -> util::Result<std::string> { return auth->access_token(); };
}

} // namespace account
