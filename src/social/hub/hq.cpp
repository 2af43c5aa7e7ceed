// HQ: the studio's dev log and polls. The summary behind the sidebar's unread mark, the page's
// reloads, paging, hearts and votes (shown at once, put right by the server's answer) and the
// posts' pictures.
//
// Sections: prepared posts and the state's helpers; the summary; the page; hearts and votes;
// pictures.

#include "social/hub/hq_state.hpp"

#include <algorithm>

#include "social/checks.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/pictures.hpp"
#include "social/hub/views.hpp"

namespace hq {

// The body is parsed before the post is moved away; the other way round the parser would be given
// a moved-from text. The result is shared as const, so later changes go through a new record.
PostRef prepare_post(social::DevlogPost post)
{
    auto prepared = std::make_shared<PreparedPost>();
    prepared->blocks = markdown::parse(post.body);
    prepared->post = std::move(post);
    return prepared;
}

// Copies the record, changes the copy and swaps the reference, so a page still holding the old one
// reads steady values without the lock. A raw pointer from find_post may dangle afterwards and
// must be looked up again.
void set_post_hearts(std::vector<PostRef>& posts, std::int64_t id, std::int64_t hearts, bool hearted)
{
    for (PostRef& ref : posts) {
        if (!ref || ref->post.id != id) continue;
        auto changed = std::make_shared<PreparedPost>(*ref);
        changed->post.hearts = std::max<std::int64_t>(0, hearts);
        changed->post.hearted = hearted;
        ref = std::move(changed);
    }
}

} // namespace hq

namespace hub {

namespace {

constexpr auto summary_age = std::chrono::seconds(600);
constexpr auto page_age = std::chrono::seconds(120);
constexpr std::uint64_t summary_posts = 5;
constexpr std::uint64_t poll_limit = 8;
constexpr std::uint64_t more_posts = 10;

// Tells a server that does not offer the dev log from a failure that may pass.
bool no_devlog_answer(const social::SocialError& error)
{
    const auto status = error.refused_status();
    return status == 404 || status == 405;
}

// No fetch time means due at once, which is how a reset time forces a reload. With an age of 120
// s, an answer 119 s old is kept and one 120 s old is due.
bool due(const std::optional<Clock::time_point>& at, Clock::time_point now, Clock::duration age)
{
    return !at || now - *at >= age;
}

const hq::PreparedPost* find_post(const HqState& hq, std::int64_t id)
{
    for (const auto& ref : hq.posts)
        if (ref && ref->post.id == id) return ref.get();
    return nullptr;
}

std::vector<social::Poll> open_only(const std::vector<social::Poll>& polls)
{
    std::vector<social::Poll> open;
    for (const auto& p : polls)
        if (p.is_open()) open.push_back(p);
    return open;
}

} // namespace

// ---- the state's helpers ------------------------------------------------------------------

void HqState::apply_poll(const social::Poll& poll)
{
    for (auto& held : polls)
        if (held.id == poll.id) held = poll;
    // An open poll is removed and put at the end, so it is listed once but its place may change.
    // The argument must not be an element of open_polls, since the erase would destroy it before
    // it is added again. A poll the page has not loaded is not added to polls.
    std::erase_if(open_polls, [&](const social::Poll& p) { return p.id == poll.id; });
    if (poll.is_open()) open_polls.push_back(poll);
}

std::optional<social::PostMark> HqState::newest_mark() const
{
    std::optional<social::PostMark> newest;
    auto consider = [&](const social::DevlogPost& post) {
        const social::PostMark mark = social::mark_of(post);
        if (!newest || mark.newer_than(*newest)) newest = mark;
    };
    for (const auto& post : latest_posts) consider(post);
    for (const auto& ref : posts)
        if (ref) consider(ref->post);
    return newest;
}

bool has_news(const HqState& hq, const social::Seen& seen)
{
    if (auto newest = hq.newest_mark(); newest && (!seen.post || newest->newer_than(*seen.post))) return true;
    // An open poll the user can vote in stays news until there is a vote, even once seen; one the
    // user cannot vote in stops as soon as its id is in seen.polls.
    return std::any_of(hq.open_polls.begin(), hq.open_polls.end(), [&](const social::Poll& p) {
        return p.is_open() && !p.mine && (p.can_vote || !seen.polls.contains(p.id));
    });
}

bool mark_hq(social::Seen& seen, const HqMarks& marks)
{
    const social::Seen before = seen;
    if (marks.post) seen.store_post(*marks.post);
    std::set<std::int64_t> open;
    for (const auto& p : marks.open_polls)
        if (p.is_open()) open.insert(p.id);
    // Replacing the set lets the ids of closed polls drop out, which also counts as a change.
    seen.polls = std::move(open);
    return seen != before;
}

std::uint64_t devlog_reload_limit(std::size_t loaded)
{
    // With nothing loaded 10 posts are asked for, with 27 loaded 27, with 80 loaded 50; in the
    // last case the reload shortens the list.
    return std::clamp<std::uint64_t>(loaded, 10, 50);
}

// ---- availability and the summary ---------------------------------------------------------

bool Hub::hq_available() const
{
    // Unreachable still counts, so HQ stays available while the hub backs off; before the first
    // answer and after a stop it does not.
    return impl_->shared->with([](HubState& s) {
        return (s.status == ServerStatus::Reachable || s.status == ServerStatus::Unreachable) && !s.hq.no_devlog;
    });
}

void Hub::load_hq()
{
    const Impl& f = *impl_;
    const Clock::time_point now = f.shared->now();
    // Testing and setting the flag under one lock keeps two calls from both starting a worker.
    const bool start = f.shared->with([&](HubState& s) {
        HqState& h = s.hq;
        if (h.summary_loading || s.status != ServerStatus::Reachable || h.no_devlog) return false;
        if (!due(h.summary_fetched_at, now, summary_age)) return false;
        h.summary_loading = true;
        return true;
    });
    if (!start) return;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [](HubState& s) { s.hq.summary_loading = false; },
                 [](Worker& w) {
                     auto posts = w.client().latest_devlog(summary_posts);
                     std::optional<social::SocialResult<social::PollPage>> polls;
                     // Polls are asked for only after the posts succeeded, so polls holds a result
                     // exactly when posts does; the choice of error below relies on that before it
                     // dereferences.
                     if (posts) polls = w.client().list_polls(false, poll_limit);
                     const Clock::time_point at = w.now();
                     w.store([&](HubState& s) {
                         HqState& h = s.hq;
                         h.summary_loading = false;
                         // Set on failure too: a failed summary waits the full 600 s before the
                         // next try, and the older posts and polls stay.
                         h.summary_fetched_at = at;
                         const social::SocialError* failed = !posts ? &posts.error()
                                                             : !*polls ? &polls->error()
                                                                       : nullptr;
                         if (failed) {
                             if (no_devlog_answer(*failed)) h.no_devlog = true;
                             return;
                         }
                         h.no_devlog = false;
                         h.latest_posts = std::move(posts->posts);
                         // Brings the page's polls up to date without adding to them; it has to
                         // run before the list is moved into open_polls.
                         for (const auto& poll : (*polls)->polls)
                             for (auto& held : h.polls)
                                 if (held.id == poll.id) held = poll;
                         h.open_polls = std::move((*polls)->polls);
                     });
                 });
}

bool Hub::hq_has_news(const social::Seen& seen) const
{
    return impl_->shared->with([&](HubState& s) { return has_news(s.hq, seen); });
}

HqMarks Hub::hq_seen_marks() const
{
    return impl_->shared->with([](HubState& s) { return HqMarks{s.hq.newest_mark(), s.hq.open_polls}; });
}

// ---- the page -----------------------------------------------------------------------------

Cached<HqState> Hub::hq() const
{
    // Nothing is started or changed in the shared state here: the flags are set in the returned
    // copy, and the Want asks for the reload that start_hq makes.
    const Clock::time_point now = impl_->shared->now();
    return impl_->shared->with([&](HubState& s) {
        Cached<HqState> out{s.hq, std::nullopt};
        HqState& h = out.value;
        if (s.status != ServerStatus::Reachable || h.no_devlog) return out;
        // The copy shows the reloads it wants as on their way, as the page sees them once the
        // drain has started them.
        const bool devlog = !h.devlog_loading && due(h.devlog_fetched_at, now, page_age);
        const bool polls = !h.polls_loading && due(h.polls_fetched_at, now, page_age);
        if (!devlog && !polls) return out;
        h.devlog_loading = h.devlog_loading || devlog;
        h.polls_loading = h.polls_loading || polls;
        out.wanted = Want{.kind = Want::Kind::Hq};
        return out;
    });
}

void start_hq(Hub& hub)
{
    const Hub::Impl& f = hub.impl();
    const Clock::time_point now = f.shared->now();
    std::optional<std::uint64_t> devlog_limit;
    bool polls_due = false;
    // The tests from hq() are made again on the real state, since time has passed and an earlier
    // call may have set the flags. Posts and polls are judged apart, so one can be reloaded
    // without the other.
    f.shared->with([&](HubState& s) {
        HqState& h = s.hq;
        if (s.status != ServerStatus::Reachable || h.no_devlog) return;
        if (!h.devlog_loading && due(h.devlog_fetched_at, now, page_age)) {
            h.devlog_loading = true;
            devlog_limit = devlog_reload_limit(h.posts.size());
        }
        if (!h.polls_loading && due(h.polls_fetched_at, now, page_age)) {
            h.polls_loading = true;
            polls_due = true;
        }
    });
    if (devlog_limit) hub.load_devlog_page(0, *devlog_limit);
    if (!polls_due) return;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [](HubState& s) { s.hq.polls_loading = false; },
                 [](Worker& w) {
                     auto page = w.client().list_polls(true, poll_limit);
                     const Clock::time_point at = w.now();
                     w.store([&](HubState& s) {
                         HqState& h = s.hq;
                         h.polls_loading = false;
                         // Written before the failure check, so a failed fetch is retried after
                         // 120 s and the held polls remain.
                         h.polls_fetched_at = at;
                         if (!page) return;
                         h.open_polls = open_only(page->polls);
                         h.polls = std::move(page->polls);
                         h.polls_loaded = true;
                     });
                 });
}

void Hub::load_devlog_page(std::uint64_t offset, std::uint64_t limit)
{
    // Callers set devlog_loading first; this function only sees to its clearing. Offset 0 replaces
    // the loaded posts, a higher offset adds to them.
    const Impl& f = *impl_;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [](HubState& s) { s.hq.devlog_loading = false; },
                 [offset, limit](Worker& w) {
                     auto page = w.client().list_devlog(offset, limit);
                     // Parsing happens here, off the lock and off the interface thread.
                     std::vector<hq::PostRef> prepared;
                     if (page)
                         for (const auto& post : page->posts) prepared.push_back(hq::prepare_post(post));
                     const Clock::time_point at = w.now();
                     w.store([&](HubState& s) {
                         HqState& h = s.hq;
                         h.devlog_loading = false;
                         if (!page) {
                             // A failed further page keeps the posts, devlog_more and the reload
                             // time, so the same offset can be asked for again.
                             if (offset != 0) return;
                             if (no_devlog_answer(page.error())) h.no_devlog = true;
                             else h.devlog_fetched_at = at;
                             return;
                         }
                         if (offset == 0) {
                             h.devlog_fetched_at = at;
                             // A page of 3 posts gives 3, one of 10 gives the first 5. This keeps
                             // the unread mark in step without a summary request.
                             const std::size_t n = std::min<std::size_t>(summary_posts, page->posts.size());
                             h.latest_posts.assign(page->posts.begin(), page->posts.begin() + static_cast<long>(n));
                             h.posts = std::move(prepared);
                         } else {
                             // A post added at the front since the last page shifts the offsets:
                             // with 10 loaded, offset 10 then begins with a post already held.
                             // Such posts are skipped by id.
                             for (auto& ref : prepared)
                                 if (!find_post(h, ref->post.id)) h.posts.push_back(std::move(ref));
                         }
                         h.devlog_more = page->more;
                         h.devlog_loaded = true;
                     });
                 });
}

void Hub::load_more_devlog()
{
    const Impl& f = *impl_;
    std::optional<std::uint64_t> offset;
    f.shared->with([&](HubState& s) {
        HqState& h = s.hq;
        // One flag covers reloads and further pages, so an append cannot run beside a reload that
        // replaces the list its offset was counted from.
        if (h.devlog_loading || !h.devlog_more) return;
        h.devlog_loading = true;
        offset = h.posts.size();
    });
    if (offset) load_devlog_page(*offset, more_posts);
}

// ---- hearts and votes ---------------------------------------------------------------------

void Hub::set_heart(std::int64_t post, bool hearted)
{
    const Impl& f = *impl_;
    const bool start = f.shared->with([&](HubState& s) {
        HqState& h = s.hq;
        const hq::PreparedPost* held = find_post(h, post);
        // Ignored for a post that is not loaded, has a request in flight or already has this heart
        // state; the last keeps a repeated click from counting twice.
        if (!held || h.hearting.contains(post) || held->post.hearted == hearted) return false;
        // With 4 hearts, setting one shows 5 at once. An answer of 7 then shows 7; a failure takes
        // the one off again and shows 4. The pointer held must not be used after this call, as the
        // record was replaced.
        hq::set_post_hearts(h.posts, post, held->post.hearts + (hearted ? 1 : -1), hearted);
        h.hearting.insert(post);
        h.hq_error.reset();
        return true;
    });
    if (!start) return;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [post](HubState& s) { s.hq.hearting.erase(post); },
                 [post, hearted](Worker& w) {
                     auto answer = w.client().set_heart(post, hearted);
                     w.store([&](HubState& s) {
                         HqState& h = s.hq;
                         h.hearting.erase(post);
                         if (answer) {
                             hq::set_post_hearts(h.posts, post, answer->hearts, answer->hearted);
                             return;
                         }
                         // Looked up anew, since the page may have been reloaded while the request
                         // ran; a post no longer loaded needs no undoing.
                         if (const hq::PreparedPost* held = find_post(h, post))
                             hq::set_post_hearts(h.posts, post, held->post.hearts + (hearted ? -1 : 1), !hearted);
                         h.hq_error = answer.error().user_text();
                     });
                 });
}

void Hub::vote(std::int64_t poll, std::optional<std::int64_t> option)
{
    const Impl& f = *impl_;
    std::optional<social::Poll> before;
    f.shared->with([&](HubState& s) {
        HqState& h = s.hq;
        auto held = std::find_if(h.polls.begin(), h.polls.end(), [&](const social::Poll& p) { return p.id == poll; });
        if (held == h.polls.end() || h.voting.contains(poll) || !held->can_vote) return;
        // An empty option stands for no vote: choosing the option already held, or clearing when
        // nothing is chosen, sends no request.
        if (option ? held->mine == option : !held->mine) return; // it would change nothing
        // Copied before apply_poll overwrites the held poll; it is both the sign that a request is
        // due and the state a failure goes back to.
        before = *held;
        h.apply_poll(social::apply_vote(*held, option));
        h.voting.insert(poll);
        h.hq_error.reset();
    });
    if (!before) return;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [poll, kept = *before](HubState& s) {
                     s.hq.voting.erase(poll);
                     s.hq.apply_poll(kept);
                 },
                 [poll, option, kept = *before](Worker& w) {
                     auto answer = w.client().vote(poll, option);
                     w.store([&](HubState& s) {
                         HqState& h = s.hq;
                         h.voting.erase(poll);
                         if (answer) {
                             h.apply_poll(answer->poll);
                             return;
                         }
                         h.apply_poll(kept);
                         // 409 is taken as a closed poll. Clearing the fetch time makes due()
                         // true, so the page's next look asks for the polls again without waiting
                         // out the 120 s.
                         if (answer.error().refused_status() == 409) {
                             h.polls_fetched_at.reset();
                             h.hq_error = "This poll has closed.";
                         } else {
                             h.hq_error = answer.error().user_text();
                         }
                     });
                 });
}

// ---- pictures -----------------------------------------------------------------------------

Cached<std::shared_ptr<const util::RgbaImage>> Hub::hq_hero_image(const std::string& address) const
{
    // The address is both the key in hero_images and what the Want carries in its app field.
    return look_picture(*impl_, &HubState::hero_images, address, Want{.kind = Want::Kind::HeroImage, .app = address});
}

void start_hero_image(Hub& hub, const std::string& address)
{
    PictureLimits limits;
    limits.max_bytes = 4 * 1024 * 1024;
    limits.box = 1280;
    limits.box_height = 640;
    start_picture(hub.impl(), &HubState::hero_images, address, std::nullopt, limits); // never with a token
}

} // namespace hub
