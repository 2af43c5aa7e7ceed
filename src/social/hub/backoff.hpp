#pragma once
// What a failed heartbeat does to the hub: the server status it leaves, the counters it moves and
// how long the next refresh waits, by the kind of failure. Plain values in, plain values out; the
// refresh worker applies the verdict under the hub's lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "social/error.hpp"
#include "social/hub/fwd.hpp"

namespace hub {

// The part of the hub's state that a heartbeat's answer changes.
struct Standing {
    ServerStatus status = ServerStatus::Unknown;
    std::uint32_t failures = 0;          // network-type failures in a row, saturating
    bool auth_retried = false;           // the one quick retry after Unauthorized is spent
    std::optional<std::optional<std::uint64_t>> ban; // set while suspended: the end time when given
    bool operator==(const Standing&) const = default;
};

struct HeartbeatVerdict {
    Standing standing;
    std::chrono::seconds delay{0}; // until the next refresh may start
    bool operator==(const HeartbeatVerdict&) const = default;
};

// Longest wait between two refreshes, whatever the failure.
inline constexpr std::chrono::seconds max_refresh_delay{300};

// The verdict on a heartbeat that failed with `error`, given the standing before it and the
// wall-clock time in Unix seconds (for the end of a suspension).
HeartbeatVerdict judge_failed_heartbeat(const Standing& before, const social::SocialError& error,
                                        std::int64_t unix_now);

// A refusal with a 4xx status: the server read the request and turned it down.
bool is_client_refusal(const social::SocialError& error);

// Writes "social server refused a heartbeat ({status} {code}); carrying on" to stderr the first
// time it is called in this process; true when it wrote.
bool note_refused_heartbeat(std::uint16_t status, std::string_view code);

// The wall clock in Unix seconds (the server's times are in it).
std::int64_t unix_seconds();

} // namespace hub
