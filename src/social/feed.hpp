#pragma once
// The activity feed: what the signed-in user's friends did. An event's own keys ("id", "at",
// "user") share one level with its kind's tag "kind" and the kind's fields. A kind this version
// does not know reads as FeedOther. Events are read from reply bodies and, inside the "feed"
// push, from the buffered value, by the same reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read.hpp"
#include "social/badges.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// "played": a session of duration_secs that began at started_at.
struct FeedPlayed {
    std::string app;
    std::int64_t duration_secs = 0;
    std::int64_t started_at = 0;
    bool operator==(const FeedPlayed&) const = default;
};
// "hosting": the user started hosting the app.
struct FeedHosting {
    std::string app;
    bool operator==(const FeedHosting&) const = default;
};
// "badge": the user earned a badge.
struct FeedBadge {
    EarnedBadge badge;
    bool operator==(const FeedBadge&) const = default;
};
// "friendship": the user and "friend" became friends.
struct FeedFriendship {
    UserSummary friend_user;
    bool operator==(const FeedFriendship&) const = default;
};
// "published": a build of the app was published.
struct FeedPublished {
    std::string app;
    std::string version;
    bool operator==(const FeedPublished&) const = default;
};
// A kind this version does not know: stored and paged like any event, but not drawn.
struct FeedOther {
    bool operator==(const FeedOther&) const = default;
};

using FeedKind = std::variant<FeedOther, FeedPlayed, FeedHosting, FeedBadge, FeedFriendship, FeedPublished>;

// One event ("struct FeedEvent"): id, user and "kind" required; objects only.
struct FeedEvent {
    std::int64_t id = 0; // also the cursor of older pages
    std::int64_t at = 0;
    UserSummary user;
    FeedKind kind;
    bool operator==(const FeedEvent&) const = default;
};

// One page of the feed ("struct FeedPage").
struct FeedPage {
    std::vector<FeedEvent> events;
    bool more = false;
    bool operator==(const FeedPage&) const = default;
};

// The kind from the entries of an event that its own keys did not take ("internally tagged enum
// FeedKind").
const json::Tagged<FeedKind>& feed_kind_reader();
const json::Record<FeedEvent>& feed_event_reader();
const json::Record<FeedPage>& feed_page_reader();

util::Result<FeedEvent> read_feed_event(std::string_view body);
util::Result<FeedPage> read_feed_page(std::string_view body);

} // namespace social
