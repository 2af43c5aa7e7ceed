#include "social/hub/shared.hpp"

#include "util/job.hpp"

namespace hub {

Shared::Shared(ClockFn clock) : clock_(clock ? std::move(clock) : ClockFn([] { return Clock::now(); })) {}

HubState Shared::snapshot() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void Shared::set_clock(ClockFn clock)
{
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : ClockFn([] { return Clock::now(); });
}

Worker::Worker(social::SocialClient client, SharedState shared, util::Repaint repaint, std::optional<std::string> key)
    : client_(std::move(client)), shared_(std::move(shared)), repaint_(std::move(repaint)), key_(std::move(key))
{
}

Worker::~Worker()
{
    if (done_ || !shared_) return;
    shared_->with([&](HubState& state) { release_key(state); });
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
    auto worker = std::make_shared<Worker>(client, shared, repaint, guard.key);
    spawn("social request", [worker = std::move(worker), body = std::move(body)]() mutable {
        body(*worker);
        worker.reset();
    });
    return true;
}

void spawn(std::string name, std::function<void()> body)
{
    util::start_job(std::move(name), [body = std::move(body)] { body(); });
}

} // namespace hub
