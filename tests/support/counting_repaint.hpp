#pragma once
// A repaint handle for tests of workers below the interface: it counts the requests it gets
// (from any thread) and remembers the nearest "repaint after" delay.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "util/repaint.hpp"

namespace test {

class CountingRepaint {
public:
    using Clock = util::Repaint::Clock;

    CountingRepaint() : target_(std::make_shared<Target>()) {}

    operator util::Repaint() const { return util::Repaint(target_); }
    util::Repaint handle() const { return util::Repaint(target_); }

    void request_repaint() const { target_->repaint(); }
    std::uint64_t repaint_requests() const { return target_->count.load(); }
    std::optional<Clock::duration> nearest_delay() const
    {
        std::lock_guard lock(target_->mutex);
        return target_->nearest;
    }

private:
    struct Target : util::Repaint::Target {
        void repaint() const override { count.fetch_add(1); }
        void repaint_after(Clock::duration delay) const override
        {
            std::lock_guard lock(mutex);
            if (!nearest || delay < *nearest) nearest = delay;
        }
        mutable std::atomic<std::uint64_t> count{0};
        mutable std::mutex mutex;
        mutable std::optional<Clock::duration> nearest;
    };
    std::shared_ptr<Target> target_;
};

} // namespace test
