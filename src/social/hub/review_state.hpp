#pragma once
// What the hub keeps of an app's reviews: the review state of one app (the user's own review,
// the loaded pages, the outcome of the last save or delete).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "social/hub/fwd.hpp"
#include "social/reviews.hpp"

namespace hub {

// The outcome of the last save or delete of the user's own review.
struct ReviewSaveStatus {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Saving {
        bool operator==(const Saving&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::string text; // the sentence shown under the editor
        bool operator==(const Failed&) const = default;
    };
    std::variant<Idle, Saving, Done, Failed> kind = Idle{};

    template <class K>
    bool is() const
    {
        return std::holds_alternative<K>(kind);
    }
    const std::string* failure() const
    {
        const auto* failed = std::get_if<Failed>(&kind);
        return failed ? &failed->text : nullptr;
    }
    bool operator==(const ReviewSaveStatus&) const = default;
};

// One app's reviews as far as they were loaded.
struct ReviewState {
    std::optional<social::Review> mine;
    std::vector<social::Review> reviews; // in the server's order
    ReviewSaveStatus save_status;
    std::optional<Clock::time_point> fetched_at; // when the last page request ended
    social::ReviewSummary summary;
    std::int64_t playtime_secs = 0; // the user's play time on the app, as the last page said
    bool can_review = false;
    bool more = false;
    bool loaded = false;  // a page has arrived
    bool loading = false; // a page request is in flight
    // A save or delete of the user's review is in flight: pages that arrive meanwhile leave `mine`.
    bool mine_pending = false;
    bool operator==(const ReviewState&) const = default;
};

} // namespace hub

namespace reviews {

// A fetched page into the app's state: counts, play time and the right to review from the page;
// the user's own review unless a save or delete is in flight; an appended page adds only authors
// not listed yet, a first page replaces the list; `more` from the page; loaded.
void merge_page(hub::ReviewState& state, social::ReviewPage page, bool append);

} // namespace reviews
