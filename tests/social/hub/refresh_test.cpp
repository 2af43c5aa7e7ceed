// The refresh cycle against the fake social server: back-off by the heartbeat's failure kind on
// the fake clock, what a refresh fetches and stores, the heartbeat's body, the 4xx retry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "social/hub/refresh.hpp"
#include "social/push.hpp"

namespace hub::test {
namespace {

using std::chrono::seconds;

// Builds a reply for the fake server's script. `times` is how many requests it answers before the
// server goes back to its sample replies: a 503 with 5 fails five heartbeats and the sixth
// succeeds. The body is an error, so a test that needs another one replaces it before scripting.
fakes::Reply status_reply(int status, std::vector<std::pair<std::string, std::string>> headers = {}, int times = 1)
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = R"({"error":"unavailable"})";
    reply.headers = std::move(headers);
    reply.times = times;
    return reply;
}

using RefreshCycle = HubFixture;

TEST_F(RefreshCycle, FirstRefreshFetchesEverythingAndMakesTheServerReachable)
{
    // The clock stands still during a tick, so the wake time can be compared exactly with this
    // start plus the 30 second period.
    const Clock::time_point start = clock.now();
    EXPECT_EQ(tick(), start + seconds(30));
    const HubState s = state();
    EXPECT_EQ(s.status, ServerStatus::Reachable);
    ASSERT_TRUE(s.me);
    EXPECT_EQ(s.me->user.id, 42);
    EXPECT_TRUE(s.profiles.contains(42));
    EXPECT_TRUE(s.friends);
    EXPECT_TRUE(s.catalog);
    EXPECT_TRUE(s.feed_loaded);
    EXPECT_FALSE(s.feed.empty());
    EXPECT_EQ(s.heartbeat.server_time, 1767261600);
    // The heartbeat is the one POST among these paths. Wrapping the literal in std::string makes
    // the comparison look at the text and not at two pointers.
    for (const char* path : {"/v1/heartbeat", "/v1/friends", "/v1/me", "/v1/feed", "/v1/catalog"})
        EXPECT_TRUE(server.wait_for_request(path == std::string("/v1/heartbeat") ? "POST" : "GET", path, 1s)) << path;

    // The next one waits for the timer and fetches only what it lacks.
    server.clear_log();
    // One second short of the timer the tick must send nothing and still name the same wake time,
    // not one counted anew from now.
    clock.set(start + seconds(29));
    EXPECT_EQ(tick(), start + seconds(30));
    EXPECT_TRUE(server.requests().empty());
    clock.set(start + seconds(30));
    tick();
    EXPECT_EQ(count_requests(server, "POST", "/v1/heartbeat"), 1u);
    // Friends are fetched again with the heartbeat, while the profile, feed and catalog are
    // already held and are left out.
    EXPECT_EQ(count_requests(server, "GET", "/v1/friends"), 1u);
    EXPECT_EQ(count_requests(server, "GET", "/v1/me"), 0u);
    EXPECT_EQ(count_requests(server, "GET", "/v1/feed"), 0u);
    EXPECT_EQ(count_requests(server, "GET", "/v1/catalog"), 0u);
}

TEST_F(RefreshCycle, FiveServerErrorsBackOffThirtyToThreeHundredSecondsAndOneSuccessResets)
{
    // Five failures are scripted, so the sixth tick, after the loop, gets the sample's good reply.
    server.script("POST", "/v1/heartbeat", status_reply(503, {}, 5));
    std::vector<seconds> gaps;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point now = clock.now();
        const Clock::time_point wake = tick();
        const HubState s = state();
        ASSERT_TRUE(s.retry_at);
        // Measured from the time of the tick that failed, which is exact because the fake clock
        // has not moved since.
        gaps.push_back(std::chrono::duration_cast<seconds>(*s.retry_at - now));
        EXPECT_EQ(s.status, ServerStatus::Unreachable);
        // Nothing starts before the back-off time, and the tick wakes for it.
        clock.set(*s.retry_at - 1s);
        // Calls the hub directly, not the fixture's tick: that one waits until no refresh is
        // running and would hide one started too early.
        EXPECT_EQ(hub->tick(clock.now(), std::nullopt, {}), *s.retry_at);
        EXPECT_FALSE(state().refreshing);
        EXPECT_GE(wake, now);
        // Puts the clock on the retry time itself, at which the next round's tick, or the one
        // after the loop, may start its refresh.
        clock.set(*s.retry_at);
    }
    // The wait doubles with each failure in a row and is capped: a fifth doubling step would give
    // 480 seconds, but 300 is expected.
    EXPECT_EQ(gaps, (std::vector<seconds>{seconds(30), seconds(60), seconds(120), seconds(240), seconds(300)}));
    EXPECT_EQ(count_requests(server, "GET", "/v1/friends"), 0u); // nothing after a failed heartbeat

    tick();
    const HubState s = state();
    EXPECT_EQ(s.status, ServerStatus::Reachable);
    EXPECT_EQ(s.failures, 0u);
    EXPECT_FALSE(s.retry_at);
}

TEST_F(RefreshCycle, UnauthorizedTwiceRetriesAfterFiveSecondsThenStopsForThreeHundred)
{
    // The first 401 uses up the quick retry and the second stops the hub; the third heartbeat gets
    // the sample's good reply.
    server.script("POST", "/v1/heartbeat", status_reply(401, {}, 2));
    Clock::time_point now = clock.now();
    tick();
    HubState s = state();
    EXPECT_EQ(s.status, ServerStatus::Unknown);
    EXPECT_TRUE(s.auth_retried);
    ASSERT_TRUE(s.retry_at);
    EXPECT_EQ(*s.retry_at - now, seconds(5));

    // Moves `now` along with the clock, so the 300 seconds below count from the second attempt and
    // not from the first.
    clock.set(now = *s.retry_at);
    tick();
    s = state();
    EXPECT_EQ(s.status, ServerStatus::Stopped);
    ASSERT_TRUE(s.retry_at);
    EXPECT_EQ(*s.retry_at - now, seconds(300));

    // Stopped is not the end: the cycle runs on at its back-off and a success makes it reachable.
    clock.set(*s.retry_at);
    tick();
    s = state();
    EXPECT_EQ(s.status, ServerStatus::Reachable);
    EXPECT_FALSE(s.auth_retried);
}

TEST_F(RefreshCycle, ASuccessBetweenTwoUnauthorizedAnswersGivesTheQuickRetryAgain)
{
    // Each round is one 401 followed by a success. If the success did not clear auth_retried, the
    // second round's 401 would stop the hub for 300 seconds instead of waiting 5.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.script("POST", "/v1/heartbeat", status_reply(401));
        const Clock::time_point now = clock.now();
        tick();
        ASSERT_TRUE(state().retry_at);
        EXPECT_EQ(*state().retry_at - now, seconds(5));
        EXPECT_NE(state().status, ServerStatus::Stopped);
        clock.set(*state().retry_at);
        tick();
        EXPECT_EQ(state().status, ServerStatus::Reachable);
        // After a success the next refresh is due 30 seconds on; without this step the next
        // round's tick would send no heartbeat and leave its scripted 401 unused.
        clock.set(clock.now() + seconds(30));
    }
}

TEST_F(RefreshCycle, TheProfileIsFetchedFirstOnEveryTenthRefreshAndAfterRecordedSessions)
{
    std::vector<int> with_me;
    for (int n = 1; n <= 21; ++n) {
        // Cleared each round, so a profile request found below belongs to refresh n alone.
        server.clear_log();
        tick();
        if (count_requests(server, "GET", "/v1/me") > 0) with_me.push_back(n);
        clock.set(clock.now() + seconds(30));
    }
    // Refresh 1 has no profile yet; after that the count itself decides, giving 10 and 20 and not
    // 11 and 21.
    EXPECT_EQ(with_me, (std::vector<int>{1, 10, 20}));

    server.clear_log();
    fakes::Reply taken = status_reply(201);
    taken.body = R"({"total_secs":60})";
    server.script("POST", "/v1/sessions", taken);
    // The loop left the clock at the time of refresh 22, which is not a tenth one, so the profile
    // request must come from the session just recorded.
    tick(std::nullopt, {{"11111111-1111-4111-8111-111111111111", "starfall", 100, 160}});
    EXPECT_EQ(count_requests(server, "GET", "/v1/me"), 1u);
}

TEST_F(RefreshCycle, RateLimitedWaitsTheServersSecondsWithinOneToThreeHundred)
{
    struct C {
        std::vector<std::pair<std::string, std::string>> headers;
        seconds delay;
    };
    // A wait of 0 is raised to 1 second, 12 is kept, 900 is cut to 300, and a reply without the
    // header gives 30.
    const std::vector<C> cases = {
        {{{"Retry-After", "0"}}, seconds(1)},
        {{{"Retry-After", "12"}}, seconds(12)},
        {{{"Retry-After", "900"}}, seconds(300)},
        {{}, seconds(30)},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.delay.count());
        server.script("POST", "/v1/heartbeat", status_reply(429, c.headers));
        const Clock::time_point now = clock.now();
        tick();
        const HubState s = state();
        ASSERT_TRUE(s.retry_at);
        EXPECT_EQ(*s.retry_at - now, c.delay);
        EXPECT_EQ(s.status, ServerStatus::Unknown);
        // Being rate limited is not counted as a failure, so these four replies in a row do not
        // lengthen the back-off for later server errors.
        EXPECT_EQ(s.failures, 0u);
        clock.set(*s.retry_at);
    }
}

TEST_F(RefreshCycle, TheHeartbeatBodyCarriesTheActivityWithItsKeysInOrder)
{
    social::Activity activity;
    activity.state = social::PlayState::Playing;
    activity.app = "starfall";
    activity.join = "ovra://join/starfall/lobby-1";
    activity.since = 1767261000;
    tick(activity);
    std::string body;
    for (const auto& r : server.requests())
        if (r.path == "/v1/heartbeat") body = r.body;
    // A missing key gives npos, the largest value, which would pass on the right of a less-than
    // check. It then fails as the left side of the next one, and the last key, `state`, has its
    // own check against npos.
    const auto pos = [&](const char* key) { return body.find(key); };
    EXPECT_LT(pos("\"activity\""), pos("\"app\"")) << body;
    EXPECT_LT(pos("\"app\""), pos("\"join\"")) << body;
    EXPECT_LT(pos("\"join\""), pos("\"since\"")) << body;
    EXPECT_LT(pos("\"since\""), pos("\"state\"")) << body;
    EXPECT_NE(pos("\"state\""), std::string::npos) << body;
    const auto sent = nlohmann::json::parse(body);
    EXPECT_EQ(sent["activity"]["app"], "starfall");
    EXPECT_EQ(sent["activity"]["state"], "playing");

    // An activity that fails the check goes out as null, and does not start a refresh per frame.
    server.clear_log();
    social::Activity bad = activity;
    bad.app = std::string(65, 'a');
    // One second is far from the 30 second timer, so the changed activity is what starts this
    // refresh. The second tick with the same bad activity must start none, which is why one
    // heartbeat is expected for both.
    clock.set(clock.now() + 1s);
    tick(bad);
    clock.set(clock.now() + 1s);
    tick(bad);
    ASSERT_EQ(count_requests(server, "POST", "/v1/heartbeat"), 1u);
    for (const auto& r : server.requests())
        if (r.path == "/v1/heartbeat") {
            EXPECT_EQ(nlohmann::json::parse(r.body), nlohmann::json::parse(R"({"activity":null})"));
        }
}

TEST_F(RefreshCycle, AHeartbeatRefusedForItsActivityGoesAgainWithoutIt)
{
    fakes::Reply refused = status_reply(422);
    refused.body = R"({"error":"invalid_activity"})";
    // Scripted once, so the second heartbeat gets the sample's good reply.
    server.script("POST", "/v1/heartbeat", refused);
    social::Activity activity;
    activity.app = "starfall";
    testing::internal::CaptureStderr();
    tick(activity);
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> bodies;
    for (const auto& r : server.requests())
        if (r.path == "/v1/heartbeat") bodies.push_back(r.body);
    // Both heartbeats come from one tick with the clock standing still: the resend belongs to the
    // same refresh and waits for no back-off.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_FALSE(nlohmann::json::parse(bodies[0])["activity"].is_null());
    EXPECT_TRUE(nlohmann::json::parse(bodies[1])["activity"].is_null());
    EXPECT_EQ(state().status, ServerStatus::Reachable);
    // Written at most once per process (another case in this program may have written it).
    EXPECT_TRUE(err.empty() || err == "social server refused a heartbeat (422 invalid_activity); carrying on\n") << err;
}

TEST_F(RefreshCycle, AHelloDuringABackOffWaitsForIt)
{
    server.script("POST", "/v1/heartbeat", status_reply(503));
    tick();
    const Clock::time_point retry = *state().retry_at;
    // Sets the flag straight in the shared state, so the test needs no push channel.
    hub->shared()->with([](HubState& s) { s.refresh_now = true; });
    clock.set(retry - 1s);
    tick();
    EXPECT_TRUE(state().refresh_now);
    // The one heartbeat logged is the 503 from the first tick; the waiting flag has added none.
    EXPECT_EQ(count_requests(server, "POST", "/v1/heartbeat"), 1u);
    clock.set(retry);
    tick(); // the back-off's own refresh; the hello is taken by the next free tick
    EXPECT_TRUE(state().refresh_now);
    server.clear_log();
    // One second after a good refresh the timer is not due, so the flag is what starts this one.
    clock.set(retry + 1s);
    tick();
    EXPECT_FALSE(state().refresh_now);
    // The refresh at the retry time already loaded the feed, and a timed refresh would skip it, so
    // this request shows that the hello was acted on.
    EXPECT_EQ(count_requests(server, "GET", "/v1/feed"), 1u); // a hello refresh fetches the feed
}

// The friends read online first, then by name, whatever brought the list: the server's reply (the
// sample lists Juno first) or a push, so the rows never jump between the two.
TEST_F(RefreshCycle, FriendsKeepOneOrderAcrossRefreshesAndPresencePushes)
{
    // Reads the list through the hub's own friends() call, so the order checked is the one its
    // callers get. Without a list it returns no names.
    auto names = [&] {
        std::vector<std::string> out;
        if (auto lists = hub->friends())
            for (const auto& f : lists->friends) out.push_back(f.display_name);
        return out;
    };
    // Parses the text as a real push and applies it under the lock. The fixture's hub runs no push
    // thread, so no other push can change the list in between.
    auto push = [&](const std::string& text) {
        auto presence = social::Push::deserialize(text);
        ASSERT_TRUE(presence) << text;
        hub->shared()->with([&](HubState& s) { s.receive_push(*presence); });
    };
    // The first three are online and the last is offline, so online first and plain name order
    // agree here. They part once Bram goes offline: he then follows Juno but still precedes the
    // last name.
    const std::vector<std::string> by_name = {"Bram", "Ilse", "Juno", "Tom\u00e1s"};

    tick();
    EXPECT_EQ(names(), by_name);
    // Juno stops playing but stays online: nothing moves.
    push(R"({"type":"presence","user":{"id":101,"username":"juno","display_name":"Juno","avatar_frame":"none",
             "featured_badges":[],"presence":{"online":true,"last_seen":1767261540,"activity":null}}})");
    EXPECT_EQ(names(), by_name);
    // Bram goes offline: he joins the offline ones by name.
    push(R"({"type":"presence","user":{"id":102,"username":"bram","display_name":"Bram","avatar_frame":"none",
             "featured_badges":[],"presence":{"online":false,"last_seen":1767261600,"activity":null}}})");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ilse", "Juno", "Bram", "Tom\u00e1s"}));
    // The next refresh brings him back online, in his place.
    clock.set(clock.now() + seconds(30));
    // The server's sample was not changed by the pushes, so its friends reply still has Bram
    // online and replaces the pushed state.
    tick();
    EXPECT_EQ(names(), by_name);
}

TEST(FeedPage, TheMoreFlagFollowsTheFirstPageOnlyWhileTheFeedIsShort)
{
    // With 25 events held, a first page that says there is no more leaves the flag true; with 15
    // held, the same page turns it false.
    for (const auto& [held, page_more, expected] :
         std::vector<std::tuple<int, bool, bool>>{{25, false, true}, {15, false, false}}) {
        HubState s;
        for (int i = 0; i < held; ++i) {
            social::FeedEvent e;
            e.id = 1000 - i;
            s.feed.edit().push_back(e);
        }
        s.feed_loaded = true;
        // Starts true in both cases, so a false afterwards can only come from the page.
        s.feed_more = true;
        RefreshResults results;
        // The page carries no events, so it adds nothing to the number held and the flag is all
        // that it brings.
        results.feed = social::FeedPage{{}, page_more};
        store_refresh(s, std::move(results));
        EXPECT_EQ(s.feed_more, expected) << held;
    }
}

} // namespace
} // namespace hub::test
