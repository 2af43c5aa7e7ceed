#pragma once
// What changed among the user's friends since the last frame. The hub takes a compact snapshot of
// the friends lists when they changed and compares it with the one before; a friend whose connection
// flaps, or who restarts the same app, is not announced again within 30 s.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "social/people.hpp"

namespace notices {

using Instant = std::chrono::steady_clock::time_point;

// How long a friend who went offline, or stopped an app, is not announced as back.
inline constexpr std::chrono::seconds QUIET_WINDOW{30};

struct SnapshotFriend {
    bool online = false;
    std::optional<std::string> app; // only while online with an activity
    bool operator==(const SnapshotFriend&) const = default;
};

struct Snapshot {
    std::map<std::int64_t, SnapshotFriend> friends;
    std::set<std::int64_t> outgoing; // the user's own requests, still open
    bool operator==(const Snapshot&) const = default;
};

// Kept between frames by the hub.
struct DiffState {
    std::optional<Snapshot> previous;
    // The version of the friend lists `previous` was made from (the hub's lists count their
    // changes): while it stands there is nothing to compare.
    std::optional<std::uint64_t> lists_version;
    std::map<std::int64_t, Instant> went_offline;
    std::map<std::pair<std::int64_t, std::string>, Instant> activity_ended;
};

struct CameOnline {
    std::int64_t user = 0;
    bool operator==(const CameOnline&) const = default;
};
struct StartedPlaying {
    std::int64_t user = 0;
    std::string app;
    bool operator==(const StartedPlaying&) const = default;
};
struct RequestWasAccepted {
    std::int64_t user = 0;
    bool operator==(const RequestWasAccepted&) const = default;
};
using FriendChange = std::variant<CameOnline, StartedPlaying, RequestWasAccepted>;

Snapshot snapshot(const social::Friends& friends);

// Compares with the previous snapshot and keeps the new one. The first comparison (at start, or
// after the previous snapshot was cleared) reports nothing. Changes come in ascending user id;
// the signed-in user's own entry never gives one.
std::vector<FriendChange> diff_snapshot(DiffState& state, std::optional<std::int64_t> own_id, Snapshot snapshot,
                                        Instant now);

} // namespace notices
