#pragma once
// Background jobs. Every worker starts through start_job: its body runs on its own thread, an
// exception that escapes it becomes one line on stderr (or the job's failure report) instead of
// ending the process, it sees a stop flag, and the set that started it joins it when the
// application goes. Finished jobs are reaped whenever another one starts.
//
// A job that waits for something outside the launcher's hands (a running game, a LAN socket
// loop) starts with `joined_at_exit = false`: it is caught and named like every other, but the
// exit never waits for it.
//
// Jobs started in a lane (the fetches of one server) run at most the lane's width at a time, in
// the order they were started; the rest wait in the lane's queue, without a thread of their own,
// and count as running. A server asked for hundreds of things at once then sees a few requests
// at a time instead of hundreds of connections that time out while it works through them. The
// exit asks the running ones to stop and drops the queued ones unrun. A lane's runners yield the
// processor to the rest of the launcher (a lower scheduling priority, lane_priority): the
// window's frames and the replies its pages wait for go first, and the fetches fill the time
// between. At the start fifty apps' update checks and art took as much processor time as the
// window's frames on a two-core machine, and the frames that showed the page's content waited.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace util {

// A job's stop flag, shared by whoever may cancel the job and the worker that watches it.
// Copies share one flag.
class StopToken {
public:
    StopToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    // Shares a flag that already exists (an install's cancel flag, a sign-in's).
    explicit StopToken(std::shared_ptr<std::atomic<bool>> flag)
        : flag_(flag ? std::move(flag) : std::make_shared<std::atomic<bool>>(false))
    {
    }

    bool stop_requested() const { return flag_->load(); }
    void request_stop() const { flag_->store(true); }
    // For calls that watch a raw flag (a request's cancel pointer); lives as long as the token.
    const std::atomic<bool>* raw() const { return flag_.get(); }
    const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Jobs of one key share one queue; `width` of them run at once (the width of the lane's first
// job while the lane has work).
struct JobLane {
    std::string key;
    std::size_t width = 1;
};

// How much lower a lane's runners are scheduled than the thread that started them, as a nice
// value (Linux schedules each thread by its own): a tenth of the processor share of a thread at
// the default while both want it, all of it while nothing else does.
inline constexpr int lane_priority = 10;

struct JobOptions {
    StopToken stop;             // the flag the body sees; a new one unless given
    bool joined_at_exit = true; // false: never waited for (see the header's note)
    std::optional<JobLane> lane; // joined jobs only: run in the lane's turn (see the header's note)
    // Gets the sentence of an exception that escaped the body; unset: one line on stderr.
    std::function<void(const std::string&)> on_failure;
};

class JobSet {
public:
    using Body = std::function<void(const StopToken&)>;

    JobSet();
    // Stops and joins (stop_and_join with the exit grace).
    ~JobSet();
    JobSet(const JobSet&) = delete;
    JobSet& operator=(const JobSet&) = delete;

    // Starts the body on its own thread and returns the job's stop flag. A body may take the
    // StopToken or nothing. When no thread can be made, the body is not run and the failure is
    // reported like an escaped exception.
    template <class F>
    StopToken start(std::string name, F&& body, JobOptions options = {})
    {
        if constexpr (std::is_invocable_v<F&, const StopToken&>)
            return start_body(std::move(name), Body(std::forward<F>(body)), std::move(options));
        else
            return start_body(std::move(name), Body([f = std::forward<F>(body)](const StopToken&) mutable { f(); }),
                              std::move(options));
    }

    // Asks every job to stop, waits up to `grace` for the joined ones to end, joins those that
    // ended and lets the rest go on unjoined (one line on stderr names them). Returns how many
    // were left running. Never waits longer than `grace`.
    std::size_t stop_and_join(std::chrono::milliseconds grace);

    // Jobs started and not yet ended (joined ones only), queued ones in lanes included.
    std::size_t running() const;

    // Waits up to `timeout` until no joined job runs; true when none does.
    bool wait_idle(std::chrono::milliseconds timeout) const;

    // While a hold is on, jobs started in lanes wait in their lanes' queues, in order and unrun;
    // releasing the last hold starts them, each lane at its width. Jobs outside lanes start as
    // ever. The window holds the lanes until its first frame is on screen: that frame needs none
    // of their fetches, and on two cores their threads took the processor from it. Queued jobs
    // that a stop_and_join meets are dropped unrun, held or not. Holds nest.
    void hold_lanes();
    void release_lanes();

    // What the application allows its workers at exit before it goes without them.
    static constexpr std::chrono::milliseconds exit_grace{2000};

private:
    struct Shared;
    StopToken start_body(std::string name, Body body, JobOptions options);
    std::shared_ptr<Shared> shared_;
};

// The process's jobs: what start_job adds to and what the application joins when it goes. It is
// never destroyed, so a job left running at exit never meets a torn-down set.
JobSet& process_jobs();

template <class F>
StopToken start_job(std::string name, F&& body, JobOptions options = {})
{
    return process_jobs().start(std::move(name), std::forward<F>(body), std::move(options));
}

} // namespace util
