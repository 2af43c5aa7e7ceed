#pragma once
// A walk through every page and dialog the window can open, for the test that runs the whole
// program against the fake servers. Only the test builds have it: OVRA_LAUNCHER_TOUR set to a
// number of milliseconds makes the window show each stop that long, print "tour: {stop}" on
// standard output as it arrives and "tour: done" at the end, then stay open.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "main/actions.hpp"
#include "ui/forward.hpp"

namespace toolkit {
struct RawInput;
}

namespace ui {

class Tour {
public:
    using Clock = std::chrono::steady_clock;

    // The walk OVRA_LAUNCHER_TOUR asks for, in a build that has it; none otherwise.
    static std::unique_ptr<Tour> from_environment();

    explicit Tour(Clock::duration dwell) : dwell_(dwell) {}

    // Before the frame: the pointer input of a stop that clicks.
    void raw_input(toolkit::RawInput& input);
    // The frame's actions of the walk, ahead of what the pages push.
    void step(const launcher::LauncherApp& app, const toolkit::Context& ctx, Actions& out);

private:
    std::optional<std::string> arrive(const launcher::LauncherApp& app, Actions& out);

    Clock::duration dwell_;
    std::size_t stop_ = 0;
    std::optional<Clock::time_point> arrived_;
    std::optional<Clock::time_point> waiting_since_;
    int click_frames_ = 0; // a click in progress: press this frame, release the next
};

} // namespace ui
