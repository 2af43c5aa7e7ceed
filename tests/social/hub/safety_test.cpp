// Blocking and reporting against the fake social server: the change shown at once, confirmed or
// undone by the answer; the list fetch that keeps requests still on their way; one report at a time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "social/blocks.hpp"
#include "social/bodies.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/state.hpp"
#include "support/hub_look.hpp"

namespace hub::test {
namespace {

// Answered once; with `hold`, only after the test releases it.
fakes::Reply safety_reply(int status, std::string body = "", std::shared_ptr<const fakes::Hold> hold = {})
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    // One use only: the next request to the same path gets the fake's own answer, which the list
    // test relies on after its failed fetch.
    reply.times = 1;
    reply.hold = std::move(hold);
    return reply;
}

social::UserSummary blocked_person(std::int64_t id, std::string name)
{
    social::UserSummary u;
    u.id = id;
    u.username = name;
    u.display_name = name;
    return u;
}

// A list not loaded yet and an empty one both give no ids. The order is kept, as some tests check
// where an entry stands.
std::vector<std::int64_t> blocked_ids(const HubState& s)
{
    std::vector<std::int64_t> ids;
    if (s.blocks)
        for (const auto& b : *s.blocks) ids.push_back(b.user.id);
    return ids;
}

struct Safety : HubFixture {
    void reachable() { hub->shared()->with([](HubState& s) { s.status = ServerStatus::Reachable; }); }
    void hold_blocks(std::vector<social::UserSummary> people)
    {
        // The list is replaced whole, but no fetch time is set, so the first look while the server
        // is reachable still asks for the list.
        hub->shared()->with([&](HubState& s) {
            s.blocks.emplace();
            for (auto& p : people) s.blocks->push_back(social::Blocked{p, 1000});
        });
    }
    // Once a block or unblock is answered, even by a refusal, the hub asks for the friends again,
    // and that request marks the end. A log kept from an earlier round would satisfy this too
    // soon, hence the `clear_log` calls between rounds.
    bool settled() { return state().blocking.empty() && count_requests(server, "GET", "/v1/friends") > 0; }
};

TEST_F(Safety, BlockingAFriendTakesThemOutAtOnceAndTheServersRecordReplacesTheProvisionalOne)
{
    hub->shared()->with([](HubState& s) {
        s.friends = social::Friends{{blocked_person(106, "Noor"), blocked_person(103, "Ilse")}, {blocked_person(106, "Noor")}, {}};
    });
    const auto held = std::make_shared<fakes::Hold>();
    server.script("PUT", "/v1/blocks/106", safety_reply(200, R"({"user":{"id":106,"username":"noor","display_name":"Noor"},"since":1767261700})", held));
    // The provisional entry is dated by the system clock and not by the injected one, so its lower
    // bound has to be read from the same source.
    const std::int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch()).count();
    hub->block(blocked_person(106, "Noor"));
    hub->block(blocked_person(106, "Noor")); // pending: nothing more
    HubState now = state();
    ASSERT_EQ(blocked_ids(now), std::vector<std::int64_t>{106});
    EXPECT_GE(now.blocks->front().since, before);
    // Noor was both a friend and an incoming request and leaves both lists at once; Ilse is the
    // one friend left.
    EXPECT_EQ(now.friends->friends.size(), 1u);
    EXPECT_TRUE(now.friends->incoming.empty());
    EXPECT_TRUE(hub->is_block_pending(106));
    held->release();
    ASSERT_TRUE(eventually([&] { return settled(); }));
    EXPECT_EQ(state().blocks->front().since, 1767261700);
    EXPECT_EQ(count_requests(server, "PUT", "/v1/blocks/106"), 1u);
    // The PUT is the first request in the log. Its body is an empty object, as the path alone says
    // who is blocked.
    EXPECT_EQ(nlohmann::json::parse(server.requests().front().body), nlohmann::json::object());
}

TEST_F(Safety, ARefusedBlockUndoesOnlyItsOwnEntry)
{
    // Both rounds end with the same 503, but undoing means different things. An entry the failed
    // call added is removed again, while one that was listed before must survive, or a failed
    // repeat would seem to unblock the person.
    struct C {
        std::string name;
        bool listed_before;
        std::vector<std::int64_t> after;
    };
    const std::vector<C> cases = {
        {"provisional entry goes", false, {107}},
        {"an entry held before stays", true, {106, 107}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_log();
        if (c.listed_before) hold_blocks({blocked_person(106, "Noor"), blocked_person(107, "Kai")});
        else hold_blocks({blocked_person(107, "Kai")});
        server.script("PUT", "/v1/blocks/106", safety_reply(503, "{}"));
        hub->block(blocked_person(106, "Noor"));
        ASSERT_TRUE(eventually([&] { return settled(); }));
        EXPECT_EQ(blocked_ids(state()), c.after);
        EXPECT_EQ(hub->blocks_error(), "Couldn't reach the server.");
    }
}

TEST_F(Safety, AFailedUnblockPutsTheEntryBackInFrontAndA404CountsAsDone)
{
    hold_blocks({blocked_person(106, "Noor"), blocked_person(107, "Kai")});
    const auto held = std::make_shared<fakes::Hold>();
    server.script("DELETE", "/v1/blocks/107", safety_reply(500, "{}", held));
    hub->unblock(107);
    hub->block(blocked_person(107, "Kai")); // the same person's change is on its way: nothing
    EXPECT_EQ(blocked_ids(state()), std::vector<std::int64_t>{106});
    held->release();
    ASSERT_TRUE(eventually([&] { return settled(); }));
    // Kai was second and returns as first: the entry is put back in front, not at its old place.
    EXPECT_EQ(blocked_ids(state()), (std::vector<std::int64_t>{107, 106}));
    EXPECT_EQ(hub->blocks_error(), "Couldn't reach the server.");
    EXPECT_EQ(count_requests(server, "PUT", "/v1/blocks/107"), 0u);

    server.clear_log();
    server.script("DELETE", "/v1/blocks/106", safety_reply(404, R"({"error":"not_found"})"));
    hub->unblock(106);
    EXPECT_FALSE(hub->blocks_error()); // cleared by the new attempt
    ASSERT_TRUE(eventually([&] { return settled(); }));
    // The 404 says the person wasn't blocked on the server any more, so the entry stays away and
    // no error is shown.
    EXPECT_EQ(blocked_ids(state()), std::vector<std::int64_t>{107});
    EXPECT_FALSE(hub->blocks_error());
}

TEST_F(Safety, AListFetchedMeanwhileKeepsRequestsStillOnTheirWay)
{
    reachable();
    hold_blocks({blocked_person(107, "Kai")});
    // The server lists Kai (being unblocked) and not yet Noor (being blocked).
    const auto held = std::make_shared<fakes::Hold>();
    // Both changes share one hold, so neither is answered before the list has arrived and been
    // merged.
    server.script("DELETE", "/v1/blocks/107", safety_reply(204, "", held));
    server.script("PUT", "/v1/blocks/106", safety_reply(200, R"({"user":{"id":106,"username":"noor","display_name":"Noor"},"since":5})", held));
    hub->unblock(107);
    hub->block(blocked_person(106, "Noor"));
    ::test::look(*hub, hub->blocks()); // starts the fetch
    ASSERT_TRUE(eventually([&] { return state().blocks_fetched_at.has_value(); }));
    // The fetched list still has Kai and lacks Noor. The pending unblock keeps Kai out and the
    // pending block keeps Noor in; a plain replacement would have shown the reverse until the next
    // fetch.
    EXPECT_EQ(blocked_ids(state()), std::vector<std::int64_t>{106});
    held->release();
    ASSERT_TRUE(eventually([&] { return state().blocking.empty(); }));
    EXPECT_EQ(blocked_ids(state()), std::vector<std::int64_t>{106});
}

TEST_F(Safety, TheListIsFetchedOnlyWhileReachableAndAgainAfter300s)
{
    EXPECT_FALSE(::test::look(*hub, hub->blocks()));
    // A request sent by mistake would come from another thread, so it gets a moment to reach the
    // log before the count is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(count_requests(server, "GET", "/v1/blocks"), 0u);

    reachable();
    server.script("GET", "/v1/blocks", safety_reply(503, "{}"));
    ::test::look(*hub, hub->blocks());
    ASSERT_TRUE(eventually([&] { return state().blocks_fetched_at.has_value() && !state().blocks_loading; }));
    // This look comes right after the 503 and must not ask again: the failed fetch set the fetch
    // time too, so a server in trouble isn't asked by look after look.
    EXPECT_FALSE(::test::look(*hub, hub->blocks())); // a failure waits the full time
    clock.set(clock.now() + 299s);
    ::test::look(*hub, hub->blocks());
    EXPECT_EQ(count_requests(server, "GET", "/v1/blocks"), 1u);
    // This makes 300 s in all since the failure. The 503 was used up, so the second request gets
    // the fake's own list, which has 107 but not 106.
    clock.set(clock.now() + 1s);
    ::test::look(*hub, hub->blocks());
    ASSERT_TRUE(eventually([&] { return state().blocks.has_value(); }));
    EXPECT_TRUE(::test::look(*hub, hub->is_blocked(107)));
    EXPECT_FALSE(::test::look(*hub, hub->is_blocked(106)));
    EXPECT_EQ(count_requests(server, "GET", "/v1/blocks"), 2u);
}

TEST_F(Safety, BlocksAndReportsAreSentWhateverTheServerStatus)
{
    // Fetching the list waits for a reachable server, but what the user does is sent even in this
    // state.
    hub->shared()->with([](HubState& s) { s.status = ServerStatus::Stopped; });
    hub->block(blocked_person(106, "Noor"));
    hub->report(social::Report{106});
    ASSERT_TRUE(server.wait_for_request("PUT", "/v1/blocks/106"));
    ASSERT_TRUE(server.wait_for_request("POST", "/v1/reports"));
}

TEST_F(Safety, AReportsOutcome)
{
    struct C {
        std::string name;
        fakes::Reply reply;
        ReportStatus::Kind kind;
        std::string text;
    };
    // A report that was taken has no text. For a 429 the hub uses its own wording instead of the
    // reply's code, and for other refusals it shows the server's `message`.
    const std::vector<C> cases = {
        {"sent", safety_reply(204), ReportStatus::Kind::Sent, ""},
        {"too many", safety_reply(429, R"({"error":"rate_limited"})"), ReportStatus::Kind::Error, too_many_reports},
        {"refused", safety_reply(422, R"({"error":"bad_reason","message":"Pick another reason."})"),
         ReportStatus::Kind::Error, "Pick another reason."},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_log();
        const auto held = std::make_shared<fakes::Hold>();
        server.script("POST", "/v1/reports", fakes::held_reply(held, c.reply));
        social::Report report{106, social::ReportKind::Comment, std::nullopt, 77, social::ReportReason::Spam, "ads"};
        hub->report(report);
        // The status changes within the call itself, and it is what makes the second report below
        // get dropped.
        EXPECT_EQ(hub->report_status().kind, ReportStatus::Kind::Sending);
        hub->report(report); // one at a time: dropped
        held->release();
        ASSERT_TRUE(eventually([&] { return hub->report_status().kind != ReportStatus::Kind::Sending; }));
        const ReportStatus status = hub->report_status();
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.text, c.text);
        if (c.kind == ReportStatus::Kind::Sent) {
            // The time of sending comes from the injected clock, which stands still in this test,
            // so an exact comparison holds.
            EXPECT_EQ(status.sent_at, clock.now());
        }
        EXPECT_EQ(count_requests(server, "POST", "/v1/reports"), 1u);
        hub->clear_report_status();
        EXPECT_EQ(hub->report_status().kind, ReportStatus::Kind::Idle);
    }
}

} // namespace
} // namespace hub::test
