/*
 * Builds the JSON readers for review pages, saved-review answers and per-app summaries, and runs
 * them over response bodies. Each reader is made on the first call of its function, and a record
 * that nests another asks for that reader by calling its function, so no start-up order has to be
 * kept. The three read functions at the end pair a body with its top-level reader and hand on the
 * result of json::read, failure included.
 */
#include "social/reviews.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Record<ReviewSummary>& review_summary_reader()
{
    // The static is a reference to a heap object, so no destructor is registered for program exit;
    // its one initialization is thread-safe by the language.
    static const auto& reader = *new json::Record<ReviewSummary>{"struct ReviewSummary", {
        json::defaulted("total", &ReviewSummary::total),
        json::defaulted("positive", &ReviewSummary::positive),
        json::defaulted("friends_total", &ReviewSummary::friends_total),
        json::defaulted("friends_positive", &ReviewSummary::friends_positive),
    }};
    return reader;
}

const json::Record<Review>& review_reader()
{
    // Without "updated_at" the field stays 0, so a review created at 500 has shown_at() 500 and
    // edited() false.
    static const auto& reader = *new json::Record<Review>{"struct Review", {
        json::required("author", &Review::author, user_summary_reader()),
        json::required("recommended", &Review::recommended),
        json::defaulted("body", &Review::body),
        json::defaulted("playtime_secs", &Review::playtime_secs),
        json::required("created_at", &Review::created_at),
        json::defaulted("updated_at", &Review::updated_at),
        json::defaulted("friend", &Review::friend_of_mine),
    }};
    return reader;
}

const json::Record<ReviewPage>& review_page_reader()
{
    // As no key is required, {} reads as a page with zero totals, no own review and can_review
    // false.
    static const auto& reader = *new json::Record<ReviewPage>{"struct ReviewPage", {
        json::defaulted("summary", &ReviewPage::summary, review_summary_reader()),
        json::optional_defaulted("mine", &ReviewPage::mine, review_reader()),
        json::defaulted("can_review", &ReviewPage::can_review),
        json::defaulted("playtime_secs", &ReviewPage::playtime_secs),
        json::defaulted("reviews", &ReviewPage::reviews, json::list(review_reader())),
        json::defaulted("more", &ReviewPage::more),
    }};
    return reader;
}

const json::Record<SavedReview>& saved_review_reader()
{
    // Both keys must be there, but the summary's own keys may be missing: "summary": {} gives zero
    // totals, while leaving "summary" out fails the read.
    static const auto& reader = *new json::Record<SavedReview>{"struct SavedReview", {
        json::required("review", &SavedReview::review, review_reader()),
        json::required("summary", &SavedReview::summary, review_summary_reader()),
    }};
    return reader;
}

const json::Record<Played>& played_reader()
{
    static const auto& reader = *new json::Record<Played>{"struct Played", {
        json::defaulted("players", &Played::players),
        json::defaulted("playtime_secs", &Played::playtime_secs),
        json::defaulted("friends_players", &Played::friends_players),
        json::defaulted("friends_playtime_secs", &Played::friends_playtime_secs),
    }};
    return reader;
}

const json::Record<Summaries>& summaries_reader()
{
    // The two maps are filled independently, so an app id may stand in one and not in the other.
    static const auto& reader = *new json::Record<Summaries>{"struct Summaries", {
        json::defaulted("summaries", &Summaries::summaries,
                        json::map<std::map<std::string, ReviewSummary>>(review_summary_reader())),
        json::defaulted("played", &Summaries::played, json::map<std::map<std::string, Played>>(played_reader())),
    }};
    return reader;
}

util::Result<ReviewPage> read_review_page(std::string_view body) { return json::read(body, review_page_reader()); }
util::Result<SavedReview> read_saved_review(std::string_view body) { return json::read(body, saved_review_reader()); }
util::Result<Summaries> read_summaries(std::string_view body) { return json::read(body, summaries_reader()); }

} // namespace social
