#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
