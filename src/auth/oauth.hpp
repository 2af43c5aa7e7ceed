#pragma once
// The GitLab OAuth sign-in (authorization code with PKCE, through the browser and the loopback
// listener), the token request it shares with the refresh, and the token files: auth.json for
// the launcher's own sign-in (scope read_api) and publish-auth.json for publishing (scope api).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "auth/files.hpp"
#include "auth/loopback.hpp"
#include "config/config.hpp"
#include "json/json.hpp"
#include "util/error.hpp"

namespace auth {

struct OAuthToken {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::uint64_t expires_at = 0; // Unix seconds

    // access_token, refresh_token (null when absent), expires_at.
    void write(json::Writer& writer) const;
    bool operator==(const OAuthToken&) const = default;
};

// The content of a token file.
struct Saved {
    std::string gitlab_url;
    OAuthToken token;
    bool operator==(const Saved&) const = default;
};

// GitLab's answer from /oauth/token.
struct TokenResponse {
    std::string access_token;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::string> refresh_token;
};

const json::Record<OAuthToken>& oauth_token_reader();
const json::Record<Saved>& saved_reader();
const json::Record<TokenResponse>& token_response_reader();

// One line of compact JSON: {"gitlab_url":…,"token":{"access_token":…,"refresh_token":…,"expires_at":…}}
std::string serialize(const Saved& saved);

// GitLab refused the token request (a 4xx answer): the caller drops the saved sign-in.
struct TokenRefused {
    std::string message;
};
// Why a token request failed: refused, or anything else (unreachable, 5xx, a bad answer).
using TokenFailure = std::variant<TokenRefused, util::Error>;
util::Error to_error(TokenFailure failure);

// A sign-in waiting for the browser; dropping it closes the listener and frees the port.
struct PendingSignIn {
    OAuthApp app;
    std::string verifier;
    std::string state;
    std::string url; // the browser address
    Listener listener;
    bool publish = false;
};

// Binds the listener, draws the verifier and the state, and builds the authorize address with
// client_id, redirect_uri, response_type, scope, state, code_challenge, code_challenge_method.
util::Result<PendingSignIn> start_sign_in(OAuthApp app, bool publish, const RedirectSettings& settings = {});

// Waits for the browser, exchanges the code and saves the token file. A token file that cannot
// be written fails the sign-in with the system's reason: a sign-in that is gone at the next
// start is no sign-in.
util::Status finish_sign_in(PendingSignIn pending, const std::atomic<bool>& cancel, const Env& env);

// POSTs the pairs, then client_id and (when the app has one) client_secret, as a form to
// {gitlab_url}/oauth/token. Redirects are not followed: a token request goes where it was aimed.
std::expected<TokenResponse, TokenFailure> token_request(const OAuthApp& app,
                                                         std::vector<std::pair<std::string, std::string>> pairs);

// The token of an answer: expires_in (7200 when absent) from `now`, and the previous refresh
// token when the answer brings none.
OAuthToken expiry(const TokenResponse& response, std::optional<std::string> previous_refresh_token,
                  std::uint64_t now);

// data_dir / "auth.json" or "publish-auth.json".
std::filesystem::path token_path(const std::filesystem::path& data_dir, bool publish);
// Writes the token file, mode 0600, through a temporary file.
util::Status save(const std::filesystem::path& data_dir, bool publish, const std::string& gitlab_url,
                  const OAuthToken& token);
// None when the file is missing, unreadable or does not read as Saved.
std::optional<Saved> read_saved(const std::filesystem::path& data_dir, bool publish);
// Deletes the token file; errors are ignored.
void forget(const std::filesystem::path& data_dir, bool publish);

} // namespace auth
