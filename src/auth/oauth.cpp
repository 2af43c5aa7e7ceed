/*
 * Carries out the GitLab sign-in with an authorization code and PKCE, and keeps the resulting
 * tokens in files. start_sign_in binds the listener and builds the browser's URL; finish_sign_in
 * then waits for the redirect, trades the code for a token and saves it. PendingSignIn carries the
 * listener, verifier and state from one to the other, so both steps must use the same one. Reading
 * and ordinary sign-ins differ from publishing ones in scope and file, chosen by the publish flag
 * throughout.
 */
#include "auth/oauth.hpp"

// Sections: records; starting and finishing; the token request; the token files.

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "net/http.hpp"
#include "social/url.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace auth {

namespace fs = std::filesystem;

// ---- Records ------------------------------------------------------------------------------

const json::Record<OAuthToken>& oauth_token_reader()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. A
    // missing refresh token is accepted; the other two members must be present.
    static const json::Record<OAuthToken> reader{"struct OAuthToken",
                                                 {
                                                     json::required("access_token", &OAuthToken::access_token),
                                                     json::optional("refresh_token", &OAuthToken::refresh_token),
                                                     json::required("expires_at", &OAuthToken::expires_at),
                                                 }};
    return reader;
}

const json::Record<Saved>& saved_reader()
{
    // The token member is read with the OAuthToken reader, so its required members apply inside a
    // saved file too.
    static const json::Record<Saved> reader{"struct Saved",
                                            {
                                                json::required("gitlab_url", &Saved::gitlab_url),
                                                json::required("token", &Saved::token, oauth_token_reader()),
                                            }};
    return reader;
}

const json::Record<TokenResponse>& token_response_reader()
{
    static const json::Record<TokenResponse> reader{"struct TokenResponse",
                                                    {
                                                        json::required("access_token", &TokenResponse::access_token),
                                                        json::optional("expires_in", &TokenResponse::expires_in),
                                                        json::optional("refresh_token", &TokenResponse::refresh_token),
                                                    }};
    return reader;
}

// Member names must match oauth_token_reader, which reads this object back from the saved file.
void OAuthToken::write(json::Writer& writer) const
{
    writer.begin_object();
    writer.member("access_token", access_token);
    writer.member("refresh_token", refresh_token);
    writer.member("expires_at", expires_at);
    writer.end_object();
}

std::string serialize(const Saved& saved)
{
    json::Writer writer(json::Writer::Style::Compact);
    writer.begin_object();
    writer.member("gitlab_url", saved.gitlab_url);
    writer.key("token");
    saved.token.write(writer);
    writer.end_object();
    // Texts that are not UTF-8 are the only failure; such a token could not have been sent.
    return writer.finish().value_or("");
}

// Drops the difference between a refusal and other failures, for callers that just report the
// message.
util::Error to_error(TokenFailure failure)
{
    if (auto* refused = std::get_if<TokenRefused>(&failure)) return util::Error(std::move(refused->message));
    return std::move(std::get<util::Error>(failure));
}

// ---- Starting and finishing ---------------------------------------------------------------

util::Result<PendingSignIn> start_sign_in(OAuthApp app, bool publish, const RedirectSettings& settings)
{
    // Bound before the URL is built because the redirect address contains the actual port, which
    // is unknown until then if the settings ask for port 0. A later failure destroys the listener
    // and frees the port.
    auto listener = bind_listener(settings.port);
    if (!listener) return std::unexpected(std::move(listener.error()));
    auto pkce = new_pkce();
    if (!pkce) return std::unexpected(std::move(pkce.error()));

    std::string base = fmt::format("{}/oauth/authorize", app.gitlab_url);
    // The parsed result is not kept; this just reports an unusable gitlab_url before a browser is
    // sent there.
    if (auto parsed = social::parse_url(base); !parsed) return std::unexpected(std::move(parsed.error()));
    std::string url = with_form_query(base, {
                                                {"client_id", app.client_id},
                                                {"redirect_uri", redirect_uri(listener->port())},
                                                {"response_type", "code"},
                                                {"scope", publish ? "api" : "read_api"},
                                                {"state", pkce->state},
                                                {"code_challenge", pkce->challenge},
                                                {"code_challenge_method", "S256"},
                                            });
    // The URL already holds its copies of the client id and state, so the app and secrets can be
    // moved now. Moving the listener keeps the port bound until the sign-in is finished or
    // dropped.
    return PendingSignIn{std::move(app),  std::move(pkce->verifier), std::move(pkce->state), std::move(url),
                         std::move(*listener), publish};
}

util::Status finish_sign_in(PendingSignIn pending, const std::atomic<bool>& cancel, const Env& env)
{
    // The exchange runs while the browser waits, so its page tells how the sign-in ended.
    auto redeem = [&](const std::string& code) -> util::Status {
        // The redirect address must equal the one in the authorization URL, as OAuth requires;
        // both come from the same listener's port. The verifier is sent here for the first time,
        // to be matched against the earlier challenge.
        auto reply = token_request(pending.app, {
                                                    {"grant_type", "authorization_code"},
                                                    {"code", code},
                                                    {"redirect_uri", redirect_uri(pending.listener.port())},
                                                    {"code_verifier", pending.verifier},
                                                });
        if (!reply) return std::unexpected(to_error(std::move(reply.error())));
        // A new sign-in has no earlier refresh token to fall back on.
        OAuthToken token = expiry(*reply, std::nullopt, env.unix_now());
        return save(env.data_dir, pending.publish, pending.app.gitlab_url, token);
    };
    auto code = wait_for_redirect(pending.listener, pending.state, cancel, "GitLab", env.redirect, redeem);
    // The code itself is not needed any more: redeem has already exchanged it and saved the token,
    // so success means that the file is written.
    if (!code) return std::unexpected(std::move(code.error()));
    return {};
}

// ---- The token request --------------------------------------------------------------------

namespace {

// 1 MiB, applied to token replies and to saved token files alike.
constexpr std::uint64_t kMaxTokenReply = 1024 * 1024;

net::HttpClient token_client()
{
    net::ClientOptions options;
    options.timeout = std::chrono::seconds(30);
    // Redirects are not followed, so the form with its code and secrets is not passed on to
    // another address.
    options.max_redirects = 0;
    options.user_agent = "ovra-launcher";
    return net::HttpClient(options);
}

} // namespace

std::expected<TokenResponse, TokenFailure> token_request(const OAuthApp& app,
                                                         std::vector<std::pair<std::string, std::string>> pairs)
{
    // The caller supplies what is specific to the grant; the client's identity is added here. An
    // app without a secret sends none and does not send an empty one.
    pairs.emplace_back("client_id", app.client_id);
    if (app.client_secret) pairs.emplace_back("client_secret", *app.client_secret);
    net::Request request;
    request.method = net::Method::Post;
    request.url = fmt::format("{}/oauth/token", app.gitlab_url);
    request.with_form(pairs);

    auto reply = token_client().send(std::move(request));
    if (!reply) return std::unexpected(TokenFailure(std::move(reply.error())));
    int status = reply->status();
    if (status >= 200 && status < 300) {
        auto body = reply->read_all(kMaxTokenReply);
        if (!body) return std::unexpected(TokenFailure(std::move(body.error())));
        auto parsed = json::read(*body, token_response_reader());
        if (!parsed) return std::unexpected(TokenFailure(std::move(parsed.error()).context("error decoding response body")));
        return std::move(*parsed);
    }
    // If the body cannot be read, the message still carries the status, with empty text after it.
    std::string text = util::to_valid_utf8(reply->read_all(kMaxTokenReply).value_or(""));
    std::string message = fmt::format("GitLab token request failed ({}): {}", net::status_text(status), text);
    // Only 4xx counts as a refusal: 400 gives TokenRefused, while 503 gives a plain error, as a
    // failed connection does. Callers can thus tell a rejected grant from a passing problem.
    if (status >= 400 && status < 500) return std::unexpected(TokenFailure(TokenRefused{std::move(message)}));
    return std::unexpected(TokenFailure(util::Error(std::move(message))));
}

OAuthToken expiry(const TokenResponse& response, std::optional<std::string> previous_refresh_token, std::uint64_t now)
{
    OAuthToken token;
    token.access_token = response.access_token;
    // A reply without a refresh token keeps the previous one, if there was any.
    token.refresh_token = response.refresh_token ? response.refresh_token : std::move(previous_refresh_token);
    // Stores an absolute time: at now = 1000 a reply without expires_in expires at 1000 + 7200 =
    // 8200. The saturating sum keeps a huge lifetime from wrapping into the past.
    token.expires_at = saturating_add(now, response.expires_in.value_or(7200));
    return token;
}

// ---- The token files ----------------------------------------------------------------------

fs::path token_path(const fs::path& data_dir, bool publish)
{
    // Separate files let the two kinds of sign-in exist side by side, and saving or forgetting one
    // leaves the other alone.
    return data_dir / (publish ? "publish-auth.json" : "auth.json");
}

util::Status save(const fs::path& data_dir, bool publish, const std::string& gitlab_url, const OAuthToken& token)
{
    return write_private_file(token_path(data_dir, publish), serialize(Saved{gitlab_url, token}));
}

// A missing file, a failed read and malformed JSON all give an empty result, so the caller sees
// each of them as having no saved sign-in.
std::optional<Saved> read_saved(const fs::path& data_dir, bool publish)
{
    auto text = util::read_file(token_path(data_dir, publish), kMaxTokenReply);
    if (!text) return std::nullopt;
    auto saved = json::read(*text, saved_reader(), json::Limits{.max_bytes = kMaxTokenReply});
    if (!saved) return std::nullopt;
    return std::move(*saved);
}

void forget(const fs::path& data_dir, bool publish)
{
    // Receives the error in place of an exception and is then ignored, so forgetting a file that
    // is already gone does nothing.
    std::error_code ec;
    fs::remove(token_path(data_dir, publish), ec);
}

} // namespace auth
