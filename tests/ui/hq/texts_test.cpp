// The polls' numbers in words: shares of the vote, counts and the time left.

#include <gtest/gtest.h>

#include <limits>

#include "ui/hq/texts.hpp"

namespace {

TEST(HqTexts, PercentagesRoundHalfUpAndClamp)
{
    struct Case {
        std::int64_t votes, total, percent;
    };
    // Half a percent goes up, so 1 of 200 gives 1. A total of zero or less gives 0, and shares
    // outside the range end at 0 or 100. In the last case votes × 100 would overflow 64 bits.
    const Case cases[] = {
        {1, 3, 33}, {2, 3, 67}, {1, 2, 50}, {1, 200, 1}, {0, 0, 0}, {5, 0, 0}, {5, -3, 0},
        {7, 3, 100}, {-2, 3, 0}, {3, 3, 100}, {1, 8, 13}, // 12.5 rounds up
        {std::numeric_limits<std::int64_t>::max() / 2, std::numeric_limits<std::int64_t>::max(), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.votes << " of " << c.total);
        EXPECT_EQ(hq::percentage(c.votes, c.total), c.percent);
    }
    EXPECT_EQ(hq::counts_text(1, 3), "33%  ·  1");
    EXPECT_EQ(hq::counts_text(2, 3), "67%  ·  2");
}

TEST(HqTexts, VoteCounts)
{
    EXPECT_EQ(hq::votes_text(1), "1 vote");
    EXPECT_EQ(hq::votes_text(0), "0 votes");
    EXPECT_EQ(hq::votes_text(44), "44 votes");
}

TEST(HqTexts, CloseTexts)
{
    const std::int64_t now = 1'767'000'000;
    // `in` is the distance from `now` in seconds; an empty one stands for a poll without a closing
    // time.
    struct Case {
        std::optional<std::int64_t> in;
        const char* text;
    };
    // The cases sit on both sides of each change of unit, and units round down: 3599 s is 59 min.
    // From 14 days on (1209600 s) the date is shown.
    const Case cases[] = {
        {std::nullopt, "Open until we close it"},
        {-500, "Closing now"},
        {0, "Closing now"},
        {59, "Closing now"},
        {60, "Closes in 1 min"},
        {3599, "Closes in 59 min"},
        {3600, "Closes in 1 h"},
        {86399, "Closes in 23 h"},
        {86400, "Closes tomorrow"},
        {172799, "Closes tomorrow"},
        {172800, "Closes in 2 days"},
        {1209599, "Closes in 13 days"},
        {1209600, "Closes Jan 12, 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::int64_t> closes_at;
        if (c.in) closes_at = now + *c.in;
        EXPECT_EQ(hq::close_text(closes_at, now), c.text);
    }
    // Far ends of the clock saturate instead of wrapping.
    EXPECT_EQ(hq::close_text(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
              "Closing now");
    // rfind() from position 0 tests the prefix alone, so the far date itself is left open. The
    // plain difference max − (−1) would overflow.
    EXPECT_EQ(hq::close_text(std::numeric_limits<std::int64_t>::max(), -1).rfind("Closes ", 0), 0u);

    EXPECT_EQ(hq::closed_text(1766000000, 42), "Closed Dec 17, 2025  ·  42 votes");
    // Without a closing time the date is left out and the count stays.
    EXPECT_EQ(hq::closed_text(std::nullopt, 1), "Closed  ·  1 vote");
}

} // namespace
