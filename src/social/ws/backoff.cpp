// The parts of the push channel that need no socket: the push URL's target, header values, the
// back-off and the sleeping between attempts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "net/url.hpp"
#include "social/ws/push_channel.hpp"
#include "util/crypto.hpp"

namespace social::ws {

namespace {

class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds slice) override { std::this_thread::sleep_for(slice); }
};

// Bounds how late a stop is noticed during a back-off wait.
constexpr std::chrono::milliseconds max_slice{200};

} // namespace

std::shared_ptr<Clock> steady_clock()
{
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

RandomSource system_random()
{
    return []() -> std::optional<std::uint32_t> {
        auto bytes = util::random_bytes(4);
        // Fewer than four bytes count as a failed source, since the copy below reads exactly four.
        if (!bytes || bytes->size() != 4) return std::nullopt;
        std::uint32_t value = 0;
        std::memcpy(&value, bytes->data(), 4);
        return value;
    };
}

std::optional<PushTarget> parse_push_target(std::string_view push_url)
{
    auto url = net::parse_url(push_url, net::UrlSchemes::Any);
    if (!url || (url->scheme != "ws" && url->scheme != "wss") || !url->host) return std::nullopt;
    PushTarget out;
    out.tls = url->scheme == "wss";
    // An explicit port wins; otherwise wss gives 443 and ws gives 80. The Host header names the
    // port only when the URL did.
    out.port = url->port_given ? url->port : out.tls ? "443" : "80";
    out.host_header = url->port_given ? *url->host + ":" + url->port : *url->host;
    // The Host header above keeps the brackets of an IPv6 host, while resolving and the TLS name
    // need the bare address: "[::1]" becomes "::1".
    std::string bare = *url->host;
    while (!bare.empty() && bare.front() == '[') bare.erase(bare.begin());
    while (!bare.empty() && bare.back() == ']') bare.pop_back();
    if (bare.empty()) return std::nullopt;
    out.host = std::move(bare);
    out.target = url->path.empty() ? "/" : url->path;
    if (url->query) out.target += "?" + *url->query;
    return out;
}

bool valid_header_value(std::string_view value)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there. Line
    // breaks are refused, so a value cannot start another header; an empty value passes.
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte < 0x7f);
    });
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value)
{
    if (!valid_header_value(value)) return std::nullopt;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far,
        // a final 5 gives exactly UINT64_MAX and is taken, while a final 6 is refused.
        if (seconds > (UINT64_MAX - digit) / 10) return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    return seconds;
}

std::chrono::milliseconds Backoff::jittered(std::uint32_t failures, std::optional<std::uint32_t> random)
{
    // The cap at 10 keeps the shift within 32 bits for large counts. One failure gives a base of 1
    // s, four give 8 s, and from seven on 64 is cut to 60 s.
    const std::uint32_t exponent = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 10);
    const float base = static_cast<float>(std::min<std::uint32_t>(1u << exponent, 60));
    float x = 0.5f;
    // Dropping 8 bits leaves 24, which a float holds exactly. For a base of 8 s, a random 0 gives
    // 4000 ms and a failed source 6000 ms.
    if (random) x = static_cast<float>(*random >> 8) / static_cast<float>(1u << 24);
    const float seconds = base * (0.5f + 0.5f * std::min(x, 1.0f));
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(seconds * 1000.0f)));
}

std::chrono::milliseconds Backoff::normal(const RandomSource& random)
{
    // Counted before the wait is computed, so the first failure waits on a base of 1 s. Wrapping
    // to 0 would bring the short waits back.
    if (failures_ != UINT32_MAX) ++failures_;
    return jittered(failures_, random ? random() : std::nullopt);
}

std::optional<std::chrono::milliseconds> Backoff::next(const AttemptOutcome& outcome, const RandomSource& random)
{
    using Kind = AttemptOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Stop: return std::nullopt;
    case Kind::Closed:
        // Without a hello the ended connection counts as one more failure, so a server that
        // accepts and drops at once is still met with growing waits.
        if (outcome.hello_seen) {
            failures_ = 0;
            quick_retry_used_ = false;
        }
        return normal(random);
    case Kind::Failed: return normal(random);
    case Kind::Unauthorized:
        // The first 401 waits one second and leaves the failure count alone; later ones back off
        // normally until a connection gets its hello.
        if (!quick_retry_used_) {
            quick_retry_used_ = true;
            return std::chrono::seconds(1);
        }
        return normal(random);
    case Kind::RateLimited: {
        // The failure is counted here too. On a first failure, a request for 5 s waits 30 s, one
        // for 120 s waits 120 s, and one for 5000 s is cut to 600 s.
        auto wait = std::max<std::chrono::milliseconds>(normal(random), std::chrono::seconds(30));
        const std::uint64_t asked = std::min<std::uint64_t>(outcome.retry_after.value_or(0), 600);
        return std::max<std::chrono::milliseconds>(wait, std::chrono::seconds(asked));
    }
    }
    return normal(random);
}

void sleep_unless_stopped(Clock& clock, std::chrono::milliseconds wait, const std::atomic<bool>& stop)
{
    const auto deadline = clock.now() + wait;
    for (;;) {
        if (stop.load()) return;
        const auto now = clock.now();
        if (now >= deadline) return;
        // Rounded up, because a remainder under one millisecond would otherwise become a sleep of
        // zero and the loop would spin.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        clock.sleep_for(std::min(remaining, max_slice));
    }
}

} // namespace social::ws
