// The hub's reviews against the fake social server on an injected clock: the first page and its
// reload intervals and limits, further pages, refusals and network failures, the optimistic save
// and delete with their rollback, pages that arrive during a save, and the shared summaries.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hub_fixture.hpp"
#include "social/hub/review_state.hpp"

namespace {

using namespace hubtest;
using hub::HubState;
using hub::ReviewSaveStatus;
using hub::ReviewState;
using hub::ServerStatus;
using nlohmann::json;

// The fake's log keeps the query apart from the path, so this one path matches a page request at
// any offset and limit.
const std::string reviews_path = "/v1/apps/starfall/reviews";
const std::string mine_path = "/v1/apps/starfall/reviews/me";
const std::string summaries_path = "/v1/reviews/summaries";

json review_json(std::int64_t author, bool recommended, std::string body = "")
{
    return {{"author", {{"id", author}, {"username", "u" + std::to_string(author)}, {"display_name", "U"}}},
            {"recommended", recommended},
            {"body", std::move(body)},
            {"created_at", 1000}};
}

// A json null stands for "not given": with no `mine` the page says the user has no review, and
// with no `summary` it gets the counts set below.
json page_json(std::vector<json> reviews, bool more, bool can_review, json mine = nullptr, json summary = nullptr)
{
    // These counts don't follow the list: a page of two reviews still reports 5 in total and 4
    // positive.
    if (summary.is_null()) summary = {{"total", 5}, {"positive", 4}};
    return {{"summary", summary}, {"mine", mine},       {"can_review", can_review},
            {"playtime_secs", 600}, {"reviews", reviews}, {"more", more}};
}

class HubReviews : public HubFixture {
protected:
    // The status must be Reachable before a test looks at reviews, as nothing is loaded while the
    // server is unreachable.
    void SetUp() override
    {
        HubFixture::SetUp();
        set_status(ServerStatus::Reachable);
    }
    // The lambda returns by value, so a test holds a copy of one moment. What the hub's worker
    // stores later shows up only in a further call.
    ReviewState state() { return with_state([](HubState& s) { return s.reviews["starfall"]; }); }
    // `loading` covers a page on its way, `mine_pending` a save or delete. Both are also false
    // before anything was asked, so a wait on this makes sense only after the call that starts the
    // request.
    bool idle()
    {
        return with_state([](HubState& s) {
            const ReviewState& r = s.reviews["starfall"];
            return !r.loading && !r.mine_pending;
        });
    }
    // An ASSERT inside a helper leaves just the helper: on a timeout the test is marked as failed,
    // but its next lines still run.
    void wait_idle() { ASSERT_TRUE(eventually([&] { return idle(); })); }
    // A save needs the user's own profile to fill in the author of the review it shows at once; id
    // 42 is what the tests look for there.
    void sign_in()
    {
        social::Profile me;
        me.user.id = 42;
        me.user.display_name = "Mae";
        with_state([&](HubState& s) { s.me = me; });
    }
    // A loaded state as if a page had arrived now.
    void hold(ReviewState held)
    {
        // `fetched_at` comes from the injected clock, so the reload interval counts from this call
        // and a test can step right up to its edge.
        held.loaded = true;
        held.fetched_at = clock.now();
        // The whole entry is replaced, the pending flags and the save status included, so a test
        // that holds a new state in a loop first waits for the request of the round before.
        with_state([&](HubState& s) { s.reviews["starfall"] = std::move(held); });
    }
    std::vector<std::string> page_queries()
    {
        std::vector<std::string> out;
        for (auto& r : requests_to("GET", reviews_path)) out.push_back(r.query);
        return out;
    }
};

// The creation time of 500 is a marker: the edit test checks that it outlives a save.
social::Review review(std::int64_t author, bool recommended, std::string body = "")
{
    social::Review r;
    r.author.id = author;
    r.recommended = recommended;
    r.body = std::move(body);
    r.created_at = 500;
    return r;
}

TEST_F(HubReviews, TheFirstLookAsksForTenAndTheReloadFollowsTheIntervalOfTheState)
{
    // The look that returns nothing is also what starts the request; the caller is expected to
    // look again later.
    EXPECT_FALSE(hub().reviews("starfall")) << "nothing is shown before a page arrived";
    // A second look while the page may still be on its way asks for nothing more (whether it has
    // arrived by then is up to the scheduler).
    hub().reviews("starfall");
    wait_idle();
    // Comparing the whole list proves two things at once: the query of the first page, and that
    // two looks sent a single request.
    EXPECT_EQ(page_queries(), (std::vector<std::string>{"offset=0&limit=10"}));
    auto shown = hub().reviews("starfall");
    ASSERT_TRUE(shown);
    // No reply is scripted here, so these are the values of the fake's own sample page: three
    // reviews, a total of 3 and the right to review.
    EXPECT_EQ(shown->reviews.size(), 3u);
    EXPECT_EQ(shown->summary.total, 3);
    EXPECT_TRUE(shown->can_review);

    // The 30 s interval needs both conditions: no right to review and no review of one's own.
    // Either one alone gives 120 s. In the 30 s case a look at 29 s must send nothing and a look
    // at 30 s must send one request.
    struct Case {
        const char* name;
        bool can_review;
        bool mine;
        int interval;
    } cases[] = {
        {"may review", true, false, 120},
        {"may not review and has no review", false, false, 30},
        {"may not review but has one", false, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_log();
        ReviewState held;
        held.can_review = c.can_review;
        if (c.mine) held.mine = review(42, true);
        hold(held);
        clock.advance(std::chrono::seconds(c.interval - 1));
        hub().reviews("starfall");
        EXPECT_TRUE(page_queries().empty());
        clock.advance(1s);
        hub().reviews("starfall");
        wait_idle();
        EXPECT_EQ(page_queries().size(), 1u);
    }
}

// The game page reads the state every frame: while it stays as it was the same snapshot comes
// back (nothing copied); a change gives a new one and leaves the one handed out before as it was.
TEST_F(HubReviews, TheSameSnapshotWhileNothingChanged)
{
    ReviewState held;
    held.can_review = true;
    for (int i = 0; i < 40; ++i) held.reviews.push_back(review(1000 + i, true, "a long enough body to copy"));
    hold(held);
    // What is compared below are the pointers, not the contents: an equal copy of the state would
    // fail the test.
    const auto first = hub().reviews("starfall");
    ASSERT_TRUE(first);
    EXPECT_EQ(hub().reviews("starfall"), first);
    EXPECT_EQ(hub().reviews("starfall"), first);

    // The edit goes straight into the shared state and through no method of the hub, so the next
    // look has to notice a change made this way too.
    with_state([](HubState& s) { s.reviews["starfall"].reviews[7].body = "edited"; });
    const auto second = hub().reviews("starfall");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->reviews[7].body, "edited");
    EXPECT_EQ(first->reviews[7].body, "a long enough body to copy") << "a snapshot handed out never changes";
    EXPECT_EQ(hub().reviews("starfall"), second);

    // A flag alone is a change too.
    with_state([](HubState& s) { s.reviews["starfall"].save_status.kind = ReviewSaveStatus::Failed{"no"}; });
    const auto third = hub().reviews("starfall");
    EXPECT_NE(third, second);
    ASSERT_TRUE(third->save_status.failure());
    EXPECT_EQ(*third->save_status.failure(), "no");
}

TEST_F(HubReviews, TheReloadAsksForWhatIsLoadedWithinTenToFifty)
{
    // The limit is the number of loaded reviews held between 10 and 50: 23 stays 23, 70 is cut to
    // 50 and 4 is raised to 10. Without this a reload would shrink a list the user had extended
    // back to ten entries.
    for (auto [loaded, want] : {std::pair{23, "offset=0&limit=23"}, std::pair{70, "offset=0&limit=50"},
                                std::pair{4, "offset=0&limit=10"}}) {
        fake.clear_log();
        ReviewState held;
        held.can_review = true;
        for (int i = 0; i < loaded; ++i) held.reviews.push_back(review(1000 + i, true));
        hold(held);
        clock.advance(120s);
        hub().reviews("starfall");
        wait_idle();
        EXPECT_EQ(page_queries(), (std::vector<std::string>{want}));
    }
}

TEST_F(HubReviews, AFurtherPageAddsOnlyNewAuthorsAndAFirstPageReplacesTheList)
{
    ReviewState held;
    held.reviews = {review(1, true, "first"), review(2, false)};
    held.more = true;
    held.can_review = true;
    hold(held);
    // The page repeats author 2 with a different opinion and adds author 3, so the result tells
    // whether a repeated author is skipped, replaced or listed twice.
    fake.script("GET", reviews_path,
                reply(200, page_json({review_json(2, true, "again"), review_json(3, true)}, false, true).dump()));
    hub().load_more_reviews("starfall");
    wait_idle();
    // The offset is the number of reviews already held, here 2, while the limit stays at 10.
    EXPECT_EQ(page_queries(), (std::vector<std::string>{"offset=2&limit=10"}));
    ReviewState after = state();
    // Two held plus two received, less the repeated author 2, makes three.
    ASSERT_EQ(after.reviews.size(), 3u);
    EXPECT_EQ(after.reviews[1].author.id, 2);
    EXPECT_FALSE(after.reviews[1].recommended) << "the earlier card of author 2 stays";
    EXPECT_EQ(after.reviews[2].author.id, 3);
    EXPECT_FALSE(after.more);

    fake.clear_log();
    hub().load_more_reviews("starfall");
    EXPECT_TRUE(page_queries().empty()) << "no more to load";

    // A reload from offset 0 replaces the list whole.
    clock.advance(120s);
    // The script from above still answers, so the same page comes back, now for offset 0. Author 1
    // is gone and author 2 has the page's opinion, which the further page had not been allowed to
    // change.
    hub().reviews("starfall");
    wait_idle();
    after = state();
    ASSERT_EQ(after.reviews.size(), 2u);
    EXPECT_EQ(after.reviews[0].author.id, 2);
    EXPECT_TRUE(after.reviews[0].recommended);
}

TEST_F(HubReviews, ARefusedFirstPageEmptiesTheStateAndOtherFailuresKeepIt)
{
    // Only the 404 is an answer about the app itself and drops what was loaded. A body that can't
    // be parsed and a 503 say nothing about the reviews, so the earlier list stays on show.
    struct Case {
        const char* name;
        fakes::Reply answer;
        bool emptied;
    } cases[] = {
        {"refused", reply(404, R"({"error":"not_found"})"), true},
        {"unreadable", reply(200, "not json"), false},
        {"server error", reply(503, R"({"error":"busy"})"), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply of the round before would otherwise still be in place for the same path.
        fake.clear_scripts();
        ReviewState held;
        held.reviews = {review(1, true)};
        held.can_review = true;
        hold(held);
        clock.advance(120s);
        fake.script("GET", reviews_path, c.answer);
        hub().reviews("starfall");
        wait_idle();
        ReviewState after = state();
        EXPECT_EQ(after.loaded, !c.emptied);
        EXPECT_EQ(after.reviews.size(), c.emptied ? 0u : 1u);
        EXPECT_TRUE(after.fetched_at) << "the next reload waits its interval";
        // After the refusal the look gives null again, as before the first page; after the other
        // failures it gives the state that was kept.
        EXPECT_EQ(hub().reviews("starfall") != nullptr, !c.emptied);
    }
}

TEST_F(HubReviews, SavingShowsTheReviewAndCountsAtOnceAndTheAnswerReplacesThem)
{
    sign_in();
    ReviewState held;
    held.can_review = true;
    held.summary = {10, 7, 0, 0};
    held.playtime_secs = 3600;
    hold(held);
    const auto answer_held = std::make_shared<fakes::Hold>();
    fakes::Reply slow = fakes::held_reply(answer_held, reply(200, "", "application/json"));
    // With `passthrough` the fake's own answer arrives after the release instead of the empty body
    // above. Its text and counts differ from those shown during the save, so the checks can tell
    // the server's record from the local one.
    slow.passthrough = true;
    fake.script("PUT", mine_path, slow);

    ASSERT_TRUE(hub().save_review("starfall", true, "Great"));
    // The PUT is still held, so this is the state made by the hub alone: a new recommended review
    // takes the counts from 10 and 7 to 11 and 8, and its playtime is the one the state held.
    ReviewState during = state();
    ASSERT_TRUE(during.mine);
    EXPECT_EQ(during.mine->author.id, 42);
    EXPECT_EQ(during.mine->body, "Great");
    EXPECT_EQ(during.mine->playtime_secs, 3600);
    EXPECT_EQ(during.summary.total, 11);
    EXPECT_EQ(during.summary.positive, 8);
    EXPECT_TRUE(during.save_status.is<ReviewSaveStatus::Saving>());
    // The second save is turned down with false while the first is pending; the single PUT counted
    // below shows that it wasn't queued either.
    EXPECT_FALSE(hub().save_review("starfall", false, "again")) << "one save at a time";

    answer_held->release();
    wait_idle();
    ReviewState after = state();
    ASSERT_TRUE(after.mine);
    EXPECT_EQ(after.mine->body, "Still my favourite.");
    EXPECT_EQ(after.summary.total, 4) << "the server's counts";
    EXPECT_EQ(after.summary.positive, 3);
    EXPECT_TRUE(after.save_status.is<ReviewSaveStatus::Done>());
    auto sent = requests_to("PUT", mine_path);
    ASSERT_EQ(sent.size(), 1u);
    // Only the text and the opinion are sent. The author and playtime of the review shown
    // meanwhile are local and stay out of the request.
    EXPECT_EQ(json::parse(sent[0].body), (json{{"body", "Great"}, {"recommended", true}}));
}

TEST_F(HubReviews, TurningARecommendationAroundKeepsTheTotalAndLowersPositive)
{
    sign_in();
    ReviewState held;
    held.mine = review(42, true, "old");
    held.summary = {10, 7, 0, 0};
    hold(held);
    const auto answer_held = std::make_shared<fakes::Hold>();
    // The 409 is held back, so the test sees first the changed counts and then their rollback.
    fake.script("PUT", mine_path, fakes::held_reply(answer_held, reply(409, R"({"error":"boom"})")));
    ASSERT_TRUE(hub().save_review("starfall", false, "changed my mind"));
    ReviewState during = state();
    // The user was already counted, so the total stays at 10. Their earlier recommendation is
    // withdrawn, which takes positive from 7 to 6.
    EXPECT_EQ(during.summary.total, 10);
    EXPECT_EQ(during.summary.positive, 6);
    EXPECT_EQ(during.mine->created_at, 500) << "an edit keeps the first date";
    EXPECT_GT(during.mine->updated_at, 500);

    answer_held->release();
    wait_idle();
    ReviewState after = state();
    ASSERT_TRUE(after.mine);
    EXPECT_EQ(after.mine->body, "old") << "a failure puts the earlier review back";
    EXPECT_EQ(after.summary, (social::ReviewSummary{10, 7, 0, 0}));
    ASSERT_TRUE(after.save_status.failure());
    // This error body has no `message`, so the text is its `error` code; where a reply has both,
    // the message is shown.
    EXPECT_EQ(*after.save_status.failure(), "boom");
}

TEST_F(HubReviews, AForbiddenSaveTakesAwayTheRightToReviewOnlyWithoutAnEarlierReview)
{
    sign_in();
    // A 403 on a first review means the user may not review at all, so `can_review` goes and the
    // form with it. Somebody who already has a review keeps the right, and the failed edit just
    // puts the old review back.
    for (bool had_review : {false, true}) {
        SCOPED_TRACE(had_review ? "with an earlier review" : "a first review");
        ReviewState held;
        held.can_review = true;
        if (had_review) held.mine = review(42, true);
        hold(held);
        fake.script("PUT", mine_path, reply(403, R"({"error":"forbidden","message":"Play it first."})"));
        ASSERT_TRUE(hub().save_review("starfall", true, ""));
        wait_idle();
        ReviewState after = state();
        EXPECT_EQ(after.can_review, had_review);
        EXPECT_EQ(after.mine.has_value(), had_review);
        ASSERT_TRUE(after.save_status.failure());
        EXPECT_EQ(*after.save_status.failure(), "Play it first.");
        fake.clear_scripts();
    }
}

TEST_F(HubReviews, WithoutTheSignedInUserOrWhileOfflineASaveSaysSo)
{
    hold(ReviewState{});
    // Without a profile there is no author for the review to show, so the save returns false and
    // leaves the state without one.
    EXPECT_FALSE(hub().save_review("starfall", true, "x")) << "the user is not known yet";
    EXPECT_FALSE(state().mine);

    // Unreachable: nothing reloads, but the save is still sent and fails with the network text.
    sign_in();
    set_status(ServerStatus::Unreachable);
    // 300 s is past both reload intervals, so if no page is asked for, it is the server status
    // that prevents it.
    clock.advance(300s);
    EXPECT_TRUE(hub().reviews("starfall"));
    fakes::Reply dropped = reply(200, "{\"review\":", "application/json");
    // The answer starts as a 200 but breaks off after a few bytes. The hub must treat it as a
    // network failure and not as a save that went through.
    dropped.no_length = true;
    dropped.cut_after = 3;
    fake.script("PUT", mine_path, dropped);
    ASSERT_TRUE(hub().save_review("starfall", true, "x"));
    wait_idle();
    EXPECT_TRUE(page_queries().empty());
    ReviewState after = state();
    EXPECT_FALSE(after.mine);
    // The review had been counted when the save began; the failure takes the count from 1 back to
    // 0.
    EXPECT_EQ(after.summary.total, 0);
    ASSERT_TRUE(after.save_status.failure());
    EXPECT_EQ(*after.save_status.failure(), "Couldn't reach the server.");
}

TEST_F(HubReviews, DeletingRemovesAtOnceAndA404CountsAsDone)
{
    // A 404 means the review is no longer on the server, which is what the user wanted, so it ends
    // like the 204. The 409 leaves it there and has to be undone.
    struct Case {
        const char* name;
        fakes::Reply answer;
        bool deleted;
    } cases[] = {
        {"deleted", reply(204, ""), true},
        {"already gone", reply(404, R"({"error":"not_found"})"), true},
        {"failed", reply(409, R"({"error":"boom"})"), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_scripts();
        ReviewState held;
        held.mine = review(42, true);
        held.summary = {3, 1, 0, 0};
        hold(held);
        const auto answer_held = std::make_shared<fakes::Hold>();
        c.answer.hold = answer_held;
        fake.script("DELETE", mine_path, c.answer);
        // No user is signed in here: unlike a save, a delete needs only the review held in the
        // state.
        hub().delete_review("starfall");
        ReviewState during = state();
        EXPECT_FALSE(during.mine);
        // The review removed was a recommendation, so both counts drop by one, from 3 and 1 to 2
        // and 0. The failed case must bring the total back to 3.
        EXPECT_EQ(during.summary.total, 2);
        EXPECT_EQ(during.summary.positive, 0);
        answer_held->release();
        wait_idle();
        ReviewState after = state();
        EXPECT_EQ(after.mine.has_value(), !c.deleted);
        EXPECT_EQ(after.summary.total, c.deleted ? 2 : 3);
        EXPECT_EQ(after.save_status.is<ReviewSaveStatus::Done>(), c.deleted);
    }
    fake.clear_log();
    hold(ReviewState{});
    hub().delete_review("starfall");
    EXPECT_TRUE(requests_to("DELETE", mine_path).empty()) << "no review: nothing to delete";
}

TEST_F(HubReviews, APageArrivingDuringASaveKeepsTheLocalReview)
{
    sign_in();
    ReviewState held;
    held.can_review = true;
    hold(held);
    const auto answer_held = std::make_shared<fakes::Hold>();
    fake.script("PUT", mine_path, fakes::held_reply(answer_held));
    ASSERT_TRUE(hub().save_review("starfall", true, "mine now"));
    // The sample page says mine is null; it arrives while the save is on its way.
    clock.advance(120s);
    hub().reviews("starfall");
    // This waits for the page alone. `wait_idle` would run into its timeout, as the held PUT keeps
    // `mine_pending` set.
    ASSERT_TRUE(eventually([&] { return !state().loading; }));
    ReviewState during = state();
    ASSERT_TRUE(during.mine_pending);
    ASSERT_TRUE(during.mine);
    EXPECT_EQ(during.mine->body, "mine now");
    EXPECT_EQ(during.reviews.size(), 3u) << "the list and counts come from the page";
    // The page's counts are taken as they are: the total is the sample's 3, with nothing added for
    // the review still being saved.
    EXPECT_EQ(during.summary.total, 3);
    answer_held->release();
    wait_idle();
}

// The pages keep the orders and rating lines they made from review counts until this count moves:
// every store of counts moves it (a summaries reply, a page of reviews, a save begun and
// answered), a look that stores nothing does not.
TEST_F(HubReviews, EveryStoreOfCountsIsCounted)
{
    std::uint64_t seen = hub().review_changes();
    // Each call compares with the call before it and then moves the mark, so a change is reported
    // once and the order of the checks matters.
    const auto moved = [&] {
        const std::uint64_t now = hub().review_changes();
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    hub().fetch_review_summaries({"pixel-forge", "starfall"});
    ASSERT_TRUE(eventually([&] { return hub().summaries_answered(); }));
    EXPECT_TRUE(moved()) << "a summaries reply";
    hub().fetch_review_summaries({"pixel-forge", "starfall"});
    EXPECT_FALSE(moved()) << "the same list, fresh: nothing asked, nothing stored";

    hub().reviews("starfall");
    wait_idle();
    EXPECT_TRUE(moved()) << "a page of reviews";

    sign_in();
    ReviewState held;
    held.can_review = true;
    hold(held);
    // The result is dropped on purpose: the call moves the mark, so the next check sees only what
    // the save changes.
    moved();
    ASSERT_TRUE(hub().save_review("starfall", true, "Great"));
    EXPECT_TRUE(moved()) << "the counts changed at once";
    // The server's answer is stored by the hub's worker after its request ends.
    EXPECT_TRUE(eventually([&] { return moved(); })) << "the server's counts";
}

TEST_F(HubReviews, SummariesAreAskedOncePerListAndAgeAndReplaceTheMapsWhole)
{
    hub().fetch_review_summaries({"starfall", "pixel-forge"});
    ASSERT_TRUE(eventually([&] { return hub().summaries_answered(); }));
    ASSERT_EQ(requests_to("GET", summaries_path).size(), 1u);
    EXPECT_TRUE(hub().review_summary("starfall"));
    EXPECT_TRUE(hub().played("starfall"));

    // The list is compared as a set of apps: another order or a repeated name doesn't count as a
    // new list.
    hub().fetch_review_summaries({"starfall", "pixel-forge", "starfall"});
    clock.advance(299s);
    hub().fetch_review_summaries({"pixel-forge", "starfall"});
    EXPECT_EQ(requests_to("GET", summaries_path).size(), 1u) << "same apps, younger than 300 s";

    // Another answer without starfall: it loses its summary.
    fake.script("GET", summaries_path,
                reply(200, R"({"summaries":{"pixel-forge":{"total":2,"positive":1}},"played":{}})"));
    clock.advance(1s);
    hub().fetch_review_summaries({"starfall", "pixel-forge"});
    // `summaries_answered` has been true since the first reply and can't show the second. The
    // request count shows that it was asked for, and the cleared loading flag that the answer was
    // handled.
    ASSERT_TRUE(eventually([&] { return requests_to("GET", summaries_path).size() == 2 && !with_state([](HubState& s) { return s.review_summaries.loading; }); }));
    EXPECT_FALSE(hub().review_summary("starfall"));
    EXPECT_FALSE(hub().played("starfall"));
    EXPECT_EQ(hub().review_summary("pixel-forge")->total, 2);

    // A loaded review state's counts come before the map's.
    ReviewState held;
    held.summary = {9, 9, 0, 0};
    with_state([&](HubState& s) {
        held.loaded = true;
        s.reviews["pixel-forge"] = held;
    });
    // The map says 2 for this app and the loaded state 9; the state wins, so a total shown
    // elsewhere agrees with the opened review list.
    EXPECT_EQ(hub().review_summary("pixel-forge")->total, 9);

    // A refusal empties both maps; a new list is asked for at once.
    fake.clear_scripts();
    fake.script("GET", summaries_path, reply(400, R"({"error":"bad_request"})"));
    // The clock hasn't moved since the last answer: a different set of apps is enough to ask
    // again.
    hub().fetch_review_summaries({"starfall"});
    ASSERT_TRUE(eventually([&] { return requests_to("GET", summaries_path).size() == 3 && !with_state([](HubState& s) { return s.review_summaries.loading; }); }));
    // The map is read directly because `review_summary` would still find the counts of pixel-forge
    // in its loaded review state.
    EXPECT_TRUE(with_state([](HubState& s) { return s.review_summaries.summaries.empty(); }));
}

} // namespace
