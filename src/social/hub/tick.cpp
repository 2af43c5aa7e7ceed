// Hub::tick: the per-frame step that starts the refresh cycle's worker, stops the push thread by
// the server status and sends the people search after its pause. It never waits for the network.

#include <algorithm>

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/pacing.hpp"
#include "social/hub/refresh.hpp"
#include "social/hub/workers.hpp"
#include "social/ws/push_channel.hpp"
#include "util/job.hpp"

namespace hub {

namespace {

// Prepares and starts one refresh; the new timer deadline.
Clock::time_point start_refresh(Hub::Impl& f, Clock::time_point now, const std::optional<social::Activity>& activity,
                                const std::vector<launcher::PlayedSession>& pending, bool took_refresh_now)
{
    f.sent_activity = activity; // kept even when invalid, so it does not start a refresh every frame
    f.refresh_timer = social::RearmTimer{refresh_period, now + refresh_period};

    RefreshJob job{f.client, std::nullopt, pending, false, false, false, f.shared, f.repaint};
    f.shared->with([&](HubState& s) {
        s.refreshing = true;
        s.retry_at.reset();
        ++s.ticks;
        s.push_backlog.emplace(); // a backlog left from before is dropped
        job.fetch_me = !s.me || s.ticks % 10 == 0;
        job.fetch_feed = took_refresh_now || !s.feed_loaded;
        job.fetch_catalog = !s.catalog;
    });
    if (activity && valid_activity(*activity)) job.activity = activity;
    util::start_job("social refresh", [job = std::move(job)]() mutable { run_refresh(std::move(job)); });
    return f.refresh_timer.deadline;
}

// Starts the "social-ws" thread; each push is merged with notices on, then the window repaints.
void start_push_thread(Hub::Impl& f)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    social::ws::PushThreadArgs args;
    args.push_url = *f.push_url;
    args.stop = stop;
    f.push_waker = args.waker;
    args.tokens = f.token;
    args.send_token = f.client.sends_token();
    args.on_push = [shared = f.shared, repaint = f.repaint](social::Push push) {
        shared->with([&](HubState& s) { s.receive_push(push); });
        repaint.request_repaint();
    };
    util::start_job(
        "social-ws", [args = std::move(args)]() mutable { social::ws::push_thread_main(std::move(args)); },
        util::JobOptions{.stop = util::StopToken(stop)});
    f.push_stop = std::move(stop);
}

} // namespace

Clock::time_point Hub::tick(Clock::time_point now, const std::optional<social::Activity>& activity,
                            const std::vector<launcher::PlayedSession>& pending)
{
    Impl& f = *impl_;

    RefreshGate gate = f.shared->with([](HubState& s) { return RefreshGate{s.refreshing, s.retry_at, s.refresh_now}; });
    if (!gate.refreshing && !gate.retry_at && gate.refresh_now)
        gate.refresh_now = f.shared->with([](HubState& s) {
            if (s.refreshing || s.retry_at || !s.refresh_now) return false;
            s.refresh_now = false;
            return true;
        });
    const RefreshPlan plan = plan_refresh(gate, f.sent_activity, activity, f.refresh_timer, now);
    Clock::time_point wake = plan.start ? start_refresh(f, now, activity, pending, plan.takes_refresh_now) : plan.wake;

    // The push thread: started once the server answers, stopped for good once the server stopped
    // us; it reconnects on its own through unreachable spells.
    const ServerStatus status = f.shared->with([](HubState& s) { return s.status; });
    if (status == ServerStatus::Reachable && !f.push_stop && f.push_url) start_push_thread(f);
    if (status == ServerStatus::Stopped && f.push_stop) f.stop_push_thread();

    SearchBox box{f.search_text, std::move(f.searched_text), f.search_changed_at};
    const SearchStep search = debounce_search(box, now);
    f.searched_text = std::move(box.searched);
    f.search_changed_at = box.changed_at;
    if (search.wake) wake = std::min(wake, *search.wake);
    if (search.send) start_user_search(f.client, f.shared, f.repaint, *search.send);
    return wake;
}

} // namespace hub
