// A feed row's words: the duration of a session, the sentence of each kind, "You", and how the
// sentence's pieces fill two lines.

#include <gtest/gtest.h>

#include "support/core_parts.hpp"
#include "social/feed.hpp"
#include "ui/feed/texts.hpp"

namespace {

// The tests call the text functions directly with hand-made events and a fixed clock, so no
// window, font or hub is involved. Durations are checked alone first, then as part of a whole
// row's texts, and last the row's actor, verb and object are cut into pieces and the pieces'
// widths broken into lines.
TEST(FeedTexts, DurationsRoundToTheMinute)
{
    struct Case {
        std::int64_t secs;
        const char* text;
    };
    // The cases sit on both sides of each rounding edge: 89 s is still 1 min and 90 s is 2.
    // Rounding comes before the split into hours, so 3570 s becomes 60 minutes and reads "1 h",
    // never "60 min". Zero minutes are left out after the hours, and anything below a minute, even
    // a negative length, reads "1 min".
    const Case cases[] = {
        {-5, "1 min"},  {0, "1 min"},      {29, "1 min"},         {89, "1 min"},  {90, "2 min"},
        {3569, "59 min"}, {3570, "1 h"},   {5399, "1 h 30 min"}, {7170, "2 h"},   {7229, "2 h"},
        {7230, "2 h 1 min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(feed::duration_text(c.secs), c.text);
    }
}

// The default user, 101, differs from the viewer 42 used below, so a row names its actor unless a
// test passes 42.
social::FeedEvent event_of(social::FeedKind kind, std::int64_t user = 101)
{
    social::FeedEvent e;
    e.id = 1;
    e.at = 1000;
    e.user.id = user;
    e.user.display_name = "Ada Lovelace";
    e.kind = std::move(kind);
    return e;
}

TEST(FeedTexts, EachKindHasItsSentence)
{
    std::vector<launcher::LibraryEntry> apps;
    apps.emplace_back(test::sample_app("starfall", "Starfall"));
    // Two hours after the event's time of 1000, hence the "2 h ago" that ends each detail.
    const std::int64_t now = 1000 + 2 * 3600;

    social::EarnedBadge badge;
    badge.label = "Night Owl in {app}";
    badge.app = "starfall";
    social::EarnedBadge plain = badge;
    plain.description = "Played after midnight";
    social::EarnedBadge by_id = badge;
    by_id.label = "Party Host";
    // Holds the app's raw id, not the {app} placeholder; the row must show the title for both.
    by_id.description = "Hosted 10 games in starfall";
    social::UserSummary friend_user;
    friend_user.display_name = "Grace";

    struct Case {
        const char* name;
        social::FeedKind kind;
        const char* verb;
        const char* object;
        const char* detail;
    };
    const Case cases[] = {
        {"played", social::FeedPlayed{"starfall", 5399, 0}, "played", "Starfall", "1 h 30 min · 2 h ago"},
        {"unknown app", social::FeedHosting{"moon-base"}, "started hosting", "moon-base", "2 h ago"},
        {"badge without description", social::FeedBadge{badge}, "earned", "Night Owl in Starfall", "2 h ago"},
        {"badge", social::FeedBadge{plain}, "earned", "Night Owl in Starfall", "Played after midnight · 2 h ago"},
        {"badge naming its app by id", social::FeedBadge{by_id}, "earned", "Party Host",
         "Hosted 10 games in Starfall · 2 h ago"},
        {"friendship", social::FeedFriendship{friend_user}, "is now friends with", "Grace", "2 h ago"},
        {"published", social::FeedPublished{"starfall", "1.4.0"}, "published", "Starfall", "Version 1.4.0 · 2 h ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texts = feed::row_texts(event_of(c.kind), apps, 42, now);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->actor, "Ada Lovelace");
        EXPECT_EQ(texts->verb, c.verb);
        EXPECT_EQ(texts->object, c.object);
        EXPECT_EQ(texts->detail, c.detail);
    }
    EXPECT_FALSE(feed::row_texts(event_of(social::FeedOther{}), apps, 42, now)) << "unknown kinds are not drawn";
    EXPECT_EQ(feed::row_texts(event_of(social::FeedHosting{"starfall"}, 42), apps, 42, now)->actor, "You");
    EXPECT_EQ(feed::row_texts(event_of(social::FeedHosting{"starfall"}, 42), apps, std::nullopt, now)->actor,
              "Ada Lovelace") << "without a known user nobody is \"You\"";
}

TEST(FeedTexts, PiecesKeepTheActorWholeAndFillTwoLines)
{
    // The doubled spaces tell the two rules apart: the actor keeps them inside one piece, while
    // the verb is split at them without leaving an empty piece.
    feed::RowTexts texts{"Ada  Lovelace", "is now  friends with", "Grace Brewster Hopper", ""};
    auto pieces = feed::sentence_pieces(texts);
    std::vector<std::string> words;
    for (auto& p : pieces) words.push_back(p.text);
    EXPECT_EQ(words, (std::vector<std::string>{"Ada  Lovelace", "is", "now", "friends", "with", "Grace", "Brewster",
                                               "Hopper"}));
    EXPECT_TRUE(pieces[0].strong);
    EXPECT_FALSE(pieces[1].strong);
    EXPECT_TRUE(pieces.back().strong);

    using Lines = std::vector<std::vector<std::size_t>>;
    // 10 + 4.5 + 10 = 24.5 fits 25; the third starts line two; the rest stay on it.
    EXPECT_EQ(feed::break_lines({10, 10, 10, 10, 10, 10}, 25), (Lines{{0, 1}, {2, 3, 4, 5}}));
    // The second piece goes to line two because 300 already exceeds 40.
    EXPECT_EQ(feed::break_lines({300, 10}, 40), (Lines{{0}, {1}})) << "an over-wide actor takes the empty line";
    // When everything fits, one line comes back, with no empty second.
    EXPECT_EQ(feed::break_lines({10, 10}, 100), (Lines{{0, 1}}));
}

} // namespace
