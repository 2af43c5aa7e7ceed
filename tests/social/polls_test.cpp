/*
 * Pins down which JSON texts the poll readers accept and which values come out. Single polls go
 * through json::read with social::poll_reader(), which covers required keys, defaults and status
 * names; pages and replies go through read_poll_page and read_poll_reply, which take the text
 * themselves. Acceptance rules are kept as table rows, so a new rule is usually one more row. The
 * tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include "social/polls.hpp"

namespace {

using social::Poll;
using social::PollStatus;

// One table row: a JSON text and whether it must read. The reason for a failure is not compared,
// so a rejected text should hold a single defect, or the row stops proving its rule.
struct PollsCase {
    const char* text;
    bool reads;
};

TEST(PollRead, Presences)
{
    // id and question are required. Fields with a default, such as total or status, may be left
    // out but not be null, while opens_at, closes_at, post_id and mine accept null. One bad option
    // fails the whole poll. An array is read in field order: [1, "Q"] fills id and question and
    // leaves the rest at their defaults, but [1] has no question.
    const PollsCase cases[] = {
        {R"({"id": 1, "question": "Q"})", true},
        {R"({"question": "Q"})", false},
        {R"({"id": 1})", false},
        {R"({"id": "1", "question": "Q"})", false},
        {R"({"id": 1, "question": "Q", "total": null})", false},
        {R"({"id": 1, "question": "Q", "can_vote": null})", false},
        {R"({"id": 1, "question": "Q", "created_at": null})", false},
        {R"({"id": 1, "question": "Q", "options": null})", false},
        {R"({"id": 1, "question": "Q", "status": null})", false},
        {R"({"id": 1, "question": "Q", "status": 2})", false},
        {R"({"id": 1, "question": "Q", "status": true})", false},
        {R"({"id": 1, "question": "Q", "status": ["open"]})", false},
        {R"({"id": 1, "question": "Q", "opens_at": null, "closes_at": null, "post_id": null, "mine": null})", true},
        {R"({"id": 1, "question": "Q", "mine": 1.0})", false},
        {R"({"id": 1, "question": "Q", "options": [{"id": 1, "label": "a"}, {"id": 2}]})", false},
        {R"({"id": 1, "question": "Q", "options": [{"label": "a"}]})", false},
        {R"({"id": 1, "question": "Q", "options": [{"id": 1, "label": "a", "votes": null}]})", false},
        {R"({"id": 1, "question": "Q", "options": [{"id": 1, "label": "a", "description": null}]})", true},
        {R"({"id": 1, "question": "Q", "question": "Q"})", false},
        {R"({"id": 1, "question": "Q", "more": {"x": [null]}})", true},
        {R"([1, "Q"])", true},
        {R"([1])", false},
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::poll_reader());
        // This check can also fail on a text that read when it should not have, so error() is
        // asked for only when there is an error.
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
}

TEST(PollRead, DefaultsAndValues)
{
    auto bare = json::read(R"({"question": "Which map next?", "id": 7})", social::poll_reader());
    ASSERT_TRUE(bare);
    // The expected poll sets only id and question, so the comparison holds the reader to the
    // struct's own defaults for the rest.
    EXPECT_EQ(*bare, (Poll{.id = 7, .question = "Which map next?"}));
    EXPECT_EQ(bare->status, PollStatus::Closed);
    EXPECT_FALSE(bare->is_open());

    auto full = json::read(R"({"id": 7, "question": "Q", "options": [{"id": 3, "label": "Desert", "votes": 4},
        {"id": 4, "label": "Ice", "description": "Cold"}], "total": 4, "status": "open", "opens_at": 10,
        "closes_at": 20, "post_id": 5, "mine": 3, "can_vote": true, "created_at": 9})",
                           social::poll_reader());
    ASSERT_TRUE(full) << full.error().to_string();
    // Positional values follow the member order, where an option's description comes before its
    // votes: "Desert" has no description and 4 votes, "Ice" falls back to 0 votes.
    EXPECT_EQ(*full, (Poll{7, "Q", {{3, "Desert", std::nullopt, 4}, {4, "Ice", "Cold", 0}}, 4, PollStatus::Open, 10,
                           20, 5, 3, true, 9}));
    EXPECT_TRUE(full->is_open());
}

TEST(PollRead, StatusesNeverFailOnAName)
{
    // The match is case-sensitive, so "Open" gives Other. An object with one key is read by that
    // key, which makes {"open": null} Open.
    const std::pair<const char*, PollStatus> cases[] = {
        {R"("draft")", PollStatus::Draft},      {R"("scheduled")", PollStatus::Scheduled},
        {R"("open")", PollStatus::Open},        {R"("closed")", PollStatus::Closed},
        {R"("Open")", PollStatus::Other},       {R"("archived")", PollStatus::Other},
        {R"("")", PollStatus::Other},           {R"({"open": null})", PollStatus::Open},
        {R"({"later": null})", PollStatus::Other},
    };
    for (const auto& [status, expected] : cases) {
        // Doubled braces come out as single ones; the lone {} takes the status, which brings its
        // own quotes.
        auto read = json::read(fmt::format(R"({{"id": 1, "question": "Q", "status": {}}})", status),
                               social::poll_reader());
        ASSERT_TRUE(read) << status << ": " << read.error().to_string();
        EXPECT_EQ(read->status, expected) << status;
    }
}

TEST(PollRead, PagesAndReplies)
{
    const PollsCase pages[] = {
        {"{}", true},
        {R"({"polls": null})", false},
        {R"({"polls": [{"id": 1, "question": "a"}, {"id": 2}]})", false},
        {R"({"more": 1})", false},
    };
    for (const auto& c : pages) EXPECT_EQ(bool(social::read_poll_page(c.text)), c.reads) << c.text;
    EXPECT_EQ(*social::read_poll_page("{}"), social::PollPage{});

    auto page = social::read_poll_page(R"({"more": true, "polls": [
        {"id": 1, "question": "a", "status": "draft"}, {"id": 2, "question": "b", "status": "closed"},
        {"id": 3, "question": "c", "status": "open"}, {"id": 4, "question": "d", "status": "scheduled"},
        {"id": 5, "question": "e"}]})");
    ASSERT_TRUE(page) << page.error().to_string();
    EXPECT_TRUE(page->more);
    std::vector<std::int64_t> open, results;
    // Ids keep page order within each list. Poll 5 has no status, so it counts as closed and lands
    // in results.
    for (const auto& p : page->polls) (p.is_open() ? open : results).push_back(p.id);
    EXPECT_EQ(open, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(results, (std::vector<std::int64_t>{1, 2, 4, 5}));

    // Unlike a page, which reads from {}, a reply must hold its poll.
    const PollsCase replies[] = {
        {R"({"poll": {"id": 1, "question": "a"}})", true},
        {"{}", false},
        {R"({"poll": null})", false},
        {R"({"poll": {"id": 1}})", false},
    };
    for (const auto& c : replies) EXPECT_EQ(bool(social::read_poll_reply(c.text)), c.reads) << c.text;
}

} // namespace
