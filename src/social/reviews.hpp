#pragma once
// Reviews: one page of an app's reviews with its summary and the user's own standing, the answer
// to saving one's review, and the summaries and play counts of several apps. Read, never written
// (saving sends its own two-key body).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// The review totals of an app ("struct ReviewSummary"); no key required.
struct ReviewSummary {
    std::int64_t total = 0;
    std::int64_t positive = 0;
    std::int64_t friends_total = 0;
    std::int64_t friends_positive = 0;
    bool operator==(const ReviewSummary&) const = default;
};

// One review ("struct Review"): author, recommended and created_at required.
struct Review {
    UserSummary author;
    bool recommended = false;
    std::string body;
    std::int64_t playtime_secs = 0; // the author's play time when the review was saved
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    bool friend_of_mine = false; // "friend": the author is a friend of the signed-in user

    // The card's date: the later of the two; edited when updated_at is the later one.
    std::int64_t shown_at() const { return updated_at > created_at ? updated_at : created_at; }
    bool edited() const { return updated_at > created_at; }
    bool operator==(const Review&) const = default;
};

// One page of an app's reviews ("struct ReviewPage"); no key required.
struct ReviewPage {
    ReviewSummary summary;
    std::optional<Review> mine;
    bool can_review = false;
    std::int64_t playtime_secs = 0; // the user's own play time on record
    std::vector<Review> reviews;
    bool more = false;
    bool operator==(const ReviewPage&) const = default;
};

// The answer to saving one's review ("struct SavedReview"): both required.
struct SavedReview {
    Review review;
    ReviewSummary summary;
    bool operator==(const SavedReview&) const = default;
};

// The play totals of an app ("struct Played"); no key required.
struct Played {
    std::int64_t players = 0;
    std::int64_t playtime_secs = 0;
    std::int64_t friends_players = 0;
    std::int64_t friends_playtime_secs = 0;
    bool operator==(const Played&) const = default;
};

// Summaries and play counts by app id ("struct Summaries"); an app id given twice keeps the later.
struct Summaries {
    std::map<std::string, ReviewSummary> summaries;
    std::map<std::string, Played> played;
    bool operator==(const Summaries&) const = default;
};

const json::Record<ReviewSummary>& review_summary_reader();
const json::Record<Review>& review_reader();
const json::Record<ReviewPage>& review_page_reader();
const json::Record<SavedReview>& saved_review_reader();
const json::Record<Played>& played_reader();
const json::Record<Summaries>& summaries_reader();

util::Result<ReviewPage> read_review_page(std::string_view body);
util::Result<SavedReview> read_saved_review(std::string_view body);
util::Result<Summaries> read_summaries(std::string_view body);

} // namespace social
