/*
 * Turns the configuration and the saved state into a GitLab client that is ready to use. Each
 * source builds a GitlabAuth, and the client asks it for tokens while the returned GitlabAccess
 * shares the same object. A source that yields nothing falls through to the next, ending with
 * via_server, which gitlab_via_server calls directly to skip the other two.
 */
#include "account/access.hpp"

#include <fmt/format.h>

#include "social/url.hpp"

namespace account {

namespace {

std::optional<GitlabAccess> via_server(const Config& config, const auth::Env& env)
{
    // Tested before the session is loaded, so an empty or insecure URL never gets a client that
    // carries the session's token.
    if (config.social_url.empty() || !social::is_secure_url(config.social_url)) return std::nullopt;
    auto session = ovra_session::load(config.social_url, env);
    if (!session) return std::nullopt;
    // Read before the session is moved into the GitlabAuth below, which leaves this pointer empty.
    ovra_session::Who user = ovra_session::current_user(*session).value_or(ovra_session::Who{});
    std::string base = config.social_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto auth = GitlabAuth::server(std::move(session));
    auto client = gitlab::GitlabClient::via_proxy(fmt::format("{}/v1/gitlab", base), config.gitlab_url,
                                                  token_source(auth));
    return GitlabAccess{std::move(client), std::move(auth), GitlabAccess::Source::ServerProxy, std::move(user)};
}

} // namespace

std::optional<GitlabAccess> choose_gitlab_access(const Config& config, const auth::Env& env)
{
    if (auto token = config.token()) {
        auto auth = GitlabAuth::token(std::move(*token));
        gitlab::GitlabClient client(config.gitlab_url, token_source(auth));
        return GitlabAccess{std::move(client), std::move(auth), GitlabAccess::Source::Token, std::nullopt};
    }
    if (auto app = config.oauth_app()) {
        // False selects the ordinary sign-in, not the publishing one. Without a matching saved
        // file the result is null and the server is tried.
        if (auto auth = GitlabAuth::saved(*app, false, env)) {
            gitlab::GitlabClient client(config.gitlab_url, token_source(auth));
            return GitlabAccess{std::move(client), std::move(auth), GitlabAccess::Source::SavedSignIn, std::nullopt};
        }
    }
    return via_server(config, env);
}

std::optional<gitlab::GitlabClient> gitlab_access(const Config& config, const auth::Env& env)
{
    auto access = choose_gitlab_access(config, env);
    if (!access) return std::nullopt;
    // The GitlabAuth outlives the discarded GitlabAccess, because the client's token source holds
    // its own reference.
    return std::move(access->client);
}

std::optional<std::pair<gitlab::GitlabClient, ovra_session::Who>> gitlab_via_server(const Config& config,
                                                                                    const auth::Env& env)
{
    auto access = via_server(config, env);
    if (!access) return std::nullopt;
    return std::make_pair(std::move(access->client), std::move(access->user).value_or(ovra_session::Who{}));
}

} // namespace account
