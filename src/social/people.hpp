#pragma once
// The records in which the social server describes people: who a person is and how they look
// (UserSummary), whether they are online and what they play or host (Presence, Activity), a full
// profile, the friend lists, the answer to a friend request, user search results and play totals.
//
// Each reader serves a reply body and a buffered value alike (json::read, json::read_buffered),
// so a person reads the same from a reply and from inside a push message. Every record but
// Profile is also read as an array of its values in field order; values with a default may be
// left off at its end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/badges.hpp"
#include "social/enums.hpp"
#include "social/lobby_presence.hpp"
#include "util/error.hpp"

namespace social {

// What a person is playing or hosting ("struct Activity"): state and app required. The launcher
// sends its own in the heartbeat (bodies.hpp), never with a lobby.
struct Activity {
    PlayState state = PlayState::Playing;
    std::string app;
    std::optional<std::string> join;    // the join string others use
    std::optional<std::int64_t> since;  // Unix seconds
    std::optional<LobbyPresence> lobby; // the lobby the person is in

    // The join text a "Join" control may use: with a lobby, the join text when it is a lobby
    // link and the lobby is open and not full; without one, the join text while hosting.
    std::optional<std::string> join_target() const;
    bool operator==(const Activity&) const = default;
};

// Whether a person is online ("struct Presence"); every key may be absent.
struct Presence {
    bool online = false;
    std::optional<std::int64_t> last_seen; // Unix seconds
    std::optional<Activity> activity;
    bool operator==(const Presence&) const = default;
};

// A person as lists and cards show them ("struct UserSummary"): id, username and display_name
// required.
struct UserSummary {
    std::int64_t id = 0;
    std::string username;
    std::string display_name;
    std::optional<std::string> avatar_url;
    std::optional<std::string> accent_color; // "#rrggbb" (checks.hpp)
    std::optional<std::string> status_message;
    std::string avatar_frame = "none"; // "none": no frame
    std::vector<BadgeRef> featured_badges;
    Presence presence; // absent: offline
    bool operator==(const UserSummary&) const = default;
};

// A person's play total for one app ("struct AppPlaytime"): app and total_secs required.
struct AppPlaytime {
    std::string app;
    std::int64_t total_secs = 0;
    std::optional<std::int64_t> last_played; // Unix seconds
    bool operator==(const AppPlaytime&) const = default;
};

// A person's full profile ("struct Profile"): the user part's keys stand at the profile's own
// level, beside its fields. Read from an object only; friendship and the user part's id,
// username and display_name are required.
struct Profile {
    UserSummary user;
    std::optional<std::string> bio;
    std::optional<std::string> favorite_app;
    std::optional<std::string> banner_app;
    std::vector<std::string> showcase; // app ids, in order
    ShowcaseStyle showcase_style = ShowcaseStyle::Covers;
    std::optional<std::string> showcase_title;
    BannerSource banner_source = BannerSource::Hero;
    float banner_focus = 0.5f; // the banner's crop position
    bool comments_enabled = true;
    std::int64_t comment_count = 0;
    std::int64_t joined_at = 0; // Unix seconds
    std::vector<AppPlaytime> playtime;
    std::vector<EarnedBadge> badges;
    Relation friendship = Relation::None;
    bool operator==(const Profile&) const = default;
};

// The signed-in user's friend lists ("struct Friends"); each may be absent.
struct Friends {
    std::vector<UserSummary> friends;
    std::vector<UserSummary> incoming; // their requests to the user, still open
    std::vector<UserSummary> outgoing; // the user's requests, still open
    bool operator==(const Friends&) const = default;
};

// The relation after a friend request ("struct FriendshipReply"), required.
struct FriendshipReply {
    Relation friendship = Relation::None;
    bool operator==(const FriendshipReply&) const = default;
};

// User search results ("struct UsersReply"), required.
struct UsersReply {
    std::vector<UserSummary> users;
    bool operator==(const UsersReply&) const = default;
};

const json::Record<Activity>& activity_reader();
const json::Record<Presence>& presence_reader();
const json::Record<UserSummary>& user_summary_reader();
const json::Record<AppPlaytime>& app_playtime_reader();
const json::Record<Profile>& profile_reader();
const json::Record<Friends>& friends_reader();
const json::Record<FriendshipReply>& friendship_reply_reader();
const json::Record<UsersReply>& users_reply_reader();

// Reply bodies.
util::Result<Profile> read_profile(std::string_view body);
util::Result<Friends> read_friends(std::string_view body);
util::Result<FriendshipReply> read_friendship_reply(std::string_view body);
util::Result<UsersReply> read_users_reply(std::string_view body);

} // namespace social
