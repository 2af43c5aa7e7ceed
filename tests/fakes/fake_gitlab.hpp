#pragma once
// A fake GitLab server speaking the REST v4 shapes the launcher reads: the group's projects with
// pagination (Link and X-Next-Page, per_page capped at 100), projects, generic packages and their
// files, releases (the latest permalink answers 302 with a relative Location, as GitLab does), CI
// jobs and artifacts, repository trees, files and commits, the user and uploads. Tests build its
// world in code or load a sample folder, script replies per route, and assert on the request log.
// Package downloads are sent on to a second server standing in for object storage on another
// origin, as large GitLab installations do.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Callers that build JSON values include <nlohmann/json.hpp> themselves.
#include <nlohmann/json_fwd.hpp>

#include "fakes/loopback_server.hpp"

namespace fakes {

struct LoggedRequest {
    std::string method;
    std::string path;  // as sent, percent-encoding kept
    std::string query; // as sent, after the "?"; empty when there was none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
    // path, then "?" and the query when there is one
    std::string target() const;
};

// Holds scripted replies back until the test lets them go, so that a test can look at a request
// while it is surely still on its way, however slowly the machine runs (a delay only makes that
// likely). Shared between the test and the replies that wait on it.
class Hold {
public:
    void release() { released_ = true; }
    bool released() const { return released_; }

private:
    std::atomic<bool> released_{false};
};

// A scripted answer for one method and path (the path as sent, without the query).
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};           // before answering; a long one never answers (ends when the fake stops)
    int times = -1;                               // how many requests it answers; -1: every one
    std::optional<std::uint64_t> declared_length; // announce this length but send only `body`
    bool passthrough = false;                     // after the delay, answer as the fake would
    std::chrono::milliseconds byte_interval{0};   // a slow server: one byte of the body per interval
    bool chunked = false;                         // the body in chunks (Transfer-Encoding: chunked)
    bool no_length = false;                       // no Content-Length: the body ends when the connection closes
    std::optional<std::size_t> cut_after;         // chunked or no_length: only this many body bytes, then drop
    std::shared_ptr<const Hold> hold;             // after the delay, wait until it is released (or the fake stops)
    std::optional<std::size_t> hold_after;        // with hold: send this much of the body at once, then wait for it
};

// `reply` (the fake's own answer unless told otherwise) held back after its delay until `hold` is
// released or the fake stops.
inline Reply held_reply(std::shared_ptr<const Hold> hold, Reply reply = {.passthrough = true})
{
    reply.hold = std::move(hold);
    return reply;
}

class FakeGitlab {
public:
    // Serves on 127.0.0.1 at once; port 0 takes a free one. `workers`: connections served at once
    // (LoopbackServer::set_workers).
    explicit FakeGitlab(int port = 0, std::size_t workers = 0);
    ~FakeGitlab();
    FakeGitlab(const FakeGitlab&) = delete;
    FakeGitlab& operator=(const FakeGitlab&) = delete;

    // "http://127.0.0.1:{port}": the GitLab URL to configure.
    std::string url() const;

    // ---- the world ------------------------------------------------------------------------
    // A project with every field GitLab sends; `fields` are merged over the defaults.
    nlohmann::json make_project(const std::string& full_path) const;
    nlohmann::json make_project(const std::string& full_path, const nlohmann::json& fields) const;
    // access_level: 10 guest, 20 reporter, 30 developer, 40 maintainer, 50 owner.
    void add_project(nlohmann::json project, int access_level = 30);
    struct FileIds {
        std::uint64_t package_id = 0;
        std::uint64_t file_id = 0;
    };
    // Stores a generic package file, creating the package on first use (as an upload would).
    FileIds add_package_file(const std::string& project, const std::string& package, const std::string& version,
                             const std::string& file_name, std::string bytes, std::string created_at = "");
    // Adds or replaces fields of a stored package or package file (null removes a field).
    void patch_package(const std::string& project, std::uint64_t package_id, const nlohmann::json& fields);
    void patch_package_file(const std::string& project, std::uint64_t file_id, const nlohmann::json& fields);
    // A release; missing fields get GitLab's defaults. Newest released_at comes first in listings.
    void add_release(const std::string& project, nlohmann::json release);
    // A CI job; with artifacts, "artifacts_file" is filled in and the archive served.
    void add_job(const std::string& project, nlohmann::json job, std::optional<std::string> artifacts = std::nullopt);
    void set_file(const std::string& project, const std::string& ref, const std::string& path, std::string bytes);
    void set_avatar(const std::string& project, std::string bytes);
    // Newest first. Fields left out are filled as GitLab would (one parent: the newest commit so
    // far); a "branch" key (not sent back) puts the commit on that branch only.
    void add_commit(const std::string& project, nlohmann::json commit);
    void protect_branch(const std::string& project, const std::string& branch);
    void set_user(nlohmann::json user);
    // Every API request must then carry "Authorization: Bearer {token}" (or PRIVATE-TOKEN).
    void require_token(std::optional<std::string> token);
    // Generic package downloads answer 302 to the storage server (another origin), as on a
    // server with object storage; off: they are served directly. On at first.
    void redirect_downloads_to_storage(bool on);
    // By default the fake answers like GitLab's web server: redirects carry a short HTML body, the
    // latest-release permalink names its target by a relative path, and JSON replies come
    // chunked. On: redirects without bodies and with absolute Location, JSON with a length.
    void set_kind_replies(bool on);
    std::string storage_url() const;
    // Listings then hold at most `max` entries a page whatever per_page asks, as behind a server
    // or proxy with a lower page limit; 100 (GitLab's) at first.
    void set_max_per_page(long max);

    // ---- OAuth sign-in --------------------------------------------------------------------
    // /oauth/authorize answers the registered client with a 302 to its loopback redirect_uri,
    // carrying a fresh code and the state (or the error set by deny_sign_in); /oauth/token
    // exchanges a code once (checking the client, its secret, the redirect_uri and the PKCE
    // verifier) and refresh tokens (each used once, its access token revoked), handing out
    // "oauth-access-{n}" and "oauth-refresh-{n}". Scripts for /oauth/token still come first.
    void set_oauth_app(std::string client_id, std::optional<std::string> client_secret = std::nullopt);
    // expires_in of the token answers; none leaves it out. 7200 at first.
    void set_token_lifetime(std::optional<std::uint64_t> expires_in);
    // The next authorizations end with this error (and description) instead of a code; none: codes again.
    void deny_sign_in(std::optional<std::string> error, std::optional<std::string> description = std::nullopt);
    // A refresh token /oauth/token accepts, as if handed out in an earlier run.
    void add_refresh_token(std::string refresh_token);
    // API requests must then carry a live access token handed out by /oauth/token.
    void require_oauth_token(bool on);

    // Reads a sample folder (see tests/fakes/sample/README.md); throws on a broken file.
    void load_sample(const std::filesystem::path& folder);
    // A large group: `count` games "{group}/app-0001"… named "App 0001"…, each with one small
    // Linux x64 build 1.0.0 in its generic package.
    void add_generated_apps(const std::string& group, std::size_t count);

    // ---- scripting and the log ------------------------------------------------------------
    void script(std::string method, std::string path, Reply reply);
    void clear_scripts();
    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> storage_requests() const;
    void clear_log();
    // Counts from now on the API requests whose path (as sent) begins with `path_prefix`: how many
    // it is answering at once. Each counts from its arrival (scripted delays and holds included)
    // until its answer is ready to go out, so a client's next request never overlaps its last
    // one in the count. Every request counts until the first call.
    void count_in_flight(std::string path_prefix);
    // The most of them it was answering at one time since then.
    std::size_t peak_in_flight() const;

    struct World;

private:
    std::unique_ptr<World> world_;
    LoopbackServer server_;
    LoopbackServer storage_;
};

} // namespace fakes
