/*
 * Turns review counts into labels, colours and sentences. The label and its colour both derive
 * from one whole-number percentage, which the summary sentence also prints, so the three agree.
 * Each public function deals with a total of zero or less before that percentage is computed.
 */
#include "discover/ratings.hpp"

#include <algorithm>

#include <fmt/core.h>

namespace ratings {
namespace {

constexpr const char* no_reviews = "No reviews yet";

// Integer division on purpose: 69.9 % counts as 69. Totals are taken as 128 bits so 100 × a huge
// count cannot overflow.
std::int64_t share_of(std::int64_t positive, std::int64_t total)
{
    // Needs a total above 0, for the clamp's range as well as the division. 7 of 9 gives 700 / 9 =
    // 77.
    const auto p = static_cast<__int128>(std::clamp<std::int64_t>(positive, 0, total));
    return static_cast<std::int64_t>(p * 100 / total);
}

std::uint32_t colour_for(std::int64_t share)
{
    if (share >= 70) return positive_colour;
    if (share >= 40) return mixed_colour;
    return negative_colour;
}

// The tests run from the highest share down, so each one relies on those above having failed. 48
// of 50 is 96 % and "Overwhelmingly Positive"; 19 of 20 is 95 % but has too few reviews for that
// and gets "Very Positive"; 4 of 5 is 80 % and plain "Positive".
const char* label_for(std::int64_t share, std::int64_t total)
{
    // Under five reviews only the three plain labels are possible, split at the same shares as the
    // colours.
    if (total < 5) {
        if (share >= 70) return "Positive";
        if (share >= 40) return "Mixed";
        return "Negative";
    }
    if (share >= 95 && total >= 50) return "Overwhelmingly Positive";
    if (share >= 80 && total >= 10) return "Very Positive";
    if (share >= 80) return "Positive";
    if (share >= 70) return "Mostly Positive";
    if (share >= 40) return "Mixed";
    if (share >= 20) return "Mostly Negative";
    // Only shares below 20 get here, and the review count alone sets the strength.
    if (total >= 50) return "Overwhelmingly Negative";
    if (total >= 10) return "Very Negative";
    return "Negative";
}

} // namespace

RatingLabel rating_label(std::int64_t positive, std::int64_t total)
{
    if (total <= 0) return {no_reviews, none_colour};
    const std::int64_t share = share_of(positive, total);
    return {label_for(share, total), colour_for(share)};
}

RatingLabel cover_label(const std::optional<discover::ReviewCounts>& summary)
{
    // A negative total from the server is no reviews too, never a "(-3)".
    if (!summary || summary->total <= 0) return {no_reviews, none_colour};
    RatingLabel label = rating_label(summary->positive, summary->total);
    label.text = fmt::format("{} ({})", label.text, summary->total);
    return label;
}

std::optional<RatingLabel> carousel_label(const std::optional<discover::ReviewCounts>& summary)
{
    // No summary gives no label at all, whereas a summary with zero reviews still yields "No
    // reviews yet".
    if (!summary) return std::nullopt;
    return rating_label(summary->positive, summary->total);
}

std::string summary_sentence(std::int64_t positive, std::int64_t total)
{
    if (total <= 0) return "Be the first to say what you think.";
    // A positive count above the total is clamped as in the share, so it reads as positive.
    if (total == 1) return fmt::format("1 review, {}", positive >= 1 ? "positive" : "negative");
    return fmt::format("{}% of {} reviews are positive", share_of(positive, total), total);
}

std::optional<std::string> friends_sentence(std::int64_t friends_positive, std::int64_t friends_total)
{
    const std::int64_t f = friends_total;
    const std::int64_t p = friends_positive;
    if (f <= 0) return std::nullopt;
    // The single-friend cases come before the general ones, which would match them too and read
    // "None of the 1 friends".
    if (p == 0 && f == 1) return "Your friend who reviewed it doesn't recommend it";
    if (p == 0) return fmt::format("None of the {} friends who reviewed it recommend it", f);
    if (p == 1 && f == 1) return "Your friend who reviewed it recommends it";
    if (p == f) return fmt::format("All {} friends who reviewed it recommend it", f);
    return fmt::format("{} of {} friends who reviewed it recommend it", p, f);
}

} // namespace ratings
