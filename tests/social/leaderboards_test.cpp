/*
 * Checks how leaderboard scores become text and how the JSON for boards, board pages and ranks is
 * read. Most tests run a table of texts through a reader, comparing just whether each is accepted,
 * and then look closely at the values of a few accepted ones. Across the readers a field left out
 * may take a default, while null in its place is refused unless the field is optional by nature.
 */
#include <gtest/gtest.h>

#include "social/leaderboards.hpp"

namespace {

using social::BoardFormat;

// One text and whether the reader must accept it as a whole; the three reading tests share it.
struct LeaderboardsCase {
    const char* text;
    bool reads;
};

TEST(ScoreTexts, ByFormat)
{
    struct ScoreCase {
        std::int64_t score;
        BoardFormat format;
        const char* text;
    };
    // Times are minutes, two-digit seconds and three-digit milliseconds: 65123 is 1 * 60000 +
    // 5123, so "1:05.123". Minutes never turn into hours, so 3600000 is "60:00.000", and a
    // negative time shows as zero. Plain groups digits by thousands and puts no comma straight
    // after the sign, so -100 stays "-100". INT64_MIN has no positive counterpart in 64 bits, so
    // simply negating it would overflow. Count shows the bare number.
    const ScoreCase cases[] = {
        {65123, BoardFormat::TimeMs, "1:05.123"},
        {83456, BoardFormat::TimeMs, "1:23.456"},
        {5000, BoardFormat::TimeMs, "0:05.000"},
        {0, BoardFormat::TimeMs, "0:00.000"},
        {-20, BoardFormat::TimeMs, "0:00.000"},
        {3600000, BoardFormat::TimeMs, "60:00.000"},
        {59999, BoardFormat::TimeMs, "0:59.999"},
        {INT64_MAX, BoardFormat::TimeMs, "153722867280912:55.807"},
        {1234567, BoardFormat::Plain, "1,234,567"},
        {-1234, BoardFormat::Plain, "-1,234"},
        {999, BoardFormat::Plain, "999"},
        {1000, BoardFormat::Plain, "1,000"},
        {-100, BoardFormat::Plain, "-100"},
        {0, BoardFormat::Plain, "0"},
        {INT64_MIN, BoardFormat::Plain, "-9,223,372,036,854,775,808"},
        {1234567, BoardFormat::Count, "1234567"},
        {-1234, BoardFormat::Count, "-1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(social::score_text(c.score, c.format), c.text) << c.score;
}

TEST(BoardRead, BoardsAndFormats)
{
    // A missing list reads as empty but a null one is refused. Each board needs an id, and its
    // format must be text, so a number or a one-key object fails. A known field given twice is
    // refused, an unknown one is skipped however deeply nested. A board may also be an array with
    // its fields in order.
    const LeaderboardsCase cases[] = {
        {"{}", true},
        {R"({"boards": []})", true},
        {R"({"boards": null})", false},
        {R"({"boards": [{"id": "laps"}]})", true},
        {R"({"boards": [{"name": "Laps"}]})", false},
        {R"({"boards": [{"id": "laps", "format": null}]})", false},
        {R"({"boards": [{"id": "laps", "format": 1}]})", false},
        {R"({"boards": [{"id": "laps", "format": {"count": null}}]})", false},
        {R"({"boards": [{"id": "laps", "format": "count", "format": "count"}]})", false},
        {R"({"boards": [{"id": "laps", "name": null}]})", false},
        {R"({"boards": [{"id": "laps", "reset": null}]})", false},
        {R"({"boards": [{"id": 5}]})", false},
        {R"({"boards": [["laps", "Laps", "time_ms", "weekly"]]})", true},
        {R"({"boards": [{"id": "laps", "extra": {"a": [1, {"b": [null]}]}}]})", true},
    };
    for (const auto& c : cases) {
        auto read = social::read_boards(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }

    // Only the id is given, so this pins the defaults: no name, plain scores and no reset, which
    // is not weekly.
    auto bare = json::read(R"({"id": "laps"})", social::board_def_reader());
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (social::BoardDef{"laps", "", BoardFormat::Plain, ""}));
    EXPECT_FALSE(bare->weekly());

    // Format names must match exactly, lower case included. Anything else falls back to Plain and
    // does not fail the read, so one unknown format cannot make a whole board list unreadable.
    const std::pair<const char*, BoardFormat> formats[] = {
        {"time_ms", BoardFormat::TimeMs}, {"count", BoardFormat::Count}, {"TIME_MS", BoardFormat::Plain},
        {"Count", BoardFormat::Plain},    {"", BoardFormat::Plain},      {"score", BoardFormat::Plain},
        {"laps", BoardFormat::Plain},
    };
    for (const auto& [text, format] : formats) {
        // Doubled braces are how fmt writes a literal brace. Each name is tried in the object form
        // and, below, as the third element of the array form, since both must give the same
        // format.
        auto read = json::read(fmt::format(R"({{"id": "b", "format": "{}"}})", text), social::board_def_reader());
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->format, format) << text;
        auto positional = json::read(fmt::format(R"(["b", "", "{}"])", text), social::board_def_reader());
        ASSERT_TRUE(positional) << text;
        EXPECT_EQ(positional->format, format) << text;
    }

    // Only the exact text "weekly" counts; other reset texts are accepted but are not weekly.
    const std::pair<const char*, bool> resets[] = {{"weekly", true}, {"Weekly", false}, {"", false}, {"daily", false}};
    for (const auto& [reset, weekly] : resets) {
        auto read = json::read(fmt::format(R"({{"id": "b", "reset": "{}"}})", reset), social::board_def_reader());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->weekly(), weekly) << reset;
    }
}

// Makes a user as a string literal: #id turns the argument into text and neighbouring literals
// join, so BOARD_USER(1) has id 1, username "u1" and display name "U1". Staying a literal lets it
// sit inside the const char* tables below.
#define BOARD_USER(id) R"({"id": )" #id R"(, "username": "u)" #id R"(", "display_name": "U)" #id R"("})"

TEST(BoardRead, Pages)
{
    const std::string entry = R"({"rank": 1, "user": )" BOARD_USER(1) R"(, "score": 83456})";
    const std::string board = R"("board": {"id": "laps"})";
    // The board is required. resets_at and me may be null, but total, period and entries may not.
    // An entry needs rank, a full user and a score, in object or array form, while its time may be
    // left out. The score 9223372036854775808 is one more than a signed 64-bit number can hold, so
    // it is refused and not cut down.
    const LeaderboardsCase cases[] = {
        {R"({"board": {"id": "laps"}})", true},
        {"{}", false},
        {R"({"board": null})", false},
        {R"({"board": {"id": "laps"}, "resets_at": null, "me": null})", true},
        {R"({"board": {"id": "laps"}, "resets_at": 5.5})", false},
        {R"({"board": {"id": "laps"}, "total": null})", false},
        {R"({"board": {"id": "laps"}, "period": null})", false},
        {R"({"board": {"id": "laps"}, "entries": null})", false},
        {R"({"board": {"id": "laps"}, "me": {"rank": 4, "user": )" BOARD_USER(2) R"(}})", false},
        {R"({"board": {"id": "laps"}, "me": {"rank": 4, "user": )" BOARD_USER(2) R"(, "score": 9223372036854775808}})",
         false},
        {R"({"board": {"id": "laps"}, "entries": [{"rank": 1, "score": 3}]})", false},
        {R"({"board": {"id": "laps"}, "entries": [{"rank": 1, "user": {"id": 1}, "score": 3}]})", false},
        {R"({"board": {"id": "laps"}, "entries": [{"rank": 1, "user": )" BOARD_USER(1) R"(, "score": 3, "score": 3}]})",
         false},
        {R"({"board": {"id": "laps"}, "entries": [[1, )" BOARD_USER(1) R"(, 3]]})", true},
        {R"({"board": {"id": "laps"}, "entries": [[1, )" BOARD_USER(1) R"(]]})", false},
    };
    for (const auto& c : cases) {
        auto read = social::read_board_page(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }

    // With nothing but the board, the lists are empty, the texts blank, the total 0, and both
    // resets_at and me are absent.
    auto bare = social::read_board_page(R"({"board": {"id": "laps"}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->period, "");
    EXPECT_FALSE(bare->resets_at);
    EXPECT_TRUE(bare->entries.empty());
    EXPECT_FALSE(bare->me);
    EXPECT_EQ(bare->total, 0);

    auto page = social::read_board_page(R"({"board": {"id": "laps", "format": "time_ms", "reset": "weekly"},
        "period": "current", "resets_at": 1700000000, "total": 40,
        "entries": [{"rank": 1, "user": )" BOARD_USER(1) R"(, "score": 83456, "at": 7},
                    {"rank": 2, "user": )" BOARD_USER(3) R"(, "score": 90000}],
        "me": {"rank": 12, "user": )" BOARD_USER(2) R"(, "score": 120000}})");
    ASSERT_TRUE(page) << page.error().to_string();
    EXPECT_TRUE(page->board.weekly());
    EXPECT_EQ(page->resets_at, 1700000000);
    ASSERT_EQ(page->entries.size(), 2u);
    EXPECT_EQ(page->entries[0].user.display_name, "U1");
    EXPECT_EQ(page->entries[0].at, 7);
    // The second entry has no "at", which reads as 0.
    EXPECT_EQ(page->entries[1].at, 0);
    EXPECT_EQ(social::score_text(page->entries[0].score, page->board.format), "1:23.456");
    ASSERT_TRUE(page->me);
    EXPECT_EQ(page->me->user.id, 2);
    // Rank 12 lies beyond the two listed entries, so the player's own row belongs below them. With
    // rank 2 the player falls within the list, and a separate row would repeat it.
    EXPECT_TRUE(page->me_below_entries());
    page->me->rank = 2;
    EXPECT_FALSE(page->me_below_entries());
}

TEST(BoardRead, Ranks)
{
    // app, board and rank are all required; name, format and score may be left out but must have
    // the right type when given.
    const LeaderboardsCase cases[] = {
        {"{}", true},
        {R"({"ranks": null})", false},
        {R"({"ranks": [{"app": "g", "board": "b", "rank": 1}]})", true},
        {R"({"ranks": [{"app": "g", "board": "b"}]})", false},
        {R"({"ranks": [{"board": "b", "rank": 1}]})", false},
        {R"({"ranks": [{"app": "g", "rank": 1}]})", false},
        {R"({"ranks": [{"app": "g", "board": "b", "rank": 1, "score": null}]})", false},
        {R"({"ranks": [{"app": "g", "board": "b", "rank": 1, "format": 3}]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(social::read_ranks(c.text)), c.reads) << c.text;
    auto ranks = social::read_ranks(R"({"ranks": [{"app": "g", "board": "b", "rank": 3},
        {"app": "h", "board": "laps", "name": "Laps", "format": "time_ms", "rank": 1, "score": 65123}]})");
    ASSERT_TRUE(ranks);
    // The first rank leaves out name, format and score and gets "", Plain and 0; the second gives
    // all six fields, so a mix-up between them would show.
    EXPECT_EQ(ranks->ranks[0], (social::Rank{"g", "b", "", BoardFormat::Plain, 3, 0}));
    EXPECT_EQ(ranks->ranks[1], (social::Rank{"h", "laps", "Laps", BoardFormat::TimeMs, 1, 65123}));
}

} // namespace
