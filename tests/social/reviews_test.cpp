/*
 * Feeds small JSON texts to the readers of reviews, review pages, saved reviews and summaries, and
 * checks what they accept and what values come out. Tables of texts settle which fields may be
 * missing, null, repeated or of another type. Longer texts are then read into records and compared
 * value by value, including the defaults that stand in for missing fields. No server or shared
 * state is involved, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "social/reviews.hpp"

namespace {

// A table row: a JSON text and whether the reader under test must accept it. A false row does not
// say which error is expected.
struct ReviewsCase {
    const char* text;
    bool reads;
};

// A string literal without the outer braces. Neighbouring literals are joined at compile time, so
// a row writes "{" before it and goes on with a comma after it.
#define REVIEW_AUTHOR R"("author": {"id": 5, "username": "ana", "display_name": "Ana"})"

TEST(ReviewRead, ReviewPresences)
{
    // Most refused rows differ from the first by one fault: a required field missing, a null, a
    // fraction, a string or 1 of the wrong type, or a repeated name. Unknown names are skipped,
    // whatever is nested in them. A record may also come as an array in field order: five values
    // reach created_at, while four stop before it and so lack a required field.
    const ReviewsCase cases[] = {
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10})", true},
        {R"({"recommended": true, "created_at": 10})", false},
        {"{" REVIEW_AUTHOR R"(, "created_at": 10})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": null, "created_at": 10})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10.5})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "body": null})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "friend": null})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "updated_at": null})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "playtime_secs": "60"})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": 1, "created_at": 10})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "recommended": true})", false},
        {R"({"author": {"id": 5, "username": "ana"}, "recommended": true, "created_at": 10})", false},
        {"{" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 10, "x": {"y": [1, {}]}})", true},
        {R"([{"id": 5, "username": "ana", "display_name": "Ana"}, false, "", 0, 10])", true},
        {R"([{"id": 5, "username": "ana", "display_name": "Ana"}, false, "", 0])", false},
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::review_reader());
        // The error is asked for only after a failed read; an unexpected success prints just the
        // text.
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
    // An index is the field's place in the record, which the array form above relies on. Names are
    // matched by case, and an unknown one gives field_count(), one past the last index.
    EXPECT_EQ(social::review_reader().field_index("friend"), 6u);
    EXPECT_EQ(social::review_reader().field_index("author"), 0u);
    EXPECT_EQ(social::review_reader().field_index("Friend"), social::review_reader().field_count());
}

TEST(ReviewRead, ReviewValuesAndDates)
{
    // The two required fields come in the opposite order to the array form: in an object the order
    // does not matter.
    auto bare = json::read("{" REVIEW_AUTHOR R"(, "created_at": 10, "recommended": false})", social::review_reader());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->author.display_name, "Ana");
    EXPECT_EQ(bare->body, "");
    EXPECT_EQ(bare->playtime_secs, 0);
    // Zero stands for a review that was not updated, so shown_at() falls back to created_at, here
    // 10, and edited() is false.
    EXPECT_EQ(bare->updated_at, 0);
    EXPECT_FALSE(bare->friend_of_mine);
    EXPECT_EQ(bare->shown_at(), 10);
    EXPECT_FALSE(bare->edited());

    // With updated_at 20 after created_at 10, shown_at() gives the later date. The line break
    // inside the raw string is plain JSON whitespace.
    auto full = json::read("{" REVIEW_AUTHOR R"(, "recommended": true, "body": "Great", "playtime_secs": 3600,
        "created_at": 10, "updated_at": 20, "friend": true})",
                           social::review_reader());
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->recommended);
    EXPECT_EQ(full->body, "Great");
    EXPECT_EQ(full->playtime_secs, 3600);
    EXPECT_TRUE(full->friend_of_mine);
    EXPECT_EQ(full->shown_at(), 20);
    EXPECT_TRUE(full->edited());
}

TEST(ReviewRead, Pages)
{
    // A page may lack all its fields, yet of those tried with null only "mine" accepts it. A fault
    // deeper down fails the whole page: one bad review in the list is not skipped.
    const ReviewsCase cases[] = {
        {"{}", true},
        {R"({"mine": null})", true},
        {R"({"summary": null})", false},
        {R"({"reviews": null})", false},
        {R"({"can_review": null})", false},
        {R"({"mine": {)" REVIEW_AUTHOR R"(, "recommended": true}})", false},
        {R"({"reviews": [{)" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 1}, {"recommended": true}]})", false},
        {R"({"summary": {"total": 1, "total": 1}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(social::read_review_page(c.text)), c.reads) << c.text;

    auto empty = social::read_review_page("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, social::ReviewPage{});

    // playtime_secs occurs at two levels, 7200 on the page and 60 in the user's own review, so a
    // mix-up of the two would show.
    auto page = social::read_review_page(R"({"summary": {"total": 3, "positive": 5}, "can_review": true,
        "playtime_secs": 7200, "more": true,
        "mine": {)" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 1, "playtime_secs": 60},
        "reviews": [{)" REVIEW_AUTHOR R"(, "recommended": false, "created_at": 2}]})");
    ASSERT_TRUE(page) << page.error().to_string();
    EXPECT_EQ(page->summary, (social::ReviewSummary{3, 5, 0, 0})); // read as sent, however odd
    ASSERT_TRUE(page->mine);
    EXPECT_EQ(page->mine->playtime_secs, 60);
    EXPECT_TRUE(page->can_review);
    EXPECT_EQ(page->playtime_secs, 7200);
    ASSERT_EQ(page->reviews.size(), 1u);
    EXPECT_TRUE(page->more);
}

TEST(ReviewRead, SavedReviewsAndSummaries)
{
    // Both parts are required, but the summary may be an empty object, since its own fields have
    // defaults.
    const ReviewsCase saved[] = {
        {R"({"review": {)" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 1}, "summary": {}})", true},
        {R"({"review": {)" REVIEW_AUTHOR R"(, "recommended": true, "created_at": 1}})", false},
        {R"({"summary": {}})", false},
        {R"({"review": null, "summary": {}})", false},
    };
    for (const auto& c : saved) EXPECT_EQ(bool(social::read_saved_review(c.text)), c.reads) << c.text;

    // Both members map a key to a record. An empty list is no substitute for an empty map, and a
    // null or fractional value inside one entry fails the whole text.
    const ReviewsCase sums[] = {
        {"{}", true},
        {R"({"summaries": []})", false},
        {R"({"summaries": null})", false},
        {R"({"played": {"g": null}})", false},
        {R"({"played": {"g": {"playtime_secs": 1.5}}})", false},
        {R"({"summaries": {"g": {}}, "played": {"g": {}}})", true},
    };
    for (const auto& c : sums) EXPECT_EQ(bool(social::read_summaries(c.text)), c.reads) << c.text;
    EXPECT_EQ(*social::read_summaries("{}"), social::Summaries{});
    EXPECT_EQ(*json::read("{}", social::played_reader()), social::Played{});
    EXPECT_EQ(*json::read("{}", social::review_summary_reader()), social::ReviewSummary{});

    // The key "g" comes twice in a map, which is allowed, unlike a repeated field of a record. The
    // second entry replaces the first as a whole and is not merged with it.
    auto s = social::read_summaries(R"({"summaries": {"g": {"total": 1}, "h": {"total": 4, "positive": 3},
        "g": {"total": 2, "friends_total": 1, "friends_positive": 1}},
        "played": {"g": {"players": 3, "playtime_secs": 900, "friends_players": 1, "friends_playtime_secs": 60}}})");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->summaries.at("g"), (social::ReviewSummary{2, 0, 1, 1})); // the later value
    EXPECT_EQ(s->summaries.at("h"), (social::ReviewSummary{4, 3, 0, 0}));
    EXPECT_EQ(s->played.at("g"), (social::Played{3, 900, 1, 60}));
    // The two maps are filled independently: "h" has a summary and still no played entry.
    EXPECT_EQ(s->played.count("h"), 0u);
}

} // namespace
