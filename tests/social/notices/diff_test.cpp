/*
 * Checks how friends lists are turned into changes, and what busy mode does with single events. A
 * list is reduced to a Snapshot, and diff_snapshot compares it with the one kept in DiffState,
 * which also remembers when friends went offline and when activities ended, so that a quick return
 * stays quiet. Calls on one state have to come in order of time, because each leaves behind what
 * the next one compares with. The busy filter gives back either the event itself or a Quiet, whose
 * notice is empty if the event is dropped; notice_of builds such notices, with the keys that tell
 * them apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "social/friend_changes.hpp"
#include "social/notices/filter.hpp"

namespace {

using namespace notices;
using hub::SocialEvent;
using std::chrono::seconds;

// Short form of a friend for the tables below; person_of turns it into a full summary.
struct F {
    std::int64_t id;
    bool online;
    const char* app = nullptr; // the activity's app; nullptr: none
};

// The names are made from the id, so id 7 is "User 7", the text that later tests expect as a
// notice's name.
social::UserSummary person_of(const F& f)
{
    social::UserSummary u;
    u.id = f.id;
    u.username = "user" + std::to_string(f.id);
    u.display_name = "User " + std::to_string(f.id);
    u.presence.online = f.online;
    // Set for offline friends too, which lets a test hand in someone who is offline but still has
    // an activity.
    if (f.app) u.presence.activity = social::Activity{.app = f.app};
    return u;
}

social::Friends lists_of(const std::vector<F>& friends, const std::vector<std::int64_t>& outgoing = {})
{
    social::Friends out;
    for (const F& f : friends) out.friends.push_back(person_of(f));
    // Only the id of a sent request matters to the snapshot, so these people are simply offline.
    for (std::int64_t id : outgoing) out.outgoing.push_back(person_of({id, false}));
    return out;
}

TEST(Snapshot, KeepsPresenceAndTheOpenRequestsOnly)
{
    // Friend 2 is offline with an app still set, to show that the snapshot drops the app in that
    // case.
    social::Friends lists = lists_of({{1, true, "alpha"}, {2, false, "beta"}, {3, true}}, {9});
    lists.incoming.push_back(person_of({8, true}));
    const Snapshot snap = snapshot(lists);
    EXPECT_EQ(snap.friends.at(1), (SnapshotFriend{true, "alpha"}));
    EXPECT_EQ(snap.friends.at(2), (SnapshotFriend{false, std::nullopt})) << "an offline friend plays nothing";
    EXPECT_EQ(snap.friends.at(3), (SnapshotFriend{true, std::nullopt}));
    // Neither the sent request 9 nor the received request 8 may turn up among the friends.
    EXPECT_EQ(snap.friends.size(), 3u);
    EXPECT_EQ(snap.outgoing, (std::set<std::int64_t>{9})) << "incoming requests are not part of it";
}

// One friends list as it arrives, and the changes that comparing it with the step before must
// give.
struct Step {
    int at; // seconds after the start
    std::vector<F> friends;
    std::vector<FriendChange> expect;
    std::vector<std::int64_t> outgoing = {};
    bool reset_before = false; // the hub lost the server in between
};

TEST(SnapshotDiff, RateLimitsAndOrder)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The id of the signed-in user, whose own entry must not give any change.
        std::optional<std::int64_t> own = std::nullopt;
    };
    // Times are measured from the end of the earlier state. Offline at 5 and back at 15 is 10 s
    // and quiet, back at 45 is 40 s and reported. App A ends at 10 when B starts, so A again at 30
    // is 20 s and quiet, at 41 it is 31 s and reported. A new friend gives a change only if the
    // step before had a request sent to them: 2 was asked and is reported, 3 was not and stays
    // silent, even though online.
    const std::vector<Case> cases = {
        {"the first comparison reports nothing", {{0, {{1, true, "alpha"}, {2, true}}, {}}}},
        {"the first after a reset reports nothing",
         {{0, {{1, false}}, {}}, {10, {{1, true, "alpha"}}, {}, {}, true}}},
        {"back 10 s after going offline: quiet",
         {{0, {{1, true}}, {}}, {5, {{1, false}}, {}}, {15, {{1, true}}, {}}}},
        {"back 40 s after going offline: online",
         {{0, {{1, true}}, {}}, {5, {{1, false}}, {}}, {45, {{1, true}}, {CameOnline{1}}}}},
        {"a switch of apps, back to the first 20 s after it ended",
         {{0, {{1, true, "A"}}, {}}, {10, {{1, true, "B"}}, {StartedPlaying{1, "B"}}}, {30, {{1, true, "A"}}, {}}}},
        {"back to the first app 31 s after it ended",
         {{0, {{1, true, "A"}}, {}}, {10, {{1, true, "B"}}, {StartedPlaying{1, "B"}}},
          {41, {{1, true, "A"}}, {StartedPlaying{1, "A"}}}}},
        {"online already playing: announced once, as playing",
         {{0, {{1, false}}, {}}, {10, {{1, true, "X"}}, {StartedPlaying{1, "X"}}}}},
        {"playing, then offline: nothing",
         {{0, {{1, true, "X"}}, {}}, {10, {{1, false}}, {}}}},
        {"the signed-in user's own entry", {{0, {{1, false}}, {}}, {40, {{1, true, "X"}}, {}}}, 1},
        {"a sent request accepted",
         {{0, {}, {}, {2}}, {10, {{2, false}}, {RequestWasAccepted{2}}}}},
        {"a received request the user accepted", {{0, {}, {}}, {10, {{3, true}}, {}}}},
        {"several changes in ascending id, whatever the list order",
         {{0, {{3, false}, {1, false}, {2, false}}, {}},
          {40, {{3, true}, {1, true}, {2, true, "A"}}, {CameOnline{1}, StartedPlaying{2, "A"}, CameOnline{3}}}}},
    };
    // The times are made up and passed in, so steps 40 s apart need no sleeping.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared by the steps of one case, which is how a later step knows the earlier list and
        // times, and new for the next case.
        DiffState state;
        for (const Step& step : c.steps) {
            // Clears only the list to compare with and not the remembered times; the next call
            // then counts as a first comparison and reports nothing.
            if (step.reset_before) state.previous.reset();
            auto changes = diff_snapshot(state, c.own, snapshot(lists_of(step.friends, step.outgoing)),
                                         start + seconds(step.at));
            EXPECT_EQ(changes, step.expect) << "at " << step.at << " s";
        }
    }
}

TEST(SnapshotDiff, GoingOfflineWhilePlayingRecordsBothTimes)
{
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    DiffState state;
    // The first call only fills the state, so its empty result is not looked at.
    diff_snapshot(state, std::nullopt, snapshot(lists_of({{1, true, "X"}})), t0);
    EXPECT_TRUE(diff_snapshot(state, std::nullopt, snapshot(lists_of({{1, false}})), t0 + seconds(10)).empty());
    // Offline times are kept by friend, but ended activities by friend and app together, so that
    // one app's end does not silence another. Going offline while playing has to fill both, though
    // it reports nothing.
    EXPECT_EQ(state.went_offline.at(1), t0 + seconds(10));
    EXPECT_EQ(state.activity_ended.at({1, "X"}), t0 + seconds(10));

    // A comparison that finds nothing changed leaves the times alone, however old they are.
    diff_snapshot(state, std::nullopt, snapshot(lists_of({{1, false}})), t0 + seconds(100));
    EXPECT_EQ(state.went_offline.size(), 1u);
    // The next change forgets them.
    EXPECT_EQ(diff_snapshot(state, std::nullopt, snapshot(lists_of({{1, true}})), t0 + seconds(101)),
              std::vector<FriendChange>{CameOnline{1}});
    // At 101 s the end recorded at 10 s is 91 s old and no longer needed, and the entry goes even
    // though this change involves no app.
    EXPECT_TRUE(state.activity_ended.empty());
}

// ---- the busy filter ----------------------------------------------------------------------

TEST(BusyFilter, HoldsDropsOrLetsThrough)
{
    const social::UserSummary ann = person_of({7, true});
    social::Invite invite{.id = "inv-1", .from = ann, .app = "alpha"};
    social::PartyInvite party{.id = "pi-1", .party_id = "p", .from = ann, .leader = ann};
    // `held` and `passes` together give three outcomes: passed on unchanged, held as a notice of
    // this kind, or dropped when there is no kind and `passes` is false.
    struct Case {
        const char* name;
        SocialEvent::Kind event;
        bool invites_through;
        bool friend_popups;
        std::optional<Notice::Kind> held; // none: passes or dropped, as `passes` says
        bool passes = false;
    };
    // Each switch has its own events: invites_through decides for lobby and party invites,
    // friend_popups for coming online and playing. With pop-ups off those two are dropped, not
    // held for later. An accepted request is no such pop-up and is held even then. Sessions and
    // party launches pass with both switches off, since the launcher has to act on them.
    const std::vector<Case> cases = {
        {"sessions recorded", SocialEvent::SessionsSent{{"s1"}}, false, false, std::nullopt, true},
        {"party launch", SocialEvent::PartyLaunch{}, false, false, std::nullopt, true},
        {"lobby invite, invites through", SocialEvent::Invite{invite}, true, false, std::nullopt, true},
        {"lobby invite, held", SocialEvent::Invite{invite}, false, true, Notice::Kind::Invite},
        {"party invite, invites through", SocialEvent::PartyInvite{party}, true, false, std::nullopt, true},
        {"party invite, held", SocialEvent::PartyInvite{party}, false, true, Notice::Kind::PartyInvite},
        {"friend request, even with invites through", SocialEvent::FriendRequest{ann}, true, true, Notice::Kind::FriendRequest},
        {"badge", SocialEvent::Badge{{.id = "b1", .badge = "owl"}}, true, true, Notice::Kind::Badge},
        {"achievement", SocialEvent::Achievement{{.id = "a1", .name = "First"}}, true, true, Notice::Kind::Achievement},
        {"request accepted", SocialEvent::NewFriend{ann}, true, false, Notice::Kind::FriendAccepted},
        {"came online, pop-ups on", SocialEvent::FriendOnline{ann}, true, true, Notice::Kind::FriendOnline},
        {"came online, pop-ups off: dropped", SocialEvent::FriendOnline{ann}, true, false, std::nullopt},
        {"playing, pop-ups on", SocialEvent::FriendPlaying{ann, "alpha"}, true, true, Notice::Kind::FriendPlaying},
        {"playing, pop-ups off: dropped", SocialEvent::FriendPlaying{ann, "alpha"}, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Filtered out = filter_push_for_notices(SocialEvent{c.event}, c.invites_through, c.friend_popups);
        if (c.passes) {
            ASSERT_TRUE(std::holds_alternative<SocialEvent>(out));
            EXPECT_EQ(std::get<SocialEvent>(out).kind, c.event) << "unchanged";
            // A passed event has no Quiet, and std::get on the wrong alternative below would
            // throw.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Quiet>(out));
        const auto& notice = std::get<Quiet>(out).notice;
        // Stops the test if only one side is empty, so `*c.held` below is read only when it has a
        // value.
        ASSERT_EQ(notice.has_value(), c.held.has_value());
        if (notice) {
            EXPECT_EQ(notice->kind, *c.held);
        }
    }
}

TEST(BusyFilter, HeldNoticesCarryWhatTheirCardsAndKeysNeed)
{
    // The app is needed here: without it there would be no activity, and the next line would reach
    // into an empty optional.
    social::UserSummary ann = person_of({7, true, "alpha"});
    ann.presence.activity->state = presence::PlayState::Hosting;
    social::EarnedBadge badge{.id = "eb-4", .badge = "owl", .app = "alpha", .tier = social::BadgeTier::Gold,
                              .label = "Night Owl", .description = "Played late", .icon = "moon"};
    struct Case {
        SocialEvent::Kind event;
        std::string key;
        std::string name;
    };
    // A key is the kind and an id. Online and playing share "presence:7", so one friend has a
    // single presence key. A badge uses the id "eb-4" of having earned it, not the badge's own
    // "owl". An achievement's key also has the app, and without one the place stays empty, giving
    // "achievement::a1". Badges and achievements concern no other person, so their name is empty.
    const std::vector<Case> cases = {
        {SocialEvent::Invite{{.id = "inv-9", .from = ann, .app = "alpha", .join = "ovra://lobby/1", .sent_at = 5}},
         "invite:inv-9", "User 7"},
        {SocialEvent::FriendPlaying{ann, "alpha"}, "presence:7", "User 7"},
        {SocialEvent::FriendOnline{ann}, "presence:7", "User 7"},
        {SocialEvent::FriendRequest{ann}, "request:7", "User 7"},
        {SocialEvent::NewFriend{ann}, "accepted:7", "User 7"},
        {SocialEvent::Badge{badge}, "badge:eb-4", ""},
        {SocialEvent::Achievement{{.id = "a1", .name = "First"}}, "achievement::a1", ""},
        {SocialEvent::Achievement{{.id = "a1", .name = "First", .app = "alpha"}}, "achievement:alpha:a1", ""},
        {SocialEvent::PartyInvite{{.id = "pi-2", .party_id = "p", .from = ann, .leader = ann}}, "party-invite:pi-2",
         "User 7"},
    };
    for (const Case& c : cases) {
        auto notice = notice_of(SocialEvent{c.event});
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->key(), c.key);
        EXPECT_EQ(notice->name, c.name) << c.key;
    }
    // Dereferenced without a check because the loop above has asserted that this same event gives
    // a notice. `hosting` comes from the play state set on Ann's activity.
    auto playing = *notice_of({SocialEvent::FriendPlaying{ann, "alpha"}});
    EXPECT_EQ(playing.app, "alpha");
    EXPECT_TRUE(playing.hosting);
    // The join link and the time of sending must survive being held, or the card shown later could
    // not offer them.
    auto invite = *notice_of({SocialEvent::Invite{{.id = "inv-9", .from = ann, .app = "alpha", .join = "ovra://lobby/1", .sent_at = 5}}});
    EXPECT_EQ(invite.join, "ovra://lobby/1");
    EXPECT_EQ(invite.sent_at, 5);
    auto earned = *notice_of({SocialEvent::Badge{badge}});
    // The tier is added to the label in lower case and is also kept in a field of its own.
    EXPECT_EQ(earned.label, "Night Owl (gold)");
    EXPECT_EQ(earned.tier, "gold");
    // An event meant for the application gives no notice, so callers have to check before they
    // dereference.
    EXPECT_FALSE(notice_of({SocialEvent::SessionsSent{}}).has_value());
}

} // namespace
