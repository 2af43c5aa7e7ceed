#pragma once
// The handle of the GUI context that the rest of the program holds. Copies share one state:
// workers keep a copy to ask for repaints; the UI thread also uses it for viewport commands.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace toolkit {

class Context {
public:
    using Clock = std::chrono::steady_clock;

    Context();

    // Thread-safe: wakes the UI loop for one more frame now.
    void request_repaint() const;
    // Thread-safe: asks for a frame no later than `delay` from now.
    void request_repaint_after(Clock::duration delay) const;

    // UI thread only: commands applied to the window before the next frame.
    void set_title(std::string title) const;
    void set_fullscreen(bool on) const;
    void close() const;

    bool has_focus() const { return shared_->focused.load(); }

    // Used by the loop that owns the window.
    struct Commands {
        std::optional<std::string> title;
        std::optional<bool> fullscreen;
        bool close = false;
    };
    Commands take_commands() const;
    // The earliest time a repaint was asked for; none when nothing is pending.
    std::optional<Clock::time_point> repaint_deadline() const;
    // Forgets the pending deadline when it is at or before `now` (a frame is being drawn for it).
    void clear_repaint_deadline(Clock::time_point now) const;
    void set_focus(bool focused) const { shared_->focused.store(focused); }
    // The SDL event type repaint requests push (0 when there is no window, as in headless tests).
    void set_wake_event(std::uint32_t type) const { shared_->wake_event.store(type); }
    std::uint64_t repaint_requests() const { return shared_->repaints.load(); }

private:
    struct Shared {
        std::atomic<std::uint32_t> wake_event{0};
        std::atomic<bool> focused{true};
        std::atomic<std::uint64_t> repaints{0};
        std::mutex mutex;
        std::optional<Clock::time_point> deadline;
        Commands commands;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace toolkit
