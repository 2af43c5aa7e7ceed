/*
 * Runs the social readers over values already parsed into a json::Value, the route a push message
 * takes, instead of straight over text. Of the two helpers, from_push hands one entry of the
 * message to a reader and from_push_level hands over the message without its type. Tables state
 * which messages must read and which must fail, and further checks look at the values and defaults
 * that result. One test reads the same person by both routes and requires equal records.
 */
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "social/follow.hpp"
#include "social/party.hpp"
#include "social/people.hpp"

namespace {

// The value under `key` of a push message, read ahead as the push channel does, then read as a
// record from that buffered value. A key that is absent reads as null.
template <class R>
util::Result<typename R::value_type> from_push(std::string_view push, std::string_view key, const R& reader)
{
    // The whole message is parsed first, so a syntax error anywhere in it comes back before the
    // reader runs.
    auto message = json::read(push, json::any);
    if (!message) return std::unexpected(message.error());
    // The pointer refers into message, which has to stay alive until the reader is done.
    const json::Value* value = message->find(key);
    return json::read_buffered(value ? *value : json::Value(), reader);
}

// The push message itself without its "type" entry, as a payload whose keys stand beside it.
template <class R>
util::Result<typename R::value_type> from_push_level(std::string_view push, const R& reader)
{
    auto message = json::read(push, json::any);
    if (!message) return std::unexpected(message.error());
    json::Value::Object rest;
    // The object is dereferenced at once, so the push given here must have an object at its top
    // level.
    for (auto& entry : *message->as_object()) {
        // The type entry is dropped wherever it stands; the others keep their order.
        if (entry.first != "type") rest.push_back(std::move(entry));
    }
    return json::read_buffered(json::Value(std::move(rest)), reader);
}

// A macro and not a constant, because it is pasted between string literals that the compiler
// joins. It leaves out the braces so that a case can add more keys after it, or repeat one such as
// id.
#define ANA R"("id": 5, "username": "ana", "display_name": "Ana")"

// Only success or failure is compared; the error text of a failed read is just printed when a case
// goes wrong.
struct BufferedCase {
    std::string push;
    bool reads;
};

// Activities are strict about state and app: "idle" fails, and so does hosting without an app.
// Lobbies are looser, as unknown words for state and visibility still read. The member count of a
// lobby has to fit 32 unsigned bits, so 4294967295 reads while 4294967296 and -1 fail.
TEST(BufferedPeople, PersonsInsidePushes)
{
    // Absent and null are different things: a person without presence reads, but null for
    // presence, avatar_frame or featured_badges fails. An id is a whole signed 64-bit number, so
    // -12 reads, while 12.0 and 9223372036854775808, one past the maximum, do not. Keys are
    // case-sensitive and may not repeat.
    const BufferedCase cases[] = {
        {R"({"type": "presence", "user": {)" ANA R"(}})", true},
        {R"({"user": {)" ANA R"(}, "type": "presence"})", true},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": null}})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {}}})", true},
        {R"({"type": "presence", "user": {)" ANA R"(, "avatar_frame": null}})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "featured_badges": null}})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "featured_badges": [{"id": "e", "badge": "b", "icon": null}]}})",
         false},
        {R"({"type": "presence", "user": {"id": 9223372036854775808, "username": "a", "display_name": "A"}})", false},
        {R"({"type": "presence", "user": {"id": 12.0, "username": "a", "display_name": "A"}})", false},
        {R"({"type": "presence", "user": {"id": -12, "username": "a", "display_name": "A"}})", true},
        {R"({"type": "presence", "user": {"id": 5, "Username": "ana", "display_name": "Ana"}})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "id": 5}})", false},
        {R"({"type": "presence", "user": 5})", false},
        {R"({"type": "presence"})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"online": true, "activity":
            {"state": "playing", "app": "g"}}}})",
         true},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"activity": {"state": "idle", "app": "g"}}}})",
         false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"activity": {"state": "hosting"}}}})", false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"activity": {"state": "hosting", "app": "g",
            "lobby": {"id": "l", "members": -1}}}}})",
         false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"activity": {"state": "hosting", "app": "g",
            "lobby": {"id": "l", "members": 4294967296}}}}})",
         false},
        {R"({"type": "presence", "user": {)" ANA R"(, "presence": {"activity": {"state": "hosting", "app": "g",
            "lobby": {"id": "l", "members": 4294967295, "state": "sleeping", "visibility": "secret"}}}}})",
         true},
    };
    for (const auto& c : cases) {
        auto user = from_push(c.push, "user", social::user_summary_reader());
        // The error may only be asked for when the read failed, hence the choice before it is
        // printed.
        EXPECT_EQ(bool(user), c.reads) << c.push << (user ? "" : ": " + user.error().to_string());
    }
}

TEST(BufferedPeople, DefaultsMatchTheReply)
{
    // Leaves out online and the lobby's name and members, and uses unknown words for its state and
    // visibility, so that the checks below see what the reader fills in.
    const std::string person = R"({)" ANA R"(, "presence": {"activity": {"state": "hosting", "app": "g",
        "lobby": {"id": "l", "state": "sleeping", "visibility": "secret"}}}})";
    auto pushed = from_push(R"({"type": "presence", "user": )" + person + "}", "user", social::user_summary_reader());
    ASSERT_TRUE(pushed) << pushed.error().to_string();
    // The same text read directly, without the buffered step; the records must be equal in full.
    auto replied = json::read(person, social::user_summary_reader());
    ASSERT_TRUE(replied);
    EXPECT_EQ(*pushed, *replied);
    EXPECT_EQ(pushed->avatar_frame, "none");
    EXPECT_TRUE(pushed->featured_badges.empty());
    EXPECT_FALSE(pushed->presence.online);
    const auto& lobby = *pushed->presence.activity->lobby;
    // An unknown word becomes Other instead of failing the whole person.
    EXPECT_EQ(lobby.state, social::LobbyState::Other);
    EXPECT_EQ(lobby.visibility, social::LobbyVisibility::Other);
    EXPECT_EQ(lobby.name, "");
    EXPECT_EQ(lobby.members, 0u);

    // Without a presence key the member equals a default Presence, so readers of it need no extra
    // case.
    auto bare = from_push(R"({"type": "presence", "user": {)" ANA R"(}})", "user", social::user_summary_reader());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->presence, social::Presence{});
}

TEST(BufferedPeople, InvitesPendingAndRelations)
{
    // An invite needs its app and sent_at, and from has to be a whole person, not a bare id.
    const BufferedCase invites[] = {
        {R"({"type": "invite", "invite": {"id": "i", "from": {)" ANA R"(}, "app": "g", "sent_at": 1}})", true},
        {R"({"type": "invite", "invite": {"id": "i", "from": {)" ANA R"(}, "app": "g"}})", false},
        {R"({"type": "invite", "invite": {"id": "i", "from": {)" ANA R"(}, "sent_at": 1}})", false},
        {R"({"type": "invite", "invite": {"id": "i", "from": 5, "app": "g", "sent_at": 1}})", false},
    };
    for (const auto& c : invites) {
        EXPECT_EQ(bool(from_push(c.push, "invite", social::invite_reader())), c.reads) << c.push;
    }
    auto invite =
        from_push(R"({"type": "invite", "invite": {"id": "i", "from": {)" ANA R"(}, "app": "g", "sent_at": 1}})",
                  "invite", social::invite_reader());
    ASSERT_TRUE(invite);
    // The join text is optional and stays empty when absent.
    EXPECT_FALSE(invite->join);

    // In a party's pending invites from is a bare numeric id and to is a whole person, unlike the
    // invites above where from is the person. The id written as text, "5", is refused.
    const std::pair<const char*, bool> pendings[] = {
        {R"({"id": "p", "from": 5, "to": {)" ANA R"(}})", true},
        {R"({"id": "p", "to": {)" ANA R"(}})", false},
        {R"({"id": "p", "from": 5})", false},
        {R"({"id": "p", "from": "5", "to": {)" ANA R"(}})", false},
    };
    for (const auto& [text, reads] : pendings) {
        // Each entry is spliced into an otherwise minimal party, so a failure can only come from
        // the entry; one bad entry fails the whole party.
        auto party = from_push(std::string(R"({"type": "party", "party": {"id": "x", "leader": 5, "invites": [)") +
                                   text + "]}}",
                               "party", social::party_reader());
        EXPECT_EQ(bool(party), reads) << text;
        if (party) {
            // A pending invite without sent_at reads with 0, where a plain invite would fail.
            EXPECT_EQ(party->invites.at(0).sent_at, 0);
        }
    }

    // Relations have no fallback: an unknown word, another letter case, null or a number is an
    // error. An empty optional marks the cases that must fail.
    const std::pair<const char*, std::optional<social::Relation>> relations[] = {
        {R"("friends")", social::Relation::Friends}, {R"("self")", social::Relation::Self},
        {R"("enemies")", std::nullopt},              {R"("Friends")", std::nullopt},
        {"null", std::nullopt},                      {"1", std::nullopt},
    };
    for (const auto& [value, relation] : relations) {
        auto read = from_push(std::string(R"({"type": "friendship", "friendship": )") + value + "}", "friendship",
                              social::relation_reader());
        // Turning a failed read into an empty optional lets one comparison cover both the outcome
        // and the value.
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, relation) << value;
    }
}

TEST(BufferedParty, PartiesInsidePushes)
{
    // A party needs id and leader, and its members must be whole persons, so one without a
    // username fails. The lists may be absent but not null, whereas a null launch is accepted, as
    // the last case shows. A launch needs an id that is not negative and an app. The last case
    // also puts rev at the largest unsigned 64-bit value, while -1 is refused.
    const BufferedCase cases[] = {
        {R"({"type": "party", "party": {"id": "x", "leader": 5}})", true},
        {R"({"type": "party", "party": {"id": "x"}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "members": [{"id": 6, "display_name": "B"}]}})",
         false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "members": null}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "invites": null}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": {"id": 1}}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": {"app": "g"}}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": {"id": -1, "app": "g"}}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": {"id": 1, "app": "g", "ready": 1}}})",
         false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": null, "rev": -1}})", false},
        {R"({"type": "party", "party": {"id": "x", "leader": 5, "launch": null, "rev": 18446744073709551615}})",
         true},
    };
    for (const auto& c : cases) {
        auto party = from_push(c.push, "party", social::party_reader());
        EXPECT_EQ(bool(party), c.reads) << c.push << (party ? "" : ": " + party.error().to_string());
    }

    // null and a missing value both mean no party.
    for (const char* push : {R"({"type": "party", "party": null})", R"({"type": "party"})"}) {
        // The outer result must succeed and the optional inside it be empty. The second push works
        // because from_push passes null for an absent key, which nullable then accepts.
        auto none = from_push(push, "party", json::nullable(social::party_reader()));
        ASSERT_TRUE(none) << push;
        EXPECT_FALSE(*none) << push;
    }

    auto bare = from_push(R"({"type": "party", "party": {"id": "x", "leader": 5}})", "party", social::party_reader());
    ASSERT_TRUE(bare);
    // Comparing whole records also proves that the members not named here were left at their
    // defaults.
    EXPECT_EQ(*bare, (social::Party{.id = "x", .leader = 5}));

    auto launched = from_push(
        R"({"type": "party", "party": {"id": "x", "leader": 5, "app": "g", "rev": 3,
            "members": [{)" ANA R"(}], "launch": {"id": 7, "app": "g"}}})",
        "party", social::party_reader());
    ASSERT_TRUE(launched) << launched.error().to_string();
    // The launch gives only id and app, so its other members must equal the defaults too.
    EXPECT_EQ(launched->launch, (social::Launch{.id = 7, .app = "g"}));
    EXPECT_EQ(launched->members.at(0).display_name, "Ana");
    EXPECT_EQ(launched->rev, 3u);
}

TEST(BufferedParty, InvitationsInsidePushes)
{
    // Here party_id, from and leader are all required. The member count may be absent, but a
    // negative one such as -2 fails.
    const BufferedCase cases[] = {
        {R"({"type": "party_invite", "invite": {"id": "i", "party_id": "x", "from": {)" ANA R"(},
            "leader": {)" ANA R"(}}})",
         true},
        {R"({"type": "party_invite", "invite": {"id": "i", "from": {)" ANA R"(}, "leader": {)" ANA R"(}}})", false},
        {R"({"type": "party_invite", "invite": {"id": "i", "party_id": "x", "leader": {)" ANA R"(}}})", false},
        {R"({"type": "party_invite", "invite": {"id": "i", "party_id": "x", "from": {)" ANA R"(}}})", false},
        {R"({"type": "party_invite", "invite": {"id": "i", "party_id": "x", "from": {)" ANA R"(},
            "leader": {)" ANA R"(}, "members": -2}})",
         false},
    };
    for (const auto& c : cases) {
        auto invite = from_push(c.push, "invite", social::party_invite_reader());
        EXPECT_EQ(bool(invite), c.reads) << c.push << (invite ? "" : ": " + invite.error().to_string());
    }
    // A minimal invitation: the counts and times it leaves out read as 0 and the app stays empty.
    auto invite = from_push(R"({"type": "party_invite", "invite": {"id": "i", "party_id": "x", "from": {)" ANA
                            R"(}, "leader": {)" ANA R"(}}})",
                            "invite", social::party_invite_reader());
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->members, 0u);
    EXPECT_EQ(invite->sent_at, 0);
    EXPECT_FALSE(invite->app);
}

TEST(BufferedParty, FollowingTheLeadersLaunch)
{
    // The payload's keys stand beside type, which may come first or last. Unknown keys are skipped
    // even when nested, but a repeated party_id fails. The leader must be a whole person, and the
    // launch is required: null does not do here, although a party accepts it.
    const BufferedCase cases[] = {
        {R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA R"(}, "launch": {"id": 7, "app": "g"}})", true},
        {R"({"party_id": "x", "leader": {)" ANA R"(}, "launch": {"id": 7, "app": "g"}, "type": "party_launch"})", true},
        {R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA R"(}, "launch": {"id": 7, "app": "g"},
            "sent_at": 5, "extra": {"a": [1]}})",
         true},
        {R"({"type": "party_launch", "party_id": "x", "leader": 5, "launch": {"id": 7, "app": "g"}})", false},
        {R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA R"(}, "launch": null})", false},
        {R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA R"(}})", false},
        {R"({"type": "party_launch", "leader": {)" ANA R"(}, "launch": {"id": 7, "app": "g"}})", false},
        {R"({"type": "party_launch", "party_id": "x", "party_id": "x", "leader": {)" ANA
         R"(}, "launch": {"id": 7, "app": "g"}})",
         false},
        {R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA R"(}, "launch": {"id": 7}})", false},
    };
    for (const auto& c : cases) {
        // The whole level goes to the reader, since party_id, leader and launch have no common key
        // to look under.
        auto follow = from_push_level(c.push, social::follow_reader());
        EXPECT_EQ(bool(follow), c.reads) << c.push << (follow ? "" : ": " + follow.error().to_string());
    }
    auto follow = from_push_level(R"({"type": "party_launch", "party_id": "x", "leader": {)" ANA
                                  R"(}, "launch": {"id": 7, "app": "g", "join": "lobby:9", "ready": true, "at": 3}})",
                                  social::follow_reader());
    ASSERT_TRUE(follow) << follow.error().to_string();
    EXPECT_EQ(follow->party_id, "x");
    EXPECT_EQ(follow->leader.username, "ana");
    EXPECT_EQ(follow->launch, (social::Launch{7, "g", "lobby:9", true, 3}));
    // Both party_id and launch are missing; the error must name party_id. Only its start is
    // compared, so whatever follows may change.
    auto missing = from_push_level(R"({"type": "party_launch", "leader": {)" ANA R"(}})", social::follow_reader());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().to_string().starts_with("missing field `party_id`")) << missing.error().to_string();
}

} // namespace
