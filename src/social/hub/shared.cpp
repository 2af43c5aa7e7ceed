/*
 * Starts social requests in the background and keeps their busy keys honest. start_request claims
 * a key in the shared state, then spawn_worker wraps a Worker and the body in a job. That job
 * starts at once or, during a hold, waits until release_starts hands it to the caller. The key is
 * given back by the Worker, in store or else in its destructor.
 */
#include "social/hub/shared.hpp"

#include "util/job.hpp"

namespace hub {

Shared::Shared(ClockFn clock) : clock_(clock ? std::move(clock) : ClockFn([] { return Clock::now(); })) {}

HubState Shared::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void Shared::hold_starts()
{
    std::lock_guard lock(starts_mutex_);
    // A repeated hold must not emplace again: that would drop the starts already kept.
    if (!held_starts_) held_starts_.emplace();
}

std::vector<std::function<void()>> Shared::release_starts()
{
    std::lock_guard lock(starts_mutex_);
    std::vector<std::function<void()>> kept;
    if (held_starts_) kept = std::move(*held_starts_);
    // Moving the vector out leaves the optional engaged; without the reset, later starts would
    // still be kept.
    held_starts_.reset();
    return kept;
}

bool Shared::start_or_keep(std::function<void()> start)
{
    {
        std::lock_guard lock(starts_mutex_);
        if (held_starts_) {
            held_starts_->push_back(std::move(start));
            return true;
        }
    }
    // Called with starts_mutex_ released, so a start may itself come back here without deadlock.
    start();
    return false;
}

Worker::Worker(social::SocialClient client, SharedState shared, util::Repaint repaint, std::optional<std::string> key,
               std::function<void(HubState&)> abandon)
    : client_(std::move(client)),
      shared_(std::move(shared)),
      repaint_(std::move(repaint)),
      key_(std::move(key)),
      abandon_(std::move(abandon))
{
}

Worker::~Worker()
{
    if (done_ || !shared_) return;
    shared_->with([&](HubState& state) {
        release_key(state);
        if (abandon_) abandon_(state);
    });
    repaint_.request_repaint();
}

void Worker::release_key(HubState& state)
{
    // Keeps the destructor from erasing the key a second time after a store, when a newer request
    // may already own it.
    done_ = true;
    if (key_) state.busy.erase(*key_);
}

bool start_request(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                   StartGuard guard, std::function<void(Worker&)> body)
{
    if (guard.needs_reachable &&
        shared->with([](HubState& state) { return state.status; }) != ServerStatus::Reachable)
        return false;
    // Test and claim are one insert under one lock: of two presses with the same key, the second
    // gets false.
    if (guard.key && !shared->with([&](HubState& state) { return state.busy.insert(*guard.key).second; }))
        return false;
    spawn_worker(client, shared, repaint, std::move(guard.key), std::move(guard.abandon), std::move(body));
    return true;
}

void spawn_worker(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                  std::optional<std::string> key, std::function<void(HubState&)> abandon,
                  std::function<void(Worker&)> body, std::optional<util::JobLane> lane)
{
    // The worker lives in the job's body: when the thread cannot be made, the body throws, or a
    // queued job is dropped at exit, its end gives the key back.
    auto worker = std::make_shared<Worker>(client, shared, repaint, std::move(key), std::move(abandon));
    // std::function needs a copyable callable and Worker cannot be copied, hence the shared_ptr.
    auto start = [worker = std::move(worker), body = std::move(body), lane = std::move(lane)]() mutable {
        util::JobOptions options;
        options.lane = std::move(lane);
        util::start_job(
            "social request",
            [worker = std::move(worker), body = std::move(body)]() mutable {
                body(*worker);
                // Ends the worker as soon as the body returns, not whenever the job object is
                // destroyed.
                worker.reset();
            },
            std::move(options));
    };
    // A start kept for the next frame step needs that frame to come.
    if (shared->start_or_keep(std::move(start))) repaint.request_repaint();
}

} // namespace hub
