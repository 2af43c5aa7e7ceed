#pragma once
// The handle through which work off the UI thread asks the window for a frame. Copies share one
// target; every call is thread-safe. A default-made handle wakes nothing (tests, command-line
// runs). The window's loop makes the real one and hands copies to the application and its workers.

#include <chrono>
#include <memory>

namespace util {

class Repaint {
public:
    using Clock = std::chrono::steady_clock;

    // What a handle wakes: the window implements it.
    class Target {
    public:
        virtual ~Target() = default;
        virtual void repaint() const = 0;
        virtual void repaint_after(Clock::duration delay) const = 0;
    };

    Repaint() = default;
    explicit Repaint(std::shared_ptr<const Target> target) : target_(std::move(target)) {}

    // Wakes the UI loop for one more frame now.
    void request_repaint() const
    {
        if (target_) target_->repaint();
    }
    // Asks for a frame no later than `delay` from now.
    void request_repaint_after(Clock::duration delay) const
    {
        if (target_) target_->repaint_after(delay);
    }

private:
    std::shared_ptr<const Target> target_;
};

} // namespace util
