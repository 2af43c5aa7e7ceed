#include "util/job.hpp"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace util {

namespace {

struct Entry {
    std::string name;
    StopToken stop;
    std::thread thread;
    bool done = false; // guarded by the set's mutex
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

void join_all(std::vector<std::shared_ptr<Entry>>& finished)
{
    for (auto& entry : finished)
        if (entry->thread.joinable()) entry->thread.join();
}

} // namespace

JobSet::JobSet() : shared_(std::make_shared<Shared>()) {}

JobSet::~JobSet() { stop_and_join(exit_grace); }

StopToken JobSet::start_body(std::string name, Body body, JobOptions options)
{
    StopToken stop = options.stop;
    std::vector<std::shared_ptr<Entry>> finished;
    try {
        if (!options.joined_at_exit) {
            std::thread([name, body = std::move(body), stop, options]() mutable {
                run_body(name, body, stop, options);
            }).detach();
            return stop;
        }
        auto entry = std::make_shared<Entry>();
        entry->name = name;
        entry->stop = stop;
        std::lock_guard lock(shared_->mutex);
        finished = shared_->take_finished_locked();
        entry->thread = std::thread([shared = shared_, entry, body = std::move(body), options]() mutable {
            run_body(entry->name, body, entry->stop, options);
            {
                std::lock_guard done_lock(shared->mutex);
                entry->done = true;
            }
            shared->ended.notify_all();
        });
        shared_->jobs.push_back(std::move(entry));
    } catch (const std::exception& e) {
        // No thread could be made; the body never ran.
        report_failure(name, fmt::format("couldn't start: {}", e.what()), options);
    }
    join_all(finished);
    return stop;
}

std::size_t JobSet::stop_and_join(std::chrono::milliseconds grace)
{
    std::vector<std::shared_ptr<Entry>> finished;
    std::vector<std::shared_ptr<Entry>> left;
    {
        std::unique_lock lock(shared_->mutex);
        for (const auto& entry : shared_->jobs) entry->stop.request_stop();
        const auto all_done = [&] {
            for (const auto& entry : shared_->jobs)
                if (!entry->done) return false;
            return true;
        };
        shared_->ended.wait_for(lock, grace, all_done);
        finished = shared_->take_finished_locked();
        left.assign(shared_->jobs.begin(), shared_->jobs.end());
        shared_->jobs.clear();
    }
    join_all(finished);
    for (auto& entry : left) {
        fmt::print(stderr, "{} still running at exit; not waiting for it\n", entry->name);
        // Its thread keeps the entry and the shared record alive until it ends.
        if (entry->thread.joinable()) entry->thread.detach();
    }
    return left.size();
}

std::size_t JobSet::running() const
{
    std::lock_guard lock(shared_->mutex);
    std::size_t count = 0;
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
        return true;
    });
}

JobSet& process_jobs()
{
    static JobSet* const jobs = new JobSet(); // never destroyed: see the header
    return *jobs;
}

} // namespace util
