// The cached views against the fake social server on an injected clock: one fetch per key and
// maximum age, a look while requests are held starting its fetch only at their release, nothing
// while the server is not reachable, refusals empty a view and network
// failures keep it, the board's second page around the user, and the moderator's removal.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "hub_fixture.hpp"
#include "social/hub/views.hpp"
#include "support/counting_repaint.hpp"
#include "support/hub_look.hpp"

namespace {

using namespace hubtest;
using hub::BoardPeriod;
using hub::BoardScope;
using hub::HubState;
using hub::ServerStatus;

using HubViews = HubFixture;

const std::string achievements_path = "/v1/apps/starfall/achievements";
const std::string entries_path = "/v1/apps/starfall/boards/fastest-run/entries";

// The index operator makes a default entry for a missing key, so this is also true before any
// look. Waiting on it means something only after a look has had the chance to mark the entry as
// loading.
bool achievements_idle(HubState& s) { return !s.app_achievements["starfall"].loading; }

TEST_F(HubViews, TheFirstLookStartsOneFetchAndTheMaximumAgeTheNext)
{
    set_status(ServerStatus::Reachable);
    // An answer held back, so the following looks happen while it is in flight.
    const auto held = std::make_shared<fakes::Hold>();
    // Only the first request is held (times = 1), so the fetch after 120 s runs freely. No body is
    // scripted, and the list checked below is the fake's own answer.
    fake.script("GET", achievements_path, fakes::held_reply(held, {.times = 1, .passthrough = true}));

    EXPECT_FALSE(test::look(hub(), hub().app_achievements("starfall")));
    // Five more frames draw while the answer is held. Each finds the entry loading, so the log
    // shows one request in the end.
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(test::look(hub(), hub().app_achievements("starfall")));
    held->release();
    ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
    EXPECT_EQ(requests_to("GET", achievements_path).size(), 1u);
    auto list = test::look(hub(), hub().app_achievements("starfall"));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->achievements.empty());

    // The injected clock moves only when told, so ages are exact: 119 s is still fresh, and one
    // second more makes 120 s, which is already due.
    clock.advance(119s);
    EXPECT_TRUE(test::look(hub(), hub().app_achievements("starfall")));
    EXPECT_TRUE(with_state(achievements_idle)) << "younger than 120 s: no fetch";
    clock.advance(1s);
    EXPECT_TRUE(test::look(hub(), hub().app_achievements("starfall"))) << "the old value shows while the new fetch runs";
    ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
    EXPECT_EQ(requests_to("GET", achievements_path).size(), 2u);
}

// Pages draw from a const hub: a look changes nothing and starts nothing, and what two looks
// wanted starts one fetch once the drain hands it back.
TEST_F(HubViews, ALookOnlyReadsAndTwoWantsStartOneFetch)
{
    set_status(ServerStatus::Reachable);
    // The const reference makes the compiler check that a look needs no write access to the hub.
    const hub::Hub& reader = hub();
    const auto first = reader.app_achievements("starfall");
    const auto second = reader.app_achievements("starfall");
    EXPECT_FALSE(first.value);
    ASSERT_TRUE(first.wanted);
    EXPECT_EQ(first.wanted, second.wanted);
    // Checked before achievements_idle is used, because that helper would itself add the entry to
    // the map.
    EXPECT_TRUE(with_state([](HubState& s) { return s.app_achievements.empty(); })) << "a look changes nothing";

    hub().fetch(*first.wanted);
    // The second want was taken before the first fetch began. It must send nothing, whether that
    // fetch is still in flight or has been answered already.
    hub().fetch(*second.wanted);
    ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
    EXPECT_EQ(requests_to("GET", achievements_path).size(), 1u);
    const auto fresh = reader.app_achievements("starfall");
    EXPECT_TRUE(fresh.value);
    EXPECT_FALSE(fresh.wanted) << "a fresh copy wants nothing";

    // At 120 s the copy is due by age, so only the server's status can be what keeps the want
    // empty.
    clock.advance(120s);
    set_status(ServerStatus::Unreachable);
    EXPECT_FALSE(reader.app_achievements("starfall").wanted) << "nothing is wanted while the server is away";
}

// The core holds the requests while the interface draws: a look then leaves its fetch (and asks
// for the frame whose step starts it), and the release starts it once.
TEST_F(HubViews, ALookWhileRequestsAreHeldStartsItsFetchOnlyAtTheRelease)
{
    test::CountingRepaint repaint;
    // Replaces the fixture's hub by one that reports to the counting repaint, with the same fake
    // server and the same clock.
    hub_ = std::make_unique<hub::Hub>(fake.url(), [] { return std::optional<std::string>("tok-1"); }, gitlab_url,
                                      repaint, clock.fn());
    set_status(ServerStatus::Reachable);
    hub().hold_requests();
    EXPECT_FALSE(test::look(hub(), hub().app_achievements("starfall")));
    EXPECT_FALSE(test::look(hub(), hub().app_achievements("starfall")));
    // A real wait, not the injected clock: a request started by mistake gets time to reach the
    // fake server before the log is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(requests_to("GET", achievements_path).empty()) << "nothing starts while held";
    // Two looks were taken but only one repaint was asked for, so the second found the start
    // already kept.
    EXPECT_EQ(repaint.repaint_requests(), 1u) << "the kept start asks for the next frame";

    // The release starts the kept fetch without another look. Two starts would show as two
    // requests in the count below.
    hub().start_held_requests();
    ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
    EXPECT_TRUE(test::look(hub(), hub().app_achievements("starfall")));
    EXPECT_EQ(requests_to("GET", achievements_path).size(), 1u);
}

TEST_F(HubViews, WithoutAReachableServerAViewShowsWhatItHoldsAndStartsNothing)
{
    social::AppAchievements held;
    held.total = 99;
    // The value has no fetch time, which counts as due. That leaves the status as the only thing
    // holding the fetch back, and the total of 99 marks the value as the one set by hand.
    with_state([&](HubState& s) { s.app_achievements["starfall"].value = held; });
    for (ServerStatus status : {ServerStatus::Unknown, ServerStatus::Unreachable, ServerStatus::Stopped}) {
        set_status(status);
        auto seen = test::look(hub(), hub().app_achievements("starfall"));
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->total, 99);
        EXPECT_TRUE(with_state(achievements_idle));
    }
    // The whole log is checked, not just this path, so no other request slipped out either.
    EXPECT_TRUE(fake.requests().empty());

    // Once reachable, the view that was never fetched fetches on its next look.
    set_status(ServerStatus::Reachable);
    test::look(hub(), hub().app_achievements("starfall"));
    ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
    EXPECT_EQ(requests_to("GET", achievements_path).size(), 1u);
    // The fake's answer has replaced the value set by hand.
    EXPECT_NE(test::look(hub(), hub().app_achievements("starfall"))->total, 99);
}

TEST_F(HubViews, ARefusalEmptiesTheViewAndANetworkFailureKeepsIt)
{
    struct Case {
        const char* name;
        int status;
        bool kept;
    };
    // A 403 or 404 is the server's answer about this view, so the old value must no longer show.
    // After a 500, 401 or 429 nothing is known about the view itself, and the old value stays.
    const Case cases[] = {
        {"403 forbidden", 403, false},
        {"404 refused", 404, false},
        {"500 offline", 500, true},
        {"401 unauthorized", 401, true},
        {"429 rate limited", 429, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the scripts start anew for each case, so the counts of 1 and 2 below hold
        // for every status. The clock is not set back.
        fake.clear_log();
        fake.clear_scripts();
        social::AppAchievements held;
        held.total = 7;
        with_state([&](HubState& s) {
            s.status = ServerStatus::Reachable;
            // In order: the value, no fetch time, not loading, not stale. Without a time the next
            // look fetches at once. The entry of the previous case would carry a recent one and
            // start nothing.
            s.app_achievements["starfall"] = {held, std::nullopt, false, false};
        });
        fake.script("GET", achievements_path, reply(c.status, R"({"error":"nope"})"));
        test::look(hub(), hub().app_achievements("starfall"));
        ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
        auto entry = with_state([](HubState& s) { return s.app_achievements["starfall"]; });
        EXPECT_EQ(entry.value.has_value(), c.kept);
        // The clock has not moved since the look, so the time stored with the failure equals now.
        EXPECT_EQ(entry.fetched_at, clock.now()) << "a failed fetch counts for the age too";

        // The next attempt waits the whole maximum age.
        clock.advance(119s);
        test::look(hub(), hub().app_achievements("starfall"));
        EXPECT_TRUE(with_state(achievements_idle));
        EXPECT_EQ(requests_to("GET", achievements_path).size(), 1u);
        clock.advance(1s);
        test::look(hub(), hub().app_achievements("starfall"));
        ASSERT_TRUE(eventually([&] { return with_state(achievements_idle); }));
        EXPECT_EQ(requests_to("GET", achievements_path).size(), 2u);
    }
}

TEST_F(HubViews, EveryViewAsksItsOwnPathAndKeepsItsValue)
{
    set_status(ServerStatus::Reachable);
    // Five views with differently shaped keys: a user, an app, or both together. Each look must
    // mark its own entry as loading for the wait below to cover it.
    test::look(hub(), hub().user_achievements(42));
    test::look(hub(), hub().lobbies("starfall"));
    test::look(hub(), hub().boards("starfall"));
    test::look(hub(), hub().ranks(42));
    test::look(hub(), hub().progression("starfall", 42));
    ASSERT_TRUE(eventually([&] {
        return with_state([](HubState& s) {
            return !s.user_achievements[42].loading && !s.lobbies["starfall"].loading && !s.boards["starfall"].loading &&
                   !s.ranks[42].loading && !s.progression[{"starfall", 42}].loading;
        });
    }));
    // These looks come at age 0, so they read the stored answers and start nothing. The lobbies'
    // request count below confirms it after two looks.
    EXPECT_TRUE(test::look(hub(), hub().user_achievements(42)));
    auto lobbies = test::look(hub(), hub().lobbies("starfall"));
    ASSERT_TRUE(lobbies);
    EXPECT_FALSE(lobbies->empty());
    ASSERT_TRUE(test::look(hub(), hub().boards("starfall")));
    EXPECT_EQ(test::look(hub(), hub().boards("starfall"))->front().id, "fastest-run");
    EXPECT_TRUE(test::look(hub(), hub().ranks(42)));
    EXPECT_TRUE(test::look(hub(), hub().progression("starfall", 42)));
    auto lobby_requests = requests_to("GET", "/v1/lobbies");
    ASSERT_EQ(lobby_requests.size(), 1u);
    EXPECT_EQ(lobby_requests[0].query, "app=starfall&limit=20");

    // The lobbies are the shortest-lived view: 10 s.
    clock.advance(10s);
    // At exactly 10 s the lobbies are due again, by the same rule as the 120 s of the
    // achievements: reaching the maximum age is enough.
    test::look(hub(), hub().lobbies("starfall"));
    ASSERT_TRUE(eventually([&] { return with_state([](HubState& s) { return !s.lobbies["starfall"].loading; }); }));
    EXPECT_EQ(requests_to("GET", "/v1/lobbies").size(), 2u);
}

// A board page whose entries have these ranks and whose own entry has `me` (none: no own entry).
std::string board_page(std::vector<int> ranks, std::optional<int> me)
{
    nlohmann::json page = {{"board", {{"id", "fastest-run"}}}, {"entries", nlohmann::json::array()}};
    auto entry = [](int rank) {
        // Rank 57 belongs to user 42 and any other rank to 1000 + rank, so rank 4 is user 1004.
        // The ids on a page therefore never clash.
        return nlohmann::json{{"rank", rank},
                              {"user", {{"id", rank == 57 ? 42 : 1000 + rank}, {"username", "u"}, {"display_name", "U"}}},
                              {"score", rank * 10}};
    };
    for (int r : ranks) page["entries"].push_back(entry(r));
    // With no own entry the key is left out altogether, not sent as null.
    if (me) page["me"] = entry(*me);
    return page.dump();
}

TEST_F(HubViews, ABoardBelowTheFirstPageIsAskedAgainAroundTheUser)
{
    struct Case {
        const char* name;
        std::vector<int> ranks;
        std::optional<int> me;
        bool around;
    };
    const std::vector<int> top10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The second page is asked for only when the user's rank lies below the last one on the first
    // page: 57 is past 10, while 4 and 10 are already on it. An empty board has no last rank to
    // compare with, so an own rank of 57 asks for nothing more.
    const Case cases[] = {
        {"ranked 57th", top10, 57, true},
        {"ranked 4th", top10, 4, false},
        {"ranked 10th", top10, 10, false},
        {"no own entry", top10, std::nullopt, false},
        {"empty board", {}, 57, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_log();
        fake.clear_scripts();
        fakes::Reply top = reply(200, board_page(c.ranks, c.me));
        // The first page answers once, so a second request falls through to the next script, the
        // page around rank 57. Cases that send one request leave that script unused until
        // clear_scripts removes it.
        top.times = 1;
        fake.script("GET", entries_path, top);
        fake.script("GET", entries_path, reply(200, board_page({56, 57, 58}, 57)));
        set_status(ServerStatus::Reachable);
        // Five cases share four pairs of period and scope, so the fifth has the key of the first.
        // Its page would still be fresh, as the clock stands still, and no request would go out.
        with_state([](HubState& s) { s.board_pages.clear(); });
        // Every period and scope goes out under its wire name.
        const auto period = n % 2 ? BoardPeriod::All : BoardPeriod::Current;
        // n counts up here, after the period has been chosen from it. For n = 0 to 3 the pairs are
        // Current and Friends, All and Friends, Current and Global, All and Global.
        const auto scope = (n++ / 2) % 2 ? BoardScope::Global : BoardScope::Friends;
        test::look(hub(), hub().board_entries("starfall", "fastest-run", period, scope));
        ASSERT_TRUE(eventually([&] {
            return with_state([&](HubState& s) {
                // Looked up with find, so that waiting does not create the entry. The fetch time
                // is required as well, which is what shows that an answer has been stored.
                auto it = s.board_pages.find({"starfall", "fastest-run", period, scope});
                return it != s.board_pages.end() && !it->second.loading && it->second.fetched_at;
            });
        }));
        auto requests = requests_to("GET", entries_path);
        // Read once the entry is stored, so a second request, where there is one, has already been
        // made.
        ASSERT_EQ(requests.size(), c.around ? 2u : 1u);
        EXPECT_EQ(requests[0].query,
                  fmt::format("limit=10&period={}&scope={}", hub::wire_name(period), hub::wire_name(scope)));
        hub::BoardView view = test::look(hub(), hub().board_entries("starfall", "fastest-run", period, scope));
        ASSERT_TRUE(view.top);
        EXPECT_EQ(view.around.has_value(), c.around);
        if (c.around) {
            // The second request has the period and scope of the first, but a limit of 3: the
            // user's neighbours and the user, here ranks 56, 57 and 58.
            EXPECT_EQ(requests[1].query,
                      fmt::format("limit=3&period={}&scope={}&around=me", hub::wire_name(period), hub::wire_name(scope)));
            EXPECT_EQ(view.around->entries.size(), 3u);
        }
    }
}

TEST_F(HubViews, AFailedAroundPageLeavesTheTopPage)
{
    set_status(ServerStatus::Reachable);
    // The own rank 57 is below the last rank shown, 3, so the page around the user is asked for,
    // and the script after this one fails it.
    fakes::Reply top = reply(200, board_page({1, 2, 3}, 57));
    top.times = 1;
    fake.script("GET", entries_path, top);
    fake.script("GET", entries_path, reply(500, "{}"));
    test::look(hub(), hub().board_entries("starfall", "fastest-run", BoardPeriod::All, BoardScope::Global));
    // Waiting by looking adds no requests: looks during the fetch find it loading, and later ones
    // find a fresh page.
    ASSERT_TRUE(eventually([&] {
        return test::look(hub(), hub().board_entries("starfall", "fastest-run", BoardPeriod::All, BoardScope::Global)).top.has_value();
    }));
    auto view = test::look(hub(), hub().board_entries("starfall", "fastest-run", BoardPeriod::All, BoardScope::Global));
    EXPECT_FALSE(view.around);
    // Two requests show that the missing page was asked for and failed, not that it was left out.
    EXPECT_EQ(requests_to("GET", entries_path).size(), 2u);
}

TEST_F(HubViews, BoardFailedOnlyAfterARefusalAndWhileNothingRuns)
{
    const auto period = BoardPeriod::Current;
    const auto scope = BoardScope::Friends;
    // A lambda, so each use asks the hub again. It also serves as the condition for eventually().
    auto failed = [&] { return hub().board_failed("starfall", "gone", period, scope); };
    const std::string path = "/v1/apps/starfall/boards/gone/entries";
    set_status(ServerStatus::Reachable);
    EXPECT_FALSE(failed()) << "never looked at";
    // Each refusal held back until the test has looked at the fetch in flight.
    const auto first_held = std::make_shared<fakes::Hold>(), second_held = std::make_shared<fakes::Hold>();
    fakes::Reply refused = reply(404, R"({"error":"not_found"})");
    // Each scripted refusal answers one request and has its own hold, so the two fetches can be
    // let go separately.
    refused.times = 1;
    refused.hold = first_held;
    fake.script("GET", path, refused);
    refused.hold = second_held;
    fake.script("GET", path, refused);
    test::look(hub(), hub().board_entries("starfall", "gone", period, scope));
    // Not failed yet, although there is no value: a page still loading must not be shown as
    // refused.
    EXPECT_FALSE(failed()) << "in flight";
    first_held->release();
    ASSERT_TRUE(eventually(failed));
    // The refusal left no page to show. This look also starts no new fetch, since the refusal's
    // time counts for the age.
    EXPECT_FALSE(test::look(hub(), hub().board_entries("starfall", "gone", period, scope)).top);
    // A board page is due again after 30 s. The look then marks it as loading, which takes the
    // failure back until the second refusal arrives.
    clock.advance(30s);
    test::look(hub(), hub().board_entries("starfall", "gone", period, scope));
    EXPECT_FALSE(failed()) << "the next fetch runs";
    second_held->release();
    ASSERT_TRUE(eventually(failed));
    EXPECT_EQ(requests_to("GET", path).size(), 2u);
}

TEST_F(HubViews, RemovingAnEntryInvalidatesTheBoardAndASecondPressSendsNothing)
{
    const std::string delete_path = "/v1/apps/starfall/boards/fastest-run/entries/42";
    set_status(ServerStatus::Reachable);
    // Two cached pages of the board, one of them being fetched again right now, and the user's ranks.
    hub::BoardView cached;
    cached.top = social::BoardPage{};
    social::BoardEntry mine, theirs;
    mine.user.id = 42;
    theirs.user.id = 7;
    cached.top->entries = {theirs, mine};
    // The four values are the page, its fetch time, loading and stale. The second page is only
    // marked as loading, with no request behind it. The page of the other board holds the same
    // entries, to show that a removal stays within its own board.
    with_state([&](HubState& s) {
        s.board_pages[{"starfall", "fastest-run", BoardPeriod::All, BoardScope::Global}] = {cached, clock.now(), false,
                                                                                           false};
        s.board_pages[{"starfall", "fastest-run", BoardPeriod::Current, BoardScope::Friends}] = {cached, clock.now(),
                                                                                                true, false};
        s.board_pages[{"starfall", "other", BoardPeriod::All, BoardScope::Global}] = {cached, clock.now(), false,
                                                                                     false};
        s.ranks[42].value = std::vector<social::Rank>{};
    });
    const auto held = std::make_shared<fakes::Hold>();
    // Holding the answer keeps the key taken, so the second press is sure to come while the first
    // removal is running.
    fake.script("DELETE", delete_path, fakes::held_reply(held, reply(204, "")));

    const std::string key = hub::remove_entry_key("starfall", "fastest-run", 42);
    hub().remove_board_entry("starfall", "fastest-run", 42);
    EXPECT_TRUE(hub().is_busy(key));
    hub().remove_board_entry("starfall", "fastest-run", 42);
    held->release();
    // The key comes back only after the removal has been applied to the state, so the cached pages
    // can be checked right after this wait.
    ASSERT_TRUE(eventually([&] { return !hub().is_busy(key); }));
    EXPECT_EQ(requests_to("DELETE", delete_path).size(), 1u) << "the second press while busy sent nothing";

    const hub::BoardPageKey all_global{"starfall", "fastest-run", BoardPeriod::All, BoardScope::Global};
    const hub::BoardPageKey current_friends{"starfall", "fastest-run", BoardPeriod::Current, BoardScope::Friends};
    const hub::BoardPageKey other_board{"starfall", "other", BoardPeriod::All, BoardScope::Global};
    with_state([&](HubState& s) {
        const auto& idle = s.board_pages[all_global];
        // Dropping the time makes the page due at the next look. Until that answer comes, the page
        // shows without the removed entry, with only user 7 left of the two.
        EXPECT_FALSE(idle.fetched_at);
        EXPECT_FALSE(idle.stale);
        ASSERT_EQ(idle.value->top->entries.size(), 1u);
        EXPECT_EQ(idle.value->top->entries[0].user.id, 7);
        const auto& loading = s.board_pages[current_friends];
        // An answer already on its way may have been put together before the removal and could
        // bring the entry back, so it must not count as fresh.
        EXPECT_TRUE(loading.stale) << "the answer on its way is stored without a time";
        EXPECT_TRUE(s.board_pages[other_board].fetched_at);
        // The removed player's ranks are dropped whole. count() is used because the index operator
        // would add the entry again.
        EXPECT_FALSE(s.ranks.count(42));
    });

    // The stale answer's store leaves no time, so the next look fetches again.
    with_state([&](HubState& s) {
        // Plays the late answer by hand. A time is passed in, but the stale mark keeps it from
        // being stored, so the page stays due.
        hub::store_fetched(s.board_pages[current_friends], social::SocialResult<hub::BoardView>(cached), clock.now());
        EXPECT_FALSE(s.board_pages[current_friends].fetched_at);
    });
    test::look(hub(), hub().board_entries("starfall", "fastest-run", BoardPeriod::Current, BoardScope::Friends));
    EXPECT_TRUE(with_state([&](HubState& s) { return s.board_pages[current_friends].loading; }));
}

TEST_F(HubViews, AFailedRemovalIsReportedAgainstThePlayer)
{
    // Only the server's "message" is shown to the user, after the hub's own sentence. The "error"
    // code does not appear in the text.
    fake.script("DELETE", "/v1/apps/starfall/boards/fastest-run/entries/7",
                reply(403, R"({"error":"forbidden","message":"Moderators only."})"));
    hub().remove_board_entry("starfall", "fastest-run", 7); // the status is not checked
    // The error is filed under the player's id, 7, and comes from the worker, so it has to be
    // waited for.
    ASSERT_TRUE(eventually([&] { return hub().user_error(7).has_value(); }));
    EXPECT_EQ(hub().user_error(7), "Couldn't remove the leaderboard entry. Moderators only.");
}

TEST_F(HubViews, GamerpicPacksAreAskedAgainSoonUntilSomeArrive)
{
    set_status(ServerStatus::Reachable);
    // The packs have one loading flag for the whole state, not one per key as the other views do.
    auto idle = [&] { return with_state([](HubState& s) { return !s.avatars_loading; }); };
    // A failure before any packs leaves an empty record, not none.
    fakes::Reply down = reply(500, "{}");
    down.times = 1;
    fake.script("GET", "/v1/avatars", down);
    EXPECT_FALSE(test::look(hub(), hub().avatars()));
    ASSERT_TRUE(eventually(idle));
    // The failure was stored with its time, so this look reads the empty record and starts
    // nothing.
    auto packs = test::look(hub(), hub().avatars());
    ASSERT_TRUE(packs);
    EXPECT_TRUE(packs->packs.empty());

    // With no packs held the wait is 60 s, so 59 s after the failure the log still has one
    // request.
    clock.advance(59s);
    test::look(hub(), hub().avatars());
    EXPECT_TRUE(idle());
    EXPECT_EQ(requests_to("GET", "/v1/avatars").size(), 1u);
    // An empty list counts as no packs: asked again after 60 s too.
    fakes::Reply empty = reply(200, R"({"packs":[]})");
    empty.times = 1;
    // Scripts are used in order: this empty list answers once, and the pack after it answers from
    // then on.
    fake.script("GET", "/v1/avatars", empty);
    fake.script("GET", "/v1/avatars",
                reply(200, R"({"packs":[{"id":"p","name":"Pack","avatars":[{"id":"g","url":"/g.png"}]}]})"));
    clock.advance(1s);
    test::look(hub(), hub().avatars());
    ASSERT_TRUE(eventually(idle));
    ASSERT_TRUE(test::look(hub(), hub().avatars()));
    EXPECT_TRUE(test::look(hub(), hub().avatars())->packs.empty());
    // The empty list arrived at the current time, so the short wait of 60 s runs again from there.
    // This third request brings the pack.
    clock.advance(60s);
    test::look(hub(), hub().avatars());
    ASSERT_TRUE(eventually(idle));
    ASSERT_EQ(test::look(hub(), hub().avatars())->packs.size(), 1u);

    // With packs held, a failure keeps them and the next fetch waits 1800 s.
    fake.clear_scripts();
    fake.script("GET", "/v1/avatars", reply(500, "{}"));
    clock.advance(1799s);
    test::look(hub(), hub().avatars());
    EXPECT_TRUE(idle());
    clock.advance(1s);
    test::look(hub(), hub().avatars());
    ASSERT_TRUE(eventually(idle));
    // The four are the failure, the empty list, the pack and the failure after 1800 s. The last
    // one must not replace the pack by an empty record, as the first did when nothing was held.
    EXPECT_EQ(requests_to("GET", "/v1/avatars").size(), 4u);
    EXPECT_EQ(test::look(hub(), hub().avatars())->packs.size(), 1u);
}

TEST(HubAbsoluteUrl, AddressesFromTheServer)
{
    struct Case {
        const char* base;
        const char* address;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"https://s.example/", "/a/b.png", "https://s.example/a/b.png"},
        {"https://s.example//", "/a.png", "https://s.example/a.png"},
        {"https://s.example", "https://cdn.example/x.png", "https://cdn.example/x.png"},
        {"https://s.example", "http://", "http://"},
        {"https://s.example", "//evil.example/x.png", std::nullopt},
        {"https://s.example", "a.png", std::nullopt},
        {"https://s.example", "", std::nullopt},
        {"https://s.example", "file:///etc/passwd", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hub::absolute_url(c.base, c.address), c.url) << c.base << " " << c.address;
}

} // namespace
