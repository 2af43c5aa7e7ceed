#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "util/fetch.hpp"
#include "util/job.hpp"

namespace {

using namespace std::chrono_literals;

// A gate the test opens; a job waits on it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
};

TEST(JobSet, RunsJobsAndReapsThemWhenTheyEnd)
{
    util::JobSet jobs;
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) jobs.start("count", [&] { ++ran; });
    ASSERT_TRUE(jobs.wait_idle(5s));
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(jobs.running(), 0u);
    EXPECT_EQ(jobs.stop_and_join(0ms), 0u);
}

TEST(JobSet, EscapedExceptionsBecomeTheFailureReport)
{
    util::JobSet jobs;
    std::mutex mutex;
    std::vector<std::string> reports;
    util::JobOptions options;
    options.on_failure = [&](const std::string& sentence) {
        std::lock_guard lock(mutex);
        reports.push_back(sentence);
    };
    jobs.start("throws", [] { throw std::runtime_error("disk on fire"); }, options);
    jobs.start("throws anything", [] { throw 42; }, options);
    ASSERT_TRUE(jobs.wait_idle(5s));
    std::lock_guard lock(mutex);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"disk on fire", "unknown error"}));
}

TEST(JobSet, WithoutAReportAnEscapedExceptionIsOneLineOnStderr)
{
    util::JobSet jobs;
    testing::internal::CaptureStderr();
    jobs.start("listing the versions", [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(jobs.wait_idle(5s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "listing the versions failed: boom\n");
}

TEST(JobSet, StopAndJoinCancelsWorkersThatWatchTheirToken)
{
    util::JobSet jobs;
    std::atomic<bool> saw_stop{false};
    jobs.start("polls", [&](const util::StopToken& stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        saw_stop = true;
    });
    EXPECT_EQ(jobs.running(), 1u);
    EXPECT_EQ(jobs.stop_and_join(10s), 0u);
    EXPECT_TRUE(saw_stop.load());
    EXPECT_EQ(jobs.running(), 0u);
}

TEST(JobSet, AGivenFlagIsTheJobsStopToken)
{
    util::JobSet jobs;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    util::JobOptions options;
    options.stop = util::StopToken(cancel);
    std::atomic<bool> ended{false};
    const util::StopToken token = jobs.start(
        "install",
        [&](const util::StopToken& stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            ended = true;
        },
        options);
    cancel->store(true); // the install's own cancel button
    ASSERT_TRUE(jobs.wait_idle(5s));
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(token.stop_requested());
}

TEST(JobSet, ExitNeverWaitsLongerThanTheGraceForAStuckJob)
{
    auto gate = std::make_shared<Gate>();
    std::size_t left = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        util::JobSet jobs;
        jobs.start("stuck request", [gate] { gate->wait(); }); // ignores its stop flag
        testing::internal::CaptureStderr();
        left = jobs.stop_and_join(50ms);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "stuck request still running at exit; not waiting for it\n");
    } // the set goes while its job still runs
    EXPECT_EQ(left, 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    gate->release(); // the job ends after its set has gone, touching nothing freed
}

TEST(JobSet, JobsNotJoinedAtExitAreNeverWaitedFor)
{
    auto gate = std::make_shared<Gate>();
    util::JobSet jobs;
    util::JobOptions options;
    options.joined_at_exit = false;
    jobs.start("watching a game", [gate] { gate->wait(); }, options);
    EXPECT_EQ(jobs.running(), 0u);
    EXPECT_EQ(jobs.stop_and_join(0ms), 0u);
    gate->release();
}

// Jobs of a lane that wait on one gate, counting how many run at once.
struct LaneWork {
    Gate gate;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started; // in the order the jobs began
    int running = 0, peak = 0, finished = 0;

    void run(int id)
    {
        {
            std::lock_guard lock(mutex);
            started.push_back(id);
            peak = std::max(peak, ++running);
        }
        changed.notify_all();
        gate.wait();
        {
            std::lock_guard lock(mutex);
            --running;
            ++finished;
        }
        changed.notify_all();
    }
    bool wait_for_started(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return started.size() >= count; });
    }
};

util::JobOptions in_lane(std::string key, std::size_t width)
{
    util::JobOptions options;
    options.lane = util::JobLane{std::move(key), width};
    return options;
}

TEST(JobLane, RunsAtMostItsWidthAtOnceAndTheRestInTheOrderStarted)
{
    util::JobSet jobs;
    LaneWork work;
    for (int i = 0; i < 12; ++i) jobs.start("fetch", [&work, i] { work.run(i); }, in_lane("server a", 3));
    ASSERT_TRUE(work.wait_for_started(3));
    EXPECT_EQ(jobs.running(), 12u) << "the queued ones count as running";
    {
        std::lock_guard lock(work.mutex);
        EXPECT_EQ(work.started.size(), 3u) << "the fourth waits for a free place";
    }
    work.gate.release();
    ASSERT_TRUE(jobs.wait_idle(10s));
    EXPECT_EQ(jobs.running(), 0u);
    {
        std::lock_guard lock(work.mutex);
        EXPECT_EQ(work.peak, 3);
        EXPECT_EQ(work.finished, 12);
        std::vector<int> first(work.started.begin(), work.started.begin() + 3);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    }

    // One at a time, they run exactly in the order they were started.
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 10; ++i)
        jobs.start("fetch", [&mutex, &order, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        }, in_lane("server b", 1));
    ASSERT_TRUE(jobs.wait_idle(10s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

int this_thread_nice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// A lane's fetches (by the hundred at a start) yield the processor to the window's frames and to
// the jobs the pages wait for: their runners are scheduled lower, jobs outside lanes and the
// thread that started them as before.
TEST(JobLane, ItsRunnersAreScheduledBelowTheRestOfTheLauncher)
{
    const int mine = this_thread_nice();
    util::JobSet jobs;
    std::mutex mutex;
    std::vector<int> in_lanes, outside;
    for (int i = 0; i < 4; ++i)
        jobs.start("fetch", [&] {
            std::lock_guard lock(mutex);
            in_lanes.push_back(this_thread_nice());
        }, in_lane("server c", 2));
    jobs.start("catalogue", [&] {
        std::lock_guard lock(mutex);
        outside.push_back(this_thread_nice());
    });
    ASSERT_TRUE(jobs.wait_idle(10s));
    EXPECT_EQ(this_thread_nice(), mine);
    std::lock_guard lock(mutex);
    EXPECT_EQ(in_lanes, std::vector<int>(4, std::min(mine + util::lane_priority, 19)))
        << "each runner, and the queued jobs it went on with";
    EXPECT_EQ(outside, std::vector<int>{mine});
}

TEST(JobLane, OneLaneWaitingNeverHoldsUpAnother)
{
    util::JobSet jobs;
    LaneWork slow;
    for (int i = 0; i < 6; ++i) jobs.start("slow fetch", [&slow, i] { slow.run(i); }, in_lane("slow server", 2));
    std::atomic<int> quick{0};
    for (int i = 0; i < 20; ++i) jobs.start("quick fetch", [&quick] { ++quick; }, in_lane("quick server", 2));
    // A job outside any lane starts at once too.
    std::atomic<bool> alone{false};
    jobs.start("install", [&alone] { alone = true; });
    const auto until = std::chrono::steady_clock::now() + 10s;
    // A job whose work is done still counts as running until its thread has handed back its place.
    while ((quick < 20 || !alone || jobs.running() > 6) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(quick.load(), 20);
    EXPECT_TRUE(alone.load());
    EXPECT_EQ(jobs.running(), 6u);
    // Both of the slow lane's places are taken before the gate opens, or the peak could read one.
    ASSERT_TRUE(slow.wait_for_started(2));
    slow.gate.release();
    ASSERT_TRUE(jobs.wait_idle(10s));
    std::lock_guard lock(slow.mutex);
    EXPECT_EQ(slow.finished, 6);
    EXPECT_EQ(slow.peak, 2);
}

TEST(JobLane, AFailedJobLeavesItsPlaceToTheNext)
{
    util::JobSet jobs;
    std::mutex mutex;
    std::vector<std::string> reports;
    std::atomic<int> ran{0};
    auto options = in_lane("server", 1);
    options.on_failure = [&](const std::string& sentence) {
        std::lock_guard lock(mutex);
        reports.push_back(sentence);
    };
    jobs.start("throws", [] { throw std::runtime_error("bad reply"); }, options);
    for (int i = 0; i < 3; ++i) jobs.start("counts", [&ran] { ++ran; }, in_lane("server", 1));
    ASSERT_TRUE(jobs.wait_idle(10s));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(reports, std::vector<std::string>{"bad reply"});
}

// A start that finds its lane full queues the job and goes back at once; the ended jobs it took
// out of the set on the way are joined all the same (one dropped unjoined ends the process).
TEST(JobLane, AStartQueuedBehindAFullLaneStillJoinsTheEndedJobs)
{
    util::JobSet jobs;
    LaneWork slow;
    jobs.start("slow fetch", [&slow] { slow.run(0); }, in_lane("server", 1));
    ASSERT_TRUE(slow.wait_for_started(1));
    jobs.start("quick", [] {});
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (jobs.running() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(jobs.running(), 1u) << "the quick job ended, unjoined";

    std::atomic<bool> queued_ran{false};
    jobs.start("queued fetch", [&queued_ran] { queued_ran = true; }, in_lane("server", 1));
    EXPECT_EQ(jobs.running(), 2u);
    EXPECT_FALSE(queued_ran.load()) << "it waits for the lane's place";
    slow.gate.release();
    ASSERT_TRUE(jobs.wait_idle(10s));
    EXPECT_TRUE(queued_ran.load());
}

// Held lanes keep their jobs queued and unrun while jobs outside lanes start at once; the last
// release starts them in their order, and a runner already busy when the hold began takes no
// further job until then.
TEST(JobLane, HeldLanesRunNothingUntilTheLastHoldIsReleased)
{
    util::JobSet jobs;
    LaneWork busy;
    jobs.start("fetch before the hold", [&busy] { busy.run(-1); }, in_lane("server", 1));
    ASSERT_TRUE(busy.wait_for_started(1));
    jobs.hold_lanes();
    jobs.hold_lanes();
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 6; ++i)
        jobs.start("fetch", [&mutex, &order, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        }, in_lane("server", 1));
    std::atomic<bool> outside_ran{false};
    jobs.start("catalogue", [&outside_ran] { outside_ran = true; });
    busy.gate.release(); // its runner finds the lane held and leaves the queue as it is
    jobs.release_lanes();  // one hold of two
    for (int i = 0; i < 10000 && (!outside_ran.load() || jobs.running() != 6); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(outside_ran.load());
    EXPECT_EQ(jobs.running(), 6u) << "the held jobs count as running";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "a held lane started a job";
    }

    jobs.release_lanes();
    ASSERT_TRUE(jobs.wait_idle(10s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A core that never gets its window is destroyed with its lanes still held: the queued jobs are
// dropped unrun (their captures let go), and a release after that starts nothing.
TEST(JobLane, JobsHeldAtExitAreDroppedUnrun)
{
    util::JobSet jobs;
    jobs.hold_lanes();
    auto capture = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    const util::StopToken stop = jobs.start("art", [capture, &ran] { ran = true; }, in_lane("server", 6));
    EXPECT_EQ(capture.use_count(), 2);
    EXPECT_EQ(jobs.stop_and_join(10s), 0u);
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_EQ(capture.use_count(), 1);
    jobs.release_lanes();
    EXPECT_TRUE(jobs.wait_idle(10s));
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(jobs.running(), 0u);
}

TEST(JobLane, ExitStopsTheRunningAndDropsTheQueuedUnrun)
{
    util::JobSet jobs;
    std::atomic<bool> saw_stop{false};
    jobs.start(
        "fetch",
        [&](const util::StopToken& stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            saw_stop = true;
        },
        in_lane("server", 1));
    auto capture = std::make_shared<int>(0); // what a queued job holds: its captures must go
    std::atomic<bool> queued_ran{false};
    auto queued = in_lane("server", 1);
    const util::StopToken queued_stop = jobs.start("queued fetch", [capture, &queued_ran] { queued_ran = true; }, queued);
    EXPECT_EQ(capture.use_count(), 2);
    EXPECT_EQ(jobs.running(), 2u);
    EXPECT_EQ(jobs.stop_and_join(10s), 0u);
    EXPECT_TRUE(saw_stop.load());
    EXPECT_FALSE(queued_ran.load());
    EXPECT_TRUE(queued_stop.stop_requested());
    EXPECT_EQ(capture.use_count(), 1);
    EXPECT_EQ(jobs.running(), 0u);
}

TEST(Fetch, BeginGuardsAgainstASecondStart)
{
    util::Fetch<int> fetch;
    EXPECT_TRUE(fetch.idle());
    EXPECT_TRUE(fetch.begin());
    EXPECT_TRUE(fetch.loading());
    EXPECT_FALSE(fetch.begin());
    EXPECT_FALSE(fetch.refresh());
    fetch.succeed(7);
    EXPECT_TRUE(fetch.ready());
    EXPECT_FALSE(fetch.begin()); // ready: nothing more to fetch
    ASSERT_NE(fetch.value(), nullptr);
    EXPECT_EQ(*fetch.value(), 7);
    EXPECT_EQ(fetch.error(), std::nullopt);
}

TEST(Fetch, AFailureCanBeRetriedAndARefreshKeepsTheLastValue)
{
    util::Fetch<std::string> fetch;
    ASSERT_TRUE(fetch.begin());
    fetch.fail("GET /x: 500");
    EXPECT_TRUE(fetch.failed());
    EXPECT_EQ(fetch.error(), "GET /x: 500");
    EXPECT_EQ(fetch.value(), nullptr);
    ASSERT_TRUE(fetch.begin()); // a failed fetch may start again
    EXPECT_EQ(fetch.error(), std::nullopt);
    fetch.succeed("first");
    ASSERT_TRUE(fetch.refresh());
    ASSERT_NE(fetch.value(), nullptr);
    EXPECT_EQ(*fetch.value(), "first"); // shown while the new fetch runs
    fetch.fail("timed out");
    EXPECT_EQ(*fetch.value(), "first"); // and after it failed
    fetch.reset();
    EXPECT_TRUE(fetch.idle());
    EXPECT_EQ(fetch.value(), nullptr);
}

} // namespace
