// The request workers of the friends, profile and feed pages against the fake social server:
// busy keys always given back, what each stores on success and on failure, follow-up fetches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/workers.hpp"
#include "support/test_support.hpp"

namespace hub::test {
namespace {

// As in a real failure the default body is an error object, so failing cases need just the status;
// times is handed on to the fake server's script.
fakes::Reply answer(int status, std::string body = R"({"error":"x"})", int times = 1)
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.times = times;
    return reply;
}

using Workers = HubFixture;

// A 404 on removal means the friendship is gone already, which is what was asked for, so no
// sentence is stored and the lists are refreshed as after a success.
TEST_F(Workers, AFriendRemovalAnswered404IsDoneAndTheListsAreFetchedAgain)
{
    // The answer waits until both presses are in: the first press stays busy until then.
    auto held = std::make_shared<fakes::Hold>();
    server.script("DELETE", "/v1/friends/101", fakes::held_reply(held, answer(404)));
    hub->friend_action(101, false);
    EXPECT_TRUE(hub->is_busy("friend:101"));
    hub->friend_action(101, false); // a second press while busy sends nothing
    held->release();
    // The key alone would not tell whether the follow-up fetch has finished, so the wait also asks
    // for the lists, which that fetch fills.
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("friend:101") && state().friends.has_value(); }));
    EXPECT_FALSE(hub->user_error(101));
    EXPECT_EQ(count_requests(server, "DELETE", "/v1/friends/101"), 1u);
    // The user's profile was never opened: only the lists.
    EXPECT_EQ(count_requests(server, "GET", "/v1/friends"), 1u);
    EXPECT_EQ(count_requests(server, "GET", "/v1/users/101"), 0u);
}

TEST_F(Workers, AFailedFriendRequestKeepsItsSentenceAndStillRefreshesTheLists)
{
    server.script("POST", "/v1/friends/200", answer(503));
    // An entry in profiles stands for a profile that was opened, so the follow-up fetches it along
    // with the lists. Its display name is still empty, so "Zed" can come from nowhere but that
    // fetch.
    hub->shared()->with([](HubState& s) { s.profiles[200].user.id = 200; });
    server.script("GET", "/v1/users/200",
                  answer(200, R"({"id":200,"username":"zed","display_name":"Zed","friendship":"none"})"));
    hub->friend_action(200, true);
    ASSERT_TRUE(eventually([&] { return state().profiles.at(200).user.display_name == "Zed"; }));
    // The follow-up fetches succeed after the failed request, and their success must not wipe its
    // sentence.
    EXPECT_TRUE(hub->user_error(200));
    EXPECT_FALSE(hub->is_busy("friend:200"));
    EXPECT_EQ(count_requests(server, "GET", "/v1/friends"), 1u);
}

// The invite first fetches the signed-in user's profile. The lobby link found there replaces the
// given text when the activity is for the invited app, has a lobby and its join is a lobby link;
// otherwise the given text goes out, or no "join" at all when none was given.
TEST_F(Workers, ALobbyInviteSendsTheFreshLobbyLinkOnlyWhenTheProfileShowsOne)
{
    struct C {
        std::string name;
        nlohmann::json activity; // of the fresh profile
        std::optional<std::string> given;
        std::optional<std::string> sent;
    };
    // The link ends in the id of the lobby below, so the two belong together.
    const std::string link = "ovra://lobby/abcdefghijkl";
    const nlohmann::json lobby = {{"id", "abcdefghijkl"}, {"state", "open"}, {"members", 1}, {"max_players", 4}};
    const std::vector<C> cases = {
        {"own lobby link", {{"state", "playing"}, {"app", "starfall"}, {"join", link}, {"lobby", lobby}}, "given", link},
        {"plain address", {{"state", "hosting"}, {"app", "starfall"}, {"join", "10.0.0.2:7777"}, {"lobby", lobby}},
         "given", "given"},
        {"another app", {{"state", "playing"}, {"app", "pixel-forge"}, {"join", link}, {"lobby", lobby}}, std::nullopt,
         std::nullopt},
        {"no lobby", {{"state", "playing"}, {"app", "starfall"}, {"join", link}}, "given", "given"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the sample profile and swaps just the activity, so each case differs in
        // nothing else.
        nlohmann::json me = nlohmann::json::parse(::test::read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / "me.json"));
        me["presence"]["activity"] = c.activity;
        // The log is emptied for each case, so the loop over the requests below finds this case's
        // invite and not an earlier one.
        server.clear_log();
        server.script("GET", "/v1/me", answer(200, me.dump()));
        server.script("POST", "/v1/invites", answer(201, R"({"id":"inv-new"})"));
        hub->send_invite(101, "starfall", c.given);
        ASSERT_TRUE(eventually([&] { return hub->is_invite_sent(101, "starfall"); }));
        // Stays empty when the body has no "join", which tells a field left out from one sent with
        // some text.
        std::optional<std::string> join;
        for (const auto& r : server.requests())
            if (r.path == "/v1/invites") {
                const auto body = nlohmann::json::parse(r.body);
                EXPECT_EQ(body["to"], 101);
                if (body.contains("join")) join = body["join"].get<std::string>();
            }
        EXPECT_EQ(join, c.sent);
        // All cases invite the same user to the same app; a mark left behind would end the next
        // case's wait before its invite was sent.
        hub->shared()->with([](HubState& s) { s.invites_sent.clear(); });
    }
}

TEST_F(Workers, AFailedLobbyInviteLeavesThePairUnmarked)
{
    server.script("POST", "/v1/invites", answer(403, R"({"error":"forbidden"})"));
    hub->send_invite(101, "starfall", std::nullopt);
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("invite:101:starfall"); }));
    // The mark is what shows an invite as sent, so a refused one must not set it; the key is freed
    // and a sentence stored instead.
    EXPECT_FALSE(hub->is_invite_sent(101, "starfall"));
    EXPECT_TRUE(hub->user_error(101));
}

// The older page is empty and so brings no new cursor. Its "more" flag still has to be taken, or
// the feed would go on asking for the same page.
TEST_F(Workers, AnOlderFeedPageWithACursorAlwaysTakesThePagesMoreFlag)
{
    tick(); // the first page: six events, more = true
    ASSERT_EQ(state().feed.size(), 6u);
    server.script("GET", "/v1/feed", answer(200, R"({"events":[],"more":false})"));
    hub->load_older_feed();
    hub->load_older_feed(); // one at a time
    ASSERT_TRUE(eventually([&] { return !state().feed_loading; }));
    EXPECT_FALSE(state().feed_more);
    std::vector<std::string> queries;
    for (const auto& r : server.requests())
        if (r.path == "/v1/feed") queries.push_back(r.query);
    // The cursor is the id of the last event held. Two queries in all, the first page and this
    // one, show that the second call sent nothing.
    EXPECT_EQ(queries.back(), "before=5001");
    EXPECT_EQ(queries.size(), 2u);
}

TEST_F(Workers, LoadingTheSignedInUsersOwnProfileAlsoReplacesMe)
{
    // Calling the job on a worker made here runs it on the test's own thread, so the state can be
    // read straight after it without waiting.
    Worker worker(hub->api_client().client, hub->shared(), repaint.handle(), std::nullopt);
    server.script("GET", "/v1/users/42", answer(200, ::test::read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / "me.json")));
    // User 42 is the signed-in one, so the reply is stored both as me and under profiles; no tick
    // has run in this test to fill me.
    load_profile_job(worker, 42);
    const HubState s = state();
    ASSERT_TRUE(s.me);
    EXPECT_EQ(s.me->user.id, 42);
    EXPECT_TRUE(s.profiles.contains(42));

    Worker failing(hub->api_client().client, hub->shared(), repaint.handle(), std::nullopt);
    server.script("GET", "/v1/users/7", answer(404, R"({"error":"not_found"})"));
    // A failed load stores a sentence but no profile entry, as an empty entry would look like a
    // loaded profile.
    load_profile_job(failing, 7);
    EXPECT_TRUE(hub->user_error(7));
    EXPECT_FALSE(state().profiles.contains(7));
}

} // namespace
} // namespace hub::test
