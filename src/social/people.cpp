/*
 * Decides whether a person's activity can be joined, and describes how JSON from the server
 * becomes the records about people. The readers nest: an activity is part of a presence, a
 * presence part of a user summary, and the summary part of profiles, friend lists and user lists.
 * Each is built on first use and shared from then on, so a change to an inner reader reaches every
 * record that holds it. The read functions at the end apply the outer readers to whole reply
 * bodies.
 */
#include "social/people.hpp"

#include <variant>

#include "presence/join.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

// Gives the join text only when joining could work from what the presence says. With a lobby, the
// lobby's state and room decide and the play state is not looked at; without one, only the play
// state counts.
std::optional<std::string> Activity::join_target() const
{
    if (!join) return std::nullopt;
    if (lobby) {
        // A lobby with 4 of 4 players gives nothing, while 3 of 4 goes on to the link check.
        // Should the count exceed the maximum, the lobby still counts as full.
        if (lobby->state != LobbyState::Open || lobby->members >= lobby->max_players) return std::nullopt;
        // Inside a lobby the text must parse as a lobby link; a join text of another kind, such as
        // an address, is turned down.
        const auto target = launcher::parse_join_string(*join);
        if (!target || !std::holds_alternative<launcher::LobbyLink>(*target)) return std::nullopt;
        // The original text is returned, not the parsed form, so the caller has to parse it again.
        return join;
    }
    // Without a lobby the text is handed on unparsed, so it may still be something that can't be
    // read as a join target.
    if (state == PlayState::Hosting) return join;
    return std::nullopt;
}

// State and app are required, so an activity lacking either fails the record around it instead of
// reading as no activity.
const json::Record<Activity>& activity_reader()
{
    static const auto& reader = *new json::Record<Activity>{"struct Activity", {
        json::required("state", &Activity::state, play_state_reader()),
        json::required("app", &Activity::app),
        json::optional_defaulted("join", &Activity::join),
        json::optional_defaulted("since", &Activity::since),
        json::optional_defaulted("lobby", &Activity::lobby, lobby_presence_reader()),
    }};
    return reader;
}

// An empty object is a valid presence: offline, never seen and without an activity.
const json::Record<Presence>& presence_reader()
{
    static const auto& reader = *new json::Record<Presence>{"struct Presence", {
        json::defaulted("online", &Presence::online),
        json::optional_defaulted("last_seen", &Presence::last_seen),
        json::optional_defaulted("activity", &Presence::activity, activity_reader()),
    }};
    return reader;
}

// Only the id and the two names are required. A summary without a presence therefore reads as an
// offline person, not as an error.
const json::Record<UserSummary>& user_summary_reader()
{
    static const auto& reader = *new json::Record<UserSummary>{"struct UserSummary", {
        json::required("id", &UserSummary::id),
        json::required("username", &UserSummary::username),
        json::required("display_name", &UserSummary::display_name),
        json::optional_defaulted("avatar_url", &UserSummary::avatar_url),
        json::optional_defaulted("accent_color", &UserSummary::accent_color),
        json::optional_defaulted("status_message", &UserSummary::status_message),
        json::defaulted("avatar_frame", &UserSummary::avatar_frame),
        json::defaulted("featured_badges", &UserSummary::featured_badges, json::list(badge_ref_reader())),
        json::defaulted("presence", &UserSummary::presence, presence_reader()),
    }};
    return reader;
}

// The total is required, but an app without a last played time is accepted and keeps none.
const json::Record<AppPlaytime>& app_playtime_reader()
{
    static const auto& reader = *new json::Record<AppPlaytime>{"struct AppPlaytime", {
        json::required("app", &AppPlaytime::app),
        json::required("total_secs", &AppPlaytime::total_secs),
        json::optional_defaulted("last_played", &AppPlaytime::last_played),
    }};
    return reader;
}

// The user part is flattened: its keys, such as "id" and "username", stand beside the profile's
// own keys and not inside a nested object. A new profile key must therefore not share a name with
// a key of the user summary.
const json::Record<Profile>& profile_reader()
{
    // The user part comes last among the fields: a missing friendship is found before anything
    // of the user part is looked at.
    static const auto& reader = *new json::Record<Profile>{"struct Profile", {
        json::optional_defaulted("bio", &Profile::bio),
        json::optional_defaulted("favorite_app", &Profile::favorite_app),
        json::optional_defaulted("banner_app", &Profile::banner_app),
        json::defaulted("showcase", &Profile::showcase),
        json::defaulted("showcase_style", &Profile::showcase_style, showcase_style_reader()),
        json::optional_defaulted("showcase_title", &Profile::showcase_title),
        json::defaulted("banner_source", &Profile::banner_source, banner_source_reader()),
        json::defaulted("banner_focus", &Profile::banner_focus),
        json::defaulted("comments_enabled", &Profile::comments_enabled),
        json::defaulted("comment_count", &Profile::comment_count),
        json::defaulted("joined_at", &Profile::joined_at),
        json::defaulted("playtime", &Profile::playtime, json::list(app_playtime_reader())),
        json::defaulted("badges", &Profile::badges, json::list(earned_badge_reader())),
        json::required("friendship", &Profile::friendship, relation_reader()),
        json::flatten(&Profile::user, user_summary_reader()),
    }};
    return reader;
}

// Each list may be absent and is then empty, so a reply without "incoming" can't be told from one
// with no requests.
const json::Record<Friends>& friends_reader()
{
    static const auto& reader = *new json::Record<Friends>{"struct Friends", {
        json::defaulted("friends", &Friends::friends, json::list(user_summary_reader())),
        json::defaulted("incoming", &Friends::incoming, json::list(user_summary_reader())),
        json::defaulted("outgoing", &Friends::outgoing, json::list(user_summary_reader())),
    }};
    return reader;
}

const json::Record<FriendshipReply>& friendship_reply_reader()
{
    static const auto& reader = *new json::Record<FriendshipReply>{"struct FriendshipReply", {
        json::required("friendship", &FriendshipReply::friendship, relation_reader()),
    }};
    return reader;
}

// Unlike the friend lists, this list is required: an empty result must be sent as an empty list,
// and an empty object is an error.
const json::Record<UsersReply>& users_reply_reader()
{
    static const auto& reader = *new json::Record<UsersReply>{"struct UsersReply", {
        json::required("users", &UsersReply::users, json::list(user_summary_reader())),
    }};
    return reader;
}

// Failures to read come back in the result, and no partly filled record is handed out with them.
util::Result<Profile> read_profile(std::string_view body) { return json::read(body, profile_reader()); }
util::Result<Friends> read_friends(std::string_view body) { return json::read(body, friends_reader()); }
util::Result<FriendshipReply> read_friendship_reply(std::string_view body)
{
    return json::read(body, friendship_reply_reader());
}
util::Result<UsersReply> read_users_reply(std::string_view body) { return json::read(body, users_reply_reader()); }

} // namespace social
