// Blocking and reporting: the cached blocked list, the block and unblock requests that show
// their effect at once and are confirmed or undone by the server's answer, and one report at a
// time with its outcome.

#include "social/hub/safety.hpp"

#include <algorithm>
#include <chrono>

#include "social/blocks.hpp"
#include "social/error.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/views.hpp"
#include "social/hub/workers.hpp"

namespace hub {

namespace {

constexpr auto blocks_max_age = std::chrono::seconds(300);

// The pointer leads into `s.blocking` and is void after the next push or erase there, so it is
// used only within the same `with` call.
const PendingBlock* pending_of(const HubState& s, std::int64_t user)
{
    auto it = std::find_if(s.blocking.begin(), s.blocking.end(), [&](const PendingBlock& p) { return p.user == user; });
    return it == s.blocking.end() ? nullptr : &*it;
}

// Takes the user's pending change out and hands it back.
std::optional<PendingBlock> take_pending(HubState& s, std::int64_t user)
{
    std::optional<PendingBlock> taken;
    // The entry is copied out before it is erased, because the caller still needs its `listed`
    // mark. The result is empty when the user has no pending change.
    std::erase_if(s.blocking, [&](const PendingBlock& p) {
        if (p.user != user) return false;
        if (!taken) taken = p;
        return true;
    });
    return taken;
}

bool lists_user(const std::vector<social::Blocked>& list, std::int64_t user)
{
    return std::any_of(list.begin(), list.end(), [&](const social::Blocked& b) { return b.user.id == user; });
}

void drop_user(std::vector<social::UserSummary>& list, std::int64_t user)
{
    std::erase_if(list, [&](const social::UserSummary& u) { return u.id == user; });
}

// Wall clock time for the date of a provisional entry; the age of the list is measured with the
// hub's clock.
std::int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The fetched list as it is kept: without the people being unblocked, and with the provisional
// entries of blocks still on their way in front (the server may not list them yet).
std::vector<social::Blocked> merge_fetched_blocks(const HubState& s, std::vector<social::Blocked> fetched)
{
    // Suppose 7 and 3 are held, 7 is being blocked, 5 is being unblocked, and the server sends 3
    // and 5. Then 7 is kept as provisional, the held 3 is passed over in favour of the fetched
    // one, and 5 is left out, giving 7, 3.
    std::vector<social::Blocked> kept;
    if (s.blocks)
        for (const social::Blocked& held : *s.blocks) {
            const PendingBlock* pending = pending_of(s, held.user.id);
            // When the server lists the user already, its own entry is taken in the second loop;
            // keeping the held one as well would list the person twice.
            if (pending && pending->block && !lists_user(fetched, held.user.id)) kept.push_back(held);
        }
    for (social::Blocked& b : fetched) {
        const PendingBlock* pending = pending_of(s, b.user.id);
        if (pending && !pending->block) continue;
        kept.push_back(std::move(b));
    }
    return kept;
}

// The one test behind both the Want from `blocks` and the start in start_blocks. A list never
// fetched is due as soon as the server is reachable.
bool blocks_due(const HubState& s, Clock::time_point now)
{
    return s.status == ServerStatus::Reachable && !s.blocks_loading &&
           (!s.blocks_fetched_at || now - *s.blocks_fetched_at >= blocks_max_age);
}

} // namespace

// Hands out the list as it stands and a Want when a fetch is due, without starting it. An empty
// optional means no list is known yet, which differs from a list with nobody in it.
Cached<std::optional<std::vector<social::Blocked>>> Hub::blocks() const
{
    return impl_->shared->with([&](HubState& s) {
        Cached<std::optional<std::vector<social::Blocked>>> out{s.blocks, std::nullopt};
        if (blocks_due(s, impl_->shared->now())) out.wanted = Want{.kind = Want::Kind::Blocks};
        return out;
    });
}

void start_blocks(Hub& hub)
{
    const Hub::Impl& f = hub.impl();
    const bool start = f.shared->with([&](HubState& s) {
        if (!blocks_due(s, f.shared->now())) return false;
        // Marked in the same `with` call as the test, so of two callers acting on the same Want
        // only one starts a request.
        s.blocks_loading = true;
        return true;
    });
    if (!start) return;
    auto abandon = [](HubState& s) { s.blocks_loading = false; };
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt, abandon, [](Worker& w) {
        auto list = w.client().list_blocks();
        const Clock::time_point now = w.now();
        w.store([&](HubState& s) {
            s.blocks_loading = false;
            s.blocks_fetched_at = now; // a failure waits the full time too
            // Merged, not assigned, because a block or unblock may have started while this request
            // was on its way. After a failure the old list stays.
            if (list) s.blocks = merge_fetched_blocks(s, std::move(list->blocks));
        });
    });
}

// Follows the list on show, so a user counts as blocked from the moment a block starts and as not
// blocked once an unblock starts. While no list is known the answer is false, and the passed-on
// Want lets the caller get one.
Cached<bool> Hub::is_blocked(std::int64_t user) const
{
    auto list = blocks();
    return {list.value && lists_user(*list.value, user), std::move(list.wanted)};
}

// True for a block and an unblock alike; both methods ignore further calls for that user until it
// turns false.
bool Hub::is_block_pending(std::int64_t user) const
{
    return impl_->shared->with([&](HubState& s) { return pending_of(s, user) != nullptr; });
}

std::optional<std::string> Hub::blocks_error() const
{
    return impl_->shared->with([](HubState& s) { return s.blocks_error; });
}

void Hub::block(const social::UserSummary& user)
{
    const std::int64_t id = user.id;
    const bool start = impl_->shared->with([&](HubState& s) {
        if (pending_of(s, id)) return false;
        // An empty list is made to hold the provisional entry. `blocks_fetched_at` is left alone,
        // so the real list still counts as due.
        if (!s.blocks) s.blocks.emplace();
        // True when this call has to add the entry itself. For a user already in the list it is
        // false, and a refusal then leaves that older entry in place.
        const bool listed = !lists_user(*s.blocks, id);
        s.blocking.push_back(PendingBlock{id, true, listed});
        s.blocks_error.reset();
        if (listed) s.blocks->insert(s.blocks->begin(), social::Blocked{user, unix_now()});
        // The friend lists lose the user at once as well, from the friends and from the requests
        // in both directions.
        if (s.friends) {
            social::Friends& lists = s.friends.edit();
            drop_user(lists.friends, id);
            drop_user(lists.incoming, id);
            drop_user(lists.outgoing, id);
        }
        return true;
    });
    if (!start) return;
    // Takes the pending change out, or every later block or unblock of this user would be turned
    // away.
    auto abandon = [id](HubState& s) { take_pending(s, id); };
    const Impl* f = impl_.get();
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon,
                 [id, client = f->client, shared = f->shared, repaint = f->repaint](Worker& w) {
                     auto reply = w.client().block_user(id);
                     w.store([&](HubState& s) {
                         // Taken out whatever the answer was, and before the list is touched,
                         // because `listed` decides below whether the entry goes.
                         const std::optional<PendingBlock> pending = take_pending(s, id);
                         if (reply) {
                             // The server's entry replaces the provisional one in its place,
                             // bringing the server's data with it. If the entry is no longer
                             // listed, nothing is added.
                             if (s.blocks)
                                 for (social::Blocked& b : *s.blocks)
                                     if (b.user.id == id) b = *reply;
                             return;
                         }
                         // Only the entry this block put there goes; one listed before stays.
                         if (s.blocks && pending && pending->listed)
                             std::erase_if(*s.blocks, [&](const social::Blocked& b) { return b.user.id == id; });
                         s.blocks_error = reply.error().user_text();
                     });
                     // Started after a refusal too: the user was dropped from the friend lists at
                     // the start, and nothing in this worker puts them back.
                     start_request(client, shared, repaint, StartGuard{},
                                   [id](Worker& next) { refresh_friends_job(next, id); });
                 });
}

// Takes the user off the list at once and remembers the entry, so that a refusal can put it back.
void Hub::unblock(std::int64_t user)
{
    std::optional<social::Blocked> kept;
    const bool start = impl_->shared->with([&](HubState& s) {
        if (pending_of(s, user)) return false;
        s.blocking.push_back(PendingBlock{user, false, false});
        s.blocks_error.reset();
        // With no list loaded there is nothing to remove or remember, yet the request is still
        // sent, since the server may know of the block.
        if (!s.blocks) {
            s.blocks.emplace();
            return true;
        }
        auto it = std::find_if(s.blocks->begin(), s.blocks->end(),
                               [&](const social::Blocked& b) { return b.user.id == user; });
        if (it != s.blocks->end()) {
            // Copied before the erase, which makes the iterator invalid.
            kept = *it;
            std::erase_if(*s.blocks, [&](const social::Blocked& b) { return b.user.id == user; });
        }
        return true;
    });
    if (!start) return;
    auto abandon = [user](HubState& s) { take_pending(s, user); };
    const Impl* f = impl_.get();
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon,
                 [user, kept, client = f->client, shared = f->shared, repaint = f->repaint](Worker& w) {
                     auto reply = w.client().unblock_user(user);
                     w.store([&](HubState& s) {
                         take_pending(s, user);
                         if (reply) return;
                         // Only an entry that was removed here returns, and only if the user is
                         // not listed again by now, so nobody appears twice. It goes to the front,
                         // not to its former place.
                         if (s.blocks && kept && !lists_user(*s.blocks, user)) s.blocks->insert(s.blocks->begin(), *kept);
                         s.blocks_error = reply.error().user_text();
                     });
                     start_request(client, shared, repaint, StartGuard{},
                                   [user](Worker& next) { refresh_friends_job(next, user); });
                 });
}

void Hub::report(const social::Report& report)
{
    const bool start = impl_->shared->with([](HubState& s) {
        if (s.report_sending) return false; // one report at a time
        s.report_sending = true;
        // The previous outcome is cleared so that it does not reappear as the result of this
        // report.
        s.report_status = ReportIdle{};
        return true;
    });
    if (!start) return;
    // Without this an abandoned report would block all later ones, as only one may be in flight.
    auto abandon = [](HubState& s) { s.report_sending = false; };
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon, [report](Worker& w) {
        auto sent = w.client().report(report);
        const Clock::time_point now = w.now();
        w.store([&](HubState& s) {
            s.report_sending = false;
            if (sent) s.report_status = ReportSent{now};
            else if (std::holds_alternative<social::SocialError::RateLimited>(sent.error().kind))
                s.report_status = ReportFailed{too_many_reports};
            else s.report_status = ReportFailed{sent.error().user_text()};
        });
    });
}

ReportStatus Hub::report_status() const
{
    return impl_->shared->with([](HubState& s) {
        // Sending is kept apart from the outcome and comes first, so the dialog shows it whatever
        // outcome is stored.
        if (s.report_sending) return ReportStatus{ReportStatus::Kind::Sending};
        if (const auto* sent = std::get_if<ReportSent>(&s.report_status))
            return ReportStatus{ReportStatus::Kind::Sent, sent->at};
        if (const auto* failed = std::get_if<ReportFailed>(&s.report_status))
            return ReportStatus{ReportStatus::Kind::Error, {}, failed->text};
        return ReportStatus{};
    });
}

void Hub::clear_report_status()
{
    // Leaves `report_sending` alone: a report in flight goes on, and its outcome is still stored
    // when the answer comes.
    impl_->shared->with([](HubState& s) { s.report_status = ReportIdle{}; });
}
} // namespace hub
