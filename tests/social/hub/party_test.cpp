// The hub's party requests against the fake social server: the launch loop on a recording sleep,
// the revision rule for replies, removals that count a 404 as done, and invites answered once.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "social/hub/state.hpp"

namespace hub::test {
namespace {

// `times` is how many requests in a row get this reply before the next scripted one takes over.
fakes::Reply party_reply(int status, std::string body, int times = 1)
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.times = times;
    return reply;
}

nlohmann::json party_member(std::int64_t id, std::string name)
{
    return {{"id", id}, {"username", name}, {"display_name", name}, {"presence", {{"online", true}}}};
}

// A party reply: party `id` at revision `rev`, with a launch of `launch_app` (ready or not) when given.
std::string party_body(std::string id, std::uint64_t rev, std::optional<std::string> launch_app = std::nullopt,
                       bool ready = false)
{
    // The two members are objects and not pairs that begin with a string, so nlohmann turns their
    // braces into an array.
    nlohmann::json party = {{"id", id}, {"leader", 42}, {"members", {party_member(42, "Mae"), party_member(103, "Ilse")}},
                            {"app", "starfall"}, {"rev", rev}};
    // Without a launch the key is left out altogether. The launch loop takes such a reply as "not
    // ready yet" and goes on.
    if (launch_app) party["launch"] = {{"id", 9}, {"app", *launch_app}, {"ready", ready}, {"at", 1767261000}};
    return nlohmann::json{{"party", party}}.dump();
}

// An explicit null, which tells the hub that there is no party: it drops the one it holds.
const std::string no_party = R"({"party":null})";

// Replaces the hub's sleep with one that records the length and returns at once, so a launch with
// 14 pauses of three seconds runs in a moment. The mutex guards `sleeps`, which the launch fills
// in the background while the test waits.
struct HubParty : HubFixture {
    std::mutex mutex;
    std::vector<Clock::duration> sleeps;
    std::function<void(std::size_t)> on_sleep; // called with the number of the pause

    HubParty()
    {
        // A launch and an accept are turned down in any other case the tests try, so the tests
        // start from a reachable server and set another status where they need it.
        hub->shared()->with([](HubState& s) { s.status = ServerStatus::Reachable; });
        hub->set_sleep([this](Clock::duration d) {
            std::size_t n;
            {
                // The lock ends before on_sleep runs, so a hook may call into the hub or take the
                // mutex itself without blocking on this one.
                std::lock_guard lock(mutex);
                sleeps.push_back(d);
                n = sleeps.size();
            }
            if (on_sleep) on_sleep(n);
        });
    }
    // The `ready` flag of each launch request in the order the server saw them, which shows both
    // how many were sent and which of them claimed to be ready.
    std::vector<bool> launch_ready_flags()
    {
        std::vector<bool> flags;
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.path == "/v1/party/launch") {
                auto body = nlohmann::json::parse(r.body);
                EXPECT_EQ(body.at("app"), "starfall");
                flags.push_back(body.at("ready").get<bool>());
            }
        return flags;
    }
    bool launch_ended() { return !hub->party_launching().has_value(); }
};

TEST_F(HubParty, AServerThatNeverReportsReadySees15Requests3sApartTheLastOneReady)
{
    // Not ready in all 15 replies, so the loop can end only by running out of attempts.
    server.script("POST", "/v1/party/launch", party_reply(200, party_body("party-3", 5, "starfall", false), 15));
    hub->launch_party("starfall");
    // Set before launch_party returns, which is what lets the second press below be turned away
    // without a request.
    EXPECT_EQ(hub->party_launching(), "starfall");
    hub->launch_party("starfall"); // a second press while one runs starts nothing
    ASSERT_TRUE(eventually([&] { return launch_ended(); }));
    // The first 14 requests say the player isn't ready; the 15th says ready although the server
    // never did, so that the launch doesn't wait for ever.
    std::vector<bool> expected(14, false);
    expected.push_back(true);
    EXPECT_EQ(launch_ready_flags(), expected);
    std::lock_guard lock(mutex);
    // Pauses lie between requests, so 15 requests make 14 of them and none follows the last.
    EXPECT_EQ(sleeps, std::vector<Clock::duration>(14, std::chrono::seconds(3)));
}

TEST_F(HubParty, TheLaunchLoopStopsEarly)
{
    struct C {
        std::string name;
        std::vector<fakes::Reply> replies;
        std::size_t requests;
        std::optional<std::string> error;
        std::optional<std::uint64_t> stored_rev; // none: no party stored
    };
    // A launch counts as ready only when it is for the app asked for, so pixel-forge being ready
    // doesn't end the loop. A null party ends it without an error and clears the stored one. A 503
    // ends it with an error, and revision 5 from the answer before it stays.
    const std::vector<C> cases = {
        {"ready at the third answer",
         {party_reply(200, party_body("party-3", 5, "starfall", false), 2), party_reply(200, party_body("party-3", 7, "starfall", true))},
         3, std::nullopt, 7},
        {"a launch of another app keeps it going",
         {party_reply(200, party_body("party-3", 5, "pixel-forge", true)), party_reply(200, party_body("party-3", 6, "starfall", true))},
         2, std::nullopt, 6},
        {"the party disbanded", {party_reply(200, party_body("party-3", 5)), party_reply(200, no_party)}, 2, std::nullopt,
         std::nullopt},
        {"a failed attempt", {party_reply(200, party_body("party-3", 5)), party_reply(503, "{}")}, 2,
         "Couldn't reach the server.", 5},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_scripts();
        // count_requests reads the whole log, so requests of the row before would be counted
        // again.
        server.clear_log();
        // Revisions of the same party don't go back: with revision 7 left from the first row, the
        // second row's 6 would be dropped as stale.
        hub->shared()->with([](HubState& s) { s.heartbeat.party.reset(); });
        for (const fakes::Reply& r : c.replies) server.script("POST", "/v1/party/launch", r);
        hub->launch_party("starfall");
        ASSERT_TRUE(eventually([&] { return launch_ended(); }));
        EXPECT_EQ(count_requests(server, "POST", "/v1/party/launch"), c.requests);
        EXPECT_EQ(hub->party_error(), c.error);
        const auto party = hub->party();
        EXPECT_EQ(party ? std::optional(party->rev) : std::nullopt, c.stored_rev);
    }
}

TEST_F(HubParty, LeavingDuringTheLaunchEndsItAtItsNextAnswerWithoutStoringIt)
{
    server.script("POST", "/v1/party/launch", party_reply(200, party_body("party-3", 5, "starfall", false), 15));
    std::atomic<bool> left = false;
    // Runs in the launch's own pause, after the second answer and before the third request, so the
    // leave falls at the same point in every run. It is set before the launch starts, because the
    // launch reads it from the background.
    on_sleep = [&](std::size_t n) {
        if (n == 2) {
            hub->leave_party();
            left = true;
        }
    };
    hub->launch_party("starfall");
    // `left` is checked as well as the request, so the hook has finished with this test's locals
    // before they can go away.
    ASSERT_TRUE(eventually([&] { return left && count_requests(server, "POST", "/v1/party/leave") == 1; }));
    // The third request is still sent; its answer is dropped and no fourth follows.
    ASSERT_TRUE(eventually([&] { return count_requests(server, "POST", "/v1/party/launch") == 3; }));
    // A request that must not come can't be waited for; this gives a fourth one time to show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count_requests(server, "POST", "/v1/party/launch"), 3u);
    // The third answer still carries party-3. Storing it would put the player back into the party
    // just left.
    EXPECT_FALSE(hub->party());
    EXPECT_FALSE(hub->party_error());
    std::lock_guard lock(mutex);
    // The loop ends on the third answer itself and doesn't pause again.
    EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(HubParty, ALaunchStartsOnlyWhileReachable)
{
    hub->shared()->with([](HubState& s) { s.status = ServerStatus::Unreachable; });
    hub->launch_party("starfall");
    // Checked straight after the call: the launch is refused on the spot and isn't kept for when
    // the server comes back.
    EXPECT_FALSE(hub->party_launching());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(count_requests(server, "POST", "/v1/party/launch"), 0u);
}

TEST_F(HubParty, AReplyNeverRollsBackANewerRevisionOfTheSameParty)
{
    struct C {
        std::string name;
        std::string reply;
        std::optional<std::string> id; // the party kept
        std::optional<std::uint64_t> rev;
    };
    // Revisions are compared only within one party. Against the held party-3 at 5, a reply with 4
    // is dropped, but party-9 at 1 replaces it, since its count has nothing to do with the other.
    // A null party has no revision and clears the held one.
    const std::vector<C> cases = {
        {"older revision", party_body("party-3", 4), "party-3", 5},
        {"equal revision", party_body("party-3", 5), "party-3", 5},
        {"newer revision", party_body("party-3", 6), "party-3", 6},
        {"another party", party_body("party-9", 1), "party-9", 1},
        {"no party", no_party, std::nullopt, std::nullopt},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the held party back for each row, as the row before may have replaced or cleared
        // it, and plants an old error to see it go.
        hub->shared()->with([](HubState& s) {
            social::Party held;
            held.id = "party-3";
            held.rev = 5;
            held.leader = 42;
            s.heartbeat.party = held;
            s.party_error = "old";
        });
        server.script("POST", "/v1/party/invites", party_reply(200, c.reply));
        hub->invite_to_party(105);
        // The key goes when the reply has been dealt with, so the party and the error can be read
        // after this.
        ASSERT_TRUE(eventually([&] { return !hub->is_busy("party-invite:105"); }));
        const auto party = hub->party();
        EXPECT_EQ(party ? std::optional(party->id) : std::nullopt, c.id);
        EXPECT_EQ(party ? std::optional(party->rev) : std::nullopt, c.rev);
        EXPECT_FALSE(hub->party_error()); // cleared by any success
    }
    // The body names the invited person and nothing else; the server knows the party from the
    // sender.
    EXPECT_EQ(nlohmann::json::parse(server.requests().back().body), nlohmann::json({{"to", 105}}));
}

TEST_F(HubParty, RemovalsCountA404AsDoneAndRefreshTheParty)
{
    // Holds the first kick's answer back, so that the second press surely meets a busy key instead
    // of racing the reply.
    const auto held = std::make_shared<fakes::Hold>();
    // the kick is still on its way when it is pressed again
    server.script("DELETE", "/v1/party/members/103", fakes::held_reply(held, party_reply(404, R"({"error":"not_found"})")));
    server.script("DELETE", "/v1/party/invites/pinv-11", party_reply(404, R"({"error":"not_found"})"));
    hub->kick_from_party(103);
    hub->kick_from_party(103); // busy: nothing more is sent
    hub->withdraw_party_invite("pinv-11");
    held->release();
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("party-kick:103") && !hub->is_busy("party-withdraw:pinv-11"); }));
    EXPECT_EQ(count_requests(server, "DELETE", "/v1/party/members/103"), 1u);
    // One fetch for the kick and one for the withdrawal. A 404 means the member or invite is
    // already gone, so the held party is out of date just as after a success.
    EXPECT_EQ(count_requests(server, "GET", "/v1/party"), 2u);
    ASSERT_TRUE(hub->party());
    // The test scripts no party itself; this one came with the fetch.
    EXPECT_EQ(hub->party()->id, "party-3");
}

TEST_F(HubParty, AFailedRemovalKeepsThePartyAndSkipsTheFetch)
{
    // Unlike a 404, a 403 means the member is still there, so nothing has changed that a fetch
    // could show. The message in the body is shown as it stands.
    server.script("DELETE", "/v1/party/members/103", party_reply(403, R"({"error":"not_leader","message":"Only the leader can do that."})"));
    hub->kick_from_party(103);
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("party-kick:103"); }));
    EXPECT_EQ(hub->party_error(), "Only the leader can do that.");
    EXPECT_EQ(count_requests(server, "GET", "/v1/party"), 0u);
}

// Written straight into the heartbeat by the tests below, as if the last refresh had brought it.
social::PartyInvite received_invite(std::string id)
{
    social::PartyInvite invite;
    invite.id = std::move(id);
    invite.party_id = "party-7";
    invite.from.id = 105;
    invite.from.display_name = "Reza";
    return invite;
}

TEST_F(HubParty, AcceptingWhileUnreachableKeepsTheInviteAndSaysWhy)
{
    hub->shared()->with([](HubState& s) {
        s.status = ServerStatus::Unreachable;
        s.heartbeat.party_invites = {received_invite("pinv-12")};
    });
    hub->accept_party_invite("pinv-12");
    // An accept that can't be sent must not hide the invite, or the player would lose it without
    // having joined.
    EXPECT_EQ(hub->party_invites().size(), 1u);
    EXPECT_EQ(hub->party_error(), "Couldn't reach the server.");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(count_requests(server, "POST", "/v1/party/invites/pinv-12/accept"), 0u);
}

TEST_F(HubParty, AnAcceptHidesTheInviteAndARefusedOneShowsItAgain)
{
    hub->shared()->with([](HubState& s) { s.heartbeat.party_invites = {received_invite("pinv-12"), received_invite("pinv-13")}; });
    const auto held = std::make_shared<fakes::Hold>();
    // still on its way when the list is looked at
    const fakes::Reply expired = fakes::held_reply(held, party_reply(410, R"({"error":"invite_expired"})"));
    server.script("POST", "/v1/party/invites/pinv-13/accept", expired);
    hub->accept_party_invite("pinv-13");
    // Two are held and one is shown: the open request hides its invite, which is not yet removed
    // for good.
    EXPECT_EQ(hub->party_invites().size(), 1u); // hidden at once
    held->release();
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("party-accept:pinv-13"); }));
    EXPECT_EQ(hub->party_invites().size(), 2u);
    // The reply has no message, so the error code is shown with its underscore turned into a
    // space.
    EXPECT_EQ(hub->party_error(), "invite expired");

    // Not scripted, so the fake server's own answer accepts it.
    hub->accept_party_invite("pinv-12");
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("party-accept:pinv-12"); }));
    const auto open = hub->party_invites();
    // pinv-12 is gone for good, while the refused pinv-13 is still listed. The success also
    // cleared the error that the refusal left.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, "pinv-13");
    EXPECT_FALSE(hub->party_error());
    ASSERT_TRUE(hub->party());
    EXPECT_EQ(hub->party()->id, "party-3");
}

TEST_F(HubParty, DecliningTwiceSendsOneDeleteInAnyStatus)
{
    // Declining doesn't need a reachable server, unlike accepting: the invite is hidden at once
    // and the request is sent regardless.
    hub->shared()->with([](HubState& s) {
        s.status = ServerStatus::Unreachable;
        s.heartbeat.party_invites = {received_invite("pinv-11")};
    });
    hub->decline_party_invite("pinv-11");
    // The first press has already taken the invite, so this one finds nothing to decline.
    hub->decline_party_invite("pinv-11");
    EXPECT_TRUE(hub->party_invites().empty());
    ASSERT_TRUE(server.wait_for_request("DELETE", "/v1/party/invites/pinv-11"));
    // Leaves time for a second DELETE, which would come after the one just seen.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(count_requests(server, "DELETE", "/v1/party/invites/pinv-11"), 1u);
    EXPECT_FALSE(hub->party_error());
}

} // namespace
} // namespace hub::test
