/*
 * Runs the local half of a browser sign-in: it makes the secrets, listens on the loopback address
 * and waits for the browser to return with a code. wait_for_redirect accepts one connection at a
 * time, reads its request line, picks out the target, has the query judged and, when asked,
 * redeems the code before it answers the page. Requests for other paths and silent connections are
 * dropped and the wait goes on. Cancelling and the overall limit are checked both between
 * connections and while one is being read. The listener must be bound before the wait, and the
 * caller keeps owning it.
 */
#include "auth/loopback.hpp"

// Sections: form coding and query pairs; the listener; random tokens and PKCE; the wait.

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "net/url.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace auth {

using Clock = std::chrono::steady_clock;

// ---- Form coding and query pairs ----------------------------------------------------------

namespace {

// The digit's value from 0 to 15, or -1 for another character, which form_unescape uses to tell a
// real escape from a plain percent sign.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" as a space and "%" with two hexadecimal digits as that byte; a "%" without them stays.
std::string form_unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // "a+b%2Fc" becomes "a b/c", as 2 * 16 + 15 = 47 is the slash. In "50%" or "%zz" the
        // percent sign fails the test and is copied like an ordinary character.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    // The repair runs after decoding because escapes can spell out arbitrary bytes, and a
    // character's bytes may be spread over several escapes.
    return util::to_valid_utf8(out);
}

} // namespace

// Cuts at "&" first and unescapes last, so an escaped "&" or "=" stays part of its name or value.
// "a=1&&b" gives (a, 1) and (b, empty): the empty piece is skipped, and a piece without "=" is a
// name with an empty value.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view piece = text.substr(0, amp);
        // The npos case needs its own branch: npos + 1 wraps to 0, so the same text would be taken
        // again forever.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        // Just the first "=" separates, so "a=b=c" has the value "b=c".
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        pairs.emplace_back(form_unescape(name), form_unescape(value));
    }
    return pairs;
}

std::string with_form_query(std::string url, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // A URL that already has a query is extended with "&" instead of starting a second one.
    bool first = url.find('?') == std::string::npos;
    for (const auto& [name, value] : pairs) {
        url += first ? '?' : '&';
        first = false;
        url += net::form_encode(name);
        url += '=';
        url += net::form_encode(value);
    }
    return url;
}

std::optional<std::string> query_param(std::string_view url, std::string_view name)
{
    auto parsed = net::parse_url(url);
    if (!parsed || !parsed->query) return std::nullopt;
    // The decoded list is a temporary owned by this loop, so the matching value can be moved out
    // rather than copied.
    for (auto& [key, value] : form_decode(*parsed->query))
        if (key == name) return std::move(value);
    return std::nullopt;
}

std::string redirect_uri(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}/callback", port); }

// ---- The listener -------------------------------------------------------------------------

Listener::~Listener()
{
    if (fd_ >= 0) ::close(fd_);
}

Listener& Listener::operator=(Listener&& other) noexcept
{
    // The old descriptor is closed before the new one is taken, and the source is left at -1 so
    // its destructor does not close the same descriptor. Without the self check, assigning a
    // listener to itself would close its own socket.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::uint16_t Listener::port() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Asks the system rather than remembering the requested port, since binding to port 0 lets the
    // system choose. An empty listener or a failed call gives 0.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

util::Result<Listener> bind_listener(std::uint16_t port)
{
    // Takes the error number as an argument so that errno is read before the listener's destructor
    // calls close, which may change it. The same text covers failures of socket, bind and listen.
    auto busy = [port](int err) {
        return std::unexpected(util::Error::from_errno(err).context(
            fmt::format("port {} is busy (is another sign-in open?)", port)));
    };
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return busy(errno);
    // From here the Listener owns the descriptor, so the early returns below close it.
    Listener listener(fd);
    // Lets a new sign-in bind while connections of the last one linger in TIME_WAIT; on Linux it
    // still refuses a second listener on the same port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Bound to the loopback address, the port is reachable just from this machine.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return busy(errno);
    if (::listen(fd, 128) != 0) return busy(errno);
    return listener;
}

// ---- Random tokens and PKCE ---------------------------------------------------------------

util::Result<std::string> random_token()
{
    auto bytes = util::random_bytes(32);
    if (!bytes) return util::failf("no randomness: {}", bytes.error().to_string());
    return util::base64url_encode(*bytes);
}

std::string s256_challenge(std::string_view verifier)
{
    auto digest = util::sha256(verifier);
    // The raw digest bytes are encoded, not their hexadecimal form, as the S256 method requires.
    return util::base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

util::Result<Pkce> new_pkce()
{
    auto verifier = random_token();
    if (!verifier) return std::unexpected(std::move(verifier.error()));
    // A separate draw: the state travels through the browser and back, while the verifier is held
    // until the token request and must not be derivable from it.
    auto state = random_token();
    if (!state) return std::unexpected(std::move(state.error()));
    // Computed before the return statement moves the verifier away.
    std::string challenge = s256_challenge(*verifier);
    return Pkce{std::move(*verifier), std::move(*state), std::move(challenge)};
}

// ---- The wait -----------------------------------------------------------------------------

namespace {

// Serves both as the size of one read and as the length above which an unfinished line is given
// up.
constexpr std::size_t kLineCap = 8 * 1024;

// An accepted connection, closed when dropped.
struct Connection {
    // A failed accept4 leaves -1 here, and the destructor then does nothing.
    int fd = -1;
    ~Connection()
    {
        if (fd < 0) return;
        // Unread request bytes would make the close a reset, and the browser might show that
        // instead of the page: take what already arrived first.
        char sink[4096];
        // Bounded to 16 reads of 4096 bytes, 64 KiB in all, and never blocking, so a client that
        // keeps sending cannot hold up the close.
        for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {}
        ::close(fd);
    }
};

util::Status set_nonblocking(int fd, bool on)
{
    // The current flags are read first so that just the one bit changes and the others survive.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return util::fail_errno(errno);
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) < 0) return util::fail_errno(errno);
    return {};
}

// Errors of the client side never reach the user: the page is a courtesy.
void write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Both outcomes are sent with status 200; just the text differs. Content-Length counts the body's
// bytes, so it must be taken from the finished body.
void answer_page(int fd, bool signed_in)
{
    std::string body = fmt::format("<html><body style=\"font:16px sans-serif;padding:40px\">{}</body></html>",
                                   signed_in ? "Signed in to Ovra Launcher. You can close this tab."
                                             : "Sign-in failed. Head back to Ovra Launcher.");
    write_all(fd, fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                              "Content-Length: {}\r\n\r\n{}",
                              body.size(), body));
}

// How reading one request line ended.
struct LineRead {
    // Line is the only ending with a usable text. Dropped concerns this connection alone, while
    // Cancelled and TimedOut end the whole wait.
    enum class End { Line, Dropped, Cancelled, TimedOut } end = End::Line;
    std::string line;
};

// The first line of the request, up to and including its line feed or the end of the stream.
// The wait's cancel flag and limit are looked at between reads; a connection that stays silent
// past `request_read`, or whose line passes the cap, is dropped without an answer.
util::Result<LineRead> read_request_line(int fd, const std::atomic<bool>& cancel, const RedirectSettings& settings,
                                         Clock::time_point wait_start)
{
    LineRead out;
    // Two deadlines apply: this one starts anew for each connection, while wait_start is shared by
    // them all, so a series of slow connections cannot stretch the overall limit.
    const auto give_up = settings.now() + settings.request_read;
    char buffer[kLineCap];
    for (;;) {
        if (cancel.load()) return LineRead{LineRead::End::Cancelled, {}};
        auto now = settings.now();
        if (now - wait_start > settings.limit) return LineRead{LineRead::End::TimedOut, {}};
        if (now >= give_up) return LineRead{LineRead::End::Dropped, {}};
        // Sleeps for the poll interval or what is left before give_up, whichever is shorter. With
        // the defaults that is 200 ms, so a cancel is noticed within about that time. A remainder
        // under one millisecond truncates to 0, and the lower bound of 1 below keeps poll from
        // spinning.
        auto slice = std::min(settings.poll, std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now));
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(slice.count(), 1)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        if (ready == 0) continue;
        // Like a buffered reader: what follows the line feed (the headers) is read and dropped.
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        // What arrived before the end of the stream is kept, even if that is nothing; an empty
        // line then has no target and is answered with 404.
        if (got == 0) break; // end of stream
        std::string_view seen(buffer, static_cast<std::size_t>(got));
        if (auto lf = seen.find('\n'); lf != std::string_view::npos) {
            out.line.append(seen.substr(0, lf + 1));
            break;
        }
        out.line.append(seen);
        if (out.line.size() > kLineCap) return LineRead{LineRead::End::Dropped, {}};
    }
    if (!util::is_valid_utf8(out.line)) return util::fail("stream did not contain valid UTF-8");
    return out;
}

// The second piece of the line split at Unicode white space, empty pieces skipped.
std::optional<std::string> request_target(std::string_view line)
{
    // "GET /callback?code=x HTTP/1.1" yields "GET" and then the target, and the loop stops there
    // without looking at the version.
    std::vector<std::string> pieces;
    std::string current;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t at = pos;
        // decode_utf8 moves pos past the character, so the bytes from at to pos are copied
        // unchanged.
        char32_t cp = util::decode_utf8(line, pos);
        if (util::is_whitespace(cp)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.append(line.substr(at, pos - at));
        }
        if (pieces.size() == 2) break;
    }
    // Takes the last piece when the line ends without white space after it.
    if (!current.empty() && pieces.size() < 2) pieces.push_back(std::move(current));
    if (pieces.size() < 2) return std::nullopt;
    return pieces[1];
}

// Decides what the browser's answer means: the code, or the error it carries.
util::Result<std::string> judge_answer(const std::string& url, const std::string& expected_state,
                                       std::string_view provider)
{
    if (auto error = query_param(url, "error")) {
        // The provider's own description is preferred; the fixed texts replace just two known
        // codes. With "error=access_denied" alone, the user reads "GitLab said: sign-in was
        // cancelled".
        std::string message;
        if (auto description = query_param(url, "error_description")) message = *description;
        else if (*error == "access_denied") message = "sign-in was cancelled";
        else if (*error == "temporarily_unavailable") message = "it's having trouble right now, try again in a minute";
        else message = *error;
        return util::failf("{} said: {}", provider, message);
    }
    auto state = query_param(url, "state");
    // Checked before the code is looked at, so a code that belongs to another request is never
    // handed on. A missing state counts as a mismatch.
    if (!state || *state != expected_state) return util::fail("sign-in response didn't match this request, try again");
    auto code = query_param(url, "code");
    if (!code) return util::failf("{} didn't return a code", provider);
    return *code;
}

} // namespace

util::Result<std::string> wait_for_redirect(const Listener& listener, const std::string& expected_state,
                                            const std::atomic<bool>& cancel, std::string_view provider,
                                            const RedirectSettings& settings, const RedeemCode& redeem)
{
    // With a blocking listener, accept4 would sleep until a connection came and neither the cancel
    // flag nor the limit would be seen.
    if (auto s = set_nonblocking(listener.fd(), true); !s) return std::unexpected(std::move(s.error()));
    const auto start = settings.now();
    for (;;) {
        if (cancel.load()) return util::fail("sign-in cancelled");
        if (settings.now() - start > settings.limit) return util::fail("sign-in timed out, try again");

        // Lives for one pass of the loop, so each continue or return below also closes the
        // connection.
        Connection conn{::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC)};
        if (conn.fd < 0) {
            int err = errno;
            if (err == EINTR) continue;
            if (err != EAGAIN && err != EWOULDBLOCK) return util::fail_errno(err);
            // Nothing waiting: sleep until the next pass, woken early by a connection.
            pollfd p{listener.fd(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(settings.poll.count()));
            continue;
        }
        // The page is sent with blocking calls: write_all stops at an error such as EAGAIN, which
        // would cut the answer short.
        if (auto s = set_nonblocking(conn.fd, false); !s) return std::unexpected(std::move(s.error()));

        auto read = read_request_line(conn.fd, cancel, settings, start);
        if (!read) return std::unexpected(std::move(read.error()));
        switch (read->end) {
        case LineRead::End::Cancelled: return util::fail("sign-in cancelled");
        case LineRead::End::TimedOut: return util::fail("sign-in timed out, try again");
        // Inside the switch this continues the outer loop, which closes the connection and accepts
        // the next one.
        case LineRead::End::Dropped: continue;
        case LineRead::End::Line: break;
        }

        auto target = request_target(read->line);
        static constexpr std::string_view prefix = "/callback?";
        // Browsers also ask for things such as "/favicon.ico"; those get a 404 and do not end the
        // wait. A bare "/callback" without a query is treated the same way.
        if (!target || !target->starts_with(prefix)) {
            write_all(conn.fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        // parse_url takes a full URL, so the query is put behind a fixed scheme and host that are
        // not used further.
        std::string url = "http://x/?" + target->substr(prefix.size());
        if (auto parsed = net::parse_url(url); !parsed) return std::unexpected(std::move(parsed.error()));

        auto result = judge_answer(url, expected_state, provider);
        // Runs while the connection is still open, and a failure here replaces the code, so the
        // page and the returned result agree. An empty redeem skips the step.
        if (result && redeem) {
            if (auto redeemed = redeem(*result); !redeemed) result = std::unexpected(std::move(redeemed.error()));
        }
        answer_page(conn.fd, result.has_value());
        return result;
    }
}

} // namespace auth
