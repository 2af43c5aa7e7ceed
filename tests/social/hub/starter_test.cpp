// The request starter every social request goes through, and the accessors that copy out of the
// shared state.

#include <gtest/gtest.h>

#include "hub_fixture.hpp"
#include "social/hub/impl.hpp"
#include "support/people.hpp"

namespace {

using namespace hubtest;
using hub::HubState;
using hub::ServerStatus;
using hub::StartGuard;
using hub::Worker;
using test::person;

using HubStarter = HubFixture;

// Starts a request for GET /v1/friends under `key` that stores the count of friends it got.
bool start_friends(hub::Hub& h, StartGuard guard, std::shared_ptr<std::atomic<int>> stored)
{
    // Each caller passes its guard by value, so one StartGuard can serve several presses. The
    // shared pointer is captured by copy, which keeps the counter alive for a worker that outlasts
    // the test body.
    return h.impl().start(std::move(guard), [stored](Worker& worker) {
        auto friends = worker.client().friends();
        // A failed request stores -1, which tells it apart from an empty list (0).
        worker.store([&](HubState&) { *stored = friends ? static_cast<int>(friends->friends.size()) : -1; });
    });
}

TEST_F(HubStarter, ASecondPressWhileBusySendsNothingAndTheFirstAnswerArrives)
{
    const auto held = std::make_shared<fakes::Hold>();
    // The held reply keeps the first request in flight. Without it the key could be free again
    // before the second press, and that start would rightly return true.
    fake.script("GET", "/v1/friends", fakes::held_reply(held));
    auto stored = std::make_shared<std::atomic<int>>(0);
    StartGuard guard;
    guard.key = "friend:7";
    EXPECT_TRUE(start_friends(hub(), guard, stored));
    EXPECT_TRUE(hub().is_busy("friend:7"));
    EXPECT_FALSE(start_friends(hub(), guard, stored));
    held->release();
    ASSERT_TRUE(eventually([&] { return !hub().is_busy("friend:7"); }));
    // Above 0 rules out both the initial 0 and the -1 of a failed request, so the friends of the
    // first press really arrived before its key was given back.
    EXPECT_GT(stored->load(), 0);
    EXPECT_EQ(requests_to("GET", "/v1/friends").size(), 1u);
    // Once the key is back, the next press goes out.
    EXPECT_TRUE(start_friends(hub(), guard, stored));
    ASSERT_TRUE(eventually([&] { return !hub().is_busy("friend:7"); }));
    EXPECT_EQ(requests_to("GET", "/v1/friends").size(), 2u);
}

TEST_F(HubStarter, AStarterThatNeedsTheServerStartsNothingUntilItIsReachable)
{
    auto stored = std::make_shared<std::atomic<int>>(0);
    StartGuard guard;
    guard.key = "party-app";
    guard.needs_reachable = true;
    // A refused start must also leave the key free. If it stayed taken, the start after Reachable
    // would return false for the wrong reason.
    for (ServerStatus status : {ServerStatus::Unknown, ServerStatus::Unreachable, ServerStatus::Stopped}) {
        set_status(status);
        EXPECT_FALSE(start_friends(hub(), guard, stored));
        EXPECT_FALSE(hub().is_busy("party-app"));
    }
    set_status(ServerStatus::Reachable);
    EXPECT_TRUE(start_friends(hub(), guard, stored));
    ASSERT_TRUE(eventually([&] { return !hub().is_busy("party-app"); }));
    // One request in the log is the reachable start's own, so the three refused ones never got as
    // far as the server.
    EXPECT_EQ(requests_to("GET", "/v1/friends").size(), 1u);
}

TEST_F(HubStarter, AWorkerThatThrowsStillGivesItsKeyBackAndUndoesItsMark)
{
    // The mark is set by hand here, as a caller would before starting. The guard's abandon
    // function is what has to clear it when the work ends in an exception.
    with_state([](HubState& s) { s.avatars_loading = true; });
    StartGuard guard;
    guard.key = "comment:42";
    guard.abandon = [](HubState& s) { s.avatars_loading = false; };
    // Keeps anything written to stderr about the exception out of the test's output. The capture
    // has to be ended by GetCapturedStderr, whose text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(hub().impl().start(guard, [](Worker&) { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(eventually([&] { return !hub().is_busy("comment:42"); }));
    // Waited for separately, so the test does not depend on whether the key or the mark is undone
    // first.
    EXPECT_TRUE(eventually([&] { return with_state([](HubState& s) { return !s.avatars_loading; }); }));
    (void)testing::internal::GetCapturedStderr();
}

TEST_F(HubStarter, AccessorsCopyOutWhatTheStateHolds)
{
    social::Profile me;
    me.user = person(42, "Mae");
    me.friendship = social::Relation::Self;
    // Only the own profile is known at this point. That is enough to answer Self for 42, while 7
    // gets no answer at all, because the friend lists have not been set.
    with_state([&](HubState& s) { s.me = me; });
    EXPECT_EQ(hub().relation_to(42), social::Relation::Self) << "self even while the friend lists are unknown";
    EXPECT_FALSE(hub().relation_to(7));

    social::Friends f;
    f.friends = {person(7, "Bram")};
    f.incoming = {person(8, "Ilse")};
    f.outgoing = {person(9, "Pia")};
    social::Profile cached;
    cached.user = person(10, "Tomás");
    with_state([&](HubState& s) {
        s.friends = f;
        // Person 10 is in the cached profiles but in none of the lists, so user() finds a name for
        // them and relation_to() still gives nothing.
        s.profiles[10] = cached;
        s.search = {{"  ju ", {person(101, "Juno")}}};
        s.heartbeat.party_invites.resize(2);
        s.heartbeat.party_invites[0].id = "answered";
        s.heartbeat.party_invites[1].id = "open";
        s.answered_party_invites.insert("answered");
    });
    EXPECT_EQ(hub().relation_to(7), social::Relation::Friends);
    EXPECT_EQ(hub().relation_to(8), social::Relation::Incoming);
    EXPECT_EQ(hub().relation_to(9), social::Relation::Outgoing);
    EXPECT_FALSE(hub().relation_to(10));
    // The three names come from three places: the own profile, the outgoing requests and the
    // cached profiles.
    EXPECT_EQ(hub().user(42)->display_name, "Mae");
    EXPECT_EQ(hub().user(9)->display_name, "Pia");
    EXPECT_EQ(hub().user(10)->display_name, "Tomás");
    EXPECT_FALSE(hub().user(11));
    // Two invites are in the heartbeat, but the id in answered_party_invites is left out of the
    // copy.
    ASSERT_EQ(hub().party_invites().size(), 1u);
    EXPECT_EQ(hub().party_invites()[0].id, "open");

    // The search results belong to the text asked for, surrounding blanks aside.
    ASSERT_TRUE(hub().search_results("ju"));
    // The stored text has blanks on both sides and the question only one in front, and both come
    // down to "ju". "jun" is a different text, so it gets no results, not those of its beginning.
    EXPECT_EQ(hub().search_results(" ju")->size(), 1u);
    EXPECT_FALSE(hub().search_results("jun"));
}

TEST(HubTeardown, TheDevelopmentUserTheImageTokenAndTheHandOver)
{
    fakes::FakeSocial fake;
    // Both addresses end in slashes on purpose: one after the server's, two after GitLab's. All of
    // them have to go before paths are appended.
    hub::Hub h(fake.url() + "/", [] { return std::optional<std::string>("gitlab-tok"); }, "http://gl.example//",
               util::Repaint{});
    EXPECT_EQ(h.impl().gitlab_url, "http://gl.example");
    EXPECT_EQ(h.impl().push_url, "ws" + fake.url().substr(4) + "/v1/ws");
    // The with_ and without_ calls take the hub as an rvalue and hand one back, so the result has
    // to be assigned to h again.
    h = std::move(h).with_dev_user("mae");
    EXPECT_EQ(h.impl().token(), "dev:mae");
    EXPECT_EQ(h.impl().image_token(), "gitlab-tok") << "pictures under GitLab keep the GitLab token";
    EXPECT_EQ(h.api_client().dev_user, "mae");
    h = std::move(h).without_token();
    EXPECT_FALSE(h.impl().image_token());
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // No push thread runs in this test. The flag is put in by hand so that shutting down has
    // something to set.
    h.impl().push_stop = stop;
    h.adopt_seen_invites({"inv-1", "inv-2"});
    // The invites adopted above come back out as the result, ready for handing on. The hub is
    // moved from here and only the flag is read afterwards.
    EXPECT_EQ(std::move(h).shut_down(), (std::set<std::string>{"inv-1", "inv-2"}));
    EXPECT_TRUE(stop->load()) << "the push thread is told to stop";
}

} // namespace

// People are found by id in an index of the lists, which follows every change of them: a refresh's
// new lists, a push that edits them in place, someone moving from a request to the friends. A
// person in two lists counts as a friend.
TEST(SharedFriendsIndex, FindsEachPersonInTheListsAsTheyStandNow)
{
    hub::SharedFriends lists;
    EXPECT_FALSE(lists.find(7)) << "lists unknown";
    social::Friends f;
    // The ids fall by 3 from 5000 to 5000 - 3 * 999 = 2003, so the list is not in ascending order
    // and has gaps: 4999 lies between 5000 and 4997 and must not be found.
    for (int i = 0; i < 1000; ++i) f.friends.push_back(person(5000 - 3 * i, "F" + std::to_string(i)));
    // 2003 is also the last friend, F999. The different name here shows which of the two entries
    // the index picked.
    f.incoming = {person(8, "Ilse"), person(2003, "also a friend")};
    f.outgoing = {person(9, "Pia")};
    lists = std::move(f);
    // Copies the name and the list out of the result, so no pointer into the lists is kept across
    // the edits below.
    const auto where = [&](std::int64_t id) -> std::optional<std::pair<std::string, social::Relation>> {
        auto found = lists.find(id);
        if (!found) return std::nullopt;
        return std::pair{found->person->display_name, found->list};
    };
    using R = social::Relation;
    EXPECT_EQ(where(5000), std::pair(std::string("F0"), R::Friends));
    EXPECT_EQ(where(2003), std::pair(std::string("F999"), R::Friends));
    EXPECT_EQ(where(8), std::pair(std::string("Ilse"), R::Incoming));
    EXPECT_EQ(where(9), std::pair(std::string("Pia"), R::Outgoing));
    EXPECT_FALSE(where(4999));
    EXPECT_FALSE(where(0));

    // Ilse's request accepted: she moves to the friends, at the front.
    {
        social::Friends& edit = lists.edit();
        edit.friends.insert(edit.friends.begin(), edit.incoming.front());
        // Erased only after the insert, which copies from this very element.
        edit.incoming.erase(edit.incoming.begin());
    }
    EXPECT_EQ(where(8), std::pair(std::string("Ilse"), R::Friends));
    EXPECT_EQ(where(5000), std::pair(std::string("F0"), R::Friends)) << "one place further down";
    // find() points into the lists themselves, not at a copy. F0 was at index 0 and stands at 1
    // since Ilse was put in front.
    EXPECT_EQ(lists.find(5000)->person, &(*lists).friends[1]);

    // Neither the ids nor the sizes change here, yet the new name must be seen by the next find().
    lists.edit().friends[1].display_name = "renamed";
    EXPECT_EQ(where(5000), std::pair(std::string("renamed"), R::Friends));
    lists = social::Friends{{person(1, "Ann")}, {}, {}};
    EXPECT_FALSE(where(5000));
    EXPECT_EQ(where(1), std::pair(std::string("Ann"), R::Friends));
    // Back to unknown lists, as at the start: nobody is found.
    lists.reset();
    EXPECT_FALSE(where(1));
}
