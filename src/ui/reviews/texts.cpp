/*
 * Turns review data and the editor's state into the words and flags that get drawn. The clock is
 * read in unix_now, while date_text takes the current time as an argument.
 */
#include "ui/reviews/texts.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "playtime/texts.hpp"
#include "social/checks.hpp"
#include "util/text.hpp"

namespace reviews {

std::optional<std::string> playtime_note(std::int64_t at_review, std::optional<std::int64_t> on_record)
{
    if (at_review <= 0) return std::nullopt;
    const auto at = playtime::duration_text(static_cast<std::uint64_t>(at_review));
    // The difference is signed, so a record below the time at review gives the short form: 7200
    // against 7260 is exactly 60 and stays short, 7261 shows both times.
    if (on_record && *on_record - at_review > 60)
        return fmt::format("{} on record ({} at review)", playtime::duration_text(static_cast<std::uint64_t>(*on_record)),
                           at);
    return fmt::format("{} at review", at);
}

std::string date_text(const social::Review& review, std::int64_t now)
{
    std::string text = playtime::last_played_text(now, std::max(review.created_at, review.updated_at));
    if (review.created_at >= review.updated_at || text.empty()) return text;
    // Lower-case the first character only.
    std::size_t pos = 0;
    // Moves pos past the first character, which may be several bytes long, so the split below
    // never cuts one in half.
    util::decode_utf8(text, pos);
    return "Edited " + util::to_lower(std::string_view(text).substr(0, pos)) + text.substr(pos);
}

PostRow post_row(const ReviewUi& ui, bool has_review, bool saving)
{
    PostRow row;
    row.button = saving ? "Saving…" : has_review ? "Update" : "Post review";
    const auto check = social::check_text(social::review_rule, ui.text);
    const bool chosen = ui.recommend != ReviewUi::Recommend::Unset;
    row.enabled = chosen && check.has_value() && !saving;
    row.pick_first = !chosen;
    const std::size_t count = util::char_count(ui.text);
    if (count > 1599) {
        row.counter = fmt::format("{}/{}", count, social::review_rule.max_chars);
        row.counter_over = count > social::review_rule.max_chars;
    }
    // Over the limit the red counter already tells the problem, so the check's sentence is held
    // back; the button stays disabled either way.
    if (count <= social::review_rule.max_chars && !check) row.message = check.error();
    return row;
}

std::int64_t unix_now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

} // namespace reviews
