/*
 * Checks how positive and total review counts become labels, colours and sentences. The base label
 * depends on both the share of positive reviews and the number of reviews; the cover and carousel
 * variants start from optional counts and differ in how they treat absent ones and whether they
 * show the total. The summary and friends sentences take plain counts and have their own wording
 * for a single review or friend.
 */
#include "discover/ratings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ratings::RatingLabel;

TEST(RatingLabel, EveryLabelAndColour)
{
    struct Case {
        std::int64_t positive;
        std::int64_t total;
        const char* label;
        std::uint32_t colour;
    };
    constexpr auto pos = ratings::positive_colour;
    constexpr auto mix = ratings::mixed_colour;
    constexpr auto neg = ratings::negative_colour;
    // The share is rounded down, so 2 of 3 is 66 % and stays Mixed. The review count limits the
    // strength of the wording: 9 of 9 is just Positive, 49 of 49 Very Positive, and 48 of 50, at
    // 96 %, Overwhelmingly Positive, while 47 of 50, at 94 %, drops back to Very Positive. Colours
    // written as numbers pin the values that the named constants would otherwise just follow.
    const std::vector<Case> cases = {
        {0, 0, "No reviews yet", 0x696973FF},
        {5, -3, "No reviews yet", ratings::none_colour},
        {3, 4, "Positive", 0x66C0F4FF},
        {2, 4, "Mixed", 0xC9AA71FF},
        {1, 3, "Negative", 0xDE684AFF},
        {2, 3, "Mixed", mix}, // 66 %, not 67
        {4, 5, "Positive", pos},
        {8, 10, "Very Positive", pos},
        {49, 49, "Very Positive", pos},
        {48, 50, "Overwhelmingly Positive", pos},
        {47, 50, "Very Positive", pos},
        {9, 9, "Positive", pos},
        {7, 10, "Mostly Positive", pos},
        {6, 10, "Mixed", mix},
        {0, 5, "Negative", neg},
        {1, 10, "Very Negative", neg},
        {9, 50, "Overwhelmingly Negative", neg},
        {10, 50, "Mostly Negative", neg},
        {2, 10, "Mostly Negative", neg},
        {1, 5, "Mostly Negative", neg},
        {99, 10, "Very Positive", pos},   // clamped to 100 %
        {-4, 10, "Very Negative", neg},   // clamped to 0 %
        {1, 1, "Positive", pos},
        {0, 1, "Negative", neg},
    };
    for (const auto& c : cases) {
        const RatingLabel got = ratings::rating_label(c.positive, c.total);
        EXPECT_EQ(got.text, c.label) << c.positive << " of " << c.total;
        EXPECT_EQ(got.colour, c.colour) << c.positive << " of " << c.total;
    }
}

TEST(RatingLabel, CoverAndCarouselLabels)
{
    using discover::ReviewCounts;
    EXPECT_EQ(ratings::cover_label(std::nullopt), (RatingLabel{"No reviews yet", ratings::none_colour}));
    EXPECT_EQ(ratings::cover_label(ReviewCounts{0, 0}), (RatingLabel{"No reviews yet", ratings::none_colour}));
    // 1049 of 1234 is 85 %, and the number in brackets is the total, not the positive count. With
    // no reviews the bracket is left out.
    EXPECT_EQ(ratings::cover_label(ReviewCounts{1049, 1234}),
              (RatingLabel{"Very Positive (1234)", ratings::positive_colour}));
    EXPECT_EQ(ratings::cover_label(ReviewCounts{1, 3}), (RatingLabel{"Negative (3)", ratings::negative_colour}));

    // Unlike the cover, the carousel gives no label at all when counts are absent, yet still says
    // so when they are known to be zero.
    EXPECT_EQ(ratings::carousel_label(std::nullopt), std::nullopt);
    EXPECT_EQ(ratings::carousel_label(ReviewCounts{0, 0}), (RatingLabel{"No reviews yet", ratings::none_colour}));
    EXPECT_EQ(ratings::carousel_label(ReviewCounts{1049, 1234}),
              (RatingLabel{"Very Positive", ratings::positive_colour}));
}

TEST(RatingLabel, SummaryAndFriendsSentences)
{
    // Percentages are rounded down and cut to 100: 2 of 3 reads 66 %, 12 of 10 reads 100 %.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> summaries = {
        {0, 0, "Be the first to say what you think."},
        {1, 1, "1 review, positive"},
        {0, 1, "1 review, negative"},
        {3, 4, "75% of 4 reviews are positive"},
        {2, 3, "66% of 3 reviews are positive"},
        {12, 10, "100% of 10 reviews are positive"},
        {1049, 1234, "85% of 1234 reviews are positive"},
    };
    for (const auto& [p, t, text] : summaries) EXPECT_EQ(ratings::summary_sentence(p, t), text) << p << "/" << t;

    // Without a positive number of friends there is no sentence. A single friend gets singular
    // wording before the none and all forms apply, so 1 of 1 does not read "All 1 friends".
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::optional<std::string>>> friends = {
        {0, 0, std::nullopt},
        {0, -1, std::nullopt},
        {0, 1, "Your friend who reviewed it doesn't recommend it"},
        {0, 4, "None of the 4 friends who reviewed it recommend it"},
        {1, 1, "Your friend who reviewed it recommends it"},
        {3, 3, "All 3 friends who reviewed it recommend it"},
        {2, 3, "2 of 3 friends who reviewed it recommend it"},
        {1, 2, "1 of 2 friends who reviewed it recommend it"},
    };
    for (const auto& [p, f, text] : friends) EXPECT_EQ(ratings::friends_sentence(p, f), text) << p << "/" << f;
}

} // namespace
