/*
 * Sends requests to the social server and turns each failure into a SocialError. The constructor
 * settles the base URL, whether the token may go with requests, and the two HTTP clients; send
 * uses these without changing them. send returns a good reply unread, so its caller either reads
 * it through read_reply_body or, as request_no_reply does, drops it. A request that gets no answer
 * becomes Offline, while a status outside 200 to 299 goes through refusal_error.
 */
#include "social/client.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "json/write.hpp"
#include "social/refusal.hpp"
#include "social/url.hpp"

namespace social {

namespace {

std::string without_trailing_slashes(std::string url)
{
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// A token that would break the header line is no token.
bool usable_token(const std::string& token) { return token.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos; }

// An absent source, a none, a token with a line break or NUL and a thrown exception all end alike:
// the request goes out without a token.
std::optional<std::string> ask(const TokenSource* tokens)
{
    if (!tokens || !*tokens) return std::nullopt;
    try {
        auto token = (*tokens)();
        if (token && !usable_token(*token)) return std::nullopt;
        return token;
    } catch (...) {
        // A failing source means no credentials, never a failed request.
        return std::nullopt;
    }
}

} // namespace

util::Result<net::HttpClient> http_client(std::chrono::seconds timeout, int max_redirects)
{
    net::ClientOptions options;
    options.timeout = timeout;
    // A timeout of 8 s gives 3 s to connect, one of 2 s gives 2 s.
    options.connect_timeout = std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(3));
    options.max_redirects = max_redirects;
    options.user_agent = "ovra-launcher";
    return net::HttpClient::create(std::move(options));
}

SocialClient::SocialClient(std::string base_url, TokenSource tokens)
    : SocialClient(std::move(base_url), std::move(tokens), http_client(std::chrono::seconds(8), 0),
                   http_client(std::chrono::seconds(2), 0))
{}

// send_token_ is worked out from base_url_, which is therefore declared before it in the class:
// members are initialized in the order of declaration.
SocialClient::SocialClient(std::string base_url, TokenSource tokens, util::Result<net::HttpClient> main,
                           util::Result<net::HttpClient> quick)
    : base_url_(without_trailing_slashes(std::move(base_url))),
      send_token_(is_secure_url(base_url_)),
      tokens_(std::make_shared<const TokenSource>(std::move(tokens)))
{
    if (main) main_ = std::move(*main);
    if (quick) quick_ = std::move(*quick);
    // One warning covers both clients, and the main one's error is named first. If only one
    // failed, requests on the other still work.
    if (!main || !quick) {
        // Without an HTTP client the launcher still runs; the social server is unreachable.
        std::string cause = !main ? main.error().to_string() : quick.error().to_string();
        fmt::print(stderr, "warning: http client: {}; the social server counts as unreachable\n", cause);
        std::fflush(stderr);
    }
}

SocialResult<net::Response> SocialClient::send(Line line, net::Method method, std::string_view path,
                                               const std::optional<json::Value>& body) const
{
    const std::optional<net::HttpClient>& client = line == Line::Quick ? quick_ : main_;
    if (!client) return std::unexpected(SocialError::Offline{});

    net::Request request;
    request.method = method;
    request.url = base_url_ + std::string(path);
    // Where the token may not be sent, the source isn't even asked.
    if (send_token_) {
        if (auto token = ask(tokens_.get())) {
            request.bearer = std::move(*token);
            request.token_scope = base_url_;
        }
    } else {
        // A server that may not see the token still gets the request, without credentials.
        request.plain_http_without_credentials = true;
    }
    if (body) {
        auto text = json::write(*body);
        // A body that can't be written as JSON ends here, before anything is sent.
        if (!text) return std::unexpected(SocialError::Offline{});
        request.with_json(std::move(*text));
    }

    // net refuses a URL that does not parse or that is neither http nor https: no answer either way.
    auto reply = client->send(std::move(request));
    if (!reply) return std::unexpected(SocialError::Offline{});
    const int status = reply->status();
    if (status >= 200 && status <= 299) return std::move(*reply);

    // Taken for every refused status, 401 and server errors included, although their bodies are
    // not read.
    std::optional<std::string> retry_after = reply->header("retry-after");
    std::string error_body;
    // 401 and server errors are mapped without their bodies.
    if (status != 401 && status < 500) {
        // If this read fails, error_body stays empty and the refusal is mapped from its status and
        // header alone.
        if (auto read = reply->read_all(max_reply_bytes)) error_body = std::move(*read);
    }
    return std::unexpected(refusal_error(status, retry_after, error_body));
}

SocialResult<void> SocialClient::request_no_reply(net::Method method, std::string_view path,
                                                  const std::optional<json::Value>& body,
                                                  bool missing_is_success) const
{
    auto reply = send(Line::Main, method, path, body);
    if (reply) return {};
    // Only a 404 from the server counts as gone; a removal that got no answer still fails, as the
    // thing may still be there.
    if (missing_is_success && reply.error().refused_status() == 404) return {};
    return std::unexpected(reply.error());
}

SocialResult<std::string> read_reply_body(net::Response& reply)
{
    // An announced length over the limit is refused before any of the body is read. Exactly
    // 4194304 bytes still pass; without an announced length, the limit given to read_all decides.
    if (auto length = reply.content_length(); length && *length > max_reply_bytes)
        return std::unexpected(SocialError::Offline{});
    auto body = reply.read_all(max_reply_bytes);
    if (!body) return std::unexpected(SocialError::Offline{});
    return std::move(*body);
}

} // namespace social
