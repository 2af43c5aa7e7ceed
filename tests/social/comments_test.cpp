/*
 * Feeds JSON literals to the comment readers and checks which are accepted and what values they
 * give. Tables pair a text with its verdict, covering missing, null, repeated, mistyped and
 * unknown fields; separate checks then look at values and error texts. A comment reads from an
 * object or from an array in field order, and one taken out of an already parsed message must
 * equal the one read from text. A page fails as a whole if one of its comments does not read.
 */
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "social/comments.hpp"

namespace {

// A row is a JSON text and whether the reader must accept it.
struct CommentsCase {
    const char* text;
    bool reads;
};

// A macro, since adjacent string literals join at compile time, which a constant could not do.
#define COMMENT_AUTHOR R"({"id": 5, "username": "ana", "display_name": "Ana"})"

TEST(CommentRead, Presences)
{
    // can_delete may be left out but not null, and unknown keys are ignored. The id
    // 9223372036854775808 is 2^63, one past the largest signed 64-bit value, and is refused, not
    // wrapped. A repeated id is refused even with equal values. An array needs its first four
    // elements; the fifth may be missing.
    const CommentsCase cases[] = {
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10})", true},
        {R"({"author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10})", false},
        {R"({"id": 1, "body": "hi", "created_at": 10})", false},
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "created_at": 10})", false},
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "hi"})", false},
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10, "can_delete": null})", false},
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10, "can_delete": true})", true},
        {R"({"id": 9223372036854775808, "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10})", false},
        {R"({"id": "1", "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10})", false},
        {R"({"id": 1, "id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "hi", "created_at": 10})", false},
        {R"({"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "", "created_at": 10, "x": [{"y": 1}]})", true},
        {R"({"id": 1, "author": {"id": 5}, "body": "hi", "created_at": 10})", false},
        {R"([1, )" COMMENT_AUTHOR R"(, "hi", 10])", true},
        {R"([1, )" COMMENT_AUTHOR R"(, "hi", 10, true])", true},
        {R"([1, )" COMMENT_AUTHOR R"(, "hi"])", false},
    };
    for (const auto& c : cases) {
        auto read = social::read_comment(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
    // id and author are both missing, and the error names id, the first in field order.
    auto missing = social::read_comment(R"({"created_at": 1, "body": "b"})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().to_string().starts_with("missing field `id`")) << missing.error().to_string();
}

TEST(CommentRead, PushedAndFetchedReadAlike)
{
    const char* text = R"({"id": 3, "author": )" COMMENT_AUTHOR R"(, "body": "gg", "created_at": 77, "can_delete": true})";
    auto fetched = social::read_comment(text);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->id, 3);
    EXPECT_EQ(fetched->author.username, "ana");
    EXPECT_EQ(fetched->body, "gg");
    EXPECT_EQ(fetched->created_at, 77);
    EXPECT_TRUE(fetched->can_delete);

    // Doubled braces come out of fmt as single ones, so the same comment text lands unchanged
    // inside the outer message.
    auto push = json::read(fmt::format(R"({{"type": "comment", "comment": {}}})", text), json::any);
    ASSERT_TRUE(push);
    auto pushed = json::read_buffered(*push->find("comment"), social::comment_reader());
    ASSERT_TRUE(pushed) << pushed.error().to_string();
    EXPECT_EQ(*pushed, *fetched);

    // An empty body is a value, not a missing field, and can_delete falls back to false.
    auto bare = social::read_comment(R"({"id": 3, "author": )" COMMENT_AUTHOR R"(, "body": "", "created_at": 77})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->can_delete);
    EXPECT_EQ(bare->body, "");
}

TEST(CommentRead, Pages)
{
    // comments is required, while more may be absent but not null.
    const CommentsCase cases[] = {
        {R"({"comments": []})", true},
        {R"({"more": true})", false},
        {"{}", false},
        {R"({"comments": null})", false},
        {R"({"comments": [], "more": null})", false},
        {R"({"comments": [{"id": 1, "author": )" COMMENT_AUTHOR R"(, "body": "a", "created_at": 1}, {"id": 2}]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(social::read_comment_page(c.text)), c.reads) << c.text;
    auto empty = social::read_comment_page(R"({"comments": []})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, social::CommentPage{});
    auto page = social::read_comment_page(
        R"({"more": true, "comments": [{"id": 9, "author": )" COMMENT_AUTHOR R"(, "body": "a", "created_at": 1},
            {"id": 4, "author": )" COMMENT_AUTHOR R"(, "body": "b", "created_at": 0}]})");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->more);
    ASSERT_EQ(page->comments.size(), 2u);
    // The comments keep the order of the text, 9 before 4, with no sorting by id.
    EXPECT_EQ(page->comments[1].id, 4);
}

} // namespace
