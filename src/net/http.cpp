// [SECTION] index
//  - status texts
//  - handle pool: libcurl easy + multi pairs reused across requests
//  - Response::Transfer: one hop of a request, pulled through libcurl's multi interface
//  - Response: reading the body
//  - HttpClient::send: the redirect loop
#include "net/http.hpp"

#include "net/curl_init.hpp"
#include "net/failure.hpp"
#include "net/trust.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;
using util::fail;
using util::failf;

// Tested before a chunk is added, so the unread bytes can pass this mark by up to one libcurl
// chunk.
constexpr std::size_t kHighWater = 1024 * 1024; // body bytes held before libcurl is paused
// Limits the idle pairs kept, not the requests running at once: take makes a new pair when none is
// idle.
constexpr std::size_t kPoolSize = 16;

// Works on ASCII letters alone and ignores the locale; other bytes come back unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Credentials a caller may have put among the plain headers: never sent to another origin.
bool is_credential_header(std::string_view name)
{
    return iequals(name, "authorization") || iequals(name, "proxy-authorization") || iequals(name, "cookie") ||
           iequals(name, "private-token");
}

// The kind of a transport failure as people are told of it; none for libcurl's other errors,
// which keep their own words alone.
std::optional<FailureKind> failure_kind(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT: return FailureKind::CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return FailureKind::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return FailureKind::Tls;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return FailureKind::ConnectionLost;
    // An error without a kind gets no lead, so read_failure finds no transport failure in it and
    // the text is shown as it is.
    default: return std::nullopt;
    }
}

// The host a failure names: never the whole URL, whose query can be long.
std::string host_of(std::string_view url)
{
    // A URL that can't be parsed gives an empty host. The text then reads "timed out waiting for :
    // ...", which read_failure turns back into an empty host and failure_sentence into plain "the
    // server".
    auto parsed = parse_url(url);
    return parsed && parsed->host ? *parsed->host : std::string();
}

// For time limits noticed in this code instead of by libcurl. They get the same lead as
// CURLE_OPERATION_TIMEDOUT, so both read back as TimedOut.
util::Error timed_out(std::string_view url, std::string detail)
{
    return util::Error(transport_failure_text(FailureKind::TimedOut, host_of(url), detail));
}

// libcurl hands every new connection's TLS set-up here: the program's one trust store goes in
// place of libcurl's bundle, so SSL_CERT_FILE and SSL_CERT_DIR count here as they do for the
// push channel.
CURLcode use_program_trust(CURL*, void* ssl_ctx, void*)
{
    // An error returned here ends the connection attempt with that code, which failure_kind counts
    // as a Tls failure.
    return use_trust_store(static_cast<ssl_ctx_st*>(ssl_ctx)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

// ---- status texts -------------------------------------------------------------------------

std::optional<std::string_view> reason_phrase(int status)
{
    // error_status compares error texts with these phrases through status_text, so changing one
    // also changes which texts are read back as a status.
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
    }
}

std::string status_text(int status)
{
    // The padding to three digits keeps the space at index 3, where error_status expects it. A
    // code without a phrase still gives a full text, such as "599 <unknown status code>".
    auto phrase = reason_phrase(status);
    return fmt::format("{:03} {}", status, phrase ? *phrase : std::string_view("<unknown status code>"));
}

std::string_view method_name(Method method)
{
    switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Patch: return "PATCH";
    }
    // Only for a value outside the enumerators.
    return "GET";
}

Request Request::get(std::string url)
{
    Request r;
    r.url = std::move(url);
    return r;
}

// Takes the text as it is, without checking that it is JSON, and replaces an earlier body and
// content type. The method is left alone, so the caller sets it.
Request& Request::with_json(std::string json_text)
{
    content_type = "application/json";
    body = std::move(json_text);
    return *this;
}

Request& Request::with_form(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string text;
    for (const auto& [name, value] : fields) {
        // The text is non-empty from the first field on, since even an empty name and value leave
        // "=". Fields (a, 1) and (b, 2) give "a=1&b=2".
        if (!text.empty()) text += '&';
        text += percent_encode(name);
        text += '=';
        text += percent_encode(value);
    }
    content_type = "application/x-www-form-urlencoded";
    body = std::move(text);
    return *this;
}

// Appends without looking for the same name, so repeated headers are all kept. Names and values
// are checked in HttpClient::send, not here.
Request& Request::with_header(std::string name, std::string value)
{
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

// ---- handle pool --------------------------------------------------------------------------

struct HttpClient::Shared {
    // Set in the client's constructor and read without the lock afterwards, so it must not change
    // once requests may be running.
    ClientOptions options;
    // Guards `idle` alone. A pair that has been taken belongs to one Transfer until it is given
    // back.
    std::mutex mutex;
    std::vector<std::pair<CURLM*, CURL*>> idle; // each multi handle keeps its own connection cache

    // Each Transfer holds a shared_ptr to this pool, so this runs after the last open reply is
    // gone, even if the client went earlier. Idle easy handles are no longer attached to their
    // multi handle.
    ~Shared()
    {
        for (auto [multi, easy] : idle) {
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
        }
    }

    // Hands out the pair returned last, whose connection cache was used most recently. New handles
    // are made outside the lock, and either can be null, which the caller has to check.
    std::pair<CURLM*, CURL*> take()
    {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto pair = idle.back();
                idle.pop_back();
                return pair;
            }
        }
        return {curl_multi_init(), curl_easy_init()};
    }

    // The easy handle must be detached from its multi handle by now. The reset drops its options,
    // among them the pointers into the Transfer that is going away, while open connections stay
    // with the multi handle for the next request. When the pool is full, the pair is freed outside
    // the lock.
    void give(std::pair<CURLM*, CURL*> pair)
    {
        curl_easy_reset(pair.second);
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kPoolSize) {
                idle.push_back(pair);
                return;
            }
        }
        curl_easy_cleanup(pair.second);
        curl_multi_cleanup(pair.first);
    }
};

// ---- Response::Transfer -------------------------------------------------------------------

struct Response::Transfer {
    std::shared_ptr<HttpClient::Shared> shared;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // True only after curl_multi_add_handle succeeded, so the destructor doesn't remove a handle
    // that was never added.
    bool attached = false;
    curl_slist* header_list = nullptr;
    // libcurl keeps a pointer to this buffer, and its callbacks get a pointer to the Transfer
    // itself. The object must therefore stay at one address, which the unique_ptr in Response
    // ensures when a Response is moved.
    char errbuf[CURL_ERROR_SIZE] = {};

    std::string url;
    // request body
    std::string body_bytes;
    std::size_t body_pos = 0;
    std::optional<BodyStream> body_stream; // owned: the reply may outlive the request
    // The body reader's own error. libcurl would only report that a callback aborted the transfer,
    // so the cause is kept here for transport_error.
    std::optional<util::Error> body_error;

    // reply
    int status = 0;
    std::vector<Header> headers;
    // Set by the blank line after a final status or by the first body bytes; HttpClient::send
    // waits for it.
    bool headers_done = false;
    std::optional<std::uint64_t> content_length;
    // Body bytes received but not yet read start at pending_pos; those before it have been handed
    // out.
    std::string pending;
    std::size_t pending_pos = 0;
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // Counts the bytes on_body accepted, including those still waiting in `pending`. A chunk
    // refused by a pause is not counted until it comes again.
    std::uint64_t received = 0;

    Clock::time_point last_activity = Clock::now();
    std::chrono::milliseconds idle_timeout{0};
    // Not owned: the flag must live as long as this pointer is set, which can be well after send
    // has returned, while the body is read.
    const std::atomic<bool>* cancel = nullptr;

    ~Transfer()
    {
        // Detaching comes first, because libcurl may use the header list and the buffers as long
        // as the handle is attached. Only then are the list freed and the pair given back.
        if (attached) curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(header_list);
        if (easy) shared->give({multi, easy});
    }

    std::size_t available() const { return pending.size() - pending_pos; }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
    {
        // libcurl calls this once per complete header line. Any return value other than the line's
        // length would abort the transfer.
        auto* t = static_cast<Transfer*>(user);
        std::size_t len = size * count;
        t->last_activity = Clock::now();
        std::string_view line(data, len);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new reply begins (after a 100 Continue, for example): forget the previous headers.
            t->headers.clear();
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            t->status = static_cast<int>(code);
        } else if (line.empty()) {
            // A blank line after a 1xx status ends just an interim reply, so the wait goes on:
            // with "100 Continue" and then "200 OK", only the second blank line counts.
            if (t->status >= 200) t->headers_done = true;
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            // Trailers after a chunked body come through here as well, so the list can still grow
            // while the body is being read.
            t->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
        }
        return len;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        std::size_t len = size * count;
        t->last_activity = Clock::now();
        // Body bytes come after the headers, so whoever waits for the headers can go on.
        t->headers_done = true;
        // On a pause libcurl keeps this chunk and delivers it again once read has lifted the
        // pause. Nothing of it may be stored or counted here, or it would show up twice.
        if (t->available() >= kHighWater) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // The part already read is dropped only when everything has been read. That keeps the
        // string's storage for reuse and avoids moving bytes on each read.
        if (t->pending_pos == t->pending.size()) {
            t->pending.clear();
            t->pending_pos = 0;
        }
        t->pending.append(data, len);
        t->received += len;
        return len;
    }

    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        std::size_t room = size * count;
        t->last_activity = Clock::now();
        // A streamed body is pulled from its reader piece by piece, a string body copied from
        // body_bytes. In both cases 0 tells libcurl that the body is over.
        if (t->body_stream) {
            auto n = t->body_stream->read(std::span<char>(buffer, room));
            if (!n) {
                t->body_error = n.error();
                return CURL_READFUNC_ABORT;
            }
            // Never reports more than the buffer holds, even if the reader claims a larger count.
            return std::min(*n, room);
        }
        std::size_t n = std::min(room, t->body_bytes.size() - t->body_pos);
        std::memcpy(buffer, t->body_bytes.data() + t->body_pos, n);
        t->body_pos += n;
        return n;
    }

    util::Error transport_error() const
    {
        // The reader's error goes first, since it is the cause and libcurl's abort code merely its
        // result.
        if (body_error) return *body_error;
        if (result == CURLE_PARTIAL_FILE && content_length)
            return util::Error(
                fmt::format("the reply ended after {} of its {} announced bytes", received, *content_length));
        // The error buffer usually says more than the general text for the code, but libcurl
        // doesn't fill it for every failure.
        std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
        if (auto kind = failure_kind(result)) return util::Error(transport_failure_text(*kind, host_of(url), text));
        return util::Error(text);
    }

    // Runs libcurl until `ready` holds or the transfer ends.
    template <class Ready>
    util::Status pump(Ready ready)
    {
        // The idle time starts anew with each wait, so a caller that takes long between two reads
        // doesn't make the server look silent.
        last_activity = Clock::now();
        for (;;) {
            if (ready() || done) return {};
            if (cancel && cancel->load()) return fail("cancelled");
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) return fail(curl_multi_strerror(mc));
            int left = 0;
            // The outcome of a transfer arrives only as a message in this queue, so `result` means
            // something only once `done` is set.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            // Checked again after libcurl has run, so data that has just arrived is handed over
            // without sleeping in the poll first.
            if (ready() || done) return {};
            auto now = Clock::now();
            int wait_ms = 1000;
            if (idle_timeout.count() > 0) {
                auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_activity);
                if (quiet >= idle_timeout)
                    return std::unexpected(
                        timed_out(url, fmt::format("the server sent nothing for {} ms", idle_timeout.count())));
                // Sleeps no longer than the idle time still left. With a timeout of 30000 ms and
                // 29500 ms of quiet this gives 501 ms; the extra millisecond makes up for the
                // rounding down, so the next check finds the limit reached.
                wait_ms = static_cast<int>(std::min<long long>(wait_ms, (idle_timeout - quiet).count() + 1));
            }
            // Setting the flag doesn't wake the poll, so it is looked at about every 50 ms.
            if (cancel) wait_ms = std::min(wait_ms, 50);
            curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        }
    }

    util::Result<std::size_t> read(std::span<char> out)
    {
        // For a non-empty `out`, 0 means the end of the body. An empty one also gives 0 but says
        // nothing about the end, so loops must pass room for at least one byte.
        if (out.empty()) return 0;
        if (available() == 0) {
            if (paused) {
                // Cleared before the call, because on_body can run inside curl_easy_pause and set
                // it again.
                paused = false;
                curl_easy_pause(easy, CURLPAUSE_CONT); // may hand over the held chunk right away
            }
            // Looked at again because lifting the pause may already have filled `pending`; waiting
            // for the network then would be needless.
            if (available() == 0) {
                if (auto st = pump([&] { return available() > 0; }); !st) return std::unexpected(st.error());
            }
        }
        // Bytes that arrived before a failure are handed out first; the error follows on the read
        // that finds nothing left.
        if (available() > 0) {
            std::size_t n = std::min(out.size(), available());
            std::memcpy(out.data(), pending.data() + pending_pos, n);
            pending_pos += n;
            return n;
        }
        if (result != CURLE_OK) return std::unexpected(transport_error());
        // Also catches a transfer that libcurl ended without an error but with fewer bytes than
        // announced, so a cut-off body isn't taken for a complete one.
        if (content_length && received < *content_length)
            return util::failf("the reply ended after {} of its {} announced bytes", received, *content_length);
        return 0;
    }
};

// ---- Response -----------------------------------------------------------------------------

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
// Defaulted here, where Transfer is a complete type, because the unique_ptr needs that to delete
// it.
Response::~Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;

// A moved-from Response has no transfer, so neither this nor the other accessors may be called on
// it.
int Response::status() const { return transfer_->status; }
const std::string& Response::url() const { return transfer_->url; }
const std::vector<Header>& Response::headers() const { return transfer_->headers; }
std::optional<std::uint64_t> Response::content_length() const { return transfer_->content_length; }

std::optional<std::string> Response::header(std::string_view name) const
{
    const auto& list = transfer_->headers;
    // Searched from the back: when a header is repeated, the last one counts.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (iequals(it->name, name)) return it->value;
    return std::nullopt;
}

util::Result<std::size_t> Response::read(std::span<char> out) { return transfer_->read(out); }

util::Result<std::string> Response::read_all(std::uint64_t limit)
{
    // An announced length over the limit is refused before any of the body is read. Without an
    // announcement, the loop below finds it out.
    if (auto length = content_length(); length && *length > limit)
        return failf("the reply is {} bytes, more than the limit of {}", *length, limit);
    std::string body;
    char buffer[64 * 1024];
    for (;;) {
        // Asks for up to one byte more than allowed, which tells a body of exactly the limit from
        // a longer one. With a limit of 10, the first read may take 11 bytes: 10 followed by the
        // end pass, 11 fail.
        std::uint64_t room = limit + 1 - body.size();
        auto n = read(std::span<char>(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room))));
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        body.append(buffer, *n);
        if (body.size() > limit) return failf("the reply is longer than the limit of {} bytes", limit);
    }
    return body;
}

util::Result<StreamEnd> Response::stream(const std::function<util::Status(std::string_view)>& sink,
                                         const StreamControl& control)
{
    // At least one byte, since with an empty buffer the inner loop would never read and the outer
    // one never end.
    std::vector<char> buffer(std::max<std::size_t>(control.chunk_size, 1));
    auto cancelled = [&] { return control.cancel && control.cancel->load(); };
    if (cancelled()) return StreamEnd::Cancelled;
    for (;;) {
        std::size_t filled = 0;
        bool at_end = false;
        // Collects short reads until the buffer is full, so the sink gets pieces of chunk_size
        // bytes and only the last can be smaller. If a read fails on the way, the bytes gathered
        // for the unfinished piece don't reach the sink.
        while (filled < buffer.size()) {
            auto n = read(std::span<char>(buffer.data() + filled, buffer.size() - filled));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) {
                at_end = true;
                break;
            }
            filled += *n;
        }
        if (filled > 0) {
            if (auto st = sink(std::string_view(buffer.data(), filled)); !st) return std::unexpected(st.error());
            // Reports what has been taken out of the transfer, not what has arrived: bytes still
            // waiting in `pending` are subtracted.
            if (control.progress) control.progress(transfer_->received - transfer_->available(), content_length());
        }
        // Asked before the end is, so a flag set during the last piece gives Cancelled although
        // the whole body was delivered.
        if (cancelled()) return StreamEnd::Cancelled;
        if (at_end) return StreamEnd::Finished;
    }
}

// Replaces the flag that came with the request; null ends the watching. A flag seen while waiting
// for the network makes the read fail with "cancelled", unlike stream's own check, which returns
// StreamEnd::Cancelled.
void Response::watch_cancel(const std::atomic<bool>* cancel) { transfer_->cancel = cancel; }

// ---- HttpClient ---------------------------------------------------------------------------

HttpClient::HttpClient(ClientOptions options) : shared_(std::make_shared<Shared>())
{
    curl_init_once();
    shared_->options = std::move(options);
}

const ClientOptions& HttpClient::options() const { return shared_->options; }

util::Result<HttpClient> HttpClient::create(ClientOptions options)
{
    if (auto failure = curl_init_failure()) return failf("libcurl could not be set up: {}", *failure);
    // Checked once here, as send puts the user agent into each request without looking at it
    // again.
    if (!header_text_ok(options.user_agent)) return fail("the user agent holds a line break");
    HttpClient client(std::move(options));
    // A first transfer handle, kept in the pool for the first request.
    auto pair = client.shared_->take();
    // Either handle can be missing on its own. Such a half pair is freed by hand, because the pool
    // must hold complete pairs only.
    if (!pair.first || !pair.second) {
        if (pair.second) curl_easy_cleanup(pair.second);
        if (pair.first) curl_multi_cleanup(pair.first);
        return fail("libcurl could not start a transfer");
    }
    client.shared_->give(pair);
    return client;
}

namespace {

// Other 3xx replies, such as 304, go to the caller as the answer.
bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string with_query(std::string url, const std::vector<std::pair<std::string, std::string>>& query)
{
    if (query.empty()) return url;
    std::string fragment;
    if (auto hash = url.find('#'); hash != std::string::npos) {
        fragment = url.substr(hash);
        url.resize(hash);
    }
    char sep = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : query) {
        url += sep;
        url += percent_encode(name);
        url += '=';
        url += percent_encode(value);
        sep = '&';
    }
    return url + fragment;
}

} // namespace

util::Result<Response> HttpClient::send(Request request) const
{
    const ClientOptions& opt = shared_->options;
    // The earlier of the client's timeout and the request's own deadline. It is set once, before
    // the first hop, so redirects share the time instead of starting it anew.
    std::optional<Clock::time_point> deadline;
    if (opt.timeout.count() > 0) deadline = Clock::now() + opt.timeout;
    if (request.deadline && (!deadline || *request.deadline < *deadline)) deadline = request.deadline;
    // Names the limit that really applied. To be called only when a deadline is set, as it reads
    // its value.
    auto out_of_time = [&](const std::string& url) {
        if (request.deadline && *deadline == *request.deadline)
            return std::unexpected(timed_out(url, "the deadline passed"));
        return std::unexpected(timed_out(url, fmt::format("no answer within {} ms", opt.timeout.count())));
    };

    std::string url = with_query(request.url, request.query);
    auto first = parse_url(url);
    if (!first || !first->host) return failf("invalid URL {}", url);
    // Without a scope of its own, the token is bound to the scheme, host and port of the first
    // URL.
    std::string scope = request.token_scope.empty()
                            ? fmt::format("{}://{}:{}", first->scheme, *first->host, first->port)
                            : request.token_scope;
    // A line break in a name or value would start another header line, and a colon in a name would
    // move the point where name and value part.
    for (const auto& h : request.headers)
        if (h.name.empty() || h.name.find(':') != std::string::npos || !header_text_ok(h.name) ||
            !header_text_ok(h.value))
            return failf("invalid header \"{}\"", h.name);
    if (request.bearer && !header_text_ok(*request.bearer)) return fail("the access token holds a line break");
    if (!header_text_ok(request.content_type)) return fail("invalid content type");

    // Once a redirect has left the token's scope (or the first origin), the rest of the chain goes
    // without the token (or the credential headers), also when it leads back.
    bool token_ok = request.bearer.has_value();
    bool credentials_ok = true;
    for (int hop = 0;; ++hop) {
        // Runs for each hop, so a redirect target passes the same test as the first URL before
        // anything is sent to it.
        auto here = parse_url(url);
        const bool allowed = is_allowed_url(url);
        const bool plain_http = here && here->host && here->scheme == "http";
        if (!allowed && !(request.plain_http_without_credentials && plain_http))
            return failf("refusing {}: only https, or http to this computer, is allowed", url);
        // What goes over plain http to another host can be read on the way: no credentials.
        credentials_ok = credentials_ok && allowed && here && same_origin(*here, *first);
        token_ok = token_ok && allowed && url_within(url, scope);

        auto t = std::make_unique<Response::Transfer>();
        t->shared = shared_;
        std::tie(t->multi, t->easy) = shared_->take();
        if (!t->multi || !t->easy) return fail("libcurl could not start a transfer");
        // Each hop has its own Transfer, so Response::url gives the address that finally answered,
        // not the one first asked for.
        t->url = url;
        t->idle_timeout = opt.idle_timeout;
        t->cancel = request.cancel;
        CURL* e = t->easy;

        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed by this loop, since libcurl doing it would skip the checks on the
        // target and on the credentials.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, opt.user_agent.c_str());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Response::Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Response::Transfer::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Response::Transfer::on_read);
        curl_easy_setopt(e, CURLOPT_READDATA, t.get());
        // Without the callback (a libcurl on another TLS library) libcurl's own bundle stays.
        if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &use_program_trust) == CURLE_OK) {
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr); // replaced anyway: not read for nothing
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
        }
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            // This must stop here: less than a millisecond rounds down to 0, which libcurl takes
            // as no time limit at all.
            if (left <= 0) return out_of_time(url);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
            // Connecting may not outlast the request: with a connect timeout of 10000 ms and 4000
            // ms left, it gets 4000 ms.
            long long connect =
                opt.connect_timeout.count() > 0 ? std::min<long long>(opt.connect_timeout.count(), left) : left;
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect));
        } else if (opt.connect_timeout.count() > 0) {
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
        }

        // A server that never answers "100 Continue" would cost a second on every upload.
        t->header_list = curl_slist_append(t->header_list, "Expect:");
        for (const auto& h : request.headers) {
            // Left out without an error, so the request still goes on to the other origin, just
            // without these headers.
            if (!credentials_ok && is_credential_header(h.name)) continue;
            t->header_list = curl_slist_append(t->header_list, fmt::format("{}: {}", h.name, h.value).c_str());
        }
        if (token_ok)
            t->header_list =
                curl_slist_append(t->header_list, fmt::format("Authorization: Bearer {}", *request.bearer).c_str());
        bool has_body = !std::holds_alternative<std::monostate>(request.body);
        if (has_body && !request.content_type.empty())
            t->header_list =
                curl_slist_append(t->header_list, fmt::format("Content-Type: {}", request.content_type).c_str());
        else
            t->header_list = curl_slist_append(t->header_list, "Content-Type:"); // libcurl's form default
        // libcurl keeps the pointer and doesn't copy the list, so the Transfer owns it until the
        // handle is detached.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

        curl_off_t body_length = 0;
        if (auto* bytes = std::get_if<std::string>(&request.body)) {
            // Copied, not moved, because a 307 or 308 redirect sends the same bytes again on the
            // next hop.
            t->body_bytes = *bytes;
            body_length = static_cast<curl_off_t>(bytes->size());
        } else if (auto* stream = std::get_if<BodyStream>(&request.body)) {
            if (!stream->read) return fail("the request body has no reader");
            // A stream can be read only once, so it moves into the Transfer. The variant still
            // holds a BodyStream afterwards, which is how the redirect code below knows that the
            // body can't be sent again.
            t->body_stream = std::move(*stream);
            body_length = static_cast<curl_off_t>(stream->length);
        }
        switch (request.method) {
        case Method::Get:
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Put:
            // An upload takes its bytes from on_read. The length is given up front, and 0 stands
            // for no body.
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, body_length);
            break;
        case Method::Post:
        case Method::Delete:
        case Method::Patch:
            // POST mode without a fields pointer also makes libcurl ask on_read for the body. A
            // DELETE without a body stays out of it and merely changes the method name of a plain
            // request.
            if (request.method != Method::Delete || has_body) {
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, body_length);
            }
            if (request.method != Method::Post)
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method_name(request.method)).c_str());
            break;
        }

        if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return fail("libcurl could not start a transfer");
        t->attached = true;
        // Returns as soon as the headers are in. Body bytes that came along wait in `pending` for
        // the first read.
        if (auto st = t->pump([&] { return t->headers_done; }); !st) return std::unexpected(st.error());
        if (!t->headers_done) {
            // The transfer ended before a final reply's headers. Without an error from libcurl,
            // the failure gets its text below, with the lead for a lost connection.
            if (t->result != CURLE_OK) return std::unexpected(t->transport_error());
            return std::unexpected(util::Error(transport_failure_text(
                FailureKind::ConnectionLost, host_of(url), "the server closed the connection without a reply")));
        }
        curl_off_t length = -1;
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl gives -1 when the length is unknown. content_length then stays empty and the
        // check for missing bytes in read is skipped.
        if (length >= 0) t->content_length = static_cast<std::uint64_t>(length);

        // With max_redirects at 0 or less the redirect reply itself is the answer, not an error.
        if (!is_redirect(t->status) || opt.max_redirects <= 0) return Response(std::move(t));
        // The target comes from the reply's own Location header: libcurl only works it out once
        // the body has been read, and a redirect's body (GitLab sends a short text) is dropped here.
        std::optional<std::string> location;
        for (auto it = t->headers.rbegin(); it != t->headers.rend() && !location; ++it)
            if (iequals(it->name, "location")) location = it->value;
        if (!location || location->empty()) return Response(std::move(t)); // no usable Location: the answer
        // Location may be relative, so it is resolved against the URL of this hop, not the first
        // one.
        auto resolved = resolve_url(url, *location);
        if (!resolved) return failf("the redirect from {} names an invalid Location \"{}\"", url, *location);
        // Hops count from 0: with a maximum of 5, the replies of hops 0 to 4 are followed, and
        // another redirect at hop 5 fails.
        if (hop >= opt.max_redirects) return failf("too many redirects (more than {})", opt.max_redirects);
        std::string target = std::move(*resolved);
        // Saved before the reset, which destroys the Transfer and gives its handles back, so the
        // next hop can take the same pair.
        int status = t->status;
        t.reset();

        // A 303 turns any method into GET, a 301 or 302 only POST. The body and its content type
        // go too; 307 and 308 keep the method and the body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == Method::Post)) {
            request.method = Method::Get;
            request.body = std::monostate{};
            request.content_type.clear();
        } else if (std::holds_alternative<BodyStream>(request.body)) {
            // Reached only when the body would have to go out again, so a streamed POST that is
            // answered with 303 still follows the redirect as a GET.
            return failf("can't send the request body again after a redirect to {}", target);
        }
        url = std::move(target);
    }
}

} // namespace net
