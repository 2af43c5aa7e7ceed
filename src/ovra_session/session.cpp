/*
 * Signs a user in to the Ovra Server through the browser, keeps the resulting tokens in a JSON
 * file and in memory, and supplies an access token for requests. start_sign_in prepares the
 * listener and the secrets that finish_sign_in then uses up; a finished sign-in leaves only the
 * file, so load has to follow before there is a session in memory. From there access_token tries
 * memory, then the file, then the server. The code exchange and the refresh share token_request
 * and saved_from_reply. sign_out works from the file alone and leaves a ServerSession that is
 * already loaded as it is.
 */
#include "ovra_session/session.hpp"

// Sections: records; starting and finishing; the token request; the file; the token for a
// request; signing out.

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "social/url.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/job.hpp"

namespace ovra_session {

namespace fs = std::filesystem;

namespace {

// Upper bound in bytes both for a token reply and for the session file read back.
constexpr std::uint64_t kMaxReply = 1024 * 1024;

// start_sign_in and load both pass the address through here, so the server stored in the file and
// the one asked for later compare equal whether or not either was typed with a "/" at the end.
std::string strip_trailing_slashes(std::string url)
{
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// The comparison is strict: at now = 1000 a token expiring at 1060 is already stale and one
// expiring at 1061 is still fresh. The margin gives a request time to arrive before its token runs
// out.
bool fresh(std::uint64_t expires_at, std::uint64_t now) { return auth::saturating_add(now, 60) < expires_at; }

} // namespace

// ---- Records ------------------------------------------------------------------------------

const json::Record<Saved>& saved_reader()
{
    static const json::Record<Saved> reader{"struct Saved",
                                            {
                                                json::required("server", &Saved::server),
                                                json::required("access_token", &Saved::access_token),
                                                json::required("refresh_token", &Saved::refresh_token),
                                                json::required("expires_at", &Saved::expires_at),
                                                json::optional("user", &Saved::user, who_reader()),
                                            }};
    return reader;
}

const json::Record<TokenResponse>& token_response_reader()
{
    // expires_in is a lifetime in seconds, not a point in time; saved_from_reply turns it into
    // one. The user may be missing because a refresh can fall back on the user already known.
    static const json::Record<TokenResponse> reader{"struct TokenResponse",
                                                    {
                                                        json::optional("user", &TokenResponse::user, who_reader()),
                                                        json::required("access_token", &TokenResponse::access_token),
                                                        json::required("refresh_token", &TokenResponse::refresh_token),
                                                        json::required("expires_in", &TokenResponse::expires_in),
                                                    }};
    return reader;
}

std::string serialize(const Saved& saved)
{
    json::Writer writer(json::Writer::Style::Compact);
    writer.begin_object();
    writer.member("server", saved.server);
    writer.member("access_token", saved.access_token);
    writer.member("expires_at", saved.expires_at);
    writer.member("refresh_token", saved.refresh_token);
    writer.key("user");
    if (saved.user) saved.user->write(writer);
    else writer.null();
    writer.end_object();
    return writer.finish().value_or("");
}

util::Error to_error(Failure failure)
{
    // The variant has two alternatives, so past this test the get below finds a util::Error.
    // finish_sign_in handles Refused before calling this, since the text about an expired session
    // would not fit a first sign-in.
    if (std::holds_alternative<Refused>(failure)) return util::Error(kRefusedText);
    return std::move(std::get<util::Error>(failure));
}

std::string_view os_name() { return "linux"; }

// ---- Starting and finishing ---------------------------------------------------------------

util::Result<PendingServerSignIn> start_sign_in(std::string server_url, const auth::RedirectSettings& settings)
{
    std::string server = strip_trailing_slashes(std::move(server_url));
    // Tested before anything is bound or generated, so a refused address leaves no port open.
    if (!social::is_secure_url(server))
        return util::fail("the Ovra Server address must be https:// so your session isn't sent unencrypted");
    // The listener comes first because its actual port goes into the URL. If a later step fails,
    // the early return destroys it and the port is free again.
    auto listener = auth::bind_listener(settings.port);
    if (!listener) return std::unexpected(std::move(listener.error()));
    auto pkce = auth::new_pkce();
    if (!pkce) return std::unexpected(std::move(pkce.error()));

    std::string base = fmt::format("{}/auth/discord/start", server);
    // Only whether the address parses matters here; the query is appended to the string itself.
    if (auto parsed = social::parse_url(base); !parsed) return std::unexpected(std::move(parsed.error()));
    // Only the challenge goes through the browser. The verifier it was derived from stays in the
    // pending sign-in until the exchange, and the state is kept to be matched against the
    // redirect.
    std::string url = auth::with_form_query(base, {
                                                      {"port", std::to_string(listener->port())},
                                                      {"state", pkce->state},
                                                      {"code_challenge", pkce->challenge},
                                                      {"code_challenge_method", "S256"},
                                                      {"label", fmt::format("Ovra Launcher on {}", os_name())},
                                                  });
    // The moves come last because the server and the state were still being copied into the URL
    // above. The listener moves along still bound, so the port named in the URL stays the one that
    // answers.
    return PendingServerSignIn{std::move(server), std::move(pkce->verifier), std::move(pkce->state), std::move(url),
                               std::move(*listener)};
}

// The pending sign-in is taken by value, so its listener is closed when this returns, whatever the
// outcome. The lambda borrows it by reference and must not outlive this call.
util::Status finish_sign_in(PendingServerSignIn pending, const std::atomic<bool>& cancel, const auth::Env& env)
{
    // The exchange runs while the browser waits, so its page tells how the sign-in ended.
    auto redeem = [&](const std::string& code) -> util::Status {
        json::Writer body;
        body.begin_object();
        body.member("code", code);
        body.member("code_verifier", pending.verifier);
        body.member("grant_type", "authorization_code");
        body.end_object();
        auto text = body.finish();
        if (!text) return std::unexpected(std::move(text.error()));

        auto reply = token_request(pending.server, *text);
        if (!reply) {
            // Refused means here that the server turned down this one code; there is no earlier
            // session that could have expired.
            if (std::holds_alternative<Refused>(reply.error()))
                return util::fail("that sign-in didn't go through, try again");
            return std::unexpected(to_error(std::move(reply.error())));
        }
        // There is no earlier user to fall back on. The status of the save becomes the result of
        // the exchange, so a failed write also reaches the page in the browser.
        return save(saved_from_reply(*reply, pending.server, std::nullopt, env.unix_now()), env.data_dir);
    };
    auto code = auth::wait_for_redirect(pending.listener, pending.state, cancel, "Discord", env.redirect, redeem);
    if (!code) return std::unexpected(std::move(code.error()));
    return {};
}

// ---- The token request --------------------------------------------------------------------

net::HttpClient http_client()
{
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(15);
    // With redirects off, a token request and the secrets in its body go to no address but the one
    // it was built for.
    options.max_redirects = 0;
    options.user_agent = "ovra-launcher";
    return net::HttpClient(options);
}

std::expected<TokenResponse, Failure> token_request(const std::string& server, const std::string& body)
{
    // Serves both grants; the grant_type in the body tells the server which one is meant. Each
    // call uses a client of its own.
    net::Request request;
    request.method = net::Method::Post;
    request.url = fmt::format("{}/v1/auth/token", server);
    request.with_json(body);
    auto reply = http_client().send(std::move(request));
    if (!reply) return std::unexpected(Failure(std::move(reply.error()).context("reaching Ovra Server")));
    int status = reply->status();
    // Kept apart from other failures because access_token deletes the session file on Refused. A
    // timeout, a 500 or an unreadable reply comes back as a util::Error instead, and the saved
    // session survives for another try.
    if (status == 400 || status == 401) return std::unexpected(Failure(Refused{}));
    if (status >= 200 && status < 300) {
        auto text = reply->read_all(kMaxReply);
        if (!text) return std::unexpected(Failure(std::move(text.error()).context("reaching Ovra Server")));
        auto parsed = json::read(*text, token_response_reader());
        if (!parsed) return std::unexpected(Failure(std::move(parsed.error()).context("error decoding response body")));
        return std::move(*parsed);
    }
    return std::unexpected(Failure(util::Error(fmt::format("Ovra Server sign-in failed ({})", net::status_text(status)))));
}

Saved saved_from_reply(const TokenResponse& reply, std::string server, std::optional<Who> previous_user,
                       std::uint64_t now)
{
    Saved saved;
    saved.server = std::move(server);
    saved.access_token = reply.access_token;
    saved.refresh_token = reply.refresh_token;
    // With now = 1000000 and expires_in = 3600 this stores 1003600, which fresh accepts up to
    // 1003539.
    saved.expires_at = auth::saturating_add(now, reply.expires_in);
    // A user in the reply wins; without one a refresh keeps the name it already had.
    saved.user = reply.user ? reply.user : std::move(previous_user);
    return saved;
}

// ---- The file -----------------------------------------------------------------------------

fs::path session_path(const fs::path& data_dir) { return data_dir / "ovra-session.json"; }

util::Status save(const Saved& saved, const fs::path& data_dir)
{
    return auth::write_private_file(session_path(data_dir), serialize(saved));
}

std::optional<Saved> read_file(const fs::path& data_dir)
{
    // A missing, oversized or malformed file gives the same answer, none, which callers treat as
    // not being signed in.
    auto text = util::read_file(session_path(data_dir), kMaxReply);
    if (!text) return std::nullopt;
    auto saved = json::read(*text, saved_reader(), json::Limits{.max_bytes = kMaxReply});
    if (!saved) return std::nullopt;
    return std::move(*saved);
}

std::shared_ptr<ServerSession> load(std::string server_url, const auth::Env& env)
{
    std::string server = strip_trailing_slashes(std::move(server_url));
    auto saved = read_file(env.data_dir);
    // The addresses are compared as plain text, so a difference in letter case counts as another
    // server. Expiry is not tested: a stale access token is fine here, because access_token can
    // renew it with the refresh token.
    if (!saved || saved->server != server) return nullptr;
    // Created in place and then filled, since the mutex makes the struct neither copyable nor
    // movable.
    auto session = std::make_shared<ServerSession>();
    session->server = std::move(server);
    session->saved = std::move(*saved);
    session->env = env;
    return session;
}

std::optional<Who> current_user(ServerSession& session)
{
    // access_token holds this lock during its network request, so this call can block until a
    // running refresh ends. The user is returned as a copy, usable after the lock is released.
    std::lock_guard guard(session.lock);
    return session.saved.user;
}

// ---- The token for a request --------------------------------------------------------------

util::Result<std::string> access_token(ServerSession& session)
{
    // Callers that arrive during a refresh wait here and then find the new token in memory,
    // instead of each sending the same refresh token.
    std::lock_guard guard(session.lock);
    if (fresh(session.saved.expires_at, session.env.unix_now())) return session.saved.access_token;

    // Another launcher process may have refreshed it.
    if (auto file = read_file(session.env.data_dir);
        file && file->server == session.server && fresh(file->expires_at, session.env.unix_now())) {
        // The whole record is taken over, so the refresh token in memory belongs with the access
        // token next to it.
        session.saved = std::move(*file);
        return session.saved.access_token;
    }

    json::Writer body;
    body.begin_object();
    body.member("grant_type", "refresh_token");
    body.member("refresh_token", session.saved.refresh_token);
    body.end_object();
    auto text = body.finish();
    if (!text) return std::unexpected(std::move(text.error()));

    auto reply = token_request(session.server, *text);
    if (!reply) {
        // The server no longer accepts this refresh token, so the file goes and the next load
        // finds no session. Other failures leave it in place. The error_code form keeps a failed
        // removal from throwing.
        if (std::holds_alternative<Refused>(reply.error())) {
            std::error_code ec;
            fs::remove(session_path(session.env.data_dir), ec);
        }
        return std::unexpected(to_error(std::move(reply.error())));
    }
    // Memory is updated before the disk, and both tokens are replaced together. The old user is
    // copied into the argument before the assignment overwrites it.
    session.saved = saved_from_reply(*reply, session.server, session.saved.user, session.env.unix_now());
    // The new token works from memory even when it could not be kept on disk.
    (void)save(session.saved, session.env.data_dir);
    return session.saved.access_token;
}

// ---- Signing out --------------------------------------------------------------------------

void sign_out(const fs::path& data_dir)
{
    // Read before the removal below, because the logout request needs the server and both tokens
    // from the file.
    auto saved = read_file(data_dir);
    if (!saved) return;
    std::error_code ec;
    // Removed before any network work, so signing out takes effect locally even when the server
    // cannot be reached.
    fs::remove(session_path(data_dir), ec);

    json::Writer body;
    body.begin_object();
    body.member("refresh_token", saved->refresh_token);
    body.end_object();
    auto text = body.finish();
    if (!text) return;

    net::Request request;
    request.method = net::Method::Post;
    request.url = fmt::format("{}/v1/auth/logout", saved->server);
    request.bearer = saved->access_token;
    request.with_json(*text);
    // Without a thread the request is dropped: the file is gone, which is what signing out needs here.
    util::start_job("signing out of Ovra Server", [request = std::move(request)]() mutable {
        // An exception that leaves a thread's function ends the program, so the job stops them all
        // here. An error that send returns as a value is ignored.
        try {
            (void)http_client().send(std::move(request));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "warning: signing out of Ovra Server: %s\n", e.what());
        } catch (...) {
        }
    });
}

} // namespace ovra_session
