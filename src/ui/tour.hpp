#pragma once
// A walk through every page and dialog the window can open, for the test that runs the whole
// program against the fake servers. Only the test builds have it: OVRA_LAUNCHER_TOUR set to a
// number of milliseconds makes the window show each stop that long, print "tour: {stop}" on
// standard output as it arrives and "tour: done" at the end, then stay open. "{ms}:{stop}" (a
// stop's name or the start of it, e.g. "300:big picture") walks only as far as that stop and
// stays there without asking for frames, for the benchmark that measures a page at rest.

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
namespace launcher {
struct CoreView;
}

namespace ui {

class Tour {
public:
    using Clock = std::chrono::steady_clock;

    // The walk OVRA_LAUNCHER_TOUR asks for, in a build that has it; none otherwise.
    static std::unique_ptr<Tour> from_environment();

    explicit Tour(Clock::duration dwell, std::optional<std::size_t> last_stop = std::nullopt)
        : dwell_(dwell), last_stop_(last_stop)
    {}

    // Before the frame: the pointer input of a stop that clicks.
    void raw_input(toolkit::RawInput& input);
    // The frame's actions of the walk, ahead of what the pages push.
    void step(const launcher::CoreView& core, const toolkit::Context& ctx, Actions& out);

private:
    std::optional<std::string> arrive(const launcher::CoreView& core, Actions& out);

    Clock::duration dwell_;
    std::optional<std::size_t> last_stop_;
    std::size_t stop_ = 0;
    std::optional<Clock::time_point> arrived_;
    std::optional<Clock::time_point> waiting_since_;
    int click_frames_ = 0; // a click in progress: press this frame, release the next
};

} // namespace ui
