/*
 * Pins down the storage rows' rules against a fixed clock: how elapsed seconds become words, which
 * installed apps count as unused and in what order, and when the limit in days is stored. Sources
 * pass through installed_rows first, and unused_apps answers with positions in the rows that
 * returns.
 */
#include "storage/rows.hpp"

#include <gtest/gtest.h>

TEST(RelativeAge, Table)
{
    const std::int64_t now = 1'800'000'000;
    struct Case {
        std::int64_t elapsed;
        const char* text;
    };
    // Values sit on both sides of a unit's edge: 5'183'999 s is 59 whole days, 59 / 7 = 8 weeks,
    // and one second more is 60 days, 60 / 30 = 2 months.
    const Case cases[] = {
        {0, "Today"},
        {86'399, "Today"},
        {86'400, "Yesterday"},
        {172'800, "2 days ago"},
        {1'209'599, "13 days ago"},
        {1'209'600, "2 weeks ago"},
        {5'183'999, "8 weeks ago"},
        {5'184'000, "2 months ago"},
        {31'535'999, "12 months ago"},
        {31'536'000, "1 year ago"},
        {63'071'999, "1 year ago"},
        {63'072'000, "2 years ago"},
        {-500, "Today"}, // in the future
    };
    for (const auto& c : cases) EXPECT_EQ(storage::relative_age(now, now - c.elapsed), c.text) << c.elapsed;
    EXPECT_EQ(storage::relative_age(now, 0), "Never");
    EXPECT_EQ(storage::relative_age(now, -5), "Never");
    // A plain now - then would overflow 64 bits here; a time ahead of now still has to read as
    // today.
    EXPECT_EQ(storage::relative_age(INT64_MIN, INT64_MAX), "Today");
}

TEST(UnusedApps, CutoffOrderAndExclusions)
{
    const std::int64_t now = 1'800'000'000;
    const std::int64_t cutoff = now - 60 * 86'400;
    std::vector<storage::RowSource> sources{
        {0, "exact", true, 100, std::nullopt, cutoff, false},         // exactly 60 days: unused
        {1, "recent", true, 900, std::nullopt, cutoff + 1, false},    // one second too recent
        {2, "never-old", true, 300, cutoff - 10, 0, false},           // never played, installed long ago
        {3, "never-unknown", true, 800, std::nullopt, 0, false},      // install time unknown
        {4, "busy", true, 999, std::nullopt, 1, true},                // running or updating
        {5, "unmeasured", true, std::nullopt, std::nullopt, 1, false},
        {6, "b-same", true, 300, std::nullopt, 5, false},
        {7, "not-installed", false, 5000, std::nullopt, 1, false},
    };
    auto rows = storage::installed_rows(sources);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_TRUE(rows[0].played);
    EXPECT_FALSE(rows[2].played);
    EXPECT_FALSE(rows[5].measured);
    // Bigger apps come first: rows 6 and 2 hold 300 bytes, row 0 holds 100.
    EXPECT_EQ(storage::unused_apps(rows, now, 60), (std::vector<std::size_t>{6, 2, 0}));
    // Rows 0 and 2 date from about 60 days ago, so a limit of 180 drops them.
    EXPECT_EQ(storage::unused_apps(rows, now, 180), (std::vector<std::size_t>{6}));
}

TEST(UnusedDays, DefaultIsNotStored)
{
    EXPECT_EQ(storage::stored_unused_days(60), std::nullopt);
    EXPECT_EQ(storage::stored_unused_days(90), 90u);
}
