/*
 * Holds Push::deserialize to exact outcomes: a frame either becomes a push of the kind its type
 * key names, or fails with a given message. Tables cover accepted and rejected frames, feed kinds,
 * tag names and nesting depth, while payload values are checked one by one. failure_of, from the
 * shared header, cuts the place off an error, so the expected messages hold only the cause.
 * Unknown names are not errors for tags and feed kinds, which fall back to an Other value, but
 * they are for relations.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "read_cases.hpp"
#include "social/push.hpp"

namespace {

using social::Push;
using social_test::failure_of;
using Tag = Push::Tag;

// Spliced into frames that need a user. It has to be a std::string: joining a raw literal to it
// with + works, while + between two literals does not compile. Later checks rely on its id 5 and
// display name "Ana".
const std::string kPushUser = R"({"id":5,"username":"ana","display_name":"Ana"})";

// One frame and its outcome. The tag is compared only when the frame reads, so failing rows leave
// it at the default. A row that should read names its tag, or it would be expected to be Other.
struct PushCase {
    std::string text;
    const char* error; // "": reads
    Tag tag = Tag::Other;
};

// A defect in a nested record fails the whole frame, as when a presence's user lacks its username.
// Under an unknown tag the types of the other keys do not matter, so "HELLO" with a text user_id
// still reads. Absent and null are separate cases: hello's user_id may be missing but not null,
// while incoming_requests and party may be either.
TEST(PushRead, FramesReadWholeOrNotAtAll)
{
    // Messages are compared in full, so a frame with several defects also fixes which one is
    // reported: the event {"kind":"hosting"} lacks id, user and app, and the error names id. A
    // second type key is a duplicate before its value is looked at, as with 3 after "raid". type
    // may come after other keys, so those cannot be judged until the tag is known.
    const PushCase cases[] = {
        // the tag and its place
        {R"({"type":"hello"})", "", Tag::Hello},
        {R"({"user_id":7,"type":"hello","x":[1,{"y":null}]})", "", Tag::Hello},
        {" \t\r\n{\"type\":\"hello\"}\n ", "", Tag::Hello},
        {R"({})", "missing field `type`"},
        {R"({"user_id":1})", "missing field `type`"},
        {R"({"type":"hello","type":"hello"})", "duplicate field `type`"},
        {R"({"type":"raid","type":3})", "duplicate field `type`"},
        {R"({"type":3})", "invalid type: integer `3`, expected variant identifier"},
        {R"({"type":null})", "invalid type: null, expected variant identifier"},
        {R"(["hello"])", "invalid type: sequence, expected internally tagged enum Push"},
        {R"("hello")", "invalid type: string \"hello\", expected internally tagged enum Push"},
        {"", "EOF while parsing a value"},
        {"  \n", "EOF while parsing a value"},
        {R"({"type":"hello"}{"type":"hello"})", "trailing characters"},
        {R"({"type":"hello"} x)", "trailing characters"},
        {R"({"type":"hello")", "EOF while parsing an object"},
        // unknown tags read as Other whatever stands beside them
        {R"({"type":"HELLO","user_id":"x"})", "", Tag::Other},
        {R"({"type":"hello ","user_id":null})", "", Tag::Other},
        {R"({"type":"","invite":3})", "", Tag::Other},
        {R"({"type":"raid_started","raid":{"boss":[1,2]}})", "", Tag::Other},
        // hello
        {R"({"type":"hello","user_id":null})", "invalid type: null, expected i64"},
        {R"({"type":"hello","user_id":9223372036854775807})", "", Tag::Hello},
        {R"({"type":"hello","user_id":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"type":"hello","user_id":-3})", "", Tag::Hello},
        {R"({"type":"hello","user_id":1.0})", "invalid type: floating point `1.0`, expected i64"},
        {R"({"type":"hello","user_id":1,"user_id":1})", "duplicate field `user_id`"},
        // withdrawals carry a string id
        {R"({"type":"invite_withdrawn"})", "missing field `id`"},
        {R"({"type":"invite_withdrawn","id":4})", "invalid type: integer `4`, expected a string"},
        {R"({"type":"invite_withdrawn","id":"i4"})", "", Tag::InviteWithdrawn},
        {R"({"type":"party_invite_withdrawn","id":"p4"})", "", Tag::PartyInviteWithdrawn},
        {R"({"type":"party_invite_withdrawn","id":null})", "invalid type: null, expected a string"},
        // the optional counters
        {R"({"type":"friend_request","from":)" + kPushUser + "}", "", Tag::FriendRequest},
        {R"({"type":"friend_request","incoming_requests":null,"from":)" + kPushUser + "}", "", Tag::FriendRequest},
        {R"({"type":"friend_request","incoming_requests":2.0,"from":)" + kPushUser + "}",
         "invalid type: floating point `2.0`, expected i64"},
        {R"({"type":"friend_request","incoming_requests":null,"incoming_requests":null,"from":)" + kPushUser + "}",
         "duplicate field `incoming_requests`"},
        {R"({"type":"friend_request"})", "missing field `from`"},
        {R"({"type":"friend_request","from":null})", "invalid type: null, expected struct UserSummary"},
        // relations by wire name only
        {R"({"type":"friendship","friendship":"friends","user":)" + kPushUser + "}", "", Tag::Friendship},
        {R"({"type":"friendship","friendship":"enemies","user":)" + kPushUser + "}",
         "unknown variant `enemies`, expected one of `none`, `friends`, `outgoing`, `incoming`, `self`"},
        {R"({"type":"friendship","user":)" + kPushUser + "}", "missing field `friendship`"},
        // records inside fail the frame
        {R"({"type":"presence","user":{"id":5}})", "missing field `username`"},
        {R"({"type":"presence","user":)" + kPushUser + "}", "", Tag::Presence},
        {R"({"type":"comment","comment":{"id":1,"author":)" + kPushUser + R"(,"body":"hi","created_at":9}})", "",
         Tag::Comment},
        {R"({"type":"comment","new_comments":3,"comment":{"id":1,"author":)" + kPushUser + R"(,"body":"hi"}})",
         "missing field `created_at`"},
        {R"({"type":"badge","badge":{"id":"e1","badge":"night-owl"}})", "", Tag::Badge},
        {R"({"type":"badge"})", "missing field `badge`"},
        {R"({"type":"achievement","achievement":{"id":"a","name":"A"}})", "", Tag::Achievement},
        {R"({"type":"achievement","achievement":{"id":"a"}})", "missing field `name`"},
        {R"({"type":"invite","invite":{"id":"i1","from":)" + kPushUser + R"(,"app":"sky","sent_at":4}})", "",
         Tag::Invite},
        {R"({"type":"invite","invite":null})", "invalid type: null, expected struct Invite"},
        {R"({"type":"party_invite","invite":{"id":"pi","party_id":"p","from":)" + kPushUser + R"(,"leader":)" + kPushUser +
             "}}",
         "", Tag::PartyInvite},
        // the party may be absent or null; nothing else
        {R"({"type":"party"})", "", Tag::Party},
        {R"({"type":"party","party":null})", "", Tag::Party},
        {R"({"type":"party","party":{"id":"p1","leader":5}})", "", Tag::Party},
        {R"({"type":"party","party":null,"party":null})", "duplicate field `party`"},
        {R"({"type":"party","party":7})", "invalid type: integer `7`, expected struct Party"},
        // the launch's keys stand in the push itself
        {R"({"type":"party_launch","party_id":"p1","leader":)" + kPushUser + R"(,"launch":{"id":2,"app":"sky"}})", "",
         Tag::PartyLaunch},
        {R"({"launch":{"id":2,"app":"sky"},"leader":)" + kPushUser + R"(,"party_id":"p1","type":"party_launch"})", "",
         Tag::PartyLaunch},
        {R"({"type":"party_launch","party_id":"p1","leader":)" + kPushUser + "}", "missing field `launch`"},
        // the feed event and its kind
        {R"({"type":"feed","event":{"id":1,"user":)" + kPushUser + R"(,"kind":"hosting","app":"g"}})", "", Tag::Feed},
        {R"({"type":"feed","event":{"id":1,"user":)" + kPushUser + R"(,"app":"g"}})", "missing field `kind`"},
        {R"({"type":"feed","event":{"user":)" + kPushUser + R"(,"kind":"hosting","app":"g"}})", "missing field `id`"},
        {R"({"type":"feed","event":{"kind":"hosting"}})", "missing field `id`"},
        {R"({"type":"feed","event":{"id":1,"kind":"hosting","app":"g"}})", "missing field `user`"},
        {R"({"type":"feed","event":[1]})", "invalid type: sequence, expected struct FeedEvent"},
        {R"({"type":"feed","event":{"id":1,"user":)" + kPushUser + R"(,"kind":"played","kind":"played","app":"g"}})",
         "duplicate field `kind`"},
        {R"({"type":"feed","event":{"id":1,"id":2,"user":)" + kPushUser + R"(,"kind":"hosting","app":"g"}})",
         "duplicate field `id`"},
    };
    for (const auto& c : cases) {
        auto push = Push::deserialize(c.text);
        // failure_of returns "" for a successful read, so this one comparison serves both accepted
        // and rejected rows.
        EXPECT_EQ(failure_of(push), c.error) << c.text;
        if (push) {
            EXPECT_EQ(push->tag(), c.tag) << c.text;
        }
    }
}

TEST(PushRead, PayloadValues)
{
    // A hello without user_id gets 0, so this push equals one that was sent with 0.
    EXPECT_EQ(Push::deserialize(R"({"type":"hello"})").value(), Push(Push::Hello{0}));
    EXPECT_EQ(Push::deserialize(R"({"user_id":7,"type":"hello","more":[[]]})").value(), Push(Push::Hello{7}));
    // Both ends of the 64-bit signed range must arrive exactly. Passing through a double would
    // break this: 9223372036854775807 would round up to 9223372036854775808, which no longer fits.
    EXPECT_EQ(Push::deserialize(R"({"type":"hello","user_id":9223372036854775807})").value(),
              Push(Push::Hello{std::numeric_limits<std::int64_t>::max()}));
    EXPECT_EQ(Push::deserialize(R"({"type":"hello","user_id":-9223372036854775808})").value(),
              Push(Push::Hello{std::numeric_limits<std::int64_t>::min()}));

    const auto request = Push::deserialize(R"({"type":"friend_request","incoming_requests":3,"from":)" + kPushUser + "}");
    ASSERT_TRUE(request);
    // The payload comes as a pointer, so it is checked for null before its members are read.
    const auto* from = request->as<Push::FriendRequest>();
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->from.display_name, "Ana");
    EXPECT_EQ(from->incoming_requests, 3);
    // A counter that was not sent stays empty, which keeps "not told" apart from a count of 0.
    EXPECT_EQ(Push::deserialize(R"({"type":"friend_request","from":)" + kPushUser + "}")->as<Push::FriendRequest>()
                  ->incoming_requests,
              std::nullopt);

    // type comes last here, so the payload keys are met before the reader knows which payload they
    // belong to.
    const auto friendship =
        Push::deserialize(R"({"friendship":"incoming","user":)" + kPushUser + R"(,"type":"friendship"})");
    ASSERT_TRUE(friendship);
    EXPECT_EQ(friendship->as<Push::Friendship>()->friendship, social::Relation::Incoming);

    // A missing party and a null one give the same push, with no party in it.
    EXPECT_EQ(Push::deserialize(R"({"type":"party"})").value(), Push(Push::Party{}));
    EXPECT_EQ(Push::deserialize(R"({"type":"party","party":null})").value(), Push(Push::Party{}));
    // The leader of a party is a bare user id, whereas party_invite and party_launch carry a full
    // user record under the same key.
    const auto party = Push::deserialize(R"({"type":"party","party":{"id":"p1","leader":5}})");
    ASSERT_TRUE(party);
    ASSERT_TRUE(party->as<Push::Party>()->party);
    EXPECT_EQ(party->as<Push::Party>()->party->leader, 5);

    // follow is filled from keys that lie beside type, so unknown keys such as extra have to be
    // skipped at that level too. The last two members of the launch were not sent and keep false
    // and 0.
    const auto launch = Push::deserialize(R"({"type":"party_launch","party_id":"p1","leader":)" + kPushUser +
                                          R"(,"launch":{"id":2,"app":"sky","join":"1.2.3.4:5"},"extra":1})");
    ASSERT_TRUE(launch);
    const auto& follow = launch->as<Push::PartyLaunch>()->follow;
    EXPECT_EQ(follow.party_id, "p1");
    EXPECT_EQ(follow.leader.id, 5);
    EXPECT_EQ(follow.launch, (social::Launch{2, "sky", "1.2.3.4:5", false, 0}));

    EXPECT_EQ(Push::deserialize(R"({"type":"invite_withdrawn","id":"i4"})").value(),
              Push(Push::InviteWithdrawn{"i4"}));
    // Neither the unknown name nor its id is kept: the result equals an empty Other.
    EXPECT_EQ(Push::deserialize(R"({"type":"who knows","id":"i4"})").value(), Push(Push::Other{}));
}

TEST(PushRead, FeedEventsAndTheirKinds)
{
    // event holds the inner keys of a feed event without braces, so that the loop can put them
    // after a fixed id and user.
    struct KindCase {
        std::string event;
        social::FeedKind kind;
    };
    // Missing numbers become 0 and a missing version becomes "". A negative started_at is
    // accepted. Kinds match by exact case, so "Played" is FeedOther, and for an unknown kind app
    // is not checked, which is why the number 7 passes there.
    const KindCase cases[] = {
        {R"("kind":"played","app":"g")", social::FeedPlayed{"g", 0, 0}},
        {R"("kind":"played","app":"g","duration_secs":60,"started_at":-5)", social::FeedPlayed{"g", 60, -5}},
        {R"("kind":"published","app":"g")", social::FeedPublished{"g", ""}},
        {R"("kind":"published","version":"1.2","app":"g")", social::FeedPublished{"g", "1.2"}},
        {R"("kind":"hosting","app":"g","owner":{"x":1})", social::FeedHosting{"g"}},
        {R"("kind":"raid","app":7)", social::FeedOther{}},
        {R"("kind":"Played","app":"g")", social::FeedOther{}},
    };
    for (const auto& c : cases) {
        // The closing "}}" ends first the event and then the frame.
        const std::string text = R"({"type":"feed","event":{"id":9,"user":)" + kPushUser + "," + c.event + "}}";
        auto push = Push::deserialize(text);
        ASSERT_TRUE(push) << text << ": " << failure_of(push);
        const auto* feed = push->as<Push::Feed>();
        ASSERT_NE(feed, nullptr);
        EXPECT_EQ(feed->event.id, 9);
        // None of the rows sends at, so it has to stay at 0.
        EXPECT_EQ(feed->event.at, 0) << text;
        EXPECT_EQ(feed->event.kind, c.kind) << text;
    }
}

TEST(PushRead, TagsByExactName)
{
    // Matching is exact, with no trimming, case folding or prefix match: "hello ", "Hello" and
    // "party_" all give Other. Even "other" is just one more unknown name. A new tag needs a row
    // here to be covered by both loops below.
    const std::pair<const char*, Tag> names[] = {
        {"hello", Tag::Hello},
        {"invite", Tag::Invite},
        {"invite_withdrawn", Tag::InviteWithdrawn},
        {"friend_request", Tag::FriendRequest},
        {"friendship", Tag::Friendship},
        {"presence", Tag::Presence},
        {"comment", Tag::Comment},
        {"feed", Tag::Feed},
        {"badge", Tag::Badge},
        {"achievement", Tag::Achievement},
        {"party", Tag::Party},
        {"party_invite", Tag::PartyInvite},
        {"party_invite_withdrawn", Tag::PartyInviteWithdrawn},
        {"party_launch", Tag::PartyLaunch},
        {"", Tag::Other},
        {"Hello", Tag::Other},
        {"hello ", Tag::Other},
        {" hello", Tag::Other},
        {"party_", Tag::Other},
        {"other", Tag::Other},
    };
    for (const auto& [name, tag] : names) {
        EXPECT_EQ(Push::tag_from_name(name), tag) << name;
        // Many names lead to Other, so it cannot be turned back into the name it came from;
        // name_of gives "" for it instead.
        if (tag != Tag::Other) {
            EXPECT_EQ(Push::name_of(tag), name);
        }
    }
    EXPECT_EQ(Push::name_of(Tag::Other), "");
    // hello and unknown pushes are not kept, while a withdrawal is. A push need not carry a party
    // to be kept, as the empty Party shows.
    EXPECT_FALSE(Push(Push::Hello{}).kept_for_replay());
    EXPECT_FALSE(Push(Push::Other{}).kept_for_replay());
    EXPECT_TRUE(Push(Push::InviteWithdrawn{"i"}).kept_for_replay());
    EXPECT_TRUE(Push(Push::Party{}).kept_for_replay());

    // The reader and the name table agree: every wire tag with an empty payload either reads as
    // its own kind or fails for a payload key, never as Other.
    for (const auto& [name, tag] : names) {
        if (tag == Tag::Other) continue;
        // Doubled braces are fmt's escape for single ones, so the first name yields
        // {"type":"hello"}. hello and party read from the tag alone; others, such as badge, lack a
        // required key.
        auto push = Push::deserialize(fmt::format(R"({{"type":"{}"}})", name));
        if (push) {
            EXPECT_EQ(push->tag(), tag) << name;
        } else {
            // Only the start of the message is compared, because the missing key differs from tag
            // to tag.
            EXPECT_TRUE(failure_of(push).starts_with("missing field")) << name << ": " << failure_of(push);
        }
    }
}

TEST(PushRead, NestingDepth)
{
    // The push object is the first level: 126 arrays inside it make 127 levels, which read.
    auto nested = [](int arrays) {
        // nested(2) gives {"type":"raid","deep":[[]]}. The tag is unknown on purpose, so no
        // payload rule can fail first and only the depth decides.
        return R"({"type":"raid","deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    EXPECT_TRUE(Push::deserialize(nested(126)));
    // One more array makes 128 levels and fails, although the value under deep would be ignored:
    // the limit also covers content that is skipped.
    EXPECT_EQ(failure_of(Push::deserialize(nested(127))), "recursion limit exceeded");
}

} // namespace
