#pragma once
// A hub pointed at the fake social server with the sample world, on a clock the test moves, and
// ways to wait for its real worker threads.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/fake_social.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/shared.hpp"
#include "support/counting_repaint.hpp"

namespace hub::test {

using namespace std::chrono_literals;

// A monotonic clock that moves only when the test says.
struct FakeClock {
    std::shared_ptr<std::atomic<Clock::rep>> ticks = std::make_shared<std::atomic<Clock::rep>>(
        (Clock::time_point{} + std::chrono::hours(1000)).time_since_epoch().count());
    Clock::time_point now() const { return Clock::time_point(Clock::duration(ticks->load())); }
    void set(Clock::time_point t) const { ticks->store(t.time_since_epoch().count()); }
    ClockFn fn() const
    {
        return [t = ticks] { return Clock::time_point(Clock::duration(t->load())); };
    }
};

// Polls `done` (a worker's result under the lock) for up to 30 s of real time: the limit only
// catches what never happens, which a loaded 2-core machine must never be mistaken for.
inline bool eventually(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

struct HubFixture : ::testing::Test {
    fakes::FakeSocial server;
    FakeClock clock;
    ::test::CountingRepaint repaint;
    std::unique_ptr<Hub> hub;

    HubFixture()
    {
        server.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        hub = std::make_unique<Hub>(server.url(), [] { return std::optional<std::string>("token"); }, "",
                                    repaint.handle(), clock.fn());
        // This fake serves no push channel: the hub starts no push thread, so the request log
        // holds only the requests a test is about.
        hub->impl().push_url.reset();
    }

    HubState state() const { return hub->shared()->snapshot(); }

    // One tick at the fake clock's time, then the refresh it started (if any) waited for.
    Clock::time_point tick(const std::optional<social::Activity>& activity = std::nullopt,
                           const std::vector<launcher::PlayedSession>& pending = {})
    {
        const Clock::time_point wake = hub->tick(clock.now(), activity, pending);
        EXPECT_TRUE(eventually([&] { return !state().refreshing; }));
        return wake;
    }
};

// How many requests the fake social server got with this method and path.
inline std::size_t count_requests(const fakes::FakeSocial& server, const std::string& method, const std::string& path)
{
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.method == method && r.path == path;
    return n;
}

} // namespace hub::test
