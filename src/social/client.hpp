#pragma once
// SocialClient: the blocking client of the social server's JSON API under {base}/v1/.
//
// Every social operation is one call on it: the endpoint operations build a path (beginning with
// "/v1/", its query attached), an optional JSON body and the reader of the record they expect,
// and hand them to the request core here. The core adds the bearer token when it is safe to send,
// sends the request through net's HTTP client (no redirects followed), and turns every failure
// into one SocialError. It keeps no state between requests and never retries.
//
// The client is a plain value: each worker holds its own copy; copies share the two HTTP clients'
// connection pools and the token source. It blocks its thread, so it is never called on the
// interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.hpp"
#include "json/value.hpp"
#include "net/http.hpp"
#include "social/error.hpp"
#include "util/error.hpp"

namespace social {

// The current bearer token, or none (no sign-in, or asking failed). Called from many worker
// threads at once, so it must be thread-safe; asked once per request, only when the token may be
// sent.
using TokenSource = std::function<std::optional<std::string>()>;

// Reply bodies, and the bodies of refusals, are read up to this many bytes.
inline constexpr std::uint64_t max_reply_bytes = 4 * 1024 * 1024;

// A blocking HTTP client with the user agent "ovra-launcher", an overall time-out of `timeout`
// for the whole exchange, a connect time-out of min(timeout, 3 s), following at most
// `max_redirects` redirects (0: none, a 3xx is the answer). Fails when libcurl cannot serve.
util::Result<net::HttpClient> http_client(std::chrono::seconds timeout, int max_redirects);

class SocialClient {
public:
    // Which of the two HTTP clients a request goes on: the main one (8 s overall, 3 s connect)
    // serves every endpoint but the two token requests made while a game starts (quick, 2 s).
    enum class Line { Main, Quick };

    // `base_url` is the configured server address; every trailing "/" is removed. The token is
    // sent only when that base is https with a host, or http to this machine.
    SocialClient(std::string base_url, TokenSource tokens);
    // The same with clients built by the caller. A client that failed to build gives one warning
    // on stderr here, and every request on it is then Offline.
    SocialClient(std::string base_url, TokenSource tokens, util::Result<net::HttpClient> main,
                 util::Result<net::HttpClient> quick);

    // The base URL without trailing "/".
    const std::string& base_url() const { return base_url_; }
    // Whether requests may carry the bearer token: fixed at construction.
    bool sends_token() const { return send_token_; }

    // The push channel's URL for a server base URL: every trailing "/" dropped, http becomes ws
    // and https wss, the path (its trailing "/" dropped) gets "/v1/ws", the query goes. None for
    // any other scheme or a URL that does not parse.
    static std::optional<std::string> push_url(std::string_view base_url);

    // The request core: base URL followed by `path`, the bearer token when allowed, `body` as
    // JSON. A reply with a status from 200 to 299 is handed back unread; everything else is the
    // SocialError it maps to.
    SocialResult<net::Response> send(Line line, net::Method method, std::string_view path,
                                     const std::optional<json::Value>& body = std::nullopt) const;

    // send on the main (or quick) client, then the reply read as the record `reader` reads.
    template <json::Reader R>
    SocialResult<typename R::value_type> request_json(net::Method method, std::string_view path,
                                                      const std::optional<json::Value>& body, const R& reader) const;
    template <json::Reader R>
    SocialResult<typename R::value_type> request_json_quick(net::Method method, std::string_view path,
                                                            const std::optional<json::Value>& body,
                                                            const R& reader) const;

    // The no-reply form: send on the main client, drop the body unread. With `missing_is_success`
    // (the removals: the thing is gone either way) a Refused 404 is success too.
    SocialResult<void> request_no_reply(net::Method method, std::string_view path,
                                        const std::optional<json::Value>& body = std::nullopt,
                                        bool missing_is_success = false) const;

private:
    std::string base_url_;
    bool send_token_ = false;
    std::shared_ptr<const TokenSource> tokens_;
    std::optional<net::HttpClient> main_;
    std::optional<net::HttpClient> quick_;
};

// The whole body of a successful reply, at most max_reply_bytes: a longer one (announced or
// found) and a failed read are Offline.
SocialResult<std::string> read_reply_body(net::Response& reply);

// The reply's body read as the record `reader` reads; a body that does not decode is Offline.
template <json::Reader R>
SocialResult<typename R::value_type> read_record(net::Response& reply, const R& reader)
{
    auto body = read_reply_body(reply);
    if (!body) return std::unexpected(body.error());
    auto record = json::read(*body, reader);
    if (!record) return std::unexpected(SocialError::Offline{});
    return std::move(*record);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::request_json(net::Method method, std::string_view path,
                                                                const std::optional<json::Value>& body,
                                                                const R& reader) const
{
    auto reply = send(Line::Main, method, path, body);
    if (!reply) return std::unexpected(reply.error());
    return read_record(*reply, reader);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::request_json_quick(net::Method method, std::string_view path,
                                                                      const std::optional<json::Value>& body,
                                                                      const R& reader) const
{
    auto reply = send(Line::Quick, method, path, body);
    if (!reply) return std::unexpected(reply.error());
    return read_record(*reply, reader);
}

} // namespace social
