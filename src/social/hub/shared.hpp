#pragma once
// The one lock around HubState, the clock the hub's times come from, and the request starter
// every social request goes through: a busy key (the first press wins, nothing is queued), one
// worker thread with its own copy of the client (started at once, or by the core's next frame
// step while the interface draws), the reply stored under the lock, a repaint.
//
// The lock is held only to copy values in or out: never across a request, a sleep, a file access
// or a texture upload.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "social/client.hpp"
#include "social/hub/state.hpp"
#include "util/job.hpp"
#include "util/repaint.hpp"

namespace hub {

// HubState behind its lock, shared by the hub, its workers and the push thread.
class Shared {
public:
    explicit Shared(ClockFn clock = {});

    // Runs f(state) under the lock and hands back what it returns.
    template <class F>
    auto with(F&& f) -> decltype(f(std::declval<HubState&>()))
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(state_);
    }
    // A copy of the whole state (tests, diagnostics).
    HubState snapshot() const;

    Clock::time_point now() const { return clock_(); }
    const ClockFn& clock() const { return clock_; }

    // While held (the core holds from the end of its frame step to the start of the next, the
    // time the interface draws), a request's start waits here instead of running: a read that
    // starts a fetch only leaves it behind.
    void hold_starts();
    // Ends the hold and hands back the starts it kept, in order, for the caller to run.
    std::vector<std::function<void()>> release_starts();
    // Runs `start` now, or keeps it while held; true when kept.
    bool start_or_keep(std::function<void()> start);

private:
    mutable std::mutex mutex_;
    HubState state_;
    ClockFn clock_;
    std::mutex starts_mutex_;
    std::optional<std::vector<std::function<void()>>> held_starts_;
};

// What a request's worker thread holds: its copy of the client, a handle on the shared state,
// the repaint handle, and the busy key it must give back.
class Worker {
public:
    // `abandon` runs under the lock when the worker ends without storing (its body threw, or it
    // never ran), after the key is given back: it undoes the starter's marks (a loading flag).
    Worker(social::SocialClient client, SharedState shared, util::Repaint repaint, std::optional<std::string> key,
           std::function<void(HubState&)> abandon = {});
    // A worker that ended without storing still gives its key back.
    ~Worker();
    Worker(Worker&&) = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    Worker& operator=(Worker&&) = delete;

    const social::SocialClient& client() const { return client_; }
    Clock::time_point now() const { return shared_->now(); }
    const SharedState& shared() const { return shared_; }
    const util::Repaint& repaint() const { return repaint_; }

    // Locks, removes the busy key, runs f(state), unlocks and requests a repaint. Once.
    template <class F>
    void store(F&& f)
    {
        shared_->with([&](HubState& state) {
            release_key(state);
            std::forward<F>(f)(state);
        });
        repaint_.request_repaint();
    }

private:
    void release_key(HubState& state);
    social::SocialClient client_;
    SharedState shared_;
    util::Repaint repaint_;
    std::optional<std::string> key_;
    std::function<void(HubState&)> abandon_;
    bool done_ = false;
};

// How a starter guards its request.
struct StartGuard {
    std::optional<std::string> key; // the busy key; none: no key
    bool needs_reachable = false;   // start only while the server is reachable
    std::function<void(HubState&)> abandon; // see Worker
};

// The request starter: checks the status (when asked) and the busy key in two holds of the lock,
// inserts the key, and runs `body` on a thread of its own with a Worker. False when nothing was
// started (not reachable, or the key is already busy).
bool start_request(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                   StartGuard guard, std::function<void(Worker&)> body);

// Runs `body` with a Worker on a thread of its own (with `lane`: in that lane's turn), without
// any check (the caller has marked what it starts under the lock already).
void spawn_worker(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                  std::optional<std::string> key, std::function<void(HubState&)> abandon,
                  std::function<void(Worker&)> body, std::optional<util::JobLane> lane = std::nullopt);

} // namespace hub
