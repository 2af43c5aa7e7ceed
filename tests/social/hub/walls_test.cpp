// Opening a profile page and its comment wall against the fake social server: which page each
// load asks for, how older pages join the wall, what posting and deleting store on success and
// failure, and what opening a profile resets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "social/hub/walls.hpp"

namespace hub::test {
namespace {

// Defaulting the body to an error object lets a failing case give just a status; a case that
// should succeed passes its own body.
fakes::Reply wall_reply(int status, std::string body = R"({"error":"x"})")
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The author is always user 101, and created_at grows with the id, so a higher id is also a later
// comment. Building it through the JSON library escapes whatever text the body holds.
std::string comment_json(std::int64_t id, const std::string& body)
{
    return nlohmann::json{{"id", id},
                          {"author", {{"id", 101}, {"username", "juno"}, {"display_name", "Juno"}}},
                          {"body", body},
                          {"created_at", 1767000000 + id},
                          {"can_delete", false}}
        .dump();
}

// Joins the comments by hand in the given order, so a test decides order and repeats itself. An
// empty list gives an empty array, not a missing field; {9003} with more false gives one comment
// with the text "c9003" and "more":false.
std::string page_json(const std::vector<std::int64_t>& ids, bool more)
{
    std::string list;
    for (auto id : ids) list += (list.empty() ? "" : ",") + comment_json(id, "c" + std::to_string(id));
    return R"({"comments":[)" + list + R"(],"more":)" + (more ? "true" : "false") + "}";
}

// Keeps the wall's own order and any repeats, so comparing the result checks sorting and
// duplicates together.
std::vector<std::int64_t> wall_ids(const Hub& hub, std::int64_t user)
{
    std::vector<std::int64_t> ids;
    for (const auto& c : hub.comments(user).comments) ids.push_back(c.id);
    return ids;
}

// Posts go to the same path as page loads, so the method is compared too. A first page shows up as
// an empty string, an older one as its "before" cursor, in the order the server logged them.
std::vector<std::string> comment_queries(const fakes::FakeSocial& server, std::int64_t user)
{
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method == "GET" && r.path == "/v1/users/" + std::to_string(user) + "/comments") out.push_back(r.query);
    return out;
}

using Walls = HubFixture;

// The last argument holds the ids already listed. Of the fetched 7, 5, 9, 4, 5 the 7 and 9 are
// skipped as listed, 5 and 4 are added, and the second 5 is skipped because the first one has just
// joined. So ids added during the call must count as listed as well.
TEST(AppendNewComments, AddsOnlyUnlistedIdsInTheFetchedOrderOnce)
{
    auto make = [](std::int64_t id) {
        social::Comment c;
        c.id = id;
        return c;
    };
    std::vector<social::Comment> wall{make(9), make(7)};
    append_new_comments(wall, {make(7), make(5), make(9), make(4), make(5)}, {9, 7});
    std::vector<std::int64_t> ids;
    for (const auto& c : wall) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{9, 7, 5, 4}));
}

TEST_F(Walls, TheFirstPageReplacesTheWallAndOlderPagesJoinAfterItWithoutRepeats)
{
    hub->load_comments(42, false);
    // Asking for loaded as well means the wait ends on a stored page, not merely on a request that
    // is over. 9003 and 9001 come from the sample world, as nothing is scripted yet.
    ASSERT_TRUE(eventually([&] { return hub->comments(42).loaded && !hub->comments(42).loading; }));
    EXPECT_EQ(wall_ids(*hub, 42), (std::vector<std::int64_t>{9003, 9001}));

    // The older page repeats 9001 and brings two new ones.
    server.script("GET", "/v1/users/42/comments", wall_reply(200, page_json({9001, 8990, 8950}, true)));
    hub->load_comments(42, true);
    ASSERT_TRUE(eventually([&] { return !hub->comments(42).loading; }));
    EXPECT_EQ(wall_ids(*hub, 42), (std::vector<std::int64_t>{9003, 9001, 8990, 8950}));
    EXPECT_TRUE(hub->comments(42).more);
    // The older request carries the id of the last comment on the wall, 9001, as its cursor; the
    // first page carries none.
    EXPECT_EQ(comment_queries(server, 42), (std::vector<std::string>{"", "before=9001"}));

    // A first page again replaces everything, a comment posted a moment ago included.
    server.clear_scripts();
    server.script("POST", "/v1/users/42/comments", wall_reply(201, comment_json(9100, "fresh")));
    hub->post_comment(42, "fresh");
    // The flag tells that the post has been stored, so the wall can be looked at right after it.
    ASSERT_TRUE(eventually([&] { return hub->take_comment_posted(42); }));
    // A posted comment goes to the front of the wall, ahead of 9003, while older pages are added
    // at the end.
    EXPECT_EQ(wall_ids(*hub, 42).front(), 9100);
    // This page leaves out 9100 and the older ids, so anything but a full replacement would leave
    // them on the wall. Its "more" is false, where the older page had set it to true.
    server.script("GET", "/v1/users/42/comments", wall_reply(200, page_json({9003}, false)));
    hub->load_comments(42, false);
    ASSERT_TRUE(eventually([&] { return !hub->comments(42).loading; }));
    EXPECT_EQ(wall_ids(*hub, 42), (std::vector<std::int64_t>{9003}));
    EXPECT_FALSE(hub->comments(42).more);
}

TEST_F(Walls, OnePageRequestPerWallAndOlderOnAnEmptyWallAsksForTheFirstPage)
{
    // Holding the reply keeps the first request in flight, so the two calls after it meet a wall
    // that is still loading. Without the hold the reply could arrive between the calls and a
    // further request would be right.
    const auto held = std::make_shared<fakes::Hold>();
    server.script("GET", "/v1/users/7/comments", fakes::held_reply(held, wall_reply(200, page_json({}, false))));
    hub->load_comments(7, true); // nothing listed yet: no cursor
    // The loading mark is set by the call itself, before any reply; that is what turns the next
    // two calls away, whichever page they ask for.
    EXPECT_TRUE(hub->comments(7).loading);
    hub->load_comments(7, true);
    hub->load_comments(7, false);
    held->release();
    ASSERT_TRUE(eventually([&] { return hub->comments(7).loaded && !hub->comments(7).loading; }));
    EXPECT_EQ(comment_queries(server, 7), (std::vector<std::string>{""}));
}

// A failed older page must clear the loading mark too, or the wall would turn away every later
// load. What is already listed stays, and the sentence is stored under the wall's user.
TEST_F(Walls, AFailedPageKeepsTheWallAndFreesItForTheNextRequest)
{
    hub->load_comments(42, false);
    ASSERT_TRUE(eventually([&] { return hub->comments(42).loaded && !hub->comments(42).loading; }));
    // A 503 is worded like a server that cannot be reached, as the second half of the sentence
    // below shows.
    server.script("GET", "/v1/users/42/comments", wall_reply(503));
    hub->load_comments(42, true);
    ASSERT_TRUE(eventually([&] { return !hub->comments(42).loading; }));
    EXPECT_EQ(wall_ids(*hub, 42), (std::vector<std::int64_t>{9003, 9001}));
    EXPECT_EQ(hub->user_error(42), "Couldn't load the comments. Couldn't reach the server.");
}

TEST_F(Walls, APostOnAWallNeverLoadedMakesItWithThatCommentAndCountsIt)
{
    // The count gives the post something to raise, from 2 to 3, and the old sentence something to
    // clear. The wall itself gets no entry, so the post has to make it.
    hub->shared()->with([](HubState& s) {
        s.profiles[42].user.id = 42;
        s.profiles[42].comment_count = 2;
        s.user_errors[42] = "old sentence";
    });
    const auto held = std::make_shared<fakes::Hold>();
    server.script("POST", "/v1/users/42/comments", fakes::held_reply(held)); // then the sample world's own answer
    hub->post_comment(42, "See you in the lobby!");
    // The key is taken within the call, before the request is answered, which is how the second
    // press is recognised.
    EXPECT_TRUE(hub->is_busy("comment:42"));
    hub->post_comment(42, "See you in the lobby!"); // a second press while busy sends nothing
    held->release();
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("comment:42"); }));
    const HubState s = state();
    ASSERT_EQ(s.comments.at(42).comments.size(), 1u);
    // The comment stored is the one the server answered with, so it carries the server's id.
    EXPECT_EQ(s.comments.at(42).comments[0].id, 9004);
    // The new wall stays unloaded: it holds just the posted comment, and marking it loaded would
    // pass that off as the first page.
    EXPECT_FALSE(s.comments.at(42).loaded);
    EXPECT_EQ(s.profiles.at(42).comment_count, 3);
    EXPECT_FALSE(s.user_errors.contains(42));
    // Reading the flag also clears it, so one post is reported once.
    EXPECT_TRUE(hub->take_comment_posted(42));
    EXPECT_FALSE(hub->take_comment_posted(42)); // taken once
    ASSERT_EQ(count_requests(server, "POST", "/v1/users/42/comments"), 1u);
    for (const auto& r : server.requests())
        if (r.path == "/v1/users/42/comments" && r.method == "POST") {
            // Comparing the whole parsed body, not one field, also proves that nothing besides the
            // text is sent.
            EXPECT_EQ(nlohmann::json::parse(r.body), (nlohmann::json{{"body", "See you in the lobby!"}}));
        }
}

TEST_F(Walls, APostThatCannotReachTheServerStoresTheSentenceAndFreesTheKey)
{
    hub->shared()->with([](HubState& s) { s.status = ServerStatus::Unreachable; }); // posts go out anyway
    // A 502 gets the same "Couldn't reach the server." ending as the 503 of a failed page load.
    server.script("POST", "/v1/users/42/comments", wall_reply(502));
    hub->post_comment(42, "hello");
    ASSERT_TRUE(eventually([&] { return !hub->is_busy("comment:42"); }));
    EXPECT_EQ(hub->user_error(42), "Couldn't post your comment. Couldn't reach the server.");
    // No posted flag and no comment on the wall after a failure: the comment is not put there
    // ahead of the server's answer.
    EXPECT_FALSE(hub->take_comment_posted(42));
    EXPECT_TRUE(hub->comments(42).comments.empty());
}

TEST_F(Walls, DeletingRemovesTheCommentEvenWhenTheServerNoLongerHasIt)
{
    // count_before is the profile's comment count, which is set apart from the two comments on the
    // wall; removed tells whether 9003 should leave the wall.
    struct C {
        std::string name;
        int status;
        std::int64_t count_before, count_after;
        bool removed;
    };
    // A 404 means the comment is gone already, so it is taken off the wall like a 204 and leaves
    // no sentence. That case starts from a count of 0 to show that the count stops there and does
    // not fall to -1. A 403 changes neither wall nor count.
    const std::vector<C> cases = {
        {"done", 204, 2, 1, true},
        {"already gone", 404, 0, 0, true},
        {"refused", 403, 2, 2, false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one hub, so each starts by putting back the wall, the count and the
        // absence of a sentence; otherwise the refused case could pass or fail on what an earlier
        // one left.
        hub->shared()->with([&](HubState& s) {
            s.comments[42] = CommentWall{};
            s.comments[42].comments.resize(2);
            s.comments[42].comments[0].id = 9003;
            s.comments[42].comments[1].id = 9001;
            s.profiles[42].comment_count = c.count_before;
            s.user_errors.erase(42);
        });
        server.clear_scripts();
        const auto held = std::make_shared<fakes::Hold>();
        // the key is still held when looked at
        server.script("DELETE", "/v1/comments/9003",
                      fakes::held_reply(held, wall_reply(c.status, c.status == 204 ? "" : R"({"error":"nope"})")));
        hub->delete_comment(42, 9003);
        EXPECT_TRUE(hub->is_busy("delete:9003"));
        held->release();
        ASSERT_TRUE(eventually([&] { return !hub->is_busy("delete:9003"); }));
        EXPECT_EQ(wall_ids(*hub, 42).size(), c.removed ? 1u : 2u);
        EXPECT_EQ(state().profiles.at(42).comment_count, c.count_after);
        // A sentence is expected exactly when the comment stays.
        EXPECT_EQ(hub->user_error(42).has_value(), !c.removed);
    }
}

TEST_F(Walls, OpeningAProfileLoadsProfileAndWallAndSeesOwnNewComments)
{
    tick(); // the signed-in profile, the friends lists, the heartbeat
    ASSERT_TRUE(hub->me());
    // Everything that opening should reset is first given a value that would show if it were left
    // alone: unseen comments, an old sentence, and ranks that look fetched and are being fetched
    // again.
    hub->shared()->with([](HubState& s) {
        s.heartbeat.new_comments = 3;
        s.user_errors[101] = "old sentence";
        s.ranks[101].fetched_at = Clock::time_point{};
        s.ranks[101].loading = true;
    });

    server.script("GET", "/v1/users/101/comments", wall_reply(200, page_json({8000}, false)));
    hub->open_profile(101);
    // Read right after the call, without waiting: the old sentence goes as the profile opens, not
    // when its reply arrives.
    EXPECT_FALSE(hub->user_error(101));
    EXPECT_EQ(hub->new_comment_count(), 3); // someone else's profile
    {
        const HubState s = state();
        // The ranks lose their fetch time and are marked stale even though a fetch is under way.
        EXPECT_FALSE(s.ranks.at(101).fetched_at);
        EXPECT_TRUE(s.ranks.at(101).stale);
    }
    // Opening starts two separate loads, the profile and the wall, so both have to be waited for.
    ASSERT_TRUE(eventually([&] { return hub->profile(101).has_value() && hub->comments(101).loaded; }));

    hub->open_profile(42); // oneself: new comments are seen at once
    EXPECT_EQ(hub->new_comment_count(), 0);
    ASSERT_TRUE(eventually([&] { return hub->comments(42).loaded; }));
    EXPECT_EQ(wall_ids(*hub, 42), (std::vector<std::int64_t>{9003, 9001}));
}


TEST_F(Walls, ADeclineIsSentOncePerInviteAndHidesItAtOnce)
{
    hub->decline_invite("inv-21");
    hub->decline_invite("inv-21");
    // The request is sent in the background, so it has to be seen before counting; otherwise a
    // count taken too early would say nothing about a second one.
    ASSERT_TRUE(server.wait_for_request("DELETE", "/v1/invites/inv-21"));
    std::this_thread::sleep_for(50ms); // room for a second request, which must not come
    EXPECT_EQ(count_requests(server, "DELETE", "/v1/invites/inv-21"), 1u);
    // The id is remembered as dismissed, which also tells the second call that it has nothing to
    // send.
    EXPECT_TRUE(state().dismissed_invites.contains("inv-21"));
}

TEST_F(Walls, OlderFeedShowsMoreOfWhatIsHeldBeforeAskingTheServer)
{
    // Fills the feed with n events with falling ids from 1000, so 20 events run from 1000 down to
    // 981 and the cursor for the next page is 981.
    auto hold = [&](std::size_t n, bool more) {
        hub->shared()->with([&](HubState& s) {
            s.feed.edit().clear();
            for (std::size_t i = 0; i < n; ++i) {
                social::FeedEvent e;
                e.id = static_cast<std::int64_t>(1000 - i);
                s.feed.edit().push_back(e);
            }
            s.feed_more = more;
            s.feed_loaded = true;
        });
    };
    hold(20, true);
    // The limit starts at 6 and grows by 10 with each call, whether or not a request follows: 6,
    // 16, 26.
    EXPECT_EQ(hub->feed_limit(), 6u);
    hub->load_older_feed(); // 16 shown, 20 held: no request
    EXPECT_EQ(hub->feed_limit(), 16u);
    EXPECT_FALSE(state().feed_loading);
    server.script("GET", "/v1/feed", wall_reply(200, R"({"events":[],"more":false})"));
    hub->load_older_feed(); // 26 shown, 20 held, more on the server
    ASSERT_TRUE(eventually([&] { return !state().feed_loading && !state().feed_more; }));
    std::vector<std::string> queries;
    for (const auto& r : server.requests())
        if (r.path == "/v1/feed") queries.push_back(r.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"before=981"}));

    // Three events are far fewer than the limit, so the missing "more" is all that keeps the
    // request from going out.
    hold(3, false); // nothing more on the server: never asked
    hub->load_older_feed();
    EXPECT_FALSE(state().feed_loading);
    EXPECT_EQ(count_requests(server, "GET", "/v1/feed"), 1u);
}

} // namespace
} // namespace hub::test
