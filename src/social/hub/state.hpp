#pragma once
// HubState: the signed-in user's social picture, shared by the interface thread, the hub's worker
// threads and the push thread behind one lock (hub/shared.hpp). Everything here is plain data
// plus the merge operations, which run with the lock held by their caller and never block.
//
// Sections: small types (status, cache entries, pictures, events); HubState; merging helpers.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "social/achievements.hpp"
#include "social/blocks.hpp"
#include "social/avatars.hpp"
#include "social/catalog.hpp"
#include "social/comments.hpp"
#include "social/error.hpp"
#include "social/feed.hpp"
#include "social/follow.hpp"
#include "social/leaderboards.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "social/progression.hpp"
#include "social/push.hpp"
#include "social/reviews.hpp"
#include "social/hub/fwd.hpp"
#include "social/hub/review_state.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/hq_state.hpp"
#include "util/image.hpp"

namespace hub {

// One cached view: the last good answer and when the last fetch for it ended.
template <class T>
struct CacheEntry {
    std::optional<T> value;                    // none before the first answer and after a refusal
    std::optional<Clock::time_point> fetched_at; // none before the first fetch ended and after an invalidation
    bool loading = false; // a fetch for this key is in flight
    bool stale = false;   // that fetch began before an invalidation: its answer is not fresh

    // The next look fetches again; an answer already on its way is stored without a time.
    void invalidate()
    {
        fetched_at.reset();
        stale = loading;
    }
};

struct BoardPageKey {
    std::string app;
    std::string board;
    BoardPeriod period = BoardPeriod::Current;
    BoardScope scope = BoardScope::Friends;
    auto operator<=>(const BoardPageKey&) const = default;
};

// A board's first page and, when the signed-in user's entry lies below it, a short window
// around that entry.
struct BoardView {
    std::optional<social::BoardPage> top;
    std::optional<social::BoardPage> around;
    bool operator==(const BoardView&) const = default;
};

// A picture of the hub's caches. Ready holds the decoded picture; the interface thread makes
// its texture (workers never touch the GUI).
struct ImageLoading {
    bool operator==(const ImageLoading&) const = default;
};
struct ImageReady {
    std::shared_ptr<const util::RgbaImage> image;
    bool operator==(const ImageReady&) const = default;
};
struct ImageFailed {
    bool operator==(const ImageFailed&) const = default;
};
using ImageState = std::variant<ImageLoading, ImageReady, ImageFailed>;

// What the hub hands the application each frame (Hub::drain_notices).
struct SocialEvent {
    struct PartyLaunch {
        social::Follow follow;
        bool operator==(const PartyLaunch&) const = default;
    };
    struct SessionsSent {
        std::vector<std::string> ids; // PlayedSession ids the application may forget
        bool operator==(const SessionsSent&) const = default;
    };
    struct Invite {
        social::Invite invite;
        bool operator==(const Invite&) const = default;
    };
    struct FriendRequest {
        social::UserSummary from;
        bool operator==(const FriendRequest&) const = default;
    };
    struct Badge {
        social::EarnedBadge badge;
        bool operator==(const Badge&) const = default;
    };
    struct Achievement {
        social::Achievement achievement;
        bool operator==(const Achievement&) const = default;
    };
    struct FriendOnline {
        social::UserSummary user;
        bool operator==(const FriendOnline&) const = default;
    };
    struct FriendPlaying {
        social::UserSummary user;
        std::string app;
        bool operator==(const FriendPlaying&) const = default;
    };
    struct NewFriend {
        social::UserSummary user;
        bool operator==(const NewFriend&) const = default;
    };
    struct PartyInvite {
        social::PartyInvite invite;
        bool operator==(const PartyInvite&) const = default;
    };
    using Kind = std::variant<PartyLaunch, SessionsSent, Invite, FriendRequest, Badge, Achievement, FriendOnline,
                              FriendPlaying, NewFriend, PartyInvite>;
    Kind kind;

    template <class K>
    const K* get() const
    {
        return std::get_if<K>(&kind);
    }
    bool operator==(const SocialEvent&) const = default;
};

// A profile's comment wall as far as it was loaded.
struct CommentWall {
    std::vector<social::Comment> comments; // newest first
    bool more = false;    // older comments exist
    bool loaded = false;  // a page was stored
    bool loading = false; // a page request is in flight
    bool operator==(const CommentWall&) const = default;
};

// The feed as the feed page reads it: a snapshot of the events, cheap to take every frame.
struct FeedView {
    std::shared_ptr<const std::vector<social::FeedEvent>> snapshot; // newest first; never null
    // Equal versions, equal events (no two feeds of any hub share one): a page may keep what it
    // worked out from the events while the version stands.
    std::uint64_t version = 0;
    bool more = false;   // older events exist
    bool loaded = false; // fetched once
    const std::vector<social::FeedEvent>& events() const { return *snapshot; }
};

// The outcome of the last profile save.
struct ProfileSaveIdle {
    bool operator==(const ProfileSaveIdle&) const = default;
};
struct ProfileSaving {
    bool operator==(const ProfileSaving&) const = default;
};
struct ProfileSaved {
    bool operator==(const ProfileSaved&) const = default;
};
struct ProfileSaveFailed {
    std::string text;
    bool operator==(const ProfileSaveFailed&) const = default;
};
using ProfileSave = std::variant<ProfileSaveIdle, ProfileSaving, ProfileSaved, ProfileSaveFailed>;

// The review summaries and play counts the store shows, from the last summaries reply.
struct ReviewSummaries {
    std::map<std::string, social::ReviewSummary> summaries;
    std::map<std::string, social::Played> played;
    std::vector<std::string> apps;              // the app list of the last fetch
    std::optional<Clock::time_point> fetched_at; // when its answer arrived
    bool loading = false;
};

// ---- HubState -----------------------------------------------------------------------------

// The friend lists as the state keeps them. Pages take a snapshot (a shared pointer) every frame
// instead of copying lists that can hold 100,000 people; a change copies the lists only while a
// snapshot of them is still held.
class SharedFriends {
public:
    SharedFriends() = default;
    SharedFriends& operator=(social::Friends lists)
    {
        lists_ = std::make_shared<const social::Friends>(std::move(lists));
        changed();
        return *this;
    }
    explicit operator bool() const { return lists_ != nullptr; }
    bool has_value() const { return lists_ != nullptr; }
    void reset()
    {
        lists_.reset();
        changed();
    }
    const social::Friends& operator*() const { return *lists_; }
    const social::Friends* operator->() const { return lists_.get(); }
    std::shared_ptr<const social::Friends> snapshot() const { return lists_; }
    // Changes with every change of the lists. No two lists share one, in this hub or any other,
    // so a page may keep what it worked out from lists (the friends online) while it stands,
    // without holding them: held lists would make every change copy them.
    std::uint64_t version() const { return version_; }
    // The person of that id in the lists, with the list that holds them (Friends, Incoming or
    // Outgoing; the friends first where two hold them); none when none does. Looked up in an
    // index of the ids made at the first look-up after a change: rows that each ask about their
    // person do not each walk a crowd.
    struct Found {
        const social::UserSummary* person = nullptr;
        social::Relation list = social::Relation::Friends;
    };
    std::optional<Found> find(std::int64_t id);
    // The lists to change in place, empty ones when they were unknown; asked anew for every change
    // (a look-up in between makes the index of the lists as they stand then).
    social::Friends& edit();
    // Empty lists in place of the ones kept, to fill in.
    social::Friends& emplace()
    {
        lists_.reset();
        return edit();
    }

private:
    void changed();
    std::shared_ptr<const social::Friends> lists_;
    std::uint64_t version_ = 0;
    struct Entry {
        std::int64_t id = 0;
        std::uint32_t index = 0; // in its list
        std::uint8_t list = 0;   // friends, incoming, outgoing
    };
    std::vector<Entry> index_;       // by id, then list
    std::uint64_t index_version_ = 0; // the lists' version it was made from (0: none)
};

// The feed as the state keeps it (newest first). Pages take a snapshot every frame instead of
// copying up to max_feed events; a change copies the events only while a snapshot is still held.
class SharedFeed {
public:
    using Events = std::vector<social::FeedEvent>;
    SharedFeed();
    SharedFeed& operator=(Events events);
    const Events& operator*() const { return *events_; }
    const Events* operator->() const { return events_.get(); }
    bool empty() const { return events_->empty(); }
    std::size_t size() const { return events_->size(); }
    const social::FeedEvent& operator[](std::size_t i) const { return (*events_)[i]; }
    const social::FeedEvent& front() const { return events_->front(); }
    const social::FeedEvent& back() const { return events_->back(); }
    Events::const_iterator begin() const { return events_->begin(); }
    Events::const_iterator end() const { return events_->end(); }
    std::shared_ptr<const Events> snapshot() const { return events_; }
    // Changes with every edit; 0 only for the empty feed a state starts with.
    std::uint64_t version() const { return version_; }
    // The events to change in place; asked anew for every change.
    Events& edit();

private:
    std::shared_ptr<const Events> events_;
    std::uint64_t version_ = 0;
};

struct HubState {
    // ---- the refresh cycle ----------------------------------------------------------------
    ServerStatus status = ServerStatus::Unknown;
    bool refreshing = false;  // a refresh is in flight
    bool refresh_now = false; // refresh at the next tick ("hello")
    std::optional<Clock::time_point> retry_at; // no refresh starts before it
    std::uint32_t failures = 0; // network failures of the refresh in a row (saturating)
    std::uint32_t ticks = 0;    // refreshes started
    bool auth_retried = false;  // the one quick retry after an Unauthorized answer was spent
    // Set while the account is suspended: the end time when the server gave one.
    std::optional<std::optional<std::uint64_t>> ban;

    // ---- the user, friends, feed ----------------------------------------------------------
    std::optional<social::Profile> me;
    social::HeartbeatReply heartbeat; // edited in place by pushes
    SharedFriends friends;
    SharedFeed feed; // at most max_feed
    bool feed_more = false;
    bool feed_loaded = false;
    bool feed_loading = false;
    std::size_t feed_limit = 6; // events the activity panel shows; "Load more" adds 10
    std::optional<social::Catalog> catalog;
    std::optional<std::pair<std::string, std::vector<social::UserSummary>>> search; // query, results
    // People searches are numbered as they start; an answer older than the one stored is dropped.
    std::uint64_t search_started = 0;
    std::uint64_t search_answered = 0;
    // The last search, when it failed: its query and the sentence (it ends the spinner).
    std::optional<std::pair<std::string, std::string>> search_failed;
    std::map<std::int64_t, social::Profile> profiles;
    std::map<std::int64_t, CommentWall> comments;
    std::map<std::int64_t, std::string> user_errors;

    // ---- requests and what was announced --------------------------------------------------
    std::set<std::string> busy; // busy keys of requests in flight
    // Play sessions a worker is posting now, and those the server has answered for (a few per game
    // played): neither is posted again, though the application offers them until it has drained
    // their SessionsSent event.
    std::set<std::string> sessions_posting;
    std::set<std::string> sessions_answered;
    std::set<std::pair<std::int64_t, std::string>> invites_sent; // (friend id, app id)
    std::set<std::int64_t> comment_posted;
    std::set<std::int64_t> seen_comments;
    std::optional<std::set<std::int64_t>> announced_requests; // made at the first friends fetch
    std::vector<SocialEvent> events; // waiting for Hub::drain_notices
    std::vector<social::Follow> party_launches;
    std::optional<std::string> party_launching;
    std::optional<std::string> party_error;
    std::set<std::string> seen_party_invites;
    std::set<std::uint64_t> seen_party_launches;
    // Unix seconds by the server's clock: launches from before this hub first heard the server are
    // not followed (they were missed or followed before a restart). None until then.
    std::optional<std::int64_t> launches_since;
    std::set<std::string> answered_party_invites;
    std::set<std::string> dismissed_invites;
    ProfileSave profile_save = ProfileSaveIdle{};
    // Pushes that arrived while a refresh is in flight, replayed after its results are stored;
    // present only while a refresh is in flight.
    std::optional<std::vector<social::Push>> push_backlog;
    ReviewSummaries review_summaries;
    std::map<std::string, ReviewState> reviews; // by app id, made on first use
    // The copies Hub::reviews handed out last, by app id (the interface thread's reads only).
    std::map<std::string, std::shared_ptr<const ReviewState>> review_views;
    // Counts the stores of review counts and play totals (summaries, an app's loaded reviews, the
    // user's own review): the pages keep the orders and rating lines they made from them while it stands.
    std::uint64_t review_changes = 0;

    // ---- cached views ---------------------------------------------------------------------
    std::map<std::string, CacheEntry<social::AppAchievements>> app_achievements;
    std::map<std::int64_t, CacheEntry<social::UserAchievements>> user_achievements;
    std::map<std::string, CacheEntry<std::vector<social::LobbySummary>>> lobbies;
    std::map<std::string, CacheEntry<std::vector<social::BoardDef>>> boards;
    std::map<BoardPageKey, CacheEntry<BoardView>> board_pages;
    std::map<std::int64_t, CacheEntry<std::vector<social::Rank>>> ranks;
    std::map<std::pair<std::string, std::int64_t>, CacheEntry<social::Progress>> progression;
    std::optional<social::AvatarPacks> avatars;
    std::optional<Clock::time_point> avatars_fetched_at;
    bool avatars_loading = false;
    std::map<std::string, ImageState> images; // by picture URL

    // ---- blocking and reporting (hub/safety.cpp) ------------------------------------------
    std::optional<std::vector<social::Blocked>> blocks; // newest first when added here; none until fetched or changed
    std::optional<Clock::time_point> blocks_fetched_at; // when the last list fetch ended
    bool blocks_loading = false;
    std::optional<std::string> blocks_error; // the last failed block or unblock
    std::vector<PendingBlock> blocking;      // one per user at most
    bool report_sending = false;
    ReportOutcome report_status = ReportIdle{};
    // ---- HQ: the dev log and polls (hub/hq.cpp) -------------------------------------------
    HqState hq;
    std::map<std::string, ImageState> hero_images; // post pictures, by URL

    // ---- limits ---------------------------------------------------------------------------
    static constexpr std::size_t max_invites = 50;
    static constexpr std::size_t max_feed = 500;
    static constexpr std::size_t max_recent = 12;

    // Achievements whose first unlock was counted into the user's per-app counts, by (app, id).
    std::set<std::pair<std::string, std::string>> counted_unlocks;

    // The signed-in user's id, when known.
    std::optional<std::int64_t> my_id() const;
    // A request about a person failed: the sentence their profile shows, what could not be done
    // (`what`: "Couldn't load the comments") and why, in place of an earlier one.
    void person_failed(std::int64_t user, std::string_view what, const social::SocialError& error);
    void queue(SocialEvent::Kind event) { events.push_back(SocialEvent{std::move(event)}); }

    // ---- merging server data and pushes (the caller holds the lock) -----------------------
    // Applies one push.
    void merge(const social::Push& push, bool from_push);
    // The push thread's step: keeps a copy for the replay while a refresh is in flight, then
    // applies the push.
    void receive_push(const social::Push& push);
    // After a refresh stored its results: the pushes it buffered, again, in arrival order,
    // announcing nothing a second time.
    void replay_backlog(std::vector<social::Push> backlog);

    // Each push kind; `from_push` is true on the push thread and false when a refresh replays
    // the pushes it buffered, which then queues no notice a second time.
    void merge_hello() { refresh_now = true; }
    void merge_invite(const social::Invite& invite);
    void merge_invite_withdrawn(const std::string& id);
    void merge_friend_request(const social::UserSummary& from, std::optional<std::int64_t> incoming_requests,
                              bool from_push);
    void merge_friendship(const social::UserSummary& user, social::Relation friendship,
                          std::optional<std::int64_t> incoming_requests);
    void merge_presence(const social::UserSummary& user);
    void merge_comment(const social::Comment& comment, std::optional<std::int64_t> new_comments);
    void merge_feed(const social::FeedEvent& event);
    void merge_badge(const social::EarnedBadge& badge, bool from_push);
    void merge_achievement(const social::Achievement& achievement, bool from_push);
    void merge_party(const std::optional<social::Party>& party);
    void merge_party_invite(const social::PartyInvite& invite);
    void merge_party_invite_withdrawn(const std::string& id);
    void merge_party_launch(const social::Follow& follow);

    // Replaces the friend lists; announces incoming requests not seen before (none at the first
    // fetch).
    void set_friends(social::Friends reply);
    // Replaces a person's summary wherever it is held.
    void update_user(const social::UserSummary& user);
    // Adds or replaces the badge on a profile; featured references to it take its new tier.
    static void add_badge(social::Profile& profile, const social::EarnedBadge& badge);
};

// The feed keeps one event per id, newest (highest id) first.
void insert_feed_event(std::vector<social::FeedEvent>& feed, const social::FeedEvent& event);
void insert_feed_page(std::vector<social::FeedEvent>& feed, const social::FeedPage& page);

// Merges a pushed achievement into an app's cached list: the entry with its id takes the pushed
// values (keeping its app when the push names none); the list's unlocked count rises on a
// locked-to-unlocked change only. False when nothing changed (not listed, or the same unlocked
// achievement again).
bool merge_achievement(social::AppAchievements& list, const social::Achievement& achievement);
// An unlocked achievement goes to the front of the recent list, once, which keeps max_recent.
void push_recent(social::UserAchievements& user, const social::Achievement& achievement);

// Online people first, then by lower-cased display name; stable.
void sort_users(std::vector<social::UserSummary>& users);

// "Couldn't load the comments (not found)." or "Couldn't load the comments. Couldn't reach the
// server.": what could not be done, then why.
std::string person_error_text(std::string_view what, const social::SocialError& error);

} // namespace hub
