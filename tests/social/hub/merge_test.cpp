// Merging fetched replies and pushes into HubState: caps, orders, the party revision rule, the
// announcements that must not repeat, and the achievement counts.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "social/hub/state.hpp"
#include "support/people.hpp"

namespace {

using hub::HubState;
using hub::SocialEvent;

using test::person;

// The sender's display name is "Bram" whatever `from` is, so tests that tell senders apart must do
// it by id. `sent_at` is the value that decides an invite's place in the held list.
social::Invite invite(std::string id, std::int64_t sent_at, std::int64_t from = 7)
{
    social::Invite i;
    i.id = std::move(id);
    i.from = person(from, "Bram");
    i.app = "starfall";
    i.sent_at = sent_at;
    return i;
}

// The name is a fixed "Mae" for any id. Only the id and the relation differ between the profiles
// the tests build.
social::Profile profile_of(std::int64_t id, social::Relation relation)
{
    social::Profile p;
    p.user = person(id, "Mae");
    p.friendship = relation;
    return p;
}

// Gives the state an own profile with id 42 and nothing else. The friends list, the profile cache
// and the set of announced requests start unset, so a test that needs the cached copy of the own
// profile stores `s.profiles[42]` itself.
HubState signed_in()
{
    HubState s;
    s.me = profile_of(42, social::Relation::Self);
    return s;
}

// `get` yields null for an event of another kind, so each comparison adds 0 or 1. The tests never
// drain `events`, which makes the result a running total since the state was made, not the number
// since the last call.
std::size_t friend_request_events(const HubState& s)
{
    std::size_t n = 0;
    for (const SocialEvent& e : s.events) n += e.get<SocialEvent::FriendRequest>() != nullptr;
    return n;
}

TEST(HubMerge, LobbyInvitesKeepTheFiftyNewestAndOneEntryPerId)
{
    HubState s;
    // Sent times rise from 1001 to 1050, so each invite is newer than those before it and inv-50
    // ends at the front. This fills the list exactly to its cap without cutting anything.
    for (int i = 1; i <= 50; ++i) s.merge_invite(invite("inv-" + std::to_string(i), 1000 + i));
    ASSERT_EQ(s.heartbeat.invites.size(), 50u);
    EXPECT_EQ(s.heartbeat.invites.front().id, "inv-50");

    // The 51st (newer than all) pushes out the oldest by sent_at.
    s.merge_invite(invite("inv-51", 2000));
    // The newcomer's 2000 beats 1050, so it leads. The entry lost is inv-1 (1001), which leaves
    // inv-2 (1002) last.
    ASSERT_EQ(s.heartbeat.invites.size(), 50u);
    EXPECT_EQ(s.heartbeat.invites.front().id, "inv-51");
    EXPECT_EQ(s.heartbeat.invites.back().id, "inv-2");

    // One older than every held invite is the one cut off.
    s.merge_invite(invite("ancient", 5));
    // With a sent time of 5 it would be the 51st in order, so it is dropped on arrival. The cap
    // must follow the order by time, not the order of arrival, or inv-2 would be lost here
    // instead.
    EXPECT_EQ(s.heartbeat.invites.back().id, "inv-2");

    // The same id again replaces the held one in its new place.
    s.merge_invite(invite("inv-10", 3000));
    // The size stays at 50 because the old entry (1010) goes before the cap is applied. Cutting
    // first would drop inv-2 for nothing and leave 49 once the duplicate was removed.
    ASSERT_EQ(s.heartbeat.invites.size(), 50u);
    EXPECT_EQ(s.heartbeat.invites.front().id, "inv-10");
    EXPECT_EQ(std::count_if(s.heartbeat.invites.begin(), s.heartbeat.invites.end(),
                            [](const social::Invite& i) { return i.id == "inv-10"; }),
              1);

    // Withdrawal goes by id alone. With inv-10 (3000) gone, inv-51 (2000) is the newest again.
    s.merge_invite_withdrawn("inv-10");
    EXPECT_EQ(s.heartbeat.invites.front().id, "inv-51");
}

// Every row starts from party p1 at revision 5. Revisions are compared only within one party id:
// p1 at 4 is dropped as out of date, while p2 at 1 is taken, since its numbering has nothing to do
// with p1's.
TEST(HubMerge, PartyPushOfAnOlderRevisionOfTheSamePartyIsIgnored)
{
    struct Case {
        const char* name;
        std::optional<std::pair<std::string, std::uint64_t>> pushed; // id, rev
        // The party expected after the merge; an empty value means that none may be left.
        std::optional<std::pair<std::string, std::uint64_t>> after;
    };
    const Case cases[] = {
        {"lower rev, same party", std::pair{"p1", 4}, std::pair{"p1", 5}},
        {"equal rev replaces", std::pair{"p1", 5}, std::pair{"p1", 5}},
        {"higher rev replaces", std::pair{"p1", 9}, std::pair{"p1", 9}},
        {"another party at a lower rev replaces", std::pair{"p2", 1}, std::pair{"p2", 1}},
        {"no party leaves none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each row keeps a party stored by one case from becoming the held party
        // of the next.
        HubState s;
        social::Party held;
        held.id = "p1";
        held.rev = 5;
        held.app = "held";
        s.heartbeat.party = held;
        std::optional<social::Party> pushed;
        // An empty optional is itself a message, that the user is in no party, and it has no
        // revision to compare. It therefore clears the held party.
        if (c.pushed) {
            pushed.emplace();
            pushed->id = c.pushed->first;
            pushed->rev = c.pushed->second;
        }
        s.merge_party(pushed);
        // This has to be a fatal check, because the lines below dereference the held party
        // whenever one is expected.
        ASSERT_EQ(s.heartbeat.party.has_value(), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(s.heartbeat.party->id, c.after->first);
            EXPECT_EQ(s.heartbeat.party->rev, c.after->second);
        }
    }
}

// The ids already announced are remembered apart from the lists, which is what lets replies,
// pushes and replays report the same request in any order. The event total is checked after each
// step, so a repeated notice shows up at the step that caused it.
TEST(HubMerge, FriendRequestsAreAnnouncedOnceWhicheverWayTheyArrive)
{
    HubState s = signed_in();
    social::Friends first;
    first.incoming = {person(5, "Old")};
    // The first friends reply announces none of the requests already waiting.
    s.set_friends(first);
    // The first reply sets the baseline: id 5 counts as announced although no event was queued for
    // it.
    EXPECT_EQ(friend_request_events(s), 0u);
    EXPECT_EQ(s.heartbeat.incoming_requests, 1);

    // A push of one already announced queues nothing; a new one queues one.
    s.merge_friend_request(person(5, "Old"), std::nullopt, true);
    EXPECT_EQ(friend_request_events(s), 0u);
    s.merge_friend_request(person(6, "New"), 7, true);
    EXPECT_EQ(friend_request_events(s), 1u);
    // A count that comes with the push wins over the length of the list: the heartbeat shows 7
    // while two requests are held.
    EXPECT_EQ(s.heartbeat.incoming_requests, 7);
    EXPECT_EQ(s.friends->incoming.size(), 2u);

    // The refresh's reply that already holds it, then the replay of the push: no second notice.
    social::Friends later = first;
    later.incoming.push_back(person(6, "New"));
    s.set_friends(later);
    // The last argument is false for a replay, which updates the lists but queues no event.
    s.merge_friend_request(person(6, "New"), std::nullopt, false);
    EXPECT_EQ(friend_request_events(s), 1u);
    EXPECT_EQ(s.friends->incoming.size(), 2u) << "the replay keeps one entry per person";

    // A later reply announces only the request it sees for the first time; one withdrawn and
    // sent again is announced again.
    social::Friends third;
    third.incoming = {person(8, "Third")};
    s.set_friends(third);
    // Only id 8 is new here. Since this reply lacks 5 and 6, they are also forgotten as announced.
    EXPECT_EQ(friend_request_events(s), 2u);
    s.set_friends(later);
    // Both 5 and 6 return after being absent from the previous reply, so two events are added to
    // the earlier two. Keeping forgotten ids in the set would silence a request that was sent
    // again.
    EXPECT_EQ(friend_request_events(s), 4u);
}

// The lists are stored directly instead of through `set_friends`, so no baseline of announced
// requests exists. The push must create that set itself and still announce its request.
TEST(HubMerge, AFriendRequestPushWithoutACountCountsTheIncomingList)
{
    HubState s;
    s.profiles[9] = profile_of(9, social::Relation::None);
    social::Friends f;
    // Pia starts as someone the user has asked. Her own request must move her from outgoing to
    // incoming, not leave her in both lists.
    f.outgoing = {person(9, "Pia")};
    s.friends = f;
    s.merge_friend_request(person(9, "Pia"), std::nullopt, true);
    EXPECT_TRUE(s.friends->outgoing.empty());
    ASSERT_EQ(s.friends->incoming.size(), 1u);
    // No count came with the push, so the heartbeat takes the length of the incoming list, here 1.
    EXPECT_EQ(s.heartbeat.incoming_requests, 1);
    // The cached profile follows the lists, from None to Incoming, so both tell the same relation.
    EXPECT_EQ(s.profiles[9].friendship, social::Relation::Incoming);
    ASSERT_TRUE(s.announced_requests);
    EXPECT_EQ(friend_request_events(s), 1u);
}

// The state holds traces of two people, so the test shows both that everything of person 7 goes
// and that everything of person 8 stays.
TEST(HubMerge, EndingAFriendshipRemovesThatPersonsFeedEventsAndInvites)
{
    HubState s = signed_in();
    social::Friends f;
    f.friends = {person(7, "Bram"), person(8, "Ilse")};
    s.friends = f;
    for (std::int64_t id : {1, 2, 3}) {
        social::FeedEvent e;
        e.id = id;
        // Events 1 and 3 belong to person 7 and event 2 to person 8. Removing the events on both
        // sides of a kept one checks that the removal does not skip a neighbour.
        e.user = person(id == 2 ? 8 : 7, "x");
        s.feed.edit().push_back(e);
    }
    s.heartbeat.invites = {invite("a", 10, 7), invite("b", 9, 8)};
    s.profiles[7] = profile_of(7, social::Relation::Friends);
    // Marks person 7 as announced. The merge must take the id out again, because an id left in
    // this set would suppress the notice for a later request.
    s.announced_requests = std::set<std::int64_t>{7};

    s.merge_friendship(person(7, "Bram"), social::Relation::None, 0);
    ASSERT_EQ(s.friends->friends.size(), 1u);
    EXPECT_EQ(s.friends->friends[0].id, 8);
    ASSERT_EQ(s.feed.size(), 1u);
    EXPECT_EQ(s.feed[0].id, 2);
    ASSERT_EQ(s.heartbeat.invites.size(), 1u);
    EXPECT_EQ(s.heartbeat.invites[0].id, "b");
    EXPECT_EQ(s.profiles[7].friendship, social::Relation::None);
    EXPECT_FALSE(s.announced_requests->count(7));

    // Becoming friends puts the person into the sorted list (online first, then by name).
    s.merge_friendship(person(3, "anna", true), social::Relation::Friends, std::nullopt);
    ASSERT_EQ(s.friends->friends.size(), 2u);
    EXPECT_EQ(s.friends->friends[0].id, 3);
}

// A user summary is held in several places at once: the friends lists, cached profiles and the own
// profile. One call has to reach them all, and the friends list must be sorted again because the
// name is part of its order.
TEST(HubMerge, UpdateUserReplacesThePersonEverywhereAndKeepsTheFriendOrder)
{
    HubState s = signed_in();
    social::Friends f;
    f.friends = {person(7, "Bram", true), person(8, "Ilse", true)};
    f.outgoing = {person(9, "Pia")};
    s.friends = f;
    s.profiles[8] = profile_of(8, social::Relation::Friends);

    social::UserSummary ilse = person(8, "Ilse");
    ilse.status_message = "away";
    // Ilse stays online so that the name alone decides her new place: "Aida" sorts before "Bram",
    // which moves her from second to first.
    ilse.presence.online = true;
    ilse.display_name = "Aida";
    s.update_user(ilse);
    EXPECT_EQ(s.friends->friends[0].display_name, "Aida");
    EXPECT_EQ(s.profiles[8].user.status_message, "away");
    EXPECT_EQ(s.profiles[8].friendship, social::Relation::Friends) << "only the summary part changes";

    social::UserSummary me = person(42, "Mae II");
    // Id 42 matches the own profile, so `me` is changed too. Its relation stays Self, as the
    // summary does not carry one.
    s.update_user(me);
    EXPECT_EQ(s.me->user.display_name, "Mae II");
    EXPECT_EQ(s.me->friendship, social::Relation::Self);
}

// A friend moving between lobbies makes the cached lists of both apps out of date. The merge
// compares the presence it holds with the new one, so the old activity must be read before it is
// overwritten.
TEST(HubMerge, PresenceInvalidatesTheLobbyListsOfTheOldAndTheNewLobby)
{
    HubState s = signed_in();
    auto in_lobby = [](std::string app) {
        social::Activity a;
        a.app = std::move(app);
        // An engaged but empty lobby value is enough to mark the activity as being in a lobby; its
        // fields play no part here.
        a.lobby = social::LobbyPresence{};
        return a;
    };
    social::UserSummary juno = person(101, "Juno", true);
    juno.presence.activity = in_lobby("starfall");
    social::Friends f;
    f.friends = {juno};
    s.friends = f;
    // The time itself does not matter. It has to be set so that clearing it can be seen, and so
    // that "other" can be shown to keep it.
    const auto fetched = hub::Clock::time_point(std::chrono::seconds(100));
    s.lobbies["starfall"].fetched_at = fetched;
    s.lobbies["pixel-forge"].fetched_at = fetched;
    // With a fetch in flight, clearing the time is not enough: the answer may have been made
    // before the move and would store a new time. The `stale` mark covers that case, and starfall,
    // which is not loading, gets none.
    s.lobbies["pixel-forge"].loading = true;
    s.lobbies["other"].fetched_at = fetched;

    juno.presence.activity = in_lobby("pixel-forge");
    s.merge_presence(juno);
    EXPECT_FALSE(s.lobbies["starfall"].fetched_at);
    EXPECT_FALSE(s.lobbies["starfall"].stale);
    EXPECT_FALSE(s.lobbies["pixel-forge"].fetched_at);
    EXPECT_TRUE(s.lobbies["pixel-forge"].stale) << "a fetch in flight stores its answer without a time";
    EXPECT_EQ(s.lobbies["other"].fetched_at, fetched);
    EXPECT_EQ(s.friends->friends[0].presence.activity->app, "pixel-forge");
    // `count` is used because `operator[]` would itself create the entry whose absence is being
    // checked.
    EXPECT_FALSE(s.lobbies.count("unrelated")) << "no entry is made for an app never looked at";
}

// The comment total is held in `me` and in the cached profile, and both must rise together. The
// second merge brings the same id 900, so neither the totals nor the list may grow.
TEST(HubMerge, ACommentAlreadySeenDoesNotCountTwice)
{
    HubState s = signed_in();
    s.profiles[42] = *s.me;
    s.comments[42].loaded = true;
    social::Comment c;
    c.id = 900;
    c.author = person(7, "Bram");
    c.body = "gg";
    s.merge_comment(c, 3);
    // Without a count `new_comments` keeps its 3. This differs from friend requests, where a
    // missing count is worked out from the list.
    s.merge_comment(c, std::nullopt);
    EXPECT_EQ(s.me->comment_count, 1);
    EXPECT_EQ(s.profiles[42].comment_count, 1);
    EXPECT_EQ(s.comments[42].comments.size(), 1u);
    EXPECT_EQ(s.heartbeat.new_comments, 3);
}

// Ids rise as events are merged and the newest stands first, so with ids 1 to 500 held, id n is at
// index 500 - n. Event 250 is therefore at index 250.
TEST(HubMerge, TheFeedKeepsOneEventPerIdNewestFirstAndAtMostFiveHundred)
{
    HubState s;
    for (std::int64_t id = 1; id <= 500; ++id) {
        social::FeedEvent e;
        e.id = id;
        s.merge_feed(e);
    }
    // Exactly 500 events fit, so nothing has been cut yet and the flag stays false.
    EXPECT_FALSE(s.feed_more);
    social::FeedEvent again;
    again.id = 250;
    again.at = 77;
    s.merge_feed(again);
    ASSERT_EQ(s.feed.size(), 500u);
    EXPECT_EQ(s.feed[250].at, 77) << "replaced in place";
    social::FeedEvent newest;
    newest.id = 501;
    s.merge_feed(newest);
    ASSERT_EQ(s.feed.size(), 500u);
    EXPECT_EQ(s.feed.front().id, 501);
    EXPECT_EQ(s.feed.back().id, 2);
    // Event 501 pushed out event 1. The flag turns true because there are now older events that
    // the list no longer holds.
    EXPECT_TRUE(s.feed_more);

    social::FeedPage page;
    page.events.resize(2);
    page.events[0].id = 1000;
    page.events[1].id = 3;
    page.events[1].at = 5;
    // After the cut, index 498 holds id 3 (501 - 498), so this short feed is {501, 3}. The page
    // brings 1000, which goes in front, and 3, which replaces the held event: the result is {1000,
    // 501, 3}.
    std::vector<social::FeedEvent> feed = {s.feed[0], s.feed[498]};
    hub::insert_feed_page(feed, page);
    ASSERT_EQ(feed.size(), 3u);
    EXPECT_EQ(feed[0].id, 1000);
    EXPECT_EQ(feed[2].at, 5);
}

// The tier is stored both in the full badge and in the featured reference derived from it.
// Replacing just the badge would leave the profile showing the old tier.
TEST(HubMerge, ABadgeReplacesTheHeldOneAndItsFeaturedReference)
{
    HubState s = signed_in();
    social::EarnedBadge bronze;
    bronze.id = "eb-1";
    bronze.badge = "night_owl";
    bronze.tier = social::BadgeTier::Bronze;
    s.me->badges = {bronze};
    s.me->user.featured_badges = {social::badge_ref_of(bronze)};
    // Copied after the badge and its reference are set, so that the cached profile starts with the
    // same bronze values and has something to be updated.
    s.profiles[42] = *s.me;

    // The copy keeps the id eb-1, and it is the id that makes this a replacement and not a second
    // badge.
    social::EarnedBadge gold = bronze;
    gold.tier = social::BadgeTier::Gold;
    s.merge_badge(gold, false);
    ASSERT_EQ(s.me->badges.size(), 1u);
    EXPECT_EQ(s.me->badges[0].tier, social::BadgeTier::Gold);
    EXPECT_EQ(s.me->user.featured_badges[0].tier, social::BadgeTier::Gold);
    EXPECT_EQ(s.profiles[42].user.featured_badges[0].tier, social::BadgeTier::Gold);
    EXPECT_TRUE(s.events.empty()) << "a replayed badge announces nothing";
    s.merge_badge(gold, true);
    // The badge is already held with this tier, yet a push still announces it. The flag decides
    // about the notice, not whether anything changed.
    EXPECT_EQ(s.events.size(), 1u);
}

// An unlock is counted in the app's own list and in the user's per-app summary. The app's list
// remembers whether the achievement was unlocked before, which is how a repeated push is kept from
// raising either count.
TEST(HubMerge, AnAchievementCountsOnceOnItsFirstUnlock)
{
    auto achievement = [](std::string id, bool unlocked) {
        social::Achievement a;
        a.id = std::move(id);
        a.name = "Name";
        a.unlocked = unlocked;
        a.app = "starfall";
        return a;
    };
    HubState s = signed_in();
    social::AppAchievements list;
    list.achievements = {achievement("first", false), achievement("second", true)};
    // The stored count is set by hand to agree with the entries, where only "second" is unlocked.
    // Merges raise this number and do not count the entries again.
    list.unlocked = 1;
    list.total = 2;
    s.app_achievements["starfall"].value = list;
    social::UserAchievements mine;
    mine.apps = {{"starfall", 1, 2}, {"pixel-forge", 0, 3}};
    s.user_achievements[42].value = mine;

    // Progress on a locked one changes the entry but no count.
    social::Achievement progress = achievement("first", false);
    progress.progress = 3;
    s.merge_achievement(progress, true);
    EXPECT_EQ(s.app_achievements["starfall"].value->unlocked, 1);
    EXPECT_EQ(s.app_achievements["starfall"].value->achievements[0].progress, 3);
    EXPECT_EQ(s.user_achievements[42].value->apps[0].unlocked, 1);
    // The recent list is for unlocks, so progress on a locked achievement does not enter it.
    EXPECT_TRUE(s.user_achievements[42].value->recent.empty());

    // The first unlock counts in both places; the same push again, and its replay, do not.
    const social::Achievement unlock = achievement("first", true);
    // Two live pushes followed by a replay. The first changes the entry from locked to unlocked
    // and raises 1 to 2 in both places; the others find it unlocked already.
    for (bool from_push : {true, true, false}) s.merge_achievement(unlock, from_push);
    EXPECT_EQ(s.app_achievements["starfall"].value->unlocked, 2);
    EXPECT_EQ(s.user_achievements[42].value->apps[0].unlocked, 2);
    EXPECT_EQ(s.user_achievements[42].value->recent.size(), 1u);
    // The earlier progress push gave one event and the two live unlock pushes gave two, which
    // makes three.
    EXPECT_EQ(s.events.size(), 3u) << "one notice per push, none for the replay";

    // An unlock already shown as unlocked counts nowhere; a locked push never lowers a count.
    s.merge_achievement(achievement("second", true), true);
    // "second" was unlocked from the start, so the first push is no rise, and the locked push
    // after it takes nothing off. Both counts stay at 2.
    s.merge_achievement(achievement("second", false), true);
    EXPECT_EQ(s.app_achievements["starfall"].value->unlocked, 2);
    EXPECT_EQ(s.user_achievements[42].value->apps[0].unlocked, 2);
}

// Nothing is stored in `app_achievements`, so the merge cannot look up whether this unlock was
// counted before. The total is the limit instead: starfall at 2 of 2 stays at 2.
TEST(HubMerge, AnUnlockCountedWithoutTheAppsListCapsAtTheTotal)
{
    HubState s = signed_in();
    social::UserAchievements mine;
    mine.apps = {{"starfall", 2, 2}, {"empty", 0, 0}};
    s.user_achievements[42].value = mine;
    social::Achievement a;
    a.id = "x";
    a.unlocked = true;
    a.app = "starfall";
    s.merge_achievement(a, true);
    EXPECT_EQ(s.user_achievements[42].value->apps[0].unlocked, 2);
    a.app = "empty";
    s.merge_achievement(a, true);
    // A limit of 0 would hide a real unlock, so the count may reach 1 even when the total is 0.
    EXPECT_EQ(s.user_achievements[42].value->apps[1].unlocked, 1) << "a total of 0 allows one";
    s.merge_achievement(a, false);
    EXPECT_EQ(s.user_achievements[42].value->apps[1].unlocked, 1);
}

// Entries are matched by app and id together. Of the 15 pushed, a14 down to a3 remain, newest
// first, and a0 to a2 are cut.
TEST(HubMerge, TheRecentListHoldsEachUnlockOnceAndTwelveAtMost)
{
    social::UserAchievements user;
    for (int i = 0; i < 15; ++i) {
        social::Achievement a;
        a.id = "a" + std::to_string(i);
        a.unlocked = true;
        hub::push_recent(user, a);
    }
    ASSERT_EQ(user.recent.size(), 12u);
    EXPECT_EQ(user.recent.front().id, "a14");
    // Index 5 holds a9. It is taken as a copy because `push_recent` reorders the very list it
    // comes from. Pushing it again moves it to the front, and the size stays at 12.
    social::Achievement again = user.recent[5];
    hub::push_recent(user, again);
    EXPECT_EQ(user.recent.size(), 12u);
    EXPECT_EQ(user.recent.front().id, again.id);
    // The same id in another app is another unlock.
    again.app = "elsewhere";
    hub::push_recent(user, again);
    EXPECT_EQ(user.recent[0].app, "elsewhere");
    // The earlier a9, which has no app, is still held right behind the new one.
    EXPECT_EQ(user.recent[1].id, again.id);
}

// The return value tells whether the held entry changed, so an identical push gives false. A push
// may lack the app; the value already in the list is then kept.
TEST(HubMerge, MergeAchievementKeepsTheListedAppAndReportsChanges)
{
    social::AppAchievements list;
    social::Achievement held;
    held.id = "a";
    held.app = "starfall";
    held.unlocked = true;
    list.achievements = {held};
    social::Achievement pushed = held;
    pushed.app.reset();
    EXPECT_FALSE(hub::merge_achievement(list, pushed)) << "the same unlocked achievement";
    pushed.percent = 12.5;
    EXPECT_TRUE(hub::merge_achievement(list, pushed));
    EXPECT_EQ(list.achievements[0].app, "starfall");
    // The count starts at 0 although the held entry is unlocked, which shows that it rises only on
    // a change from locked to unlocked and is not worked out from the entries.
    EXPECT_EQ(list.unlocked, 0) << "unlocked before: no rise";
    pushed.id = "unlisted";
    // An id that is not in the list changes no entry, so the result is false.
    EXPECT_FALSE(hub::merge_achievement(list, pushed));
}

TEST(HubMerge, PartyInvitesAndLaunches)
{
    HubState s;
    social::PartyInvite a, b;
    a.id = "pi-1";
    b.id = "pi-2";
    s.merge_party_invite(a);
    s.merge_party_invite(b);
    // pi-1 arrives a second time and must not become a third entry.
    s.merge_party_invite(a);
    ASSERT_EQ(s.heartbeat.party_invites.size(), 2u);
    EXPECT_EQ(s.heartbeat.party_invites[0].id, "pi-1");
    s.merge_party_invite_withdrawn("pi-1");
    ASSERT_EQ(s.heartbeat.party_invites.size(), 1u);

    social::Party party;
    party.id = "p1";
    s.heartbeat.party = party;
    social::Follow follow;
    follow.party_id = "p1";
    follow.launch.id = 3;
    follow.launch.app = "starfall";
    s.merge_party_launch(follow);
    ASSERT_TRUE(s.heartbeat.party->launch);
    EXPECT_EQ(s.heartbeat.party->launch->id, 3u);
    follow.party_id = "other";
    follow.launch.id = 4;
    s.merge_party_launch(follow);
    // The launch names another party, so the held party keeps launch 3.
    EXPECT_EQ(s.heartbeat.party->launch->id, 3u);
    // Both launches are queued, including the one for a party that is not held. The queue does not
    // filter by party; only the update of the held party does.
    EXPECT_EQ(s.party_launches.size(), 2u);
}

// Uses a non-fatal check because a fatal one needs a function returning void. On text that does
// not parse, the failure is recorded with that text and an empty push is returned, so the optional
// is not dereferenced.
social::Push push_of(const std::string& text)
{
    auto push = social::Push::deserialize(text);
    EXPECT_TRUE(push) << text;
    return push ? *push : social::Push{};
}

// Walks through one refresh by hand: open the backlog, receive pushes, store the older snapshot,
// then replay. The pushes take effect at once and are kept as well, because the snapshot is about
// to overwrite what they changed.
TEST(HubMerge, PushesDuringARefreshSurviveItsOlderSnapshotAndAnnounceOnce)
{
    HubState s = signed_in();
    // Uses up the first friends reply, which announces nothing, so that the request from Pia below
    // counts as new.
    s.set_friends({});
    // The refresh starts: pushes are kept for the replay from now on.
    s.push_backlog.emplace();
    s.receive_push(push_of(R"({"type":"friend_request","from":{"id":5,"username":"pia","display_name":"Pia"}})"));
    s.receive_push(push_of(R"({"type":"invite","invite":{"id":"inv-1","app":"starfall","sent_at":10,
        "from":{"id":7,"username":"bram","display_name":"Bram"}}})"));
    s.receive_push(push_of(R"({"type":"hello","user_id":42})"));
    s.receive_push(push_of(R"({"type":"something_new","x":1})"));
    EXPECT_EQ(friend_request_events(s), 1u);
    EXPECT_EQ(s.push_backlog->size(), 2u) << "hello and unknown kinds need no replay";

    // The refresh stores what it fetched before the pushes: no request, no invite.
    std::vector<social::Push> backlog = std::move(*s.push_backlog);
    s.push_backlog.reset();
    // This empty reply drops Pia from the incoming list again, and the line after it drops the
    // invite. The replay has to bring both back.
    s.set_friends({});
    s.heartbeat = social::HeartbeatReply{};
    EXPECT_EQ(friend_request_events(s), 1u);
    s.replay_backlog(std::move(backlog));
    ASSERT_EQ(s.friends->incoming.size(), 1u);
    EXPECT_EQ(s.friends->incoming[0].id, 5);
    ASSERT_EQ(s.heartbeat.invites.size(), 1u);
    EXPECT_EQ(friend_request_events(s), 1u) << "the replay announces nothing again";
    EXPECT_TRUE(s.refresh_now);

    // Outside a refresh nothing is buffered.
    s.receive_push(push_of(R"({"type":"invite_withdrawn","id":"inv-1"})"));
    EXPECT_FALSE(s.push_backlog);
    EXPECT_TRUE(s.heartbeat.invites.empty());
}

// Sends one push of each listed kind through the common `merge` and checks one effect for most of
// them. The order matters: the party must be held before its launch can attach to it, and the
// party invite must exist before it is withdrawn.
TEST(HubMerge, EveryPushKindReachesItsMerge)
{
    HubState s = signed_in();
    // Inserted with `fmt::format`, where doubled braces stand for single ones. The pushes that are
    // not formatted are written with single braces.
    const char* user = R"({"id":7,"username":"bram","display_name":"Bram","presence":{"online":true}})";
    const std::string pushes[] = {
        fmt::format(R"({{"type":"friendship","user":{},"friendship":"friends","incoming_requests":0}})", user),
        fmt::format(R"({{"type":"presence","user":{}}})", user),
        fmt::format(R"({{"type":"comment","comment":{{"id":1,"author":{},"body":"hi","created_at":5}},"new_comments":4}})",
                    user),
        fmt::format(R"({{"type":"feed","event":{{"id":3,"user":{},"kind":"hosting","app":"starfall"}}}})", user),
        R"({"type":"badge","badge":{"id":"eb","badge":"night_owl"}})",
        R"({"type":"achievement","achievement":{"id":"a","name":"A","unlocked":true,"app":"starfall"}})",
        R"({"type":"party","party":{"id":"p","leader":7,"rev":2}})",
        fmt::format(R"({{"type":"party_invite","invite":{{"id":"pi","party_id":"p","from":{},"leader":{}}}}})", user,
                    user),
        fmt::format(R"({{"type":"party_launch","party_id":"p","leader":{},"launch":{{"id":9,"app":"starfall"}}}})",
                    user),
        R"({"type":"party_invite_withdrawn","id":"pi"})",
    };
    for (const std::string& text : pushes) s.merge(push_of(text), true);
    // The state began without a friends list, so the friendship push had to create one.
    EXPECT_EQ(s.friends->friends.size(), 1u);
    EXPECT_EQ(s.heartbeat.new_comments, 4);
    EXPECT_EQ(s.me->comment_count, 1);
    EXPECT_EQ(s.feed.size(), 1u);
    EXPECT_EQ(s.me->badges.size(), 1u);
    ASSERT_TRUE(s.heartbeat.party);
    EXPECT_EQ(s.heartbeat.party->launch->id, 9u);
    EXPECT_TRUE(s.heartbeat.party_invites.empty());
    EXPECT_EQ(s.party_launches.size(), 1u);
    // Of these pushes only the badge and the achievement queue an event. The party launch goes to
    // `party_launches` instead.
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_TRUE(s.events[0].get<SocialEvent::Badge>());
    EXPECT_TRUE(s.events[1].get<SocialEvent::Achievement>());
}

} // namespace

// The interface reads the feed through snapshots taken under the lock and kept past it: a change
// made meanwhile must leave a held snapshot as it was, must show in a new version, and must not
// copy the events when no snapshot is held.
TEST(SharedFeed, AHeldSnapshotStaysAsItWasAndEveryChangeIsANewVersion)
{
    social::FeedEvent first;
    first.id = 1;
    social::FeedEvent second;
    second.id = 2;

    hub::SharedFeed feed;
    EXPECT_TRUE(feed.empty());
    EXPECT_EQ(feed.version(), 0u) << "the empty feed a state starts with";
    // `edit` gives write access to the events and moves the version on, so any call to it counts
    // as a change.
    feed.edit().push_back(first);
    const std::uint64_t v1 = feed.version();
    EXPECT_NE(v1, 0u);

    const auto held = feed.snapshot();
    EXPECT_EQ(feed.snapshot(), held) << "taking a snapshot copies nothing";
    // `held` still shares the events, so `edit` must copy them before handing them out. The new
    // event goes into the copy, ahead of id 1, and the reader's list keeps its single event.
    hub::insert_feed_event(feed.edit(), second);
    EXPECT_NE(feed.version(), v1);
    ASSERT_EQ(held->size(), 1u) << "the held snapshot is not changed under its reader";
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_EQ(feed.front().id, 2);
    EXPECT_NE(feed.snapshot(), held);

    // Takes the plain address of the events. Keeping a `snapshot` here would share them and force
    // the copy that this part shows is not made. `held` does not matter, as it refers to the older
    // list.
    const auto* storage = &*feed;
    const std::uint64_t v2 = feed.version();
    feed.edit().pop_back();
    EXPECT_EQ(&*feed, storage) << "no snapshot held: changed in place";
    EXPECT_NE(feed.version(), v2);

    hub::SharedFeed other;
    other = {first};
    // The version differs from that of another feed and from the earlier `v1`, so numbers are not
    // counted per feed. A reader can compare versions alone, even when one feed has been replaced
    // by another.
    EXPECT_NE(other.version(), feed.version()) << "no two feeds share a version";
    EXPECT_NE(other.version(), v1);
}

// A refresh or a push changes the feed's version; reading it does not.
TEST(SharedFeed, MergesChangeTheVersionAndOnlyRemovalsThatRemoveSomething)
{
    HubState s = signed_in();
    social::FeedEvent e;
    e.id = 1;
    e.user = person(7, "Bram");
    s.merge_feed(e);
    std::uint64_t v = s.feed.version();
    EXPECT_NE(v, 0u);
    s.merge_friendship(person(9, "Ilse"), social::Relation::None, 0);
    // The merge has to look for matching events before it calls `edit`, since that call alone
    // would give a new version and make readers take the same feed again.
    EXPECT_EQ(s.feed.version(), v) << "none of Ilse's events to drop";
    s.merge_friendship(person(7, "Bram"), social::Relation::None, 0);
    EXPECT_NE(s.feed.version(), v);
    EXPECT_TRUE(s.feed.empty());
}
