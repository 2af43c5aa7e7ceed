#pragma once
// The one rule that sums up what players think of an app, and every wording of its review counts.
// Pure: callers pass the counts they hold (from the social hub's review summary) or none.

#include <cstdint>
#include <optional>
#include <string>

#include "discover/ordering.hpp"

namespace ratings {

// Colours as 0xRRGGBBAA, fully opaque.
inline constexpr std::uint32_t positive_colour = 0x66C0F4FF;
inline constexpr std::uint32_t mixed_colour = 0xC9AA71FF;
inline constexpr std::uint32_t negative_colour = 0xDE684AFF;
inline constexpr std::uint32_t none_colour = 0x696973FF;

struct RatingLabel {
    std::string text;
    std::uint32_t colour = none_colour;

    bool operator==(const RatingLabel&) const = default;
};

// One of nine labels and one of four colours; positive is clamped into 0..total.
RatingLabel rating_label(std::int64_t positive, std::int64_t total);

// A cover card's line once the hub has answered a summaries request: "No reviews yet" when the
// app has no summary or no reviews, else the label and the count, "Very Positive (1234)".
RatingLabel cover_label(const std::optional<discover::ReviewCounts>& summary);
// The carousel's bare label: none without a summary.
std::optional<RatingLabel> carousel_label(const std::optional<discover::ReviewCounts>& summary);

// "Be the first to say what you think.", "1 review, positive", "75% of 4 reviews are positive".
std::string summary_sentence(std::int64_t positive, std::int64_t total);
// None when no friend reviewed the app.
std::optional<std::string> friends_sentence(std::int64_t friends_positive, std::int64_t friends_total);

} // namespace ratings
