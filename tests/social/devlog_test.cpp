/*
 * Checks how dev log posts, pages, heart counts and post marks are read from JSON, and how marks
 * are ordered, written and stored. Tables give each reader texts it must accept or refuse, and the
 * values of accepted ones are compared with whole records, so that defaults are covered too.
 * Records read from objects or from arrays in field order. A mark is made from a post, and Seen
 * keeps the newest mark it is given, whatever the order in which marks arrive.
 */
#include <gtest/gtest.h>

#include "json/write.hpp"
#include "social/devlog.hpp"

namespace {

using social::DevlogPost;
using social::PostMark;

// One row shape serves posts, pages, hearts and marks; the reader in each loop differs.
struct DevlogCase {
    const char* text;
    bool reads;
};

TEST(DevlogRead, PostPresences)
{
    // app and hero_url take null; the other optional fields may be absent but not null. Whole
    // numbers written as 5.0 or 5e0 are refused, as is 2^63, while -2^63 still fits. The unknown
    // key x may appear twice, a known key may not, and "ID" counts as unknown because case
    // matters. An array must reach published_at, its sixth element, and may not go past ten: the
    // row with eleven is refused.
    const DevlogCase cases[] = {
        {R"({"id": 1, "title": "t", "published_at": 5})", true},
        {R"({"title": "t", "published_at": 5})", false},
        {R"({"id": 1, "published_at": 5})", false},
        {R"({"id": 1, "title": "t"})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "app": null, "hero_url": null})", true},
        {R"({"id": 1, "title": "t", "published_at": 5, "body": null})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "updated_at": null})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "pinned": null})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "hearts": null})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "hearted": null})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "title": "t"})", false},
        {R"({"id": "1", "title": "t", "published_at": 5})", false},
        {R"({"id": 1, "title": "t", "published_at": 5.0})", false},
        {R"({"id": 1, "title": "t", "published_at": 5e0})", false},
        {R"({"id": 9223372036854775808, "title": "t", "published_at": 5})", false},
        {R"({"id": -9223372036854775808, "title": "t", "published_at": 5})", true},
        {R"({"id": 1, "title": "t", "published_at": 5, "pinned": 1})", false},
        {R"({"id": 1, "title": "t", "published_at": 5, "x": {"a": [1, {"b": null}]}, "x": 2})", true},
        {R"({"ID": 1, "id": 1, "title": "t", "published_at": 5})", true},
        {R"([1, "t", "", null, null, 5])", true},
        {R"([1, "t", "", null, null])", false},
        {R"([1, "t", "", null, null, 5, 0, false, 0, false, 1])", false},
        {R"("post")", false},
    };
    for (const auto& c : cases) {
        auto post = social::read_devlog_post(c.text);
        EXPECT_EQ(bool(post), c.reads) << c.text << (post ? "" : ": " + post.error().to_string());
    }
}

TEST(DevlogRead, PostDefaultsAndValues)
{
    auto bare = social::read_devlog_post(R"({"published_at": 7, "title": "Hello", "id": 3})");
    ASSERT_TRUE(bare) << bare.error().to_string();
    // Fields not named here take DevlogPost's own defaults, so this also checks that the reader
    // fills in the same ones.
    EXPECT_EQ(*bare, (DevlogPost{.id = 3, .title = "Hello", .published_at = 7}));

    auto full = social::read_devlog_post(R"({"id": 4, "title": "Patch", "body": "**new**", "app": "cosmo",
        "hero_url": "https://cdn/x.png", "published_at": 10, "updated_at": 12, "pinned": true, "hearts": 9,
        "hearted": true})");
    ASSERT_TRUE(full) << full.error().to_string();
    EXPECT_EQ(*full, (DevlogPost{4, "Patch", "**new**", "cosmo", "https://cdn/x.png", 10, 12, true, 9, true}));

    // Seven elements end at updated_at; pinned, hearts and hearted then take their defaults false,
    // 0 and false.
    auto positional = social::read_devlog_post(R"([4, "Patch", "**new**", "cosmo", null, 10, 12])");
    ASSERT_TRUE(positional) << positional.error().to_string();
    EXPECT_EQ(*positional, (DevlogPost{4, "Patch", "**new**", "cosmo", std::nullopt, 10, 12, false, 0, false}));

    // title and published_at are both missing; the error names title, which comes first in field
    // order.
    auto missing = social::read_devlog_post(R"({"id": 1, "body": "b"})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().to_string().starts_with("missing field `title`")) << missing.error().to_string();
    auto twice = social::read_devlog_post(R"({"id": 1, "id": 1, "title": "t", "published_at": 1})");
    ASSERT_FALSE(twice);
    EXPECT_TRUE(twice.error().to_string().starts_with("duplicate field `id`")) << twice.error().to_string();
    auto short_array = social::read_devlog_post(R"([1, "t"])");
    ASSERT_FALSE(short_array);
    EXPECT_TRUE(short_array.error().to_string().starts_with(
        "invalid length 2, expected struct DevlogPost with 10 elements"))
        << short_array.error().to_string();
}

TEST(DevlogRead, PagesAndHearts)
{
    // Here "{}" is a valid, empty page, but a posts field that is present has to be a list. One
    // post without its title fails the whole page.
    const DevlogCase pages[] = {
        {"{}", true},
        {R"({"posts": []})", true},
        {R"({"posts": null})", false},
        {R"({"more": null})", false},
        {R"({"posts": [{"id": 1, "title": "a", "published_at": 1}, {"id": 2, "published_at": 1}]})", false},
    };
    for (const auto& c : pages) {
        auto page = social::read_devlog_page(c.text);
        EXPECT_EQ(bool(page), c.reads) << c.text;
    }
    // The list mixes an object and an array, so both forms must read side by side.
    auto page = social::read_devlog_page(
        R"({"more": true, "posts": [{"id": 2, "title": "b", "published_at": 9}, [1, "a", "x", null, null, 3]]})");
    ASSERT_TRUE(page) << page.error().to_string();
    EXPECT_TRUE(page->more);
    ASSERT_EQ(page->posts.size(), 2u);
    EXPECT_EQ(page->posts[0].id, 2);
    EXPECT_EQ(page->posts[1].body, "x");
    EXPECT_EQ(*social::read_devlog_page("{}"), social::DevlogPage{});

    // Neither field has a default: a lone count or a lone flag is refused.
    const DevlogCase hearts[] = {
        {R"({"hearts": 3, "hearted": true})", true},
        {R"([3, false])", true},
        {R"({"hearts": 3})", false},
        {R"({"hearted": true})", false},
        {R"([3])", false},
        {R"({"hearts": null, "hearted": true})", false},
    };
    for (const auto& c : hearts) {
        auto h = social::read_hearted(c.text);
        EXPECT_EQ(bool(h), c.reads) << c.text;
    }
    EXPECT_EQ(*social::read_hearted(R"({"hearted": true, "hearts": 3, "post": 1})"), (social::Hearted{3, true}));
}

TEST(PostMarks, OrderAndTheMarkNeverMovesBack)
{
    // A mark holds the publishing time, then the id. Time decides first and the id breaks ties:
    // {10, 4} is newer than {10, 3}, and {11, 1} is newer than both despite its lower id.
    const PostMark a{10, 3}, b{10, 4}, c{11, 1};
    EXPECT_TRUE(b.newer_than(a));
    EXPECT_FALSE(a.newer_than(b));
    EXPECT_TRUE(c.newer_than(a));
    EXPECT_TRUE(c.newer_than(b));
    // The order is strict: a mark is not newer than itself.
    EXPECT_FALSE(a.newer_than(a));

    social::Seen seen;
    // After {11, 1} is stored, {10, 3} is ignored as older; {11, 2} then replaces it on the id
    // alone.
    seen.store_post(c);
    seen.store_post(a);
    EXPECT_EQ(seen.post, c);
    seen.store_post(PostMark{11, 2});
    EXPECT_EQ(seen.post, (PostMark{11, 2}));
    EXPECT_EQ(social::mark_of(DevlogPost{.id = 8, .title = "t", .published_at = 40}), (PostMark{40, 8}));
}

TEST(PostMarks, WrittenInKeyOrderAndReadBack)
{
    json::Writer out;
    // A negative id shows that the sign survives writing and reading back.
    PostMark{1700000000, -2}.serialize(out);
    auto text = out.finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"published_at":1700000000,"id":-2})");
    auto back = json::read(*text, social::post_mark_reader());
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, (PostMark{1700000000, -2}));

    // The keys may come in either order, and both are required.
    const DevlogCase marks[] = {
        {R"({"id": 1, "published_at": 2})", true},
        {R"([2, 1])", true},
        {R"({"published_at": 2})", false},
        {R"({"id": 1})", false},
        {R"([2])", false},
        {R"({"id": 1, "published_at": 2, "id": 1})", false},
        {R"({"id": null, "published_at": 2})", false},
    };
    for (const auto& c : marks) EXPECT_EQ(bool(json::read(c.text, social::post_mark_reader())), c.reads) << c.text;
}

} // namespace
