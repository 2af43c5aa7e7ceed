// Hub::drain_notices: what merges and workers queued first, then party invites, party launches
// and lobby invites not announced before; each announced once.
#include <gtest/gtest.h>

#include "refresh_fixture.hpp"
#include "records/state.hpp"
#include "social/hub/events.hpp"
#include "support/test_support.hpp"

#include <nlohmann/json.hpp>

namespace hub::test {
namespace {

// The name serves as both username and display name; it is copied into the first and then moved
// into the second, so these two lines can't change places.
social::UserSummary person(std::int64_t id, std::string name)
{
    social::UserSummary u;
    u.id = id;
    u.username = name;
    u.display_name = std::move(name);
    return u;
}

const std::int64_t server_now = 1767261600;

// Tests write the hub's state directly and then drain it, so no server has to answer. The clock is
// declared before the hub because the hub is built with its function, and members are destroyed in
// reverse order, so the hub goes first.
struct Drain : ::testing::Test {
    FakeClock clock;
    std::unique_ptr<Hub> hub = std::make_unique<Hub>("http://127.0.0.1:9", [] { return std::nullopt; }, "",
                                                     util::Repaint(), clock.fn());

    void edit(const std::function<void(HubState&)>& f) { hub->shared()->with(f); }

    // Signed in as 42, in party-3 led by 103, the server's time server_now.
    static void world(HubState& s)
    {
        social::Profile me;
        me.user = person(42, "Mae");
        s.me = me;
        social::Party party;
        party.id = "party-3";
        party.leader = 103;
        party.members = {person(42, "Mae"), person(103, "Ilse")};
        s.heartbeat.party = party;
        s.heartbeat.server_time = server_now;
        // Launches older than this moment are not followed. The default launch below is 5 s old
        // and passes, while one from 60 s ago does not.
        s.launches_since = server_now - 10;
    }

    // With the defaults this is a launch that gets followed: ready, by the party's leader, for the
    // current party and recent enough. A test changes the one argument it is about.
    static social::Follow follow(std::uint64_t launch_id, std::int64_t leader = 103, std::string party = "party-3",
                                 std::int64_t at = server_now - 5)
    {
        social::Follow f;
        f.party_id = std::move(party);
        f.leader = person(leader, "Leader");
        f.launch.id = launch_id;
        f.launch.app = "starfall";
        f.launch.ready = true;
        f.launch.at = at;
        return f;
    }
};

// Turns events into short texts, so that one vector comparison checks their order, their number
// and the ids or names they carry. An event of a type not listed becomes "other" and so still
// breaks a comparison.
std::vector<std::string> kinds(const std::vector<SocialEvent>& events)
{
    std::vector<std::string> out;
    for (const SocialEvent& e : events) {
        // get returns null unless the event holds that alternative, so exactly one branch adds a
        // text for each event.
        if (e.get<SocialEvent::SessionsSent>()) out.push_back("sessions");
        else if (e.get<SocialEvent::Badge>()) out.push_back("badge");
        else if (e.get<SocialEvent::FriendRequest>()) out.push_back("friend-request");
        else if (const auto* p = e.get<SocialEvent::PartyInvite>()) out.push_back("party-invite " + p->invite.id);
        else if (const auto* l = e.get<SocialEvent::PartyLaunch>())
            out.push_back("launch " + std::to_string(l->follow.launch.id));
        else if (const auto* i = e.get<SocialEvent::Invite>()) out.push_back("invite " + i->invite.id);
        else if (const auto* o = e.get<SocialEvent::FriendOnline>()) out.push_back("online " + o->user.display_name);
        else if (const auto* p = e.get<SocialEvent::FriendPlaying>())
            out.push_back("playing " + p->user.display_name + " " + p->app);
        else if (const auto* n = e.get<SocialEvent::NewFriend>()) out.push_back("new-friend " + n->user.display_name);
        else out.push_back("other");
    }
    return out;
}

TEST_F(Drain, QueuedEventsThenPartyInvitesThenLaunchesThenLobbyInvitesEachOnce)
{
    edit([](HubState& s) {
        world(s);
        s.queue(SocialEvent::SessionsSent{{"a"}});
        s.queue(SocialEvent::Badge{});
        s.queue(SocialEvent::FriendRequest{person(7, "Jo")});
        social::PartyInvite pi;
        pi.id = "pi-1";
        social::PartyInvite declined;
        declined.id = "pi-2";
        s.heartbeat.party_invites = {pi, declined};
        // pi-2 is still in the heartbeat's list but already answered, so it must not be announced.
        s.answered_party_invites.insert("pi-2");
        // The same launch twice in one batch: the ids are checked within a single drain too, not
        // just between drains.
        s.party_launches = {follow(5), follow(5)};
        social::Invite a, b;
        a.id = "inv-1";
        b.id = "inv-2";
        s.heartbeat.invites = {a, b};
    });
    // The order follows the source of the events and not the order in which the state was filled.
    EXPECT_EQ(kinds(hub->drain_notices()),
              (std::vector<std::string>{"sessions", "badge", "friend-request", "party-invite pi-1", "launch 5",
                                        "invite inv-1", "invite inv-2"}));
    EXPECT_TRUE(hub->drain_notices().empty());

    // The declined invite counts as seen too: it never comes up later.
    edit([](HubState& s) { s.answered_party_invites.erase("pi-2"); });
    EXPECT_TRUE(hub->drain_notices().empty());
}

TEST_F(Drain, OnlyTheLeadersFreshLaunchForTheCurrentPartyIsFollowed)
{
    edit([](HubState& s) {
        world(s);
        // The heartbeat's party is party-3 led by 103 and the user is 42, so the first three fail
        // on the leader or the party. The fourth has the right leader and party but lies before
        // launches_since. Launch 6 has all the defaults and is the one left.
        s.party_launches = {
            follow(1, 77),                         // not the party's leader
            follow(2, 42),                         // the user
            follow(3, 103, "party-9"),             // another party
            follow(4, 103, "party-3", server_now - 60),   // from before the hub heard the server
            follow(6),
        };
    });
    EXPECT_EQ(kinds(hub->drain_notices()), std::vector<std::string>{"launch 6"});
}

TEST_F(Drain, ThePartyStateAnnouncesALaunchNoPushBroughtButNeverToTheLeader)
{
    edit([](HubState& s) {
        world(s);
        // party_launches stays empty here; the launch is found in the heartbeat's party state,
        // which is the second place a drain looks.
        s.heartbeat.party->launch = follow(8).launch;
    });
    EXPECT_EQ(kinds(hub->drain_notices()), std::vector<std::string>{"launch 8"});
    EXPECT_TRUE(hub->drain_notices().empty());

    edit([](HubState& s) {
        s.heartbeat.party->leader = 42;
        // Launch 9 has not been seen before, so it is the user being the leader that keeps it
        // quiet, not the record of followed launches.
        s.heartbeat.party->launch = follow(9, 42).launch;
    });
    EXPECT_TRUE(hub->drain_notices().empty());
}

TEST_F(Drain, ARebuiltHubFollowsNoLaunchAgainAndAnnouncesNoLobbyInviteAgain)
{
    // A party launching app 8, one lobby invite and one party invite.
    const auto launch_and_invites = [](HubState& s) {
        world(s);
        s.heartbeat.party->launch = follow(8).launch;
        social::Invite a;
        a.id = "inv-1";
        s.heartbeat.invites = {a};
        social::PartyInvite pi;
        pi.id = "pi-1";
        s.heartbeat.party_invites = {pi};
    };
    edit(launch_and_invites);
    EXPECT_EQ(kinds(hub->drain_notices()), (std::vector<std::string>{"party-invite pi-1", "launch 8", "invite inv-1"}));

    // Taken before shut_down, which is called on the hub as an rvalue and leaves it spent. The
    // seen invites come out of shut_down itself.
    const std::set<std::uint64_t> followed = hub->followed_launches();
    const std::set<std::string> seen = std::move(*hub).shut_down();
    hub = std::make_unique<Hub>("http://127.0.0.1:9", [] { return std::nullopt; }, "", util::Repaint(), clock.fn());
    // Both records must be handed over before the new hub's first drain, or launch 8 and inv-1
    // would be announced a second time.
    hub->adopt_seen_invites(seen);
    hub->adopt_followed_launches(followed);
    edit([&](HubState& s) {
        launch_and_invites(s);
        // Launch 8 now comes by both routes, as a push and in the party state, and neither may
        // bring it up again.
        s.party_launches = {follow(8)};
    });
    // Party invites still waiting are announced once more; the launch and the lobby invite are not.
    EXPECT_EQ(kinds(hub->drain_notices()), std::vector<std::string>{"party-invite pi-1"});
}

// The trailing underscore is there because friend is a C++ keyword. Without an app the friend has
// no activity, which is how "online" and "playing" are told apart below.
social::UserSummary friend_(std::int64_t id, std::string name, bool online, std::optional<std::string> app = {})
{
    social::UserSummary u = person(id, std::move(name));
    u.presence.online = online;
    if (app) {
        social::Activity a;
        a.app = *app;
        u.presence.activity = a;
    }
    return u;
}

TEST_F(Drain, FriendChangesComeAfterLaunchesAndBeforeLobbyInvites)
{
    edit([](HubState& s) {
        world(s);
        // Friends are compared only while the server is reachable, so without this line no friend
        // event would come.
        s.status = ServerStatus::Reachable;
        s.friends.emplace();
        s.friends.edit().friends = {friend_(101, "Juno", false), friend_(103, "Ilse", true), friend_(42, "Mae", false)};
        // Rin starts as an outgoing request; her move from here to the friends list is what counts
        // as a new friend.
        s.friends.edit().outgoing = {person(105, "Rin")};
    });
    EXPECT_TRUE(hub->drain_notices().empty()) << "the first look only takes the snapshot";

    edit([](HubState& s) {
        s.queue(SocialEvent::Badge{});
        s.party_launches = {follow(5)};
        // One change of each sort: Juno comes online, Ilse was online already and starts an app,
        // and Rin is now a friend. Mae is the user and also comes online, which must give nothing.
        s.friends.edit().friends = {friend_(101, "Juno", true), friend_(103, "Ilse", true, "starfall"),
                              friend_(42, "Mae", true), friend_(105, "Rin", false)};
        s.friends.edit().outgoing.clear();
        social::Invite a;
        a.id = "inv-1";
        s.heartbeat.invites = {a};
    });
    EXPECT_EQ(kinds(hub->drain_notices()),
              (std::vector<std::string>{"badge", "launch 5", "online Juno", "playing Ilse starfall", "new-friend Rin",
                                        "invite inv-1"}))
        << "the user's own entry never counts";
    EXPECT_TRUE(hub->drain_notices().empty());
}

TEST_F(Drain, WhatChangedWhileTheServerWasAwayIsNotAnnounced)
{
    // Builds an edit that replaces the whole friends list with Juno alone, online or not.
    const auto juno = [](bool online) {
        return [online](HubState& s) {
            s.friends.emplace();
            s.friends.edit().friends = {friend_(101, "Juno", online)};
        };
    };
    edit([&](HubState& s) {
        s.status = ServerStatus::Reachable;
        juno(false)(s);
    });
    EXPECT_TRUE(hub->drain_notices().empty());
    // Each round begins with Juno offline in the snapshot. She comes online while the server is
    // away, and neither the drains during that time nor the first one after the return may
    // announce her.
    for (ServerStatus away : {ServerStatus::Unreachable, ServerStatus::Stopped, ServerStatus::Unknown}) {
        edit([&](HubState& s) { s.status = away; });
        EXPECT_TRUE(hub->drain_notices().empty());
        edit(juno(true));
        EXPECT_TRUE(hub->drain_notices().empty());
        edit([&](HubState& s) { s.status = ServerStatus::Reachable; });
        EXPECT_TRUE(hub->drain_notices().empty()) << "the first look after the return is a new snapshot";
        edit(juno(false));
        // Takes in that Juno went offline, so the next round starts from the same state; what it
        // returns does not matter here.
        hub->drain_notices();
    }
    // Back online within the quiet window after going offline: not announced; later it is.
    edit(juno(true));
    EXPECT_TRUE(hub->drain_notices().empty());
    edit(juno(false));
    hub->drain_notices();
    // The clock has stood still until now, so the refusal above fell within the quiet window; 31 s
    // later the window is over.
    clock.set(clock.now() + std::chrono::seconds(31));
    edit(juno(true));
    EXPECT_EQ(kinds(hub->drain_notices()), std::vector<std::string>{"online Juno"});
}

// The lists are compared with the snapshot only when they changed: a crowd of friends is not
// walked on every frame. A snapshot made to disagree with lists that stand finds nothing; the
// same lists edited (a new version, whatever they hold) are compared again.
TEST(FriendChangeEvents, ListsThatStandAreNotComparedAgain)
{
    HubState s;
    s.status = ServerStatus::Reachable;
    s.friends.emplace().friends = {friend_(101, "Juno", true), friend_(102, "Bram", false)};
    // Carries the snapshot and what is known of the last comparison from one call to the next; the
    // hub is not involved in this test.
    notices::DiffState diff;
    const Clock::time_point now{};
    EXPECT_TRUE(friend_change_events(s, diff, now).empty()) << "the first look only takes the snapshot";
    // The next line reaches into the snapshot, so the test has to stop if none was taken.
    ASSERT_TRUE(diff.previous);

    // The snapshot now says offline while the list still says online. Any comparison would report
    // Juno, so three empty frames show that none was made.
    diff.previous->friends[101].online = false;
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(friend_change_events(s, diff, now).empty()) << frame;

    // Asking for write access is enough to mark the lists as changed, even though nothing is
    // written.
    s.friends.edit();
    EXPECT_EQ(kinds(friend_change_events(s, diff, now)), std::vector<std::string>{"online Juno"});
    EXPECT_TRUE(friend_change_events(s, diff, now).empty());

    // Bram comes online: a change of the lists, announced once.
    s.friends.edit().friends[1].presence.online = true;
    // The position [1] in the list is Bram, whereas the snapshot above is looked up by user id.
    EXPECT_EQ(kinds(friend_change_events(s, diff, now)), std::vector<std::string>{"online Bram"});
    EXPECT_TRUE(friend_change_events(s, diff, now).empty());
}

using RestartedHub = HubFixture;

TEST_F(RestartedHub, ALaunchFromBeforeTheHubFirstHeardTheServerIsNotFollowed)
{
    // The party state of a fresh start still shows the leader's launch of ten minutes ago.
    nlohmann::json heartbeat =
        nlohmann::json::parse(::test::read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / "heartbeat.json"));
    // The leader is set to 103, the one whose launches the user would follow, so it is the
    // launch's age that has to rule it out.
    heartbeat["party"]["leader"] = 103;
    heartbeat["party"]["launch"] = {{"id", 77}, {"app", "starfall"}, {"ready", true},
                                    {"at", heartbeat["server_time"].get<std::int64_t>() - 600}};
    fakes::Reply reply;
    reply.body = heartbeat.dump();
    server.script("POST", "/v1/heartbeat", reply);
    tick();
    // Makes sure the tick got its answers in; otherwise the missing launch below would prove
    // nothing.
    ASSERT_TRUE(state().me);
    std::vector<SocialEvent> events = hub->drain_notices();
    // Looks for launches alone, since the sample heartbeat may bring other notices of its own.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                             [](const SocialEvent& e) { return e.get<SocialEvent::PartyLaunch>() != nullptr; }));

    // A launch made now is followed.
    hub->shared()->with([&](HubState& s) {
        // A launch stamped with exactly the server's time counts as made since the hub first heard
        // it.
        social::Follow now = Drain::follow(78, 103, "party-3", heartbeat["server_time"].get<std::int64_t>());
        s.party_launches.push_back(now);
    });
    // The drain above used up the other notices, so the list can be compared whole.
    EXPECT_EQ(kinds(hub->drain_notices()), std::vector<std::string>{"launch 78"});
}

} // namespace
} // namespace hub::test
