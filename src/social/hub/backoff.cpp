/*
 * Works out what a failed heartbeat means: it copies the standing, adjusts the copy by the kind of
 * error and pairs it with a delay. Network-type failures back off by doubling, a rate limit
 * follows the server's wait, and credential or permission failures lead to Stopped. The wall clock
 * and the one-time stderr line are separate helpers, so the judgement depends on its arguments
 * alone.
 */
#include "social/hub/backoff.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

namespace hub {

using social::SocialError;

namespace {

using std::chrono::seconds;

// 30, 60, 120, 240, then 300 s: doubling per failure already counted, capped.
seconds network_delay(std::uint32_t failures_before)
{
    // Bounds the shift, which would be undefined from 64 on. Four earlier failures give 30 << 4 =
    // 480, cut to 300.
    const std::uint32_t exponent = std::min<std::uint32_t>(failures_before, 10);
    const std::int64_t secs = std::int64_t{30} << exponent;
    return std::min(seconds(secs), max_refresh_delay);
}

void count_network_failure(Standing& standing)
{
    if (standing.status != ServerStatus::Stopped) standing.status = ServerStatus::Unreachable;
    // Wrapping to 0 would drop the delay back to 30 s.
    if (standing.failures < std::numeric_limits<std::uint32_t>::max()) ++standing.failures;
}

} // namespace

bool is_client_refusal(const SocialError& error)
{
    const auto status = error.refused_status();
    return status && *status >= 400 && *status <= 499;
}

HeartbeatVerdict judge_failed_heartbeat(const Standing& before, const SocialError& error, std::int64_t unix_now)
{
    HeartbeatVerdict verdict{before, seconds(30)};
    Standing& after = verdict.standing;
    // Must come before the Refused branch, or a 404 would count as a network failure.
    if (is_client_refusal(error)) return verdict; // the server is there; it only turned this one down
    if (error.is<SocialError::Offline>() || error.is<SocialError::Refused>()) {
        // Uses the count before this failure, so the first one waits 30 s.
        verdict.delay = network_delay(before.failures);
        count_network_failure(after);
    } else if (const auto* limited = error.get<SocialError::RateLimited>()) {
        // The cap is applied before the conversion to seconds, so a huge value can't overflow: 900
        // becomes 300.
        if (!limited->retry_after) verdict.delay = seconds(30);
        else if (*limited->retry_after == 0) verdict.delay = seconds(1);
        else verdict.delay = seconds(std::min<std::uint64_t>(*limited->retry_after, max_refresh_delay.count()));
    } else if (error.is<SocialError::Unauthorized>()) {
        // The first failure leaves the status alone and retries after 5 s; the next one, with the
        // flag still set, stops.
        if (!before.auth_retried) {
            after.auth_retried = true;
            verdict.delay = seconds(5);
        } else {
            after.status = ServerStatus::Stopped;
            verdict.delay = max_refresh_delay;
        }
    } else if (error.is<SocialError::Forbidden>()) {
        after.status = ServerStatus::Stopped;
        verdict.delay = max_refresh_delay;
    } else if (const auto* banned = error.get<SocialError::Banned>()) {
        after.status = ServerStatus::Stopped;
        // Sets the outer optional with an empty inner one, meaning suspended with no known end.
        // Assigning std::nullopt would clear the suspension instead.
        after.ban = std::optional<std::uint64_t>();
        // A negative time is stored as 0, since the unsigned cast would make it enormous.
        if (banned->until) after.ban = std::optional<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(*banned->until, 0)));
        verdict.delay = max_refresh_delay;
        if (banned->until) {
            // Both are Unix seconds; the difference cannot overflow once clamped from a wide type.
            const long double left = static_cast<long double>(*banned->until) - static_cast<long double>(unix_now);
            // With 120 s left the wait is 120 s; an end already past gives 5 s, and one a week
            // away gives 300 s.
            const long double clamped = std::clamp<long double>(left, 5, max_refresh_delay.count());
            verdict.delay = seconds(static_cast<std::int64_t>(clamped));
        }
    }
    return verdict;
}

std::int64_t unix_seconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool note_refused_heartbeat(std::uint16_t status, std::string_view code)
{
    static std::atomic<bool> written{false};
    // The exchange is atomic, so among threads calling at once just one sees false and writes.
    // Later refusals stay silent even with another status or code.
    if (written.exchange(true)) return false;
    fmt::print(stderr, "social server refused a heartbeat ({} {}); carrying on\n", status, code);
    std::fflush(stderr);
    return true;
}

} // namespace hub
