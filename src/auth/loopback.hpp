#pragma once
// What both browser sign-ins share: the random state and PKCE verifier, the S256 challenge, and
// the loopback listener that the browser is sent back to ("http://127.0.0.1:47613/callback"),
// served by wait_for_redirect until the redirect arrives, the user cancels or time runs out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace auth {

// The fixed port: only one sign-in of either kind can wait at a time.
inline constexpr std::uint16_t kRedirectPort = 47613;

// "http://127.0.0.1:{port}/callback"
std::string redirect_uri(std::uint16_t port);

// How a wait is timed. The defaults are the launcher's; tests shorten them and bring a clock.
struct RedirectSettings {
    std::uint16_t port = kRedirectPort; // 0: any free port (tests)
    std::chrono::seconds limit{300};    // exactly the limit still counts as in time
    std::chrono::milliseconds poll{200};
    // Longest wait for one connection's request line. A browser may open a connection and
    // send nothing (a pre-connect); past this it is dropped and the wait goes on.
    std::chrono::milliseconds request_read{5000};
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// A TCP listener bound to 127.0.0.1; closed when dropped, which frees the port.
class Listener {
public:
    Listener() = default;
    explicit Listener(int fd) : fd_(fd) {}
    ~Listener();
    Listener(Listener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int fd() const { return fd_; }
    // The port it listens on (useful when bound to port 0).
    std::uint16_t port() const;

private:
    int fd_ = -1;
};

// Binds 127.0.0.1:{port}. Failure: "port {} is busy (is another sign-in open?)" with the
// system's error as its cause.
util::Result<Listener> bind_listener(std::uint16_t port = kRedirectPort);

// 32 random bytes as URL-safe Base64 without padding: 43 characters. Failure: "no randomness: {}".
util::Result<std::string> random_token();
// SHA-256 of the verifier's characters, encoded like random_token.
std::string s256_challenge(std::string_view verifier);

// The verifier (drawn first), the state (second) and the verifier's challenge.
struct Pkce {
    std::string verifier;
    std::string state;
    std::string challenge;
};
util::Result<Pkce> new_pkce();

// What the caller does with the code while the browser still waits for its page (the token
// exchange): the page says "Signed in" only when this succeeds.
using RedeemCode = std::function<util::Status(const std::string& code)>;

// Serves the listener until the browser comes back to /callback with an answer for
// `expected_state`: the code (possibly empty), or the error the answer or the wait ended with.
// With `redeem`, the code is handed to it before the browser is answered, and its failure is
// the result. `provider` ("GitLab", "Discord") names the other side in messages. The listener
// stays open.
util::Result<std::string> wait_for_redirect(const Listener& listener, const std::string& expected_state,
                                            const std::atomic<bool>& cancel, std::string_view provider,
                                            const RedirectSettings& settings = {}, const RedeemCode& redeem = {});

// The value of the first query pair of `url` whose decoded name is `name`, decoded as
// application/x-www-form-urlencoded; none without a query or such a pair.
std::optional<std::string> query_param(std::string_view url, std::string_view name);

// The pairs of a form-encoded text ("a=1&b=x+y"), decoded, in order.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text);
// "{url}?{name}={value}&..." with each name and value form-encoded (net::form_encode).
std::string with_form_query(std::string url, const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace auth
