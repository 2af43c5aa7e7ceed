/*
 * Describes how feed JSON becomes FeedEvent and FeedPage values. A page reads a list of events; an
 * event takes its own keys and hands the remaining entries to the kind reader, which chooses a
 * variant's record by the tag. Each reader is built on the first call of its function, so a reader
 * that needs another gets it finished, whatever the order in which source files are initialised.
 */
#include "social/feed.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

namespace {

const json::Record<FeedPlayed>& feed_played_reader()
{
    // Initialising a local static is thread-safe in C++, so concurrent first calls build one
    // reader.
    static const auto& reader = *new json::Record<FeedPlayed>{"struct variant FeedKind::Played", {
        json::required("app", &FeedPlayed::app),
        json::defaulted("duration_secs", &FeedPlayed::duration_secs),
        json::defaulted("started_at", &FeedPlayed::started_at),
    }};
    return reader;
}

const json::Record<FeedHosting>& feed_hosting_reader()
{
    static const auto& reader = *new json::Record<FeedHosting>{"struct variant FeedKind::Hosting", {
        json::required("app", &FeedHosting::app),
    }};
    return reader;
}

const json::Record<FeedBadge>& feed_badge_reader()
{
    static const auto& reader = *new json::Record<FeedBadge>{"struct variant FeedKind::Badge", {
        json::required("badge", &FeedBadge::badge, earned_badge_reader()),
    }};
    return reader;
}

const json::Record<FeedFriendship>& feed_friendship_reader()
{
    // The key is "friend", a reserved word in C++, hence the different member name.
    static const auto& reader = *new json::Record<FeedFriendship>{"struct variant FeedKind::Friendship", {
        json::required("friend", &FeedFriendship::friend_user, user_summary_reader()),
    }};
    return reader;
}

const json::Record<FeedPublished>& feed_published_reader()
{
    static const auto& reader = *new json::Record<FeedPublished>{"struct variant FeedKind::Published", {
        json::required("app", &FeedPublished::app),
        json::defaulted("version", &FeedPublished::version),
    }};
    return reader;
}

} // namespace

const json::Tagged<FeedKind>& feed_kind_reader()
{
    using T = json::Tagged<FeedKind>;
    // A new kind needs its struct, a place in the FeedKind variant, a reader and an entry here;
    // without the entry its events take the fallback on the last line and become FeedOther instead
    // of failing.
    static const auto& reader = *new T{"kind", "internally tagged enum FeedKind",
                          {
                              T::variant("played", feed_played_reader()),
                              T::variant("hosting", feed_hosting_reader()),
                              T::variant("badge", feed_badge_reader()),
                              T::variant("friendship", feed_friendship_reader()),
                              T::variant("published", feed_published_reader()),
                          },
                          [] { return FeedKind(FeedOther{}); }};
    return reader;
}

const json::Record<FeedEvent>& feed_event_reader()
{
    // The kind sees just what "id", "at" and "user" leave over, so no kind may use those names for
    // its own fields. For example, {"id": 7, "user": {...}, "kind": "played", "app": "x"} gives id
    // 7 and a FeedPlayed whose app is "x".
    static const auto& reader = *new json::Record<FeedEvent>{"struct FeedEvent", {
        json::required("id", &FeedEvent::id),
        json::defaulted("at", &FeedEvent::at),
        json::required("user", &FeedEvent::user, user_summary_reader()),
        json::flatten(&FeedEvent::kind, feed_kind_reader()),
    }};
    return reader;
}

const json::Record<FeedPage>& feed_page_reader()
{
    // Uses the same event reader as single events, so both accept the same shape.
    static const auto& reader = *new json::Record<FeedPage>{"struct FeedPage", {
        json::defaulted("events", &FeedPage::events, json::list(feed_event_reader())),
        json::defaulted("more", &FeedPage::more),
    }};
    return reader;
}

util::Result<FeedEvent> read_feed_event(std::string_view body) { return json::read(body, feed_event_reader()); }
util::Result<FeedPage> read_feed_page(std::string_view body) { return json::read(body, feed_page_reader()); }

} // namespace social
