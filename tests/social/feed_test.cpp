/*
 * Feeds JSON texts to the readers of single feed events and feed pages and checks which are
 * accepted, what the refusals say and what the accepted ones hold. One table of texts goes through
 * both the direct reader and the buffered one, so the two are held to the same verdicts. Further
 * tests pin the start of the error texts, the value each kind turns into with its defaults, and a
 * page of fifty events. A shared user fragment is spliced into the texts, so each case spells out
 * just the fields it is about.
 */
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "social/feed.hpp"

namespace {

using social::FeedEvent;
using social::FeedKind;

// A macro rather than a constant, because adjacent string literals are joined at compile time and
// a variable could not stand between two raw strings. It holds one complete member without commas
// around it; the text on either side supplies them.
#define FEED_USER R"("user": {"id": 5, "username": "ana", "display_name": "Ana"})"

// A text and whether its reader must accept it; the event test and the page test share this shape.
struct FeedCase {
    const char* text;
    bool reads;
};

TEST(FeedRead, EventPresences)
{
    // An absent "at" reads, yet "at": null is refused, so absence and null are different things
    // here. A repeated known field is refused even when both values agree, while the unknown
    // "extra" may come twice with different types. The kind has to be a string, but an unfamiliar
    // string is accepted along with whatever fields it brings.
    const FeedCase cases[] = {
        {R"({"id": 1, "at": 2, )" FEED_USER R"(, "kind": "hosting", "app": "g"})", true},
        {R"({"kind": "hosting", "app": "g", "id": 1, )" FEED_USER R"(})", true},
        {R"({"at": 2, )" FEED_USER R"(, "kind": "hosting", "app": "g"})", false},
        {R"({"id": 1, "kind": "hosting", "app": "g"})", false},
        {R"({"id": 1, )" FEED_USER R"(, "app": "g"})", false},                           // no kind
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting", "kind": "hosting", "app": "g"})", false},
        {R"({"id": 1, "id": 1, )" FEED_USER R"(, "kind": "hosting", "app": "g"})", false},
        {R"({"id": 1, "at": null, )" FEED_USER R"(, "kind": "hosting", "app": "g"})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting"})", false},                  // hosting without app
        {R"({"id": 1, )" FEED_USER R"(, "kind": "played"})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "played", "app": "g", "duration_secs": null})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "played", "app": "g", "app": "g"})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "published", "app": "g", "version": null})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "badge"})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "badge", "badge": {"id": "e", "badge": "b", "tier": "Gold"}})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "friendship", "friend": 5})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": -1})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": true})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": null})", false},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "Played", "app": "g"})", true},       // unknown: Other
        {R"({"id": 1, )" FEED_USER R"(, "kind": "raid", "whatever": [1, {"x": null}]})", true},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting", "app": "g", "extra": {"a": [1]}, "extra": 2})", true},
        {R"([1, 2, {"id": 5, "username": "ana", "display_name": "Ana"}])", false}, // no array form
        {R"("event")", false},
    };
    for (const auto& c : cases) {
        auto read = social::read_feed_event(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
        // The buffered reader of a pushed event accepts and refuses the same.
        auto value = json::read(c.text, json::any);
        // Each text is well-formed JSON, so a refusal comes from the shape of the event and not
        // from the syntax. The value must also keep repeated members, or the buffered reader could
        // not refuse the duplicates as the direct one does.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(bool(json::read_buffered(*value, social::feed_event_reader())), c.reads) << c.text;
    }
}

TEST(FeedRead, FailureTexts)
{
    struct Text {
        const char* text;
        const char* starts;
    };
    // Several texts have more than one thing wrong, which fixes what gets reported first. The
    // second lacks both `id` and `app` and names `id`; the third lacks `user` and `app` and names
    // `user`. In the fifth the second user is an empty object, yet the complaint is about the
    // duplicate and not about its contents.
    const Text cases[] = {
        {R"({"id": 1, )" FEED_USER R"(})", "missing field `kind`"},
        {R"({)" FEED_USER R"(, "kind": "hosting"})", "missing field `id`"},
        {R"({"id": 1, "kind": "hosting"})", "missing field `user`"},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting", "kind": "played"})", "duplicate field `kind`"},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting", "app": "g", "user": {}})", "duplicate field `user`"},
        {R"({"id": 1, )" FEED_USER R"(, "kind": "hosting"})", "missing field `app`"},
        {R"([1])", "invalid type: sequence, expected struct FeedEvent"},
    };
    for (const auto& c : cases) {
        auto read = social::read_feed_event(c.text);
        // Stops here if the text was read, because the next line asks for an error that would not
        // exist.
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().to_string().starts_with(c.starts)) << c.text << ": " << read.error().to_string();
    }
}

TEST(FeedRead, KindsAndTheirFields)
{
    struct KindCase {
        const char* fields;
        FeedKind kind;
    };
    // The expected values for the nested objects, built by hand so that the comparison covers
    // their fields too.
    social::EarnedBadge badge{.id = "e", .badge = "host", .tier = social::BadgeTier::Gold, .label = "Host"};
    social::UserSummary bo;
    bo.id = 6;
    bo.username = "bo";
    bo.display_name = "Bo";
    // Optional fields that are absent become 0 or an empty string: "played" with just an app gives
    // {"g", 0, 0}. The "hosting" case puts app before kind, so the reader can't rely on knowing
    // the kind first. For an unknown kind the app is dropped and a plain FeedOther remains.
    const KindCase cases[] = {
        {R"("kind": "played", "app": "g")", social::FeedPlayed{"g", 0, 0}},
        {R"("kind": "played", "app": "g", "duration_secs": 600, "started_at": 1000)", social::FeedPlayed{"g", 600, 1000}},
        {R"("app": "g", "kind": "hosting")", social::FeedHosting{"g"}},
        {R"("kind": "badge", "badge": {"id": "e", "badge": "host", "tier": "gold", "label": "Host"})",
         social::FeedBadge{badge}},
        {R"("kind": "friendship", "friend": {"id": 6, "username": "bo", "display_name": "Bo"})",
         social::FeedFriendship{bo}},
        {R"("kind": "published", "app": "g")", social::FeedPublished{"g", ""}},
        {R"("kind": "published", "app": "g", "version": "1.2")", social::FeedPublished{"g", "1.2"}},
        {R"("kind": "streamed", "app": "g")", social::FeedOther{}},
        {R"("kind": "")", social::FeedOther{}},
    };
    for (const auto& c : cases) {
        // The shared head has an id and a user but no "at", which is why at is expected to be 0
        // for each kind below.
        const std::string text = std::string(R"({"id": 9, )" FEED_USER ", ") + c.fields + "}";
        auto read = social::read_feed_event(text);
        ASSERT_TRUE(read) << text << ": " << read.error().to_string();
        EXPECT_EQ(read->kind, c.kind) << text;
        EXPECT_EQ(read->id, 9);
        EXPECT_EQ(read->at, 0);
        EXPECT_EQ(read->user.username, "ana");
    }
}

TEST(FeedRead, Pages)
{
    // Both members of a page may be missing, but neither may be null.
    const FeedCase cases[] = {
        {"{}", true},
        {R"({"events": []})", true},
        {R"({"events": null})", false},
        {R"({"more": null})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(social::read_feed_page(c.text)), c.reads) << c.text;
    EXPECT_EQ(*social::read_feed_page("{}"), social::FeedPage{});

    // Fifty events read; one malformed among them fails the page.
    std::string events;
    for (int i = 1; i <= 50; ++i) {
        if (i > 1) events += ", ";
        // The doubled brace is fmt's escape for a single one. FEED_USER is appended after the
        // format call, since its own braces would otherwise be taken for placeholders.
        events += fmt::format(R"({{"id": {}, "at": {}, )", i, 100 + i) + FEED_USER R"(, "kind": "hosting", "app": "g"})";
    }
    auto page = social::read_feed_page(R"({"more": true, "events": [)" + events + "]}");
    ASSERT_TRUE(page) << page.error().to_string();
    EXPECT_EQ(page->events.size(), 50u);
    // The last event has i = 50 at index 49, so its time is 100 + 50 = 150; this also shows that
    // order is kept.
    EXPECT_EQ(page->events[49].at, 150);
    EXPECT_TRUE(page->more);
    // Event 51 has an id and a user but no kind.
    const std::string bad = events + R"(, {"id": 51, )" FEED_USER R"(})";
    EXPECT_FALSE(social::read_feed_page(R"({"events": [)" + bad + "]}"));
}

} // namespace
