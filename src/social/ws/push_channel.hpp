#pragma once
// The push channel: one long-lived WebSocket connection to the social server's "/v1/ws" on its
// own thread ("social-ws"), which turns every text frame into a Push and hands it on as soon as
// it arrives. When the connection fails or goes quiet the thread waits with a jittered
// exponential back-off and connects again, until its stop flag is set or the server answers 403.
//
// What the thread promises its owner (the hub):
//  - on_push is called on the push thread, once per accepted push, in arrival order, never before
//    the connection's hello (the hello itself is handed on, as the first push of each
//    connection). Frames that do not read as a Push, and pushes before the hello, are dropped
//    silently. The callback takes the hub's lock, keeps a copy in the replay buffer while a
//    refresh is in flight (Push::kept_for_replay), merges with notices on, unlocks and asks for a
//    repaint. It must not block for long: the connection is not read meanwhile.
//  - on_event (optional) is told of every connection, every ended attempt with its outcome, every
//    back-off wait and the end of the thread, on the push thread. Nothing is shown or logged.
//  - A connected thread sleeps on its socket; whoever sets the stop flag then calls
//    `waker->wake()`, and the thread ends at once (after sending a close frame). Unwoken, it looks
//    at the flag at least once a second while connected and every 200 ms otherwise.
//  - The bearer token is asked of `tokens` before each attempt, and only when send_token is true.
//
// Starting it, as the hub does once the server is reachable (the thread names itself):
//     ws::PushThreadArgs args;
//     args.push_url = *push_url;                    // SocialClient::push_url, computed once
//     args.stop = push_stop;                        // the hub keeps this handle and sets it to end
//     args.waker = push_waker;                      // ... and then wakes the thread
//     args.tokens = tokens;
//     args.send_token = client.sends_token();
//     args.on_push = [state, repaint](social::Push push) {
//         {
//             auto locked = state->lock();           // HubState's one mutex
//             if (locked->replay && push.kept_for_replay()) locked->replay->push_back(push);
//             locked->merge(push, true);              // notices on
//         }
//         repaint();
//     };
//     push_thread = std::thread(ws::push_thread_main, std::move(args));
//
// The WebSocket and TLS libraries stay inside this module's one connecting source; this header
// names neither. TLS verifies the server's certificate and its host name (or IP address) against
// the program's trust store (net/trust.hpp): the system's roots, plus SSL_CERT_FILE and
// SSL_CERT_DIR when set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "social/client.hpp"
#include "social/push.hpp"

namespace social::ws {

// Time as the channel sees it: deadlines, idle limits and back-off waits. Tests hand in a clock
// of their own so that waits pass without real seconds going by. Thread-safe.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    // Sleeps one slice of a wait (at most 200 ms).
    virtual void sleep_for(std::chrono::milliseconds slice) = 0;
};
// The monotonic clock and real sleeps.
std::shared_ptr<Clock> steady_clock();

// How one connection attempt ended; decides the wait before the next.
struct AttemptOutcome {
    enum class Kind {
        RateLimited,  // the upgrade was answered 429
        Closed,       // a connection that completed its handshake ended, for any reason
        Failed,       // resolving, connecting, TLS, the request or the handshake failed otherwise
        Unauthorized, // the upgrade was answered 401
        Stop,         // the push URL is unusable, or the upgrade was answered 403
    };
    Kind kind = Kind::Failed;
    std::optional<std::uint64_t> retry_after; // RateLimited: the server's "retry-after" seconds
    bool hello_seen = false;                  // Closed: whether the connection got its hello
    std::string reason;                       // what happened, for tests and debugging; never shown
};

struct ChannelEvent {
    enum class Kind {
        Connected, // the opening handshake succeeded
        Ended,     // an attempt ended: `outcome`
        Waiting,   // the back-off before the next attempt: `wait`
        Finished,  // the thread ends now
    };
    Kind kind = Kind::Finished;
    AttemptOutcome outcome;
    std::chrono::milliseconds wait{0};
};

// Four bytes of the system's random source as one number; none when the source fails.
using RandomSource = std::function<std::optional<std::uint32_t>()>;
RandomSource system_random();

// Everything the thread needs, moved into it when it starts and dropped when it ends.
// Wakes a push thread that sleeps on its connection, so that it sees its stop flag at once.
// Thread-safe; a wake before the thread connects holds for its next connection.
class PushWaker {
public:
    // The stopping side, after setting the stop flag.
    void wake();
    // The push thread, while a connection's I/O runs: what a wake does (none: nothing).
    void set_target(std::function<void()> target);

private:
    std::mutex mutex_;
    std::function<void()> target_;
    bool woken_ = false;
};

struct PushThreadArgs {
    std::string push_url; // SocialClient::push_url of the server's base URL
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PushWaker> waker = std::make_shared<PushWaker>();
    TokenSource tokens;      // the hub's source of the bearer token
    bool send_token = false; // SocialClient::sends_token: the base URL may receive the token
    std::function<void(Push)> on_push;
    std::function<void(const ChannelEvent&)> on_event;
    std::shared_ptr<Clock> clock;         // none: steady_clock()
    RandomSource random;                  // none: system_random()
    // A PEM file of trusted certificate authorities in place of the system's roots (tests).
    std::optional<std::filesystem::path> trusted_roots;
};

// The thread's entry: names the thread "social-ws", runs run_push_socket and swallows anything
// thrown (one line on stderr).
void push_thread_main(PushThreadArgs args);
// The connection loop; returns when the stop flag is seen or on a Stop outcome.
void run_push_socket(PushThreadArgs& args);

// ---- pieces of the loop, on their own for tests -------------------------------------------

// Where the push URL points: ws (plain) or wss (TLS), the host without IPv6 brackets (for
// connecting and as the TLS server name), the port (explicit, else 80 or 443), the Host header
// and the request target. None for a URL that does not parse, another scheme, or no host.
struct PushTarget {
    bool tls = false;
    std::string host;
    std::string port;
    std::string host_header;
    std::string target;
};
std::optional<PushTarget> parse_push_target(std::string_view push_url);

// The seconds of a "retry-after" value: visible ASCII (tabs allowed), trimmed, then an unsigned
// decimal number; none otherwise.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
// Visible ASCII, spaces and tabs only: what may stand in a request header's value.
bool valid_header_value(std::string_view value);

// The back-off between attempts: a failure count (saturating) and the one quick retry after a
// 401, both reset by a connection that got its hello.
class Backoff {
public:
    // The wait after an attempt; none for Stop (the thread ends).
    std::optional<std::chrono::milliseconds> next(const AttemptOutcome& outcome, const RandomSource& random);
    std::uint32_t failures() const { return failures_; }

    // 2^(failures − 1) seconds, at most 60, scaled by 0.5 + 0.5 × x where x in [0, 1) comes from
    // the random number (its upper 24 bits); x is 0.5 when the source failed.
    static std::chrono::milliseconds jittered(std::uint32_t failures, std::optional<std::uint32_t> random);

private:
    std::chrono::milliseconds normal(const RandomSource& random);
    std::uint32_t failures_ = 0;
    bool quick_retry_used_ = false;
};

// Sleeps `wait` by the clock in slices of at most 200 ms, returning early once `stop` is set.
void sleep_unless_stopped(Clock& clock, std::chrono::milliseconds wait, const std::atomic<bool>& stop);

} // namespace social::ws
