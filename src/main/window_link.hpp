#pragma once
// What the application core asks of the window it runs in: repaints, the frame clock, whether the
// window has the keyboard focus, and its title. The window fills it in; a default-made link wakes
// nothing, reads the steady clock, counts as focused and ignores titles (command-line runs).

#include <chrono>
#include <functional>
#include <string>

#include "util/repaint.hpp"

namespace launcher {

struct WindowLink {
    using Clock = std::chrono::steady_clock;

    util::Repaint repaint; // thread-safe: workers get copies
    // The rest is for the UI thread only.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<bool()> has_focus = [] { return true; };
    std::function<void(std::string)> set_title = [](std::string) {};
};

} // namespace launcher
