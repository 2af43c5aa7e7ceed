/*
 * Checks the readers for users, profiles, friends lists and their small replies, and the rule that
 * decides whether an activity can be joined. Tables pair a text with its expected error, and later
 * reads compare values. A reader can run on the text itself through json::read or on a buffered
 * value through read_buffered_text, and enums accept one more form on the second route. Profile
 * mixes both, since its user part is read from buffered entries even when the rest comes straight
 * from the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_cases.hpp"
#include "social/people.hpp"

namespace {

using social_test::expect_read;
using social_test::failure_of;
using social_test::read_buffered_text;

struct PeopleCase {
    std::string text;
    const char* error; // "": reads
};

// The fields come without their braces so that user_with can add more before closing the object.
// What is added has to begin with a comma; an empty string gives the smallest user that reads.
const char* const kPeopleUser = R"("id":5,"username":"mae","display_name":"Mae")";

std::string user_with(std::string_view more) { return "{" + std::string(kPeopleUser) + std::string(more) + "}"; }

TEST(UserSummary, ReadingCases)
{
    // Names are matched by exact case: Id does not count as id, and ID is skipped as unknown.
    // Unknown keys may repeat, known ones may not. Integers are strict: 5.0 is refused though
    // whole, and 9223372036854775808 is 2^63, one above the largest i64. avatar_url takes null,
    // whereas avatar_frame, presence and featured_badges may only be left out. An unknown tier or
    // activity state fails the whole user.
    const PeopleCase cases[] = {
        {user_with(""), ""},
        {user_with(R"(,"avatar_url":null,"accent_color":null,"status_message":null)"), ""},
        {user_with(R"(,"extra":{"deep":[{"x":1}]},"extra":[],"ID":"x")"), ""},
        {user_with(R"(,"featured_badges":[{"id":"e1","badge":"night_owl","tier":"gold"}])"), ""},
        {user_with(R"(,"presence":{"online":true,"activity":{"state":"hosting","app":"sky","lobby":{"id":"l1"}}})"), ""},
        {R"({"Id":5,"username":"mae","display_name":"Mae"})", "missing field `id`"},
        {R"({"id":5,"display_name":"Mae"})", "missing field `username`"},
        {R"({"id":"5","username":"mae","display_name":"Mae"})", "invalid type: string \"5\", expected i64"},
        {R"({"id":5.0,"username":"mae","display_name":"Mae"})", "invalid type: floating point `5.0`, expected i64"},
        {R"({"id":9223372036854775808,"username":"mae","display_name":"Mae"})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {user_with(R"(,"id":5)"), "duplicate field `id`"},
        {user_with(R"(,"avatar_frame":null)"), "invalid type: null, expected a string"},
        {user_with(R"(,"presence":null)"), "invalid type: null, expected struct Presence"},
        {user_with(R"(,"featured_badges":null)"), "invalid type: null, expected a sequence"},
        {user_with(R"(,"featured_badges":[{"id":"e1"}])"), "missing field `badge`"},
        {user_with(R"(,"featured_badges":[{"id":"e1","badge":"b","tier":"platinum"}])"),
         "unknown variant `platinum`, expected one of `bronze`, `silver`, `gold`"},
        {user_with(R"(,"presence":{"online":null})"), "invalid type: null, expected a boolean"},
        {user_with(R"(,"presence":{"online":1})"), "invalid type: integer `1`, expected a boolean"},
        {user_with(R"(,"presence":{"activity":{"app":"sky"}})"), "missing field `state`"},
        {user_with(R"(,"presence":{"activity":{"state":"playing"}})"), "missing field `app`"},
        {user_with(R"(,"presence":{"activity":{"state":"idle","app":"sky"}})"),
         "unknown variant `idle`, expected `playing` or `hosting`"},
        {user_with(R"(,"presence":{"activity":{"state":"playing","app":"sky","lobby":{"members":2}}})"),
         "missing field `id`"},
        {R"([5,"mae","Mae"])", ""},
        {R"([5,"mae"])", "invalid length 2, expected struct UserSummary with 9 elements"},
        {R"([5,"mae","Mae",null,null,null,"none",[],{},1])", "trailing characters"},
    };
    for (const auto& c : cases) expect_read(c.text, social::user_summary_reader(), c.error);

    // Left out and null read the same for an optional field; the defaults of the others.
    const auto bare = expect_read(user_with(""), social::user_summary_reader(), "").value();
    // A three-element array and an object with the same three fields must end up with the same
    // defaults.
    EXPECT_EQ(bare, expect_read(R"([5,"mae","Mae"])", social::user_summary_reader(), "").value());
    EXPECT_EQ(bare.avatar_url, std::nullopt);
    EXPECT_EQ(bare.avatar_frame, "none");
    EXPECT_TRUE(bare.featured_badges.empty());
    EXPECT_EQ(bare.presence, social::Presence{});
    EXPECT_EQ(bare.id, 5);
    // A negative id reads, since the reader does not check the sign.
    EXPECT_EQ(expect_read(R"({"id":-3,"username":"mae","display_name":"Mae"})", social::user_summary_reader(), "")->id,
              -3);

    // The lobby is an array inside an object, so its fields go by position and the fourth element,
    // 4, is max_players. A null last_seen reads as well.
    const auto busy = expect_read(
        user_with(R"(,"presence":{"online":true,"last_seen":null,"activity":{"state":"hosting","app":"sky","join":"ovra://lobby/abcdefghijkl","since":1700000000,"lobby":["abcdefghijkl","Room",2,4]}})"),
        social::user_summary_reader(), "").value();
    ASSERT_TRUE(busy.presence.activity);
    EXPECT_TRUE(busy.presence.online);
    EXPECT_EQ(busy.presence.activity->state, social::PlayState::Hosting);
    EXPECT_EQ(busy.presence.activity->since, 1700000000);
    EXPECT_EQ(busy.presence.activity->lobby->max_players, 4u);
}

TEST(UserSummary, BufferedActivityTakesTheEmptyObjectForm)
{
    // Inside a buffered value (a push, a profile's user part) {"playing": {}} is playing; in a
    // reply body it fails.
    const std::string text = user_with(R"(,"presence":{"activity":{"state":{"playing":{}},"app":"sky"}})");
    // An enum may be written as an object whose one key is the variant's name. Read straight from
    // text, the value under that key has to be null; a buffered value also takes an empty object.
    // The same text goes through both routes here.
    EXPECT_EQ(failure_of(json::read(text, social::user_summary_reader())), "invalid type: map, expected null");
    EXPECT_EQ(read_buffered_text(text, social::user_summary_reader()).value().presence.activity->state,
              social::PlayState::Playing);
}

// friendship belongs to the minimum: without it a profile does not read, even when the user fields
// are complete.
const char* const kProfile = R"("id":5,"username":"mae","display_name":"Mae","friendship":"self")";

std::string profile_with(std::string_view more) { return "{" + std::string(kProfile) + std::string(more) + "}"; }

TEST(Profile, ReadingCases)
{
    // The profile's own fields are settled before the user part, so a text lacking both id and
    // friendship reports friendship. showcase_style and banner_source read even as Grid and Cover,
    // but friendship with a capital is refused. banner_focus takes the integer 1, while
    // comment_count refuses 3.0 and 3e0, both reported as 3.0. A second id is caught although it
    // belongs to the user part. Unlike a user, a profile has no array form.
    const PeopleCase cases[] = {
        {profile_with(""), ""},
        {profile_with(R"(,"bio":null,"favorite_app":null,"banner_app":null,"showcase_title":null)"), ""},
        {profile_with(R"(,"unknown":1,"unknown":{"a":[]})"), ""},
        {profile_with(R"(,"showcase_style":"Grid","banner_source":"Cover","banner_focus":1)"), ""},
        {profile_with(R"(,"badges":[{"id":"e1","badge":"b","earned_at":5}],"playtime":[{"app":"sky","total_secs":60}])"),
         ""},
        {R"({"id":5,"username":"mae","display_name":"Mae"})", "missing field `friendship`"},
        {R"({"username":"mae","display_name":"Mae"})", "missing field `friendship`"},
        {R"({"id":5,"display_name":"Mae","friendship":"self"})", "missing field `username`"},
        {profile_with(R"(,"bio":"a","bio":"b")"), "duplicate field `bio`"},
        {profile_with(R"(,"id":6)"), "duplicate field `id`"},
        {profile_with(R"(,"friendship":"self")"), "duplicate field `friendship`"},
        {profile_with(R"(,"showcase":null)"), "invalid type: null, expected a sequence"},
        {profile_with(R"(,"showcase":[1])"), "invalid type: integer `1`, expected a string"},
        {profile_with(R"(,"showcase_style":null)"), "invalid type: null, expected a string"},
        {profile_with(R"(,"banner_focus":null)"), "invalid type: null, expected f32"},
        {profile_with(R"(,"banner_focus":"0.5")"), "invalid type: string \"0.5\", expected f32"},
        {profile_with(R"(,"comments_enabled":null)"), "invalid type: null, expected a boolean"},
        {profile_with(R"(,"comment_count":3.0)"), "invalid type: floating point `3.0`, expected i64"},
        {profile_with(R"(,"comment_count":3e0)"), "invalid type: floating point `3.0`, expected i64"},
        {profile_with(R"(,"playtime":[{"app":"sky"}])"), "missing field `total_secs`"},
        {profile_with(R"(,"badges":[{"badge":"b"}])"), "missing field `id`"},
        {profile_with(R"(,"avatar_frame":null)"), "invalid type: null, expected a string"},
        {R"({"id":5,"username":"mae","display_name":"Mae","friendship":"Friends"})",
         "unknown variant `Friends`, expected one of `none`, `friends`, `outgoing`, `incoming`, `self`"},
        {R"([5,"mae","Mae","self"])", "invalid type: sequence, expected struct Profile"},
    };
    for (const auto& c : cases) expect_read(c.text, social::profile_reader(), c.error);
}

TEST(Profile, DefaultsAndTheFlattenedUserPart)
{
    const auto bare = expect_read(profile_with(""), social::profile_reader(), "").value();
    // Just the four fields of the smallest profile are set, so comparing whole structs also checks
    // that the reader's defaults match the struct's own.
    social::Profile expected;
    expected.user.id = 5;
    expected.user.username = "mae";
    expected.user.display_name = "Mae";
    expected.friendship = social::Relation::Self;
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(bare.banner_focus, 0.5f);
    EXPECT_TRUE(bare.comments_enabled);
    EXPECT_EQ(bare.banner_source, social::BannerSource::Hero);
    EXPECT_EQ(bare.showcase_style, social::ShowcaseStyle::Covers);
    EXPECT_EQ(bare.user.avatar_frame, "none");

    // User and profile fields are interleaved and id comes late, so this shows that order does not
    // matter and that each name reaches its own struct. The adjacent literals join into one text.
    // banner_focus arrives as the integer 1 and becomes 1.0f.
    const auto full = expect_read(
        R"({"bio":"hi","friendship":"friends","banner_source":"cover","banner_focus":1,"avatar_frame":"gold_ring",)"
        R"("showcase":["sky","moss"],"showcase_style":"spotlight","id":9,"username":"ro","display_name":"Ro",)"
        R"("comments_enabled":false,"comment_count":4,"joined_at":1600000000,"status_message":"afk"})",
        social::profile_reader(), "").value();
    EXPECT_EQ(full.user.id, 9);
    EXPECT_EQ(full.user.avatar_frame, "gold_ring");
    EXPECT_EQ(full.user.status_message, "afk");
    EXPECT_EQ(full.bio, "hi");
    EXPECT_EQ(full.friendship, social::Relation::Friends);
    EXPECT_EQ(full.banner_source, social::BannerSource::Cover);
    EXPECT_EQ(full.banner_focus, 1.0f);
    EXPECT_EQ(full.showcase, (std::vector<std::string>{"sky", "moss"}));
    EXPECT_EQ(full.showcase_style, social::ShowcaseStyle::Spotlight);
    EXPECT_FALSE(full.comments_enabled);
    EXPECT_EQ(full.comment_count, 4);

    // The user part is read from the buffered entries, so its enums take the empty-object form
    // even in a reply body; the profile's own friendship does not.
    EXPECT_EQ(expect_read(profile_with(R"(,"presence":{"activity":{"state":{"playing":{}},"app":"sky"}})"),
                          social::profile_reader(), "")
                  ->user.presence.activity->state,
              social::PlayState::Playing);
    // friendship is read straight from the text when the profile is, so an empty object under the
    // variant's name fails there. Reading the whole profile from a buffered value accepts it, and
    // the form with null works without buffering.
    const std::string own_empty = R"({"id":5,"username":"mae","display_name":"Mae","friendship":{"friends":{}}})";
    EXPECT_EQ(failure_of(json::read(own_empty, social::profile_reader())), "invalid type: map, expected null");
    EXPECT_EQ(read_buffered_text(own_empty, social::profile_reader()).value().friendship, social::Relation::Friends);
    EXPECT_EQ(expect_read(R"({"id":5,"username":"mae","display_name":"Mae","friendship":{"friends":null}})",
                          social::profile_reader(), "")
                  ->friendship,
              social::Relation::Friends);
}

TEST(Friends, ListsAndReplies)
{
    // The lists may be left out, so an empty object and an empty array both give empty lists, but
    // null is refused. A bad presence in one friend fails the whole reply. A fourth list is one
    // more than the struct has and is reported as trailing characters.
    const PeopleCase friends_cases[] = {
        {"{}", ""},
        {R"({"friends":[{"id":1,"username":"a","display_name":"A"}],"incoming":[[2,"b","B"]]})", ""},
        {R"({"friends":null})", "invalid type: null, expected a sequence"},
        {R"({"friends":[{"id":1,"username":"a","display_name":"A","presence":{"online":"yes"}}]})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"([[],[],[],[]])", "trailing characters"},
    };
    for (const auto& c : friends_cases) expect_read(c.text, social::friends_reader(), c.error);
    EXPECT_EQ(expect_read("{}", social::friends_reader(), "").value(), social::Friends{});
    EXPECT_EQ(expect_read("[]", social::friends_reader(), "").value(), social::Friends{});
    EXPECT_EQ(social::read_friends(R"({"incoming":[[2,"b","B"]]})").value().incoming.at(0).display_name, "B");

    // friendship is required in both forms, so an empty reply is an error and does not fall back
    // to none.
    const PeopleCase other_cases[] = {
        {R"({"friendship":"outgoing"})", ""},
        {R"(["incoming"])", ""},
        {"{}", "missing field `friendship`"},
        {"[]", "invalid length 0, expected struct FriendshipReply with 1 element"},
        {R"({"friendship":null})", "invalid type: null, expected one of `none`, `friends`, `outgoing`, `incoming`, `self`"},
    };
    for (const auto& c : other_cases) expect_read(c.text, social::friendship_reply_reader(), c.error);
    EXPECT_EQ(social::read_friendship_reply(R"(["incoming"])").value().friendship, social::Relation::Incoming);

    // users is required, unlike the friends lists. In the last row the second user lacks a
    // username, and that fails the reply along with the first, complete user.
    const PeopleCase users_cases[] = {
        {R"({"users":[]})", ""},
        {"{}", "missing field `users`"},
        {R"({"users":null})", "invalid type: null, expected a sequence"},
        {R"({"users":[{"id":1,"username":"a","display_name":"A"},{"id":2}]})", "missing field `username`"},
    };
    for (const auto& c : users_cases) expect_read(c.text, social::users_reply_reader(), c.error);

    // last_played can be null or absent. A total of -1 reads, since the type is i64 and the reader
    // does not check the sign.
    const PeopleCase playtime_cases[] = {
        {R"({"app":"sky","total_secs":60,"last_played":null})", ""},
        {R"(["sky",60])", ""},
        {R"(["sky"])", "invalid length 1, expected struct AppPlaytime with 3 elements"},
        {R"({"app":"sky","total_secs":-1})", ""},
        {R"({"app":"sky","total_secs":null})", "invalid type: null, expected i64"},
    };
    for (const auto& c : playtime_cases) expect_read(c.text, social::app_playtime_reader(), c.error);
}

TEST(Activity, JoinTarget)
{
    const std::string link = "ovra://lobby/abcdefghijkl";
    struct JoinCase {
        social::PlayState state;
        std::optional<std::string> join;
        std::optional<social::LobbyPresence> lobby;
        std::optional<std::string> target;
    };
    // The id is fixed to the one in link, so the lobby cases differ just in seats, lobby state,
    // play state and join text.
    const auto lobby = [](std::uint32_t members, std::uint32_t max, social::LobbyState state) {
        return social::LobbyPresence{"abcdefghijkl", "Room", members, max, state, social::LobbyVisibility::Friends};
    };
    // Without a lobby, join is handed back as it is, but only when hosting. With a lobby, playing
    // is enough, but the lobby has to be Open with a free seat: 3 of 4 gives the link, 4 of 4
    // gives nothing, and so do InGame, Closed and Other. A plain address, -rf or no join at all
    // next to an open lobby gives nothing either.
    const JoinCase cases[] = {
        {social::PlayState::Hosting, "10.0.0.2:7777", std::nullopt, "10.0.0.2:7777"},
        {social::PlayState::Playing, "10.0.0.2:7777", std::nullopt, std::nullopt},
        {social::PlayState::Hosting, std::nullopt, std::nullopt, std::nullopt},
        {social::PlayState::Playing, link, lobby(3, 4, social::LobbyState::Open), link},
        {social::PlayState::Playing, link, lobby(4, 4, social::LobbyState::Open), std::nullopt},
        {social::PlayState::Playing, link, lobby(1, 4, social::LobbyState::InGame), std::nullopt},
        {social::PlayState::Hosting, link, lobby(1, 4, social::LobbyState::Closed), std::nullopt},
        {social::PlayState::Hosting, link, lobby(1, 4, social::LobbyState::Other), std::nullopt},
        {social::PlayState::Hosting, "10.0.0.2:7777", lobby(1, 4, social::LobbyState::Open), std::nullopt},
        {social::PlayState::Hosting, "-rf", lobby(1, 4, social::LobbyState::Open), std::nullopt},
        {social::PlayState::Hosting, std::nullopt, lobby(1, 4, social::LobbyState::Open), std::nullopt},
    };
    for (const auto& c : cases) {
        const social::Activity activity{c.state, "sky", c.join, std::nullopt, c.lobby};
        EXPECT_EQ(activity.join_target(), c.target) << c.join.value_or("(none)");
    }
}

} // namespace
