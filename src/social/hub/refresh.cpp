/*
 * Carries one refresh from the network into the hub's shared state. run_refresh gathers the
 * answers in RefreshResults first and takes the lock to store them together, so a reader never
 * sees half of them. An answered heartbeat leads to store_refresh, a failed one to
 * store_failed_refresh, as does an exception that comes before the storing is done. Both clear the
 * in-flight flag and settle the backlog of pushes: the first replays it, the second drops it.
 */
#include "social/hub/refresh.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include <fmt/format.h>

#include "social/hub/backoff.hpp"
#include "social/hub/events.hpp"
#include "social/hub/sessions.hpp"

namespace hub {

namespace {

// The heartbeat; a 4xx refusal of one that carried an activity is told once per process and the
// heartbeat goes again without it: the second answer counts.
social::SocialResult<social::HeartbeatReply> send_heartbeat(const RefreshJob& job)
{
    auto reply = job.client.heartbeat(job.activity);
    if (!reply && job.activity && is_client_refusal(reply.error())) {
        // The pointer is used without a null test, so is_client_refusal must hold only for errors
        // of the Refused kind.
        const auto* refused = reply.error().get<social::SocialError::Refused>();
        note_refused_heartbeat(refused->status, refused->code);
        reply = job.client.heartbeat(std::nullopt);
    }
    // Judges the last answer: the resend's if there was one, else that of a heartbeat that had no
    // activity to drop.
    if (!reply && is_client_refusal(reply.error())) {
        const auto* refused = reply.error().get<social::SocialError::Refused>();
        note_refused_heartbeat(refused->status, refused->code);
    }
    return reply;
}

// Drops the error on purpose: an empty optional tells store_refresh to keep the old value.
template <class T>
std::optional<T> value_or_none(social::SocialResult<T> result)
{
    if (!result) return std::nullopt;
    return std::move(*result);
}

} // namespace

void store_refresh(HubState& state, RefreshResults results)
{
    state.refreshing = false;
    // Taken out first but replayed last: a fetched list may be older than a push that came during
    // the refresh, and storing it after the replay would undo that push.
    std::vector<social::Push> backlog = state.push_backlog ? std::move(*state.push_backlog) : std::vector<social::Push>{};
    state.push_backlog.reset();
    if (results.feed) {
        const bool was_loaded = state.feed_loaded;
        insert_feed_page(state.feed.edit(), *results.feed);
        // The page's "more" speaks only of what follows the first page. The size is taken after
        // the merge: at 20 entries the flag is replaced, at 21 on a feed already loaded the old
        // one stays, since older pages may have set it.
        if (!was_loaded || state.feed.size() < 21) state.feed_more = results.feed->more;
        state.feed_loaded = true;
    }
    if (results.catalog) state.catalog = std::move(results.catalog);
    state.status = ServerStatus::Reachable;
    state.failures = 0;
    state.auth_retried = false;
    state.ban.reset();
    // Set once and then kept by later refreshes. A server time of 0 counts as none, and the local
    // clock stands in. This must come before the heartbeat is moved away below.
    if (!state.launches_since) {
        const std::int64_t server_now = results.heartbeat.server_time > 0 ? results.heartbeat.server_time
                                                                           : results.unix_now;
        state.launches_since = server_now - launch_tolerance.count();
    }
    state.heartbeat = std::move(results.heartbeat);
    if (results.friends) state.set_friends(std::move(*results.friends));
    if (results.me) {
        // Copied into the profile map before the move on the next line empties it.
        state.profiles[results.me->user.id] = *results.me;
        state.me = std::move(results.me);
    }
    if (!results.recorded.empty()) state.queue(SocialEvent::SessionsSent{std::move(results.recorded)});
    state.replay_backlog(std::move(backlog));
}

void store_failed_refresh(HubState& state, const social::SocialError& error, Clock::time_point now,
                          std::int64_t unix_now)
{
    state.refreshing = false;
    state.push_backlog.reset(); // nothing of the refresh was stored: the pushes stand as applied
    // The verdict builds on the standing before this failure, so it is copied before the fields
    // are overwritten.
    const Standing before{state.status, state.failures, state.auth_retried, state.ban};
    const HeartbeatVerdict verdict = judge_failed_heartbeat(before, error, unix_now);
    state.status = verdict.standing.status;
    state.failures = verdict.standing.failures;
    state.auth_retried = verdict.standing.auth_retried;
    state.ban = verdict.standing.ban;
    state.retry_at = now + verdict.delay;
}

void run_refresh(RefreshJob job)
{
    // Whatever escapes below, the cycle must go on: the flag is cleared and the retry set.
    bool stored = false;
    try {
        auto heartbeat = send_heartbeat(job);
        if (!heartbeat) {
            const social::SocialError error = heartbeat.error();
            job.shared->with([&](HubState& state) {
                store_failed_refresh(state, error, job.shared->now(), unix_seconds());
            });
            stored = true;
        } else {
            RefreshResults results;
            results.heartbeat = std::move(*heartbeat);
            results.unix_now = unix_seconds();
            // Sessions go out before the profile is fetched, because recording them may change it;
            // that is why recorded ones cause a fetch even without fetch_me.
            results.recorded = post_unclaimed_sessions(job.client, job.shared, job.sessions);
            results.friends = value_or_none(job.client.friends());
            if (job.fetch_me || !results.recorded.empty()) results.me = value_or_none(job.client.me());
            if (job.fetch_feed) results.feed = value_or_none(job.client.feed(std::nullopt));
            if (job.fetch_catalog) results.catalog = value_or_none(job.client.catalog());
            job.shared->with([&](HubState& state) { store_refresh(state, std::move(results)); });
            // Set only after the storing returns, so an exception thrown within it still reaches
            // the fallback below.
            stored = true;
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "social refresh failed: {}\n", e.what());
    } catch (...) {
        fmt::print(stderr, "social refresh failed\n");
    }
    if (!stored)
        job.shared->with([&](HubState& state) {
            // An exception has no server answer to judge, so it backs off as if offline.
            store_failed_refresh(state, social::SocialError::Offline{}, job.shared->now(), unix_seconds());
        });
    // Comes after the storing, so the redraw finds the new state.
    job.repaint.request_repaint();
}

} // namespace hub
