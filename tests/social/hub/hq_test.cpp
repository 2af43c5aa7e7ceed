// HQ against the fake social server on an injected clock: the summary every 600 s, a server
// without a dev log hiding HQ for the hub's life, the page's reloads and paging, hearts and votes
// shown at once and put right (or back) by the answer, the unread mark and the seen marks.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "hub_fixture.hpp"
#include "social/hub/hq_state.hpp"
#include "support/hub_look.hpp"

namespace {

using namespace hubtest;
using hub::HqState;
using hub::HubState;
using hub::ServerStatus;

using HubHq = HubFixture;

// These three serve as conditions to wait for, and as proof that a call started nothing when
// checked straight after it.
bool summary_idle(HubState& s) { return !s.hq.summary_loading; }
// The page makes two separate requests, so it is idle only when both have been answered.
bool page_idle(HubState& s) { return !s.hq.devlog_loading && !s.hq.polls_loading; }
// Both sets hold the ids of posts and polls whose change is still on its way to the server.
bool votes_idle(HubState& s) { return s.hq.voting.empty() && s.hq.hearting.empty(); }

// Doubled braces are fmt's escape for single ones; the body has markup so that there is something
// to parse.
std::string post_json(std::int64_t id, std::int64_t published_at)
{
    return fmt::format(R"({{"id":{},"title":"Post {}","body":"*hi*","published_at":{}}})", id, id, published_at);
}

// The pairs are (id, published_at), the reverse of the pairs in the HqNews table further down.
std::string page_json(const std::vector<std::pair<std::int64_t, std::int64_t>>& posts, bool more)
{
    std::string out = R"({"posts":[)";
    for (std::size_t i = 0; i < posts.size(); ++i) {
        if (i) out += ",";
        out += post_json(posts[i].first, posts[i].second);
    }
    return out + fmt::format(R"(],"more":{}}})", more ? "true" : "false");
}

TEST_F(HubHq, TheSummaryRunsEvery600sWhileReachable)
{
    set_status(ServerStatus::Unreachable);
    hub().load_hq();
    EXPECT_TRUE(fake.requests().empty()) << "nothing while not reachable";

    set_status(ServerStatus::Reachable);
    // load_hq is called on each frame; while the first request is under way, or its answer is
    // fresh, the other calls must ask nothing.
    for (int frame = 0; frame < 3; ++frame) hub().load_hq();
    ASSERT_TRUE(eventually([&] { return with_state(summary_idle); }));
    auto devlog = requests_to("GET", "/v1/devlog");
    ASSERT_EQ(devlog.size(), 1u);
    // The summary has its own short query; the page asks the same addresses with other parameters,
    // and that is how the two can be told apart in the log.
    EXPECT_EQ(devlog[0].query, "sort=newest&limit=5");
    auto polls = requests_to("GET", "/v1/polls");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].query, "status=open&limit=8");
    auto marks = hub().hq_seen_marks();
    ASSERT_TRUE(marks.post);
    // A mark is the publishing time and then the id of the newest post.
    EXPECT_EQ(*marks.post, (social::PostMark{1767200000, 31}));
    ASSERT_EQ(marks.open_polls.size(), 2u) << "the open list keeps what the server sent";

    // Just short of the age and then exactly at it: 599 s asks nothing, 600 s asks again.
    clock.advance(599s);
    hub().load_hq();
    EXPECT_TRUE(with_state(summary_idle));
    EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 1u);
    clock.advance(1s);
    hub().load_hq();
    ASSERT_TRUE(eventually([&] { return with_state(summary_idle); }));
    EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 2u);
}

TEST_F(HubHq, NoDevlogHidesHqForTheHubsLife)
{
    // Both answers mean that the server has no dev log at all; other failures are treated
    // differently, as the next test shows.
    for (int status : {404, 405}) {
        SCOPED_TRACE(status);
        // Called by hand for a fresh hub in each pass, because the finding sticks to a hub for its
        // whole life. The log and the scripts are cleared so that the request counts start at
        // zero.
        SetUp();
        fake.clear_log();
        fake.clear_scripts();
        set_status(ServerStatus::Reachable);
        EXPECT_TRUE(hub().hq_available());
        fake.script("GET", "/v1/devlog", reply(status, R"({"error":"not_found"})"));
        hub().load_hq();
        ASSERT_TRUE(eventually([&] { return with_state(summary_idle); }));
        EXPECT_FALSE(hub().hq_available());
        EXPECT_TRUE(requests_to("GET", "/v1/polls").empty()) << "the polls follow only a good dev log";

        fake.clear_scripts();
        // An hour is past both the summary's 600 s and the page's 120 s, so age can't be what
        // holds the requests back.
        clock.advance(3600s);
        hub().load_hq();
        // Looking at the page must not ask either, since it has requests of its own besides
        // load_hq.
        test::look(hub(), hub().hq());
        test::look(hub(), hub().hq());
        EXPECT_TRUE(with_state(summary_idle));
        EXPECT_TRUE(with_state(page_idle));
        EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 1u) << "no HQ request again";
        EXPECT_TRUE(requests_to("GET", "/v1/polls").empty());
    }
}

TEST_F(HubHq, OtherSummaryFailuresKeepHqAndWaitTheFullAge)
{
    set_status(ServerStatus::Reachable);
    // The dev log answers well and the polls fail, so half of the summary is at hand when it has
    // to be given up.
    fake.script("GET", "/v1/polls", reply(500, "{}"));
    hub().load_hq();
    ASSERT_TRUE(eventually([&] { return with_state(summary_idle); }));
    EXPECT_TRUE(hub().hq_available());
    EXPECT_FALSE(hub().hq_seen_marks().post) << "a half answer stores nothing";
    clock.advance(599s);
    hub().load_hq();
    // A failed summary counts as a try: the next one waits for the full 600 s and does not come on
    // the next frame.
    EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 1u);
}

TEST_F(HubHq, ThePageLoadsOnceAndReloadsAfter120sWithTheLoadedCount)
{
    set_status(ServerStatus::Reachable);
    // Holds the answers back until release, so the loading flags can be seen while the requests
    // are surely still open.
    const auto held = std::make_shared<fakes::Hold>();
    const fakes::Reply slow = fakes::held_reply(held, {.times = 1, .passthrough = true});
    fake.script("GET", "/v1/devlog", slow);
    fake.script("GET", "/v1/polls", slow);
    HqState first = test::look(hub(), hub().hq());
    EXPECT_TRUE(first.devlog_loading);
    EXPECT_TRUE(first.polls_loading);
    // A second look during the load must not send a second pair of requests; the counts below
    // check that.
    test::look(hub(), hub().hq());
    held->release();
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));
    auto devlog = requests_to("GET", "/v1/devlog");
    ASSERT_EQ(devlog.size(), 1u);
    EXPECT_EQ(devlog[0].query, "offset=0&limit=10");
    ASSERT_EQ(requests_to("GET", "/v1/polls").size(), 1u);
    EXPECT_EQ(requests_to("GET", "/v1/polls")[0].query, "status=all&limit=8");

    HqState page = test::look(hub(), hub().hq());
    ASSERT_EQ(page.posts.size(), 2u);
    EXPECT_FALSE(page.posts[0]->blocks.empty()) << "bodies arrive parsed";
    EXPECT_TRUE(page.devlog_loaded);
    EXPECT_TRUE(page.polls_loaded);
    // The summary has not run in this test, so the open polls are drawn from the page's answer
    // with status=all, which leaves poll 12.
    ASSERT_EQ(page.open_polls.size(), 1u);
    EXPECT_EQ(page.open_polls[0].id, 12);
    const auto* shared = page.posts[0].get();
    // The state is copied out for each look. The same address in two copies shows that the posts
    // themselves are not copied.
    EXPECT_EQ(test::look(hub(), hub().hq()).posts[0].get(), shared) << "copies share the posts";

    clock.advance(119s);
    test::look(hub(), hub().hq());
    EXPECT_TRUE(with_state(page_idle));
    clock.advance(1s);
    test::look(hub(), hub().hq());
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));
    EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 2u);
    EXPECT_EQ(requests_to("GET", "/v1/polls").size(), 2u);

    // The limit is the number of posts loaded, kept between 10 and 50, so a reload brings back
    // what the user had paged in without asking for too much.
    EXPECT_EQ(hub::devlog_reload_limit(0), 10u);
    EXPECT_EQ(hub::devlog_reload_limit(37), 37u);
    EXPECT_EQ(hub::devlog_reload_limit(80), 50u);
}

TEST_F(HubHq, MorePagesAppendOnlyNewPostsAndAFirstPageReplaces)
{
    set_status(ServerStatus::Reachable);
    fakes::Reply first = reply(200, page_json({{9, 900}, {8, 800}}, true));
    // Used up after one answer, so the script added next serves the following request.
    first.times = 1;
    fake.script("GET", "/v1/devlog", first);
    test::look(hub(), hub().hq());
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));

    // Post 8 comes again, as happens when a new post pushes the older ones down between two pages.
    // It must not be listed twice.
    fakes::Reply more = reply(200, page_json({{8, 800}, {7, 700}}, false));
    more.times = 1;
    fake.script("GET", "/v1/devlog", more);
    hub().load_more_devlog();
    // Comes while the first call is still loading and must be ignored; otherwise the same offset
    // would be fetched again.
    hub().load_more_devlog();
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));
    auto asked = requests_to("GET", "/v1/devlog");
    ASSERT_EQ(asked.size(), 2u) << "one page at a time";
    // The offset is the number of posts already loaded.
    EXPECT_EQ(asked[1].query, "offset=2&limit=10");
    HqState page = test::look(hub(), hub().hq());
    std::vector<std::int64_t> ids;
    for (auto& p : page.posts) ids.push_back(p->post.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{9, 8, 7}));
    EXPECT_FALSE(page.devlog_more);
    hub().load_more_devlog();
    EXPECT_EQ(requests_to("GET", "/v1/devlog").size(), 2u) << "no more: nothing asked";

    // The reload asks for the three loaded and replaces the list: a deleted post goes.
    fakes::Reply reload = reply(200, page_json({{9, 900}, {7, 700}}, false));
    reload.times = 1;
    fake.script("GET", "/v1/devlog", reload);
    clock.advance(120s);
    test::look(hub(), hub().hq());
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));
    // Three posts are loaded, which is below the least limit, so the query says 10 and not 3.
    EXPECT_EQ(requests_to("GET", "/v1/devlog").back().query, "offset=0&limit=10");
    EXPECT_EQ(test::look(hub(), hub().hq()).posts.size(), 2u);
}

TEST_F(HubHq, HeartsShowAtOnceAndTakeTheAnswerOrAreUndone)
{
    set_status(ServerStatus::Reachable);
    test::look(hub(), hub().hq());
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));

    const auto held = std::make_shared<fakes::Hold>();
    fake.script("PUT", "/v1/devlog/31/heart", fakes::held_reply(held, {.times = 1, .passthrough = true}));
    // The count goes up to 13 before the server has answered, and the id stays in hearting until
    // it does.
    hub().set_heart(31, true);
    HqState shown = test::look(hub(), hub().hq());
    EXPECT_EQ(shown.posts[0]->post.hearts, 13);
    EXPECT_TRUE(shown.posts[0]->post.hearted);
    EXPECT_TRUE(shown.hearting.contains(31));
    hub().set_heart(31, true);
    hub().set_heart(31, false); // in flight: ignored
    held->release();
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
    EXPECT_EQ(requests_to("PUT", "/v1/devlog/31/heart").size(), 1u);
    EXPECT_TRUE(requests_to("DELETE", "/v1/devlog/31/heart").empty());
    hub().set_heart(31, true);
    // The set is empty straight after the call, so no request was begun.
    EXPECT_TRUE(with_state(votes_idle)) << "already hearted: nothing sent";

    // A failure puts the count back and shows the sentence; a later heart clears it.
    fake.script("DELETE", "/v1/devlog/31/heart", reply(500, "{}"));
    // The count would drop to 12 at once; after the failure both the count and the mark must be
    // back as they were.
    hub().set_heart(31, false);
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
    shown = test::look(hub(), hub().hq());
    EXPECT_EQ(shown.posts[0]->post.hearts, 13);
    EXPECT_TRUE(shown.posts[0]->post.hearted);
    EXPECT_EQ(shown.hq_error, "Couldn't reach the server.");

    // Taking back a heart from a post with no hearts never shows a negative count.
    with_state([](HubState& s) { hq::set_post_hearts(s.hq.posts, 30, 0, true); });
    const auto failure_held = std::make_shared<fakes::Hold>();
    fake.script("DELETE", "/v1/devlog/30/heart", fakes::held_reply(failure_held, reply(500, "{}")));
    hub().set_heart(30, false);
    EXPECT_EQ(test::look(hub(), hub().hq()).posts[1]->post.hearts, 0);
    EXPECT_FALSE(test::look(hub(), hub().hq()).hq_error) << "a new heart clears the old sentence";
    failure_held->release();
    // Waits for the held answer, so that no request is still open when the fixture is torn down.
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
}

TEST_F(HubHq, VotesShowAtOnceAndA409PutsThePollBackAndRefetches)
{
    set_status(ServerStatus::Reachable);
    test::look(hub(), hub().hq());
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));

    // Poll 11 is refused by the hub itself, without asking the server.
    hub().vote(11, 112);
    EXPECT_TRUE(with_state(votes_idle)) << "a poll the user may not vote in ignores votes";
    hub().vote(12, std::nullopt);
    EXPECT_TRUE(with_state(votes_idle)) << "no vote to take back";

    const auto held = std::make_shared<fakes::Hold>();
    // the vote is shown while it is on its way
    const fakes::Reply closed = fakes::held_reply(held, reply(409, R"({"error":"poll_closed"})"));
    fake.script("PUT", "/v1/polls/12/vote", closed);
    // The guess adds one vote to option 121, from 14 to 15, and counts it in the total of 45.
    hub().vote(12, 121);
    HqState shown = test::look(hub(), hub().hq());
    EXPECT_EQ(shown.polls[0].mine, 121);
    EXPECT_EQ(shown.polls[0].options[0].votes, 15);
    EXPECT_EQ(shown.polls[0].total, 45);
    EXPECT_TRUE(shown.voting.contains(12));
    held->release();
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
    // Reads the state directly, because a look at the page would start the refetch and the cleared
    // fetch time could no longer be checked.
    shown = with_state([](HubState& s) { return s.hq; });
    EXPECT_FALSE(shown.polls[0].mine);
    EXPECT_EQ(shown.polls[0].options[0].votes, 14);
    EXPECT_EQ(shown.hq_error, "This poll has closed.");
    // Clearing the time is what makes the next look ask for the polls again, whatever their age.
    EXPECT_FALSE(shown.polls_fetched_at);
    test::look(hub(), hub().hq()); // well inside 120 s, yet the polls are asked again
    ASSERT_TRUE(eventually([&] { return with_state(page_idle); }));
    EXPECT_EQ(requests_to("GET", "/v1/polls").size(), 2u);

    // Any other refusal shows the server's sentence; a good answer replaces the guess.
    fake.clear_scripts();
    // A 403 that brings a message: that message is shown word for word, where the 409 got a
    // sentence of the hub's own.
    fake.script("PUT", "/v1/polls/12/vote", reply(403, R"({"error":"forbidden","message":"Not today."})"));
    hub().vote(12, 121);
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
    EXPECT_EQ(test::look(hub(), hub().hq()).hq_error, "Not today.");
    fake.clear_scripts();
    hub().vote(12, 123);
    ASSERT_TRUE(eventually([&] { return with_state(votes_idle); }));
    shown = test::look(hub(), hub().hq());
    EXPECT_EQ(shown.polls[0].mine, 123);
    // The refused votes left nothing behind: one vote has been added to the total, not three.
    EXPECT_EQ(shown.polls[0].total, 45);
    EXPECT_FALSE(shown.hq_error);
    hub().vote(12, 123);
    EXPECT_TRUE(with_state(votes_idle)) << "the option already chosen sends nothing";
    // The closed poll, the refusal and the good vote make three; the ignored calls sent nothing.
    EXPECT_EQ(requests_to("PUT", "/v1/polls/12/vote").size(), 3u);
}

// The defaults give a poll without a vote by the user; passing mine makes it one already voted in.
social::Poll open_poll(std::int64_t id, bool can_vote, std::optional<std::int64_t> mine = std::nullopt)
{
    social::Poll p;
    p.id = id;
    p.status = social::PollStatus::Open;
    p.can_vote = can_vote;
    p.mine = mine;
    return p;
}

TEST(HqNews, PostsAndOpenPollsLightTheMark)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> posts; // (published_at, id)
        std::vector<social::Poll> polls;
        social::Seen seen;
        bool news;
    };
    const social::Seen none{};
    // The mark holds the time first and the id second, so this is post 3 published at 10.
    const social::Seen at_10_3{social::PostMark{10, 3}, {}};
    const social::Seen saw_7{social::PostMark{10, 3}, {7}};
    // Marks compare by time and then by id: (10, 4) is newer than (10, 3), while (9, 9) is older
    // in spite of its greater id. An open poll the user can still vote in lights the mark even
    // after it was seen, as it waits for an answer. One they can't vote in lights it until it is
    // seen, and the one already voted in does not.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, none, false},
        {"a post and no mark", {{10, 3}}, {}, none, true},
        {"the mark is the newest post", {{10, 3}}, {}, at_10_3, false},
        {"same second, greater id", {{10, 4}}, {}, at_10_3, true},
        {"a stored mark newer than the server's", {{9, 9}}, {}, at_10_3, false},
        {"votable open poll, even when seen", {}, {open_poll(7, true)}, saw_7, true},
        {"not votable and seen", {}, {open_poll(7, false)}, saw_7, false},
        {"not votable and not seen", {}, {open_poll(8, false)}, saw_7, true},
        {"voted", {}, {open_poll(7, true, 70)}, saw_7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HqState hq;
        for (auto [at, id] : c.posts) {
            social::DevlogPost post;
            post.id = id;
            post.published_at = at;
            hq.latest_posts.push_back(post);
        }
        hq.open_polls = c.polls;
        EXPECT_EQ(hub::has_news(hq, c.seen), c.news);
    }
}

TEST(HqNews, MarkingSeenNeverMovesBackAndReportsOnlyChanges)
{
    // The stored post mark is newer than the one handed in, and poll 3 is not among the polls
    // handed in.
    social::Seen seen{social::PostMark{11, 1}, {3}};
    hub::HqMarks marks{social::PostMark{10, 3}, {open_poll(7, true), open_poll(5, false)}};
    social::Poll closed = open_poll(9, true);
    // A closed poll within the open list must be passed over, even though the user could vote in
    // it.
    closed.status = social::PollStatus::Closed;
    marks.open_polls.push_back(closed);
    EXPECT_TRUE(hub::mark_hq(seen, marks));
    EXPECT_EQ(seen.post, (social::PostMark{11, 1}));
    // The seen polls are replaced and not added to: 3 is gone because it is no longer open, 5 and
    // 7 come in, and 9 is closed. This keeps the stored set from growing for ever.
    EXPECT_EQ(seen.polls, (std::set<std::int64_t>{5, 7}));
    EXPECT_FALSE(hub::mark_hq(seen, marks)) << "the second time nothing changes";
    // A later time wins although the id is 0, and a changed post mark alone is enough to report a
    // change.
    marks.post = social::PostMark{12, 0};
    EXPECT_TRUE(hub::mark_hq(seen, marks));
    EXPECT_EQ(seen.post, (social::PostMark{12, 0}));
}

} // namespace
