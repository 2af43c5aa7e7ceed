#include "social/hub/shared.hpp"

#include "util/job.hpp"

namespace hub {

Shared::Shared(ClockFn clock) : clock_(clock ? std::move(clock) : ClockFn([] { return Clock::now(); })) {}

HubState Shared::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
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
    done_ = true;
    if (key_) state.busy.erase(*key_);
}

bool start_request(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                   StartGuard guard, std::function<void(Worker&)> body)
{
    if (guard.needs_reachable &&
        shared->with([](HubState& state) { return state.status; }) != ServerStatus::Reachable)
        return false;
    if (guard.key && !shared->with([&](HubState& state) { return state.busy.insert(*guard.key).second; }))
        return false;
    spawn_worker(client, shared, repaint, std::move(guard.key), std::move(guard.abandon), std::move(body));
    return true;
}

void spawn_worker(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                  std::optional<std::string> key, std::function<void(HubState&)> abandon,
                  std::function<void(Worker&)> body)
{
    // The worker lives in the job's body: when the thread cannot be made, or the body throws,
    // its end gives the key back.
    auto worker = std::make_shared<Worker>(client, shared, repaint, std::move(key), std::move(abandon));
    util::start_job("social request", [worker = std::move(worker), body = std::move(body)]() mutable {
        body(*worker);
        worker.reset();
    });
}

} // namespace hub
