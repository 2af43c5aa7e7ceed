#pragma once
// The social server's own session (the Ovra Server signs the user in with Discord): starting
// the browser sign-in, the code exchange at /v1/auth/token, ovra-session.json, the refresh of an
// expiring token under the session's lock, and signing out.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "auth/files.hpp"
#include "auth/loopback.hpp"
#include "json/json.hpp"
#include "net/http.hpp"
#include "social/who.hpp"
#include "util/error.hpp"

namespace ovra_session {

// The signed-in user as the server names them.
using social::Who;
using social::who_reader;

// The content of ovra-session.json.
struct Saved {
    std::string server; // base URL without a trailing "/"
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_at = 0; // Unix seconds
    std::optional<Who> user;
    bool operator==(const Saved&) const = default;
};

// The server's answer from /v1/auth/token.
struct TokenResponse {
    std::optional<Who> user;
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
};

const json::Record<Saved>& saved_reader();
const json::Record<TokenResponse>& token_response_reader();

// One line of compact JSON: server, access_token, expires_at, refresh_token, user.
std::string serialize(const Saved& saved);

// The server answered the token request with 400 or 401.
struct Refused {};
inline constexpr const char* kRefusedText = "Ovra session expired, sign in again";
using Failure = std::variant<Refused, util::Error>;
util::Error to_error(Failure failure);

// The session in memory, shared by the GitLab access built on it and its copies.
struct ServerSession {
    std::string server;
    std::mutex lock; // guards `saved`; held across a refresh
    Saved saved;
    auth::Env env;
};

// A sign-in waiting for the browser; dropping it closes the listener and frees the port.
struct PendingServerSignIn {
    std::string server;
    std::string verifier;
    std::string state;
    std::string url;
    auth::Listener listener;
};

// Refuses a server that is neither https nor http to this machine, binds the listener and
// builds "{server}/auth/discord/start" with port, state, code_challenge,
// code_challenge_method and label.
util::Result<PendingServerSignIn> start_sign_in(std::string server_url, const auth::RedirectSettings& settings = {});
// Waits for the browser, exchanges the code and saves the session file. A file that cannot be
// written fails the sign-in with the system's reason.
util::Status finish_sign_in(PendingServerSignIn pending, const std::atomic<bool>& cancel, const auth::Env& env);

// The saved session when it names this server (trailing "/" stripped first); none otherwise.
std::shared_ptr<ServerSession> load(std::string server_url, const auth::Env& env);
// data_dir / "ovra-session.json"
std::filesystem::path session_path(const std::filesystem::path& data_dir);
std::optional<Saved> read_file(const std::filesystem::path& data_dir);
std::optional<Who> current_user(ServerSession& session);
// The access token with more than 60 s left, refreshing it when needed (one refresh at a time).
util::Result<std::string> access_token(ServerSession& session);

// POSTs the compact JSON body to {server}/v1/auth/token.
std::expected<TokenResponse, Failure> token_request(const std::string& server, const std::string& body);
Saved saved_from_reply(const TokenResponse& reply, std::string server, std::optional<Who> previous_user,
                       std::uint64_t now);
// Writes ovra-session.json, mode 0600, through a temporary file.
util::Status save(const Saved& saved, const std::filesystem::path& data_dir);

// User agent "ovra-launcher", 15 s for the whole exchange, no redirects.
net::HttpClient http_client();

// Deletes the session file and tells the server on a detached thread; nothing without a file.
void sign_out(const std::filesystem::path& data_dir);

// "linux": the system the launcher is built for, as the sign-in label names it.
std::string_view os_name();

} // namespace ovra_session
