#pragma once
// What the reviews section decides before it draws: the play-time note and the date of a review
// card, and the state of the editor's post row. Pure.

#include <cstdint>
#include <optional>
#include <string>

#include "social/hub/review_state.hpp"
#include "ui/reviews/section_state.hpp"

namespace reviews {

// "2 h at review", or "5 h on record (2 h at review)" for the user's own review when the time on
// record exceeds the time at review by more than a minute; none without a time at review.
std::optional<std::string> playtime_note(std::int64_t at_review, std::optional<std::int64_t> on_record);
// The card's date: the later of the two times against now, "Edited …" when it was changed.
std::string date_text(const social::Review& review, std::int64_t now);

// The editor's post row.
struct PostRow {
    std::string button;                 // "Saving…", "Update" or "Post review"
    bool enabled = false;
    bool pick_first = false;            // "Pick 👍 or 👎 first." is shown
    std::optional<std::string> counter; // "1600/2000" from 1600 characters on
    bool counter_over = false;          // more than 2000 characters: the counter in red
    std::optional<std::string> message; // the text check's sentence (only at 2000 or fewer)
    bool operator==(const PostRow&) const = default;
};
PostRow post_row(const ReviewUi& ui, bool has_review, bool saving);

// The seconds since the Unix epoch now; 0 before it.
std::int64_t unix_now();

} // namespace reviews
