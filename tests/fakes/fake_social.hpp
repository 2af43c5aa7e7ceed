#pragma once
// A fake social server (Ovra Server) on 127.0.0.1: its Discord sign-in start page, the session
// endpoints /v1/auth/token and /v1/auth/logout, the GitLab proxy under /v1/gitlab, server
// information at /v1/info, and a world of people, parties and lobbies under /v1 read from a sample
// folder (tests/fakes/social_sample, see its README.md). Like the fake GitLab it logs every request
// (method, path, query, headers with Authorization, body) and answers scripted replies first:
// any status with any headers (Retry-After, Location) and body, delays, chunked bodies, bodies
// without Content-Length, bodies that stop midway. The social issues add their /v1 routes here
// rather than build another server.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Callers that build JSON values include <nlohmann/json.hpp> themselves.
#include <nlohmann/json_fwd.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/loopback_server.hpp"
#include "fakes/push_server.hpp"

namespace fakes {

class FakeSocial {
public:
    // Serves on 127.0.0.1 at once; port 0 takes a free one. With `push_channel` the port also
    // serves the WebSocket push channel at /v1/ws (a PushServer in front of the HTTP routes).
    explicit FakeSocial(int port = 0, bool push_channel = false);
    ~FakeSocial();
    FakeSocial(const FakeSocial&) = delete;
    FakeSocial& operator=(const FakeSocial&) = delete;

    // "http://127.0.0.1:{port}": the social server URL to configure.
    std::string url() const;

    // ---- sign-in --------------------------------------------------------------------------
    // /auth/discord/start (port, state, code_challenge, code_challenge_method=S256, label) sends
    // the browser on to http://127.0.0.1:{port}/callback with a fresh code and the state, or with
    // the error set by deny_sign_in. /v1/auth/token exchanges a code once (checking the PKCE
    // verifier) or a refresh token (used once), handing out "ovra-access-{n}" and
    // "ovra-refresh-{n}" with expires_in and the user; a bad grant answers 400.
    // The user the token answers carry; null leaves "user" out. At first id 42, "mae", "Mae".
    void set_user(nlohmann::json user);
    // expires_in of the token answers. 3600 at first.
    void set_token_lifetime(std::uint64_t expires_in);
    void deny_sign_in(std::optional<std::string> error);
    // A session as if signed in earlier: the access token is live and the refresh token accepted.
    void add_session(std::string access_token, std::string refresh_token);
    // Access tokens that /v1/auth/logout has not revoked and no refresh has replaced.
    bool is_live(const std::string& access_token) const;
    // The label of the last sign-in start.
    std::optional<std::string> last_label() const;

    // ---- the GitLab proxy -----------------------------------------------------------------
    // /v1/gitlab/{rest} goes on to {gitlab_url}/{rest} with the server's own GitLab token, for
    // callers bearing a live session token (others get 401).
    void set_gitlab(std::string gitlab_url, std::string token);

    // ---- server information ---------------------------------------------------------------
    // GET /v1/info answers this object. At first {"name": "Ovra Server"}, without a support address.
    void set_info(nlohmann::json info);

    // ---- the sample world -----------------------------------------------------------------
    // Serves the routes of a sample folder (see tests/fakes/social_sample/README.md); throws on a
    // broken file. Later calls add routes after the earlier ones.
    void load_sample(const std::filesystem::path& folder);
    // The sample routes then answer 401 to requests without "Authorization: Bearer {token}" or a
    // live session token of the fake's own sign-in; none: every request is served.
    void require_token(std::optional<std::string> token);

    // ---- the push channel (made with push_channel) ----------------------------------------
    // Its plans and its log of upgrades. load_sample makes the sample world's pushes (its
    // pushes.json, after a hello for the signed-in user) the default plan; require_token holds
    // for the upgrade too (401 without the token).
    PushServer& push();

    // ---- scripting and the log ------------------------------------------------------------
    void script(std::string method, std::string path, Reply reply);
    void clear_scripts();
    std::vector<LoggedRequest> requests() const;
    void clear_log();
    // Polls the log until a request for method and path is in it; false after `limit`.
    bool wait_for_request(const std::string& method, const std::string& path,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct World;

private:
    std::unique_ptr<World> world_;
    LoopbackServer server_;
    std::unique_ptr<PushServer> push_;
};

} // namespace fakes
