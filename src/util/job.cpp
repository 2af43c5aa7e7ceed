#include "util/job.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace util {

namespace {

struct Entry {
    std::string name; // a lane's runner: the job it runs now (guarded by the set's mutex)
    StopToken stop;   // likewise
    std::thread thread;
    bool done = false; // guarded by the set's mutex
};

// A job waiting for its lane's turn.
struct Queued {
    std::string name;
    JobSet::Body body;
    JobOptions options;
};

// The runners (at most `width`) take the queue's jobs front first; a runner ends when it finds
// the queue empty, so a lane with queued jobs always has `width` runners.
struct Lane {
    std::size_t width = 1;
    std::size_t runners = 0;
    std::deque<Queued> queue;
};

void report_failure(const std::string& name, const std::string& sentence, const JobOptions& options)
{
    if (options.on_failure) {
        try {
            options.on_failure(sentence);
            return;
        } catch (...) {
            // The report itself failed: fall back to the plain line.
        }
    }
    fmt::print(stderr, "{} failed: {}\n", name, sentence);
}

// The calling thread is scheduled lane_priority lower than it was (Linux: per thread). Nothing
// depends on it: where it fails the runner goes on at the priority it had.
void lower_this_thread_priority()
{
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, thread, std::min(now + lane_priority, 19));
}

void run_body(const std::string& name, JobSet::Body& body, const StopToken& stop, const JobOptions& options)
{
    try {
        body(stop);
    } catch (const std::exception& e) {
        report_failure(name, e.what(), options);
    } catch (...) {
        report_failure(name, "unknown error", options);
    }
    try {
        body = nullptr; // the captures go while the job still counts as running
    } catch (...) {
    }
}

} // namespace

struct JobSet::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    std::list<std::shared_ptr<Entry>> jobs;
    std::map<std::string, Lane> lanes; // lanes with work, by key
    int lane_holds = 0;                // while above 0 no lane starts a runner

    std::size_t queued_locked() const
    {
        std::size_t count = 0;
        for (const auto& [key, lane] : lanes) count += lane.queue.size();
        return count;
    }

    // A runner's next job, or none (the runner ends and leaves the lane).
    std::optional<Queued> next_in_lane_locked(const std::string& key)
    {
        auto found = lanes.find(key);
        if (found == lanes.end()) return std::nullopt;
        Lane& lane = found->second;
        // While the lanes are held a runner leaves its queue for the release to take up.
        if (lane.queue.empty() || lane_holds > 0) {
            if (--lane.runners == 0 && lane.queue.empty()) lanes.erase(found);
            return std::nullopt;
        }
        Queued job = std::move(lane.queue.front());
        lane.queue.pop_front();
        return job;
    }

    // Starts the job's thread (a lane's runner when it has a lane: it then goes on with the lane's
    // queue). The set's lock is held. Throws when no thread can be made; the lane's count is then
    // as before.
    static void start_thread_locked(const std::shared_ptr<Shared>& shared, std::string name, Body body,
                                    JobOptions options);

    // Takes the finished jobs out; the caller joins them without the lock.
    std::vector<std::shared_ptr<Entry>> take_finished_locked()
    {
        std::vector<std::shared_ptr<Entry>> out;
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->done) {
                out.push_back(std::move(*it));
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
};

namespace {

// Finished jobs taken out of the set, joined when this goes: on every way out of the function
// that took them, an early return included (a thread dropped unjoined ends the process). Made
// before the set's lock is taken, so the joins wait outside it.
struct Reaped {
    std::vector<std::shared_ptr<Entry>> entries;

    Reaped() = default;
    Reaped(const Reaped&) = delete;
    Reaped& operator=(const Reaped&) = delete;
    ~Reaped() { join(); }
    void join()
    {
        for (auto& entry : entries)
            if (entry->thread.joinable()) entry->thread.join();
        entries.clear();
    }
};

} // namespace

void JobSet::Shared::start_thread_locked(const std::shared_ptr<Shared>& shared, std::string name, Body body,
                                         JobOptions options)
{
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->stop = options.stop;
    std::optional<std::string> lane_key;
    if (options.lane) {
        lane_key = options.lane->key;
        ++shared->lanes[*lane_key].runners;
    }
    try {
        entry->thread = std::thread([shared, entry, body = std::move(body), options, lane_key]() mutable {
            if (lane_key) lower_this_thread_priority();
            run_body(entry->name, body, entry->stop, options);
            // A lane's runner goes on with the lane's queue until it finds it empty.
            while (lane_key) {
                std::optional<Queued> next;
                {
                    std::lock_guard next_lock(shared->mutex);
                    next = shared->next_in_lane_locked(*lane_key);
                    if (!next) break;
                    entry->name = next->name;
                    entry->stop = next->options.stop;
                }
                run_body(next->name, next->body, next->options.stop, next->options);
            }
            {
                std::lock_guard done_lock(shared->mutex);
                entry->done = true;
            }
            shared->ended.notify_all();
        });
    } catch (...) {
        if (lane_key) {
            auto found = shared->lanes.find(*lane_key);
            if (found != shared->lanes.end() && --found->second.runners == 0 && found->second.queue.empty())
                shared->lanes.erase(found);
        }
        throw;
    }
    shared->jobs.push_back(std::move(entry));
}

JobSet::JobSet() : shared_(std::make_shared<Shared>()) {}

JobSet::~JobSet() { stop_and_join(exit_grace); }

StopToken JobSet::start_body(std::string name, Body body, JobOptions options)
{
    StopToken stop = options.stop;
    Reaped finished;
    try {
        if (!options.joined_at_exit) {
            std::thread([name, body = std::move(body), stop, options]() mutable {
                run_body(name, body, stop, options);
            }).detach();
            return stop;
        }
        std::lock_guard lock(shared_->mutex);
        finished.entries = shared_->take_finished_locked();
        if (options.lane) {
            Lane& lane = shared_->lanes[options.lane->key];
            if (lane.runners == 0) lane.width = std::max<std::size_t>(options.lane->width, 1);
            if (lane.runners >= lane.width || shared_->lane_holds > 0) {
                lane.queue.push_back(Queued{std::move(name), std::move(body), std::move(options)});
                return stop;
            }
        }
        Shared::start_thread_locked(shared_, name, std::move(body), options);
    } catch (const std::exception& e) {
        // No thread could be made; the body never ran.
        report_failure(name, fmt::format("couldn't start: {}", e.what()), options);
    }
    return stop;
}

std::size_t JobSet::stop_and_join(std::chrono::milliseconds grace)
{
    Reaped finished;
    std::vector<std::shared_ptr<Entry>> left;
    std::vector<std::string> left_names;
    std::vector<Queued> dropped; // their captures go outside the lock: they may report as they go
    {
        std::unique_lock lock(shared_->mutex);
        for (auto& [key, lane] : shared_->lanes) {
            for (Queued& job : lane.queue) {
                job.options.stop.request_stop();
                dropped.push_back(std::move(job));
            }
            lane.queue.clear();
        }
        for (const auto& entry : shared_->jobs) entry->stop.request_stop();
        const auto all_done = [&] {
            for (const auto& entry : shared_->jobs)
                if (!entry->done) return false;
            return true;
        };
        shared_->ended.wait_for(lock, grace, all_done);
        finished.entries = shared_->take_finished_locked();
        left.assign(shared_->jobs.begin(), shared_->jobs.end());
        for (const auto& entry : left) left_names.push_back(entry->name);
        shared_->jobs.clear();
    }
    dropped.clear();
    finished.join();
    for (std::size_t i = 0; i < left.size(); ++i) {
        fmt::print(stderr, "{} still running at exit; not waiting for it\n", left_names[i]);
        // Its thread keeps the entry and the shared record alive until it ends.
        if (left[i]->thread.joinable()) left[i]->thread.detach();
    }
    return left.size();
}

void JobSet::hold_lanes()
{
    std::lock_guard lock(shared_->mutex);
    ++shared_->lane_holds;
}

void JobSet::release_lanes()
{
    // Jobs whose thread could not be made, reported once the lock is let go (a report may start
    // a job of its own).
    std::vector<std::pair<Queued, std::string>> unstarted;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->lane_holds == 0 || --shared_->lane_holds > 0) return;
        for (auto it = shared_->lanes.begin(); it != shared_->lanes.end();) {
            Lane& lane = it->second;
            while (lane.runners < lane.width && !lane.queue.empty()) {
                Queued job = std::move(lane.queue.front());
                lane.queue.pop_front();
                try {
                    Shared::start_thread_locked(shared_, job.name, std::move(job.body), job.options);
                } catch (const std::exception& e) {
                    unstarted.emplace_back(std::move(job), fmt::format("couldn't start: {}", e.what()));
                }
            }
            it = lane.runners == 0 && lane.queue.empty() ? shared_->lanes.erase(it) : std::next(it);
        }
    }
    for (const auto& [job, sentence] : unstarted) report_failure(job.name, sentence, job.options);
}

std::size_t JobSet::running() const
{
    std::lock_guard lock(shared_->mutex);
    std::size_t count = shared_->queued_locked();
    for (const auto& entry : shared_->jobs)
        if (!entry->done) ++count;
    return count;
}

bool JobSet::wait_idle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->ended.wait_for(lock, timeout, [&] {
        for (const auto& entry : shared_->jobs)
            if (!entry->done) return false;
        return shared_->queued_locked() == 0;
    });
}

JobSet& process_jobs()
{
    static JobSet* const jobs = new JobSet(); // never destroyed: see the header
    return *jobs;
}

} // namespace util
