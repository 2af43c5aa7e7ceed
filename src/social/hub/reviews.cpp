// The hub's reviews: one review state per app, its first page reloaded while the game page is
// shown, further pages appended on request, and the user's own review saved or deleted with the
// counts changed at once and put right (or back) by the server's answer. Beside them, the shared
// review summaries and play counts of the store's apps.

#include <algorithm>
#include <chrono>
#include <functional>

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/review_state.hpp"
#include "social/hub/views.hpp"

namespace reviews {

void merge_page(hub::ReviewState& state, social::ReviewPage page, bool append)
{
    state.summary = page.summary;
    state.playtime_secs = page.playtime_secs;
    state.can_review = page.can_review;
    // While a save or delete is in flight, `mine` already shows the wished-for result. A page
    // asked for before the server handled that request would bring back the old review, so it is
    // kept out until `mine_pending` falls.
    if (!state.mine_pending) state.mine = std::move(page.mine);
    // Pages are cut by offset, so they shift when reviews are added. With ten reviews loaded, one
    // new review at the top moves the tenth to eleventh place, and the page at offset 10 brings it
    // again; the check by author id drops it.
    if (append) {
        for (social::Review& review : page.reviews) {
            const bool listed = std::any_of(state.reviews.begin(), state.reviews.end(), [&](const social::Review& r) {
                return r.author.id == review.author.id;
            });
            if (!listed) state.reviews.push_back(std::move(review));
        }
    } else {
        // Replacing the whole list also drops reviews beyond the reloaded page, and `more` below
        // then tells whether further ones can be asked for again.
        state.reviews = std::move(page.reviews);
    }
    state.more = page.more;
    state.loaded = true;
}

} // namespace reviews

namespace hub {

namespace {

using std::chrono::seconds;

// Read by both review_summaries_wanted and fetch_review_summaries, so a Want is not refused by a
// different age limit when it is carried out.
constexpr Clock::duration summaries_max_age = seconds(300);

std::int64_t review_clock_secs()
{
    // Wall clock time in Unix seconds, for the dates stored in a review; the ages of fetched data
    // are measured with the hub's own clock instead. A system clock set before 1970 gives 0 rather
    // than a negative date.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<seconds>(since).count());
}

// The reload interval of an app's first page.
Clock::duration review_reload_interval(const ReviewState& state)
{
    // Only a user who neither may review nor has a review gets the short interval, so a right to
    // review gained in the meantime shows within about 30 seconds while the page keeps asking.
    if (state.can_review) return seconds(120);
    return state.mine ? seconds(120) : seconds(30);
}

// How many reviews a reload of the first page asks for: as many as are loaded, so that the list
// does not shrink under a reader who has loaded more, but within 10 to 50. With none loaded it
// asks for 10, with 23 for 23, and with 70 for 50.
std::uint64_t review_reload_limit(const ReviewState& state)
{
    return std::clamp<std::uint64_t>(state.reviews.size(), 10, 50);
}

// The app ids sorted and each once: `asked` itself when it already is (the pages hand over the
// same sorted list every frame), else a sorted copy made in `scratch`.
const std::vector<std::string>& sorted_unique(const std::vector<std::string>& asked, std::vector<std::string>& scratch)
{
    // Looks for a neighbour pair where the left id is greater than or equal to the right one;
    // finding none means strictly ascending order. For "a", "b", "b" the second pair matches, so a
    // copy is made. The result refers to `asked` or `scratch`, so both must outlive its use.
    if (std::adjacent_find(asked.begin(), asked.end(), std::greater_equal<>()) == asked.end()) return asked;
    scratch = asked;
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    return scratch;
}

// Undoes what one review added to the counts. The floor at 0 matters when the summary is older
// than the review or was never loaded: deleting from a total of 0 leaves 0.
void take_out_of_counts(social::ReviewSummary& summary, const social::Review& review)
{
    summary.total = std::max<std::int64_t>(0, summary.total - 1);
    if (review.recommended) summary.positive = std::max<std::int64_t>(0, summary.positive - 1);
}

// The copy handed out last, handed out again while the state still equals it: the game page asks
// every frame, and comparing allocates nothing where a copy of every loaded review would.
std::shared_ptr<const ReviewState> review_snapshot(HubState& s, const std::string& app)
{
    auto it = s.reviews.find(app);
    // An entry can exist before any page has arrived, for instance while the first request runs.
    // Null tells the caller that nothing is known yet, as opposed to an app without reviews.
    if (it == s.reviews.end() || !it->second.loaded) return nullptr;
    std::shared_ptr<const ReviewState>& view = s.review_views[app];
    // A changed state gets a new object and the old one is never written to, so a caller still
    // holding an earlier snapshot can go on reading it.
    if (!view || !(*view == it->second)) view = std::make_shared<const ReviewState>(it->second);
    return view;
}

} // namespace

// Returns what is known at once and starts a reload of the first page when one is due. The caller
// sees the new page on a later call, after the worker has stored it.
std::shared_ptr<const ReviewState> Hub::reviews(const std::string& app)
{
    const Clock::time_point now = impl_->shared->now();
    std::optional<std::uint64_t> limit;
    auto copy = impl_->shared->with([&](HubState& s) -> std::shared_ptr<const ReviewState> {
        // This creates the entry on the first call for an app, so the lookup in review_snapshot
        // and the loading mark below work on the same state.
        ReviewState& state = s.reviews[app];
        std::shared_ptr<const ReviewState> out = review_snapshot(s, app);
        if (!state.loading && s.status == ServerStatus::Reachable &&
            (!state.fetched_at || now - *state.fetched_at >= review_reload_interval(state))) {
            // Set in the same `with` call that found the reload due, so the next frame does not
            // start a second request. The request itself is started after that call has returned.
            state.loading = true;
            limit = review_reload_limit(state);
        }
        return out;
    });
    if (limit) fetch_reviews(app, 0, *limit);
    return copy;
}

// Gives the same shared snapshot as `reviews`, but starts no request and adds no entry for an
// unknown app.
std::shared_ptr<const ReviewState> Hub::my_review(const std::string& app) const
{
    return impl_->shared->with([&](HubState& s) { return review_snapshot(s, app); });
}

// Makes the same test as `reviews` but only reports that a reload is due, leaving it to the caller
// to start one.
std::optional<Want> Hub::reviews_wanted(const std::string& app) const
{
    const Clock::time_point now = impl_->shared->now();
    return impl_->shared->with([&](HubState& s) -> std::optional<Want> {
        // Stands in for an app without an entry: not loading and never fetched, hence due at once.
        // Both branches of the choice below are lvalues, so the reference binds without copying a
        // state.
        const ReviewState none;
        auto it = s.reviews.find(app);
        const ReviewState& state = it == s.reviews.end() ? none : it->second;
        if (state.loading || s.status != ServerStatus::Reachable) return std::nullopt;
        if (state.fetched_at && now - *state.fetched_at < review_reload_interval(state)) return std::nullopt;
        return Want{.kind = Want::Kind::Reviews, .app = app};
    });
}

// Asks for the next ten reviews after those already loaded. It does nothing while another page is
// in flight, because a reload arriving in between could replace the list the offset was taken
// from.
void Hub::load_more_reviews(const std::string& app)
{
    std::optional<std::uint64_t> offset;
    impl_->shared->with([&](HubState& s) {
        ReviewState& state = s.reviews[app];
        if (state.loading || !state.more) return;
        state.loading = true;
        offset = state.reviews.size();
    });
    if (offset) fetch_reviews(app, *offset, 10);
}

void Hub::fetch_reviews(const std::string& app, std::uint64_t offset, std::uint64_t limit)
{
    // Without this an abandoned request would leave `loading` set, and as every starter here
    // refuses while it is set, the app's reviews would not be loaded again. `fetched_at` stays as
    // it was, so a reload that was due remains due.
    auto abandon = [app](HubState& s) { s.reviews[app].loading = false; };
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon,
                 [app, offset, limit](Worker& worker) {
                     auto page = worker.client().list_reviews(app, offset, limit);
                     const Clock::time_point done = worker.now();
                     worker.store([&](HubState& s) {
                         ++s.review_changes;
                         ReviewState& state = s.reviews[app];
                         state.loading = false;
                         // Set after a failure too, so an unreachable or failing server is asked
                         // again only after the reload interval and not on every frame.
                         state.fetched_at = done;
                         if (page) {
                             reviews::merge_page(state, std::move(*page), offset > 0);
                         } else if (offset == 0 && page.error().is<social::SocialError::Refused>()) {
                             // A Refused first page empties the state, and `reviews` then returns
                             // null. The time is put back afterwards because the fresh state would
                             // otherwise count as never fetched and be requested again at once.
                             // Other errors, and a Refused further page, keep what was loaded.
                             state = ReviewState{};
                             state.fetched_at = done;
                         }
                     });
                 });
}

// Shows the new or edited review and its counts before the server has answered, then takes over
// the server's version or restores the earlier one. Returns false, with nothing changed, when no
// profile is known or a save or delete of this app's review is still running; true means only that
// the request was started.
bool Hub::save_review(const std::string& app, bool recommended, std::string body)
{
    const std::optional<social::Profile> me = this->me();
    if (!me) return false;
    std::optional<social::Review> before;
    social::ReviewSummary summary_before;
    const bool started = impl_->shared->with([&](HubState& s) {
        ReviewState& state = s.reviews[app];
        if (state.save_status.is<ReviewSaveStatus::Saving>()) return false;
        ++s.review_changes;
        // Both values are taken before the first change, since they are what a failed or abandoned
        // save puts back.
        before = state.mine;
        summary_before = state.summary;
        social::Review mine;
        mine.author = me->user;
        mine.recommended = recommended;
        // Copied, not moved: the text is needed again for the request, where it is moved into the
        // worker.
        mine.body = body;
        mine.playtime_secs = state.playtime_secs;
        const std::int64_t now = review_clock_secs();
        // An edit keeps the date of the first writing and only moves `updated_at`; a new review
        // gets the same time for both.
        mine.created_at = before ? before->created_at : now;
        mine.updated_at = now;
        mine.friend_of_mine = false;
        // An edit must not count twice. With 10 reviews, 7 of them positive, turning one's own
        // positive review into a negative one goes to 9 and 6 here, and then to 10 and 6 below.
        if (before) take_out_of_counts(state.summary, *before);
        state.summary.total += 1;
        if (recommended) state.summary.positive += 1;
        state.mine = std::move(mine);
        state.mine_pending = true;
        state.save_status.kind = ReviewSaveStatus::Saving{};
        return true;
    });
    if (!started) return false;
    auto abandon = [app, before, summary_before](HubState& s) {
        ++s.review_changes;
        ReviewState& state = s.reviews[app];
        state.mine_pending = false;
        state.mine = before;
        state.summary = summary_before;
        state.save_status.kind = ReviewSaveStatus::Failed{"Something went wrong."};
    };
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon,
                 [app, recommended, body = std::move(body), before, summary_before](Worker& worker) {
                     auto saved = worker.client().save_review(app, recommended, body);
                     worker.store([&](HubState& s) {
                         ++s.review_changes;
                         ReviewState& state = s.reviews[app];
                         state.mine_pending = false;
                         if (saved) {
                             // The server's review and counts replace the provisional ones
                             // entirely, so dates, text and totals now agree with what it stored.
                             state.mine = std::move(saved->review);
                             state.summary = saved->summary;
                             state.save_status.kind = ReviewSaveStatus::Done{};
                             return;
                         }
                         state.mine = before;
                         state.summary = summary_before;
                         // Forbidden corrects the right to review: a user without an earlier
                         // review loses it, which also brings the shorter reload interval, while
                         // one who has a review keeps it and can go on editing.
                         if (saved.error().is<social::SocialError::Forbidden>()) state.can_review = before.has_value();
                         state.save_status.kind = ReviewSaveStatus::Failed{saved.error().user_text()};
                     });
                 });
    return true;
}

// Removes the user's review and lowers the counts at once. Nothing happens without a known review
// or while another save or delete is running, which share the one `save_status`.
void Hub::delete_review(const std::string& app)
{
    std::optional<social::Review> before;
    social::ReviewSummary summary_before;
    const bool started = impl_->shared->with([&](HubState& s) {
        ReviewState& state = s.reviews[app];
        if (state.save_status.is<ReviewSaveStatus::Saving>() || !state.mine) return false;
        ++s.review_changes;
        before = state.mine;
        summary_before = state.summary;
        // Must come before the reset, as the counts depend on whether the removed review was a
        // recommendation.
        take_out_of_counts(state.summary, *state.mine);
        state.mine.reset();
        state.mine_pending = true;
        state.save_status.kind = ReviewSaveStatus::Saving{};
        return true;
    });
    if (!started) return;
    // Shared by the abandoned and the refused delete, which differ only in the sentence shown. It
    // holds its own copies, since the locals of this method are gone when it runs.
    auto put_back = [app, before, summary_before](HubState& s, std::string text) {
        ++s.review_changes;
        ReviewState& state = s.reviews[app];
        state.mine_pending = false;
        state.mine = before;
        state.summary = summary_before;
        state.save_status.kind = ReviewSaveStatus::Failed{std::move(text)};
    };
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt,
                 [put_back](HubState& s) { put_back(s, "Something went wrong."); },
                 [app, put_back](Worker& worker) {
                     auto deleted = worker.client().delete_review(app);
                     worker.store([&](HubState& s) {
                         if (!deleted) return put_back(s, deleted.error().user_text());
                         // The review is already gone and the counts are already lowered, so only
                         // the pending mark and the status are left to settle.
                         ReviewState& state = s.reviews[app];
                         state.mine_pending = false;
                         state.save_status.kind = ReviewSaveStatus::Done{};
                     });
                 });
}

void Hub::clear_review_error(const std::string& app)
{
    impl_->shared->with([&](HubState& s) {
        auto it = s.reviews.find(app);
        // Looked up with `find` so that clearing an error does not add an empty entry for an app
        // that has none.
        if (it != s.reviews.end()) it->second.save_status.kind = ReviewSaveStatus::Idle{};
    });
}

// Records a failure for which no request was sent from here. A running save keeps its status,
// because its own answer will set the outcome.
void Hub::fail_review_save(const std::string& app, std::string text)
{
    impl_->shared->with([&](HubState& s) {
        ReviewState& state = s.reviews[app];
        if (state.save_status.is<ReviewSaveStatus::Saving>()) return;
        state.save_status.kind = ReviewSaveStatus::Failed{std::move(text)};
    });
}

std::optional<Want> Hub::review_summaries_wanted(const std::vector<std::string>& asked) const
{
    // Asked every frame with the same sorted list: copied only when it is not sorted and unique.
    std::vector<std::string> scratch;
    const std::vector<std::string>& list = sorted_unique(asked, scratch);
    const Clock::time_point now = impl_->shared->now();
    const bool wanted = impl_->shared->with([&](HubState& s) {
        const ReviewSummaries& r = s.review_summaries;
        if (s.status != ServerStatus::Reachable || list.empty() || r.loading) return false;
        // The kept answer is good only for the same list, with a finished request less than 300
        // seconds old. The same apps after 299 seconds want nothing, after 300 they do; a
        // different list is wanted at once.
        return !(list == r.apps && r.fetched_at && now - *r.fetched_at < summaries_max_age);
    });
    if (!wanted) return std::nullopt;
    return Want{.kind = Want::Kind::ReviewSummaries, .apps = list};
}

void Hub::fetch_review_summaries(const std::vector<std::string>& asked)
{
    // Copied only when the list is not sorted and unique, or when a fetch starts.
    std::vector<std::string> scratch;
    const std::vector<std::string>& list = sorted_unique(asked, scratch);
    const Clock::time_point now = impl_->shared->now();
    std::vector<std::string> apps;
    const bool start = impl_->shared->with([&](HubState& s) {
        ReviewSummaries& r = s.review_summaries;
        // The conditions are tested again because the state may have changed since the Want was
        // handed out, and because the test and the loading mark have to happen in one `with` call
        // to keep a second fetch from starting.
        if (s.status != ServerStatus::Reachable || list.empty() || r.loading) return false;
        if (list == r.apps && r.fetched_at && now - *r.fetched_at < summaries_max_age) return false;
        r.loading = true;
        // Noted at the start, so the answer is matched to the list it was asked for. Another list
        // asked for meanwhile has to wait, and is then wanted because it differs from this one.
        r.apps = list;
        return true;
    });
    if (!start) return;
    // The worker needs a list of its own: `list` refers to the caller's vector or to `scratch`,
    // and neither can be relied on once this method has returned.
    apps = list;
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt,
                 [](HubState& s) { s.review_summaries.loading = false; },
                 [apps = std::move(apps)](Worker& worker) {
                     auto reply = worker.client().review_summaries(apps);
                     const Clock::time_point done = worker.now();
                     worker.store([&](HubState& s) {
                         ++s.review_changes;
                         ReviewSummaries& r = s.review_summaries;
                         r.loading = false;
                         // An error counts as an answer for the age limit as well, so the same
                         // list is not requested again for 300 seconds. Only Refused empties the
                         // kept summaries; after other errors the old ones stay on show.
                         r.fetched_at = done;
                         if (reply) {
                             r.summaries = std::move(reply->summaries);
                             r.played = std::move(reply->played);
                         } else if (reply.error().is<social::SocialError::Refused>()) {
                             r.summaries.clear();
                             r.played.clear();
                         }
                     });
                 });
}

std::optional<social::ReviewSummary> Hub::review_summary(const std::string& app) const
{
    return impl_->shared->with([&](HubState& s) -> std::optional<social::ReviewSummary> {
        // The app's own state comes first, as it carries the counts changed by a save or delete
        // still in flight. The shared summaries serve apps whose reviews were not loaded.
        if (auto it = s.reviews.find(app); it != s.reviews.end() && it->second.loaded) return it->second.summary;
        if (auto it = s.review_summaries.summaries.find(app); it != s.review_summaries.summaries.end())
            return it->second;
        return std::nullopt;
    });
}

std::optional<social::Played> Hub::played(const std::string& app) const
{
    return impl_->shared->with([&](HubState& s) -> std::optional<social::Played> {
        auto it = s.review_summaries.played.find(app);
        if (it == s.review_summaries.played.end()) return std::nullopt;
        return it->second;
    });
}

// True once a summaries request has come back, with an error too, so a page waiting for this does
// not wait forever on a failing server.
bool Hub::summaries_answered() const
{
    return impl_->shared->with([](HubState& s) { return s.review_summaries.fetched_at.has_value(); });
}

// A counter raised when a fetch result is stored and when a save or delete changes or restores the
// review. Comparing it with an earlier value spares a reader from comparing the data.
std::uint64_t Hub::review_changes() const
{
    return impl_->shared->with([](HubState& s) { return s.review_changes; });
}

bool Hub::has_dev_user() const { return impl_->dev_user.has_value(); }
} // namespace hub
