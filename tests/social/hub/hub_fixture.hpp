#pragma once
// A hub pointed at the fake social server (loaded with the sample world), on a clock the test
// moves by hand, with helpers that wait for the hub's workers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_social.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"

namespace hubtest {

using namespace std::chrono_literals;

// A monotonic clock that moves only when told.
struct FakeClock {
    std::shared_ptr<std::atomic<std::int64_t>> ns = std::make_shared<std::atomic<std::int64_t>>(1'000'000'000'000);
    hub::ClockFn fn() const
    {
        return [ns = ns] { return hub::Clock::time_point(std::chrono::nanoseconds(ns->load())); };
    }
    hub::Clock::time_point now() const { return fn()(); }
    void advance(hub::Clock::duration d) const
    {
        *ns += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    }
};

// Waits (in real time, for real requests) until `done` holds; false after the limit.
// The limit only catches what never happens: a loaded 2-core machine can take many seconds for
// work that takes one alone.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class HubFixture : public ::testing::Test {
protected:
    fakes::FakeSocial fake;
    FakeClock clock;
    std::string gitlab_url = "http://127.0.0.1:9/gitlab";
    std::unique_ptr<hub::Hub> hub_;

    void SetUp() override
    {
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        hub_ = std::make_unique<hub::Hub>(fake.url(), [] { return std::optional<std::string>("tok-1"); }, gitlab_url,
                                          util::Repaint{}, clock.fn());
    }

    hub::Hub& hub() { return *hub_; }
    template <class F>
    auto with_state(F&& f)
    {
        return hub().shared()->with(std::forward<F>(f));
    }
    void set_status(hub::ServerStatus status)
    {
        with_state([&](hub::HubState& s) { s.status = status; });
    }
    // The requests the fake got for this path (the query aside).
    std::vector<fakes::LoggedRequest> requests_to(const std::string& method, const std::string& path) const
    {
        std::vector<fakes::LoggedRequest> out;
        for (auto& r : fake.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
};

inline fakes::Reply reply(int status, std::string body, std::string content_type = "application/json")
{
    fakes::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

} // namespace hubtest
