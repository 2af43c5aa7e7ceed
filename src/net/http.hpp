#pragma once
// The one blocking HTTP client of the program (libcurl underneath).
//
// Every request goes through HttpClient::send, which returns once the reply's status and headers
// are in; the body is then read by the caller, whole and bounded, or chunk by chunk. Redirects are
// followed here, not by libcurl, so that each hop is checked: only https (or http to this computer)
// is used, and a bearer token only goes to URLs inside the request's token scope.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "net/url.hpp"
#include "util/error.hpp"

namespace net {

enum class Method { Get, Post, Put, Delete, Patch };
std::string_view method_name(Method method);

struct ClientOptions {
    std::chrono::milliseconds timeout{0};         // whole exchange, every redirect and the body included; 0: none
    std::chrono::milliseconds connect_timeout{0}; // each connection attempt; 0: libcurl's default
    std::chrono::milliseconds idle_timeout{0};    // longest silence while waiting for or reading a reply; 0: none
    int max_redirects = 0;                        // 0: a redirect is handed back as the reply
    std::string user_agent = "ovra-launcher";
};

struct Header {
    std::string name;
    std::string value;
};

// A body sent piece by piece, e.g. an upload streamed from disk. `read` fills the buffer and
// returns the count, 0 at the end; a failure ends the request with that failure.
struct BodyStream {
    std::uint64_t length = 0;
    std::function<util::Result<std::size_t>(std::span<char>)> read;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> query; // appended to the URL, percent-encoded
    std::vector<Header> headers;
    // Sent as "Authorization: Bearer {}" to URLs inside `token_scope` only.
    std::optional<std::string> bearer;
    // URL prefix (scheme, host, port and leading path segments) the token may go to; empty means
    // the origin of `url`. A redirect outside it drops the token.
    std::string token_scope;
    // Plain http to another host is allowed too, for requests that may go without credentials:
    // such a hop, and every one after it, goes without the bearer token and the credential headers.
    bool plain_http_without_credentials = false;
    std::string content_type;
    std::variant<std::monostate, std::string, BodyStream> body;
    // Ends a wait for the reply or for body data with a failure when set.
    const std::atomic<bool>* cancel = nullptr;
    // The moment the whole exchange (redirects and the body included) must be over; earlier than
    // the client's own time-out, it takes that one's place.
    std::optional<std::chrono::steady_clock::time_point> deadline;

    static Request get(std::string url);
    Request& with_json(std::string json_text);
    Request& with_form(const std::vector<std::pair<std::string, std::string>>& fields);
    Request& with_header(std::string name, std::string value);
};

enum class StreamEnd { Finished, Cancelled };

struct StreamControl {
    std::size_t chunk_size = 256 * 1024;
    const std::atomic<bool>* cancel = nullptr; // read before the first chunk and after every chunk
    // Told the bytes received so far and the announced length after every chunk.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> length)> progress;
};

class Response {
public:
    struct Transfer;
    explicit Response(std::unique_ptr<Transfer> transfer);
    ~Response();
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;

    int status() const;
    // The URL that answered, after redirects.
    const std::string& url() const;
    // The last value of a header, name compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    const std::vector<Header>& headers() const;
    // The length the reply announced, if it announced one.
    std::optional<std::uint64_t> content_length() const;

    // Up to out.size() bytes of the body; 0 at its end. A body that ends before its announced
    // length, a broken connection and a time-out are failures.
    util::Result<std::size_t> read(std::span<char> out);
    // The whole body. One announced or found longer than `limit` bytes is refused; at most one
    // byte beyond the limit is read.
    util::Result<std::string> read_all(std::uint64_t limit);
    // Chunk by chunk into `sink`; each chunk is filled to chunk_size except the last.
    util::Result<StreamEnd> stream(const std::function<util::Status(std::string_view)>& sink,
                                   const StreamControl& control = {});

    // From now on a set flag ends any wait for body data within about 50 ms, as a failure
    // ("cancelled"), however slowly the server sends. The flag must outlive the reply's reads.
    void watch_cancel(const std::atomic<bool>* cancel);

private:
    std::unique_ptr<Transfer> transfer_;
};

// Copies share one pool of connections; any number of threads may send at once.
class HttpClient {
public:
    explicit HttpClient(ClientOptions options = {});
    // The same client, once libcurl is set up and one transfer can be started with these
    // options; otherwise the reason it cannot serve any request.
    static util::Result<HttpClient> create(ClientOptions options = {});

    util::Result<Response> send(Request request) const;
    const ClientOptions& options() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// "503 Service Unavailable"; a code without a standard phrase gets "<unknown status code>".
std::string status_text(int status);
std::optional<std::string_view> reason_phrase(int status);

} // namespace net
