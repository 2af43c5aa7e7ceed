/*
 * Checks the readers that turn JSON text into party, invitation, heartbeat, session and lobby
 * structs, down to the wording of their errors. Most tests run a table of texts through
 * expect_read with one reader, then read a few more texts and compare values and defaults. A
 * struct can be written as an object or as an array in field order. The same questions come up
 * throughout: what may be left out, what may be null, and how an error in a nested value surfaces.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_cases.hpp"
#include "social/party.hpp"

namespace {

using social_test::expect_read;

struct PartyCase {
    std::string text;
    const char* error; // "": reads
};

const std::string kPartyUser = R"({"id":7,"username":"ro","display_name":"Ro"})";

TEST(Party, ReadingCases)
{
    // Left out and null differ by field: app and launch take null, while members and invites may
    // be absent but not null. rev goes up to 2^64 - 1, the largest u64, and the unknown color is
    // skipped. A repeated leader fails even with the same value, and an empty object reports id
    // first. In array form the optional tail can be cut, so two elements read, one is too few, and
    // an eighth is reported as trailing characters.
    const PartyCase cases[] = {
        {R"({"id":"p1","leader":42})", ""},
        {R"({"id":"p1","leader":42,"app":null,"launch":null})", ""},
        {R"({"id":"p1","leader":42,"members":[)" + kPartyUser + R"(],"invites":[{"id":"i1","from":42,"to":)" + kPartyUser +
             R"(}],"rev":18446744073709551615,"color":{"a":[1]}})",
         ""},
        {R"({"id":"p1"})", "missing field `leader`"},
        {R"({})", "missing field `id`"},
        {R"({"leader":42,"leader":42,"id":"p1"})", "duplicate field `leader`"},
        {R"({"id":"p1","leader":42,"members":null})", "invalid type: null, expected a sequence"},
        {R"({"id":"p1","leader":42,"invites":null})", "invalid type: null, expected a sequence"},
        {R"({"id":"p1","leader":42,"members":3})", "invalid type: integer `3`, expected a sequence"},
        {R"({"id":"p1","leader":42,"rev":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"id":"p1","leader":"42"})", "invalid type: string \"42\", expected i64"},
        {R"({"id":7,"leader":42})", "invalid type: integer `7`, expected a string"},
        {R"({"id":"p1","leader":42,"launch":{"id":1}})", "missing field `app`"},
        {R"(["p1",42])", ""},
        {R"(["p1"])", "invalid length 1, expected struct Party with 7 elements"},
        {R"(["p1",42,[],[],null,null,0,1])", "trailing characters"},
    };
    for (const auto& c : cases) expect_read(c.text, social::party_reader(), c.error);

    // Both forms must give the same struct: a cut array gets the same defaults as an object with
    // those fields left out.
    const auto bare = expect_read(R"(["p1",42])", social::party_reader(), "").value();
    EXPECT_EQ(bare, (social::Party{"p1", 42, {}, {}, std::nullopt, std::nullopt, 0}));
    EXPECT_EQ(bare, expect_read(R"({"id":"p1","leader":42,"app":null})", social::party_reader(), "").value());
}

TEST(Party, LaunchAndPending)
{
    // With id and app given, the rest may be left out. ready defaults to false but is not
    // nullable, so null fails where absence reads. An id of 2^64 - 1 fits and -1 does not.
    const PartyCase launches[] = {
        {R"({"id":3,"app":"sky"})", ""},
        {R"({"id":18446744073709551615,"app":"sky","join":"ovra://lobby/abcdefghijkl","ready":true,"at":5})", ""},
        {R"({"id":-1,"app":"sky"})", "invalid value: integer `-1`, expected u64"},
        {R"({"id":3,"app":"sky","ready":null})", "invalid type: null, expected a boolean"},
        {R"([3,"sky"])", ""},
        {R"([3])", "invalid length 1, expected struct Launch with 5 elements"},
    };
    for (const auto& c : launches) expect_read(c.text, social::launch_reader(), c.error);
    EXPECT_EQ(expect_read(R"({"id":3,"app":"sky"})", social::launch_reader(), "").value(),
              (social::Launch{3, "sky", std::nullopt, false, 0}));

    // from is a bare id and to is a whole user, so swapping the shapes fails both ways: a map
    // where i64 is expected, an integer where a UserSummary is. The last row nests one array in
    // another, as the user takes the array form too.
    const PartyCase pendings[] = {
        {R"({"id":"i1","from":42,"to":)" + kPartyUser + "}", ""},
        {R"({"id":"i1","from":)" + kPartyUser + R"(,"to":)" + kPartyUser + "}", "invalid type: map, expected i64"},
        {R"({"id":"i1","from":42,"to":7})", "invalid type: integer `7`, expected struct UserSummary"},
        {R"({"id":"i1","from":42})", "missing field `to`"},
        {R"(["i1",42])", "invalid length 2, expected struct Pending with 4 elements"},
        {R"(["i1",42,[7,"ro","Ro"]])", ""},
    };
    for (const auto& c : pendings) expect_read(c.text, social::pending_reader(), c.error);
    EXPECT_EQ(expect_read(R"(["i1",42,[7,"ro","Ro"]])", social::pending_reader(), "")->sent_at, 0);
}

TEST(Party, Invitations)
{
    // members is a count here, not the list it is in Party, so [1,2,3] is refused. from and leader
    // are whole users, and what follows them in the array may be cut.
    const PartyCase party_invites[] = {
        {R"({"id":"pi","party_id":"p1","from":)" + kPartyUser + R"(,"leader":)" + kPartyUser + R"(,"members":3})", ""},
        {R"({"id":"pi","party_id":"p1","from":)" + kPartyUser + R"(,"leader":)" + kPartyUser + R"(,"members":[1,2,3]})",
         "invalid type: sequence, expected u64"},
        {R"({"id":"pi","party_id":"p1","from":)" + kPartyUser + "}", "missing field `leader`"},
        {R"(["pi","p1",)" + kPartyUser + "," + kPartyUser + "]", ""},
        {R"(["pi","p1",)" + kPartyUser + "]", "invalid length 3, expected struct PartyInvite with 7 elements"},
    };
    for (const auto& c : party_invites) expect_read(c.text, social::party_invite_reader(), c.error);
    const auto invite = expect_read(R"(["pi","p1",)" + kPartyUser + "," + kPartyUser + "]", social::party_invite_reader(), "");
    EXPECT_EQ(invite->members, 0u);
    EXPECT_EQ(invite->sent_at, 0);

    // sent_at is required here, unlike in a party invitation, where it falls back to 0. It comes
    // after join, so the array form has to write null for an absent join, and four elements end
    // before sent_at and fail.
    const PartyCase invites[] = {
        {R"({"id":"i","from":)" + kPartyUser + R"(,"app":"sky","sent_at":1700000000})", ""},
        {R"({"id":"i","from":)" + kPartyUser + R"(,"app":"sky","join":null,"sent_at":1})", ""},
        {R"({"id":"i","from":)" + kPartyUser + R"(,"app":"sky"})", "missing field `sent_at`"},
        {R"(["i",)" + kPartyUser + R"(,"sky",null,5])", ""},
        {R"(["i",)" + kPartyUser + R"(,"sky","10.0.0.2:7777"])", "invalid length 4, expected struct Invite with 5 elements"},
    };
    for (const auto& c : invites) expect_read(c.text, social::invite_reader(), c.error);

    expect_read(R"({"id":"i9"})", social::invite_reply_reader(), "");
    expect_read(R"({"id":7})", social::invite_reply_reader(), "invalid type: integer `7`, expected a string");
    expect_read("[]", social::invite_reply_reader(), "invalid length 0, expected struct InviteReply with 1 element");
}

TEST(Party, Replies)
{
    EXPECT_EQ(expect_read("{}", social::party_reply_reader(), "").value(), social::PartyReply{});
    EXPECT_EQ(expect_read(R"({"party":null})", social::party_reply_reader(), "").value(), social::PartyReply{});
    EXPECT_EQ(social::read_party_reply(R"({"party":["p1",42]})").value().party->leader, 42);

    const auto quiet = expect_read("{}", social::heartbeat_reply_reader(), "").value();
    EXPECT_EQ(quiet, social::HeartbeatReply{});
    // An empty object reads, so no field is required, yet null is refused for invites and
    // incoming_requests while party takes it. A bad invitation or party fails the whole heartbeat
    // with the inner error; the bad entry is not skipped.
    const PartyCase heartbeats[] = {
        {R"({"server_time":5,"invites":[],"incoming_requests":2,"new_comments":1,"friends_online":3,"party":null,"party_invites":[]})",
         ""},
        {R"({"invites":[{"id":"i","from":)" + kPartyUser + R"(,"app":"sky"}]})", "missing field `sent_at`"},
        {R"({"invites":null})", "invalid type: null, expected a sequence"},
        {R"({"incoming_requests":null})", "invalid type: null, expected i64"},
        {R"({"party":{"id":"p1"}})", "missing field `leader`"},
    };
    for (const auto& c : heartbeats) expect_read(c.text, social::heartbeat_reply_reader(), c.error);

    expect_read(R"({"total_secs":3600})", social::session_reply_reader(), "");
    expect_read("{}", social::session_reply_reader(), "missing field `total_secs`");
    expect_read("[]", social::session_reply_reader(), "invalid length 0, expected struct SessionReply with 1 element");
    EXPECT_EQ(social::read_session_reply("[3600]").value().total_secs, 3600);
}

TEST(LobbySummary, ReadingCases)
{
    // An unknown state such as starting is accepted, but null is not, and its error lists the
    // known names. max_players has to stay below 2^32, which is 4294967296. metadata must be an
    // object, while its values can be any JSON. In array form the second position takes null and
    // app comes third, so two elements end before app.
    const PartyCase cases[] = {
        {R"({"id":"l1","app":"sky"})", ""},
        {R"({"id":"l1","app":"sky","code":null,"host_user":null})", ""},
        {R"({"id":"l1","app":"sky","state":"starting","visibility":"public"})", ""},
        {R"({"id":"l1","app":"sky","metadata":{"map":"dunes","round":3,"mods":["a"],"rules":{"ff":false},"x":null}})", ""},
        {R"({"id":"l1"})", "missing field `app`"},
        {R"({"id":"l1","app":"sky","name":null})", "invalid type: null, expected a string"},
        {R"({"id":"l1","app":"sky","version":null})", "invalid type: null, expected a string"},
        {R"({"id":"l1","app":"sky","state":null})", "invalid type: null, expected one of `open`, `in_game`, `closed`"},
        {R"({"id":"l1","app":"sky","max_players":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"id":"l1","app":"sky","max_players":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"id":"l1","app":"sky","metadata":null})", "invalid type: null, expected a map"},
        {R"({"id":"l1","app":"sky","metadata":[]})", "invalid type: sequence, expected a map"},
        {R"({"id":"l1","app":"sky","metadata":"x"})", "invalid type: string \"x\", expected a map"},
        {R"({"id":"l1","app":"sky","friends":[{"id":1}]})", "missing field `username`"},
        {R"(["l1",null,"sky"])", ""},
        {R"(["l1","sky"])", "invalid length 2, expected struct LobbySummary with 13 elements"},
    };
    for (const auto& c : cases) expect_read(c.text, social::lobby_summary_reader(), c.error);

    const auto bare = expect_read(R"({"id":"l1","app":"sky"})", social::lobby_summary_reader(), "").value();
    // Starting from a default struct makes the comparison cover the default of each field not set
    // here.
    social::LobbySummary expected;
    expected.id = "l1";
    expected.app = "sky";
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(bare.state, social::LobbyState::Open);
    EXPECT_EQ(bare.visibility, social::LobbyVisibility::Group);

    // The unknown state becomes Other, and a repeated metadata key keeps the later value, so k is
    // [true] and not 1. A repeated field of a struct such as Party fails instead.
    const auto odd = expect_read(R"({"id":"l1","app":"sky","state":"starting","metadata":{"k":1,"k":[true]}})",
                                 social::lobby_summary_reader(), "")
                         .value();
    EXPECT_EQ(odd.state, social::LobbyState::Other);
    EXPECT_EQ(odd.metadata.at("k"), json::Value(json::Value::Array{true}));
    const auto rich = expect_read(R"({"id":"l1","app":"sky","metadata":{"map":"dunes","rules":{"ff":false}}})",
                                  social::lobby_summary_reader(), "")
                          .value();
    EXPECT_EQ(rich.metadata.at("rules"), json::Value(json::Value::Object{{"ff", false}}));

    // One lobby without app fails the whole list, so a caller gets all the lobbies or an error.
    const PartyCase lists[] = {
        {"{}", ""},
        {R"({"lobbies":[{"id":"a","app":"sky"},{"id":"b","app":"sky"}],"total":2})", ""},
        {R"({"lobbies":[{"id":"a","app":"sky"},{"id":"b"}],"total":2})", "missing field `app`"},
        {R"({"lobbies":null})", "invalid type: null, expected a sequence"},
    };
    for (const auto& c : lists) expect_read(c.text, social::lobby_list_reader(), c.error);
    EXPECT_EQ(social::read_lobby_list("{}").value(), social::LobbyList{});
}

} // namespace
