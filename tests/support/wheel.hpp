#pragma once
// Scrolling a headless frame's view to its end with the mouse wheel, as a user does.

#include <cstdint>

#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace test {

// Points at `at` and wheels down a notch a frame until a frame looks the same as the one before it
// (the view under the pointer is at its end), then draws three frames more so the layout settles.
// False when it still moved after `limit` notches.
inline bool wheel_to_end(toolkit::Headless& ui, ImVec2 at, const toolkit::Headless::Draw& draw, int limit = 200)
{
    ui.mouse_move(at);
    ui.frame(draw);
    std::uint64_t before = toolkit::draw_digest(*ui.draw_data());
    bool ended = false;
    for (int i = 0; i < limit && !ended; ++i) {
        ui.mouse_wheel(0, -10);
        ui.frame(draw);
        const std::uint64_t now = toolkit::draw_digest(*ui.draw_data());
        ended = now == before;
        before = now;
    }
    ui.frames(3, draw);
    return ended;
}

} // namespace test
