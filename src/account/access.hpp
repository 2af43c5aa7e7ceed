#pragma once
// Choosing GitLab access, first match wins: the personal token (Config::token), the saved GitLab
// sign-in (auth.json, only with an OAuth app and for the same gitlab_url), the social server's
// GitLab proxy (only for a secure server URL whose saved session names that server). The
// window's configuration reload, --check and versions all choose in this one order.

#include <memory>
#include <optional>
#include <utility>

#include "account/gitlab_auth.hpp"
#include "auth/files.hpp"
#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "ovra_session/session.hpp"

namespace account {

struct GitlabAccess {
    enum class Source { Token, SavedSignIn, ServerProxy };
    gitlab::GitlabClient client;
    std::shared_ptr<GitlabAuth> auth;       // the client's token source, for the social hub too
    Source source = Source::Token;
    std::optional<ovra_session::Who> user;  // the server's user, only for ServerProxy
};

// None when no source is available: the caller shows the welcome page or its "not signed in".
std::optional<GitlabAccess> choose_gitlab_access(const Config& config, const auth::Env& env);
std::optional<gitlab::GitlabClient> gitlab_access(const Config& config, const auth::Env& env);
// The proxy client and the signed-in user (an empty Who when the session holds none).
std::optional<std::pair<gitlab::GitlabClient, ovra_session::Who>> gitlab_via_server(const Config& config,
                                                                                    const auth::Env& env);

} // namespace account
