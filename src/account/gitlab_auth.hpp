#pragma once
// GitlabAuth: where the bearer token of every GitLab request comes from. Three kinds: a
// personal access token (used unchanged), the saved OAuth sign-in (refreshed at 60 s left, one
// refresh at a time), or the social server's session (GitLab then reached through its proxy).
// Shared by reference counting between the GitLab client, its copies in workers and the social
// hub's token source.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "auth/files.hpp"
#include "auth/oauth.hpp"
#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "ovra_session/session.hpp"
#include "util/error.hpp"

namespace account {

inline constexpr const char* kGitlabSessionExpired = "GitLab session expired, sign in again";

class GitlabAuth {
public:
    enum class Kind { Token, OAuth, Server };

    static std::shared_ptr<GitlabAuth> token(std::string token);
    // The saved sign-in of auth.json (publish-auth.json when publishing) when it names the
    // app's gitlab_url byte for byte; null otherwise.
    static std::shared_ptr<GitlabAuth> saved(const OAuthApp& app, bool publish, const auth::Env& env);
    static std::shared_ptr<GitlabAuth> oauth(OAuthApp app, auth::OAuthToken token, bool publish, auth::Env env);
    static std::shared_ptr<GitlabAuth> server(std::shared_ptr<ovra_session::ServerSession> session);

    Kind kind() const;
    // A token with more than 60 s of its life left. Any thread may call it at any time.
    util::Result<std::string> access_token();

    // The OAuth kind's token as it is now (a copy, under the refresh lock).
    std::optional<auth::OAuthToken> oauth_token();

    struct Personal {
        std::string token;
    };
    struct OAuth {
        OAuthApp app;
        auth::OAuthToken token; // guarded by `refresh`
        bool publish = false;
        auth::Env env;
    };
    struct Server {
        std::shared_ptr<ovra_session::ServerSession> session;
    };
    explicit GitlabAuth(std::variant<Personal, OAuth, Server> source) : source_(std::move(source)) {}

private:
    util::Result<std::string> oauth_access_token(OAuth& oauth);

    std::variant<Personal, OAuth, Server> source_;
    std::mutex refresh_;
};

// The GitLab client's token source asking this GitlabAuth.
gitlab::TokenSource token_source(std::shared_ptr<GitlabAuth> auth);

} // namespace account
