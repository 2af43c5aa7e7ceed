#pragma once
// Animated areas: what an animation draws (a pulsing ring, a sliding banner) is marked in its
// draw list, so that the window can tell a frame in which only those marks changed from the one
// on screen and repaint just the part of the window they cover (see kept_frame.hpp).
//
//   {
//       toolkit::AnimatedArea animated(list);
//       list->AddRect(...);                 // the ring, in this frame's colour
//   }
//
// A mark covers the vertices and indices the list got while the object lived. What it covers
// may change from frame to frame in any way (colours, positions, the number of shapes, their
// textures and clip rectangles); everything else in the frame is told apart as before.
// Draw callbacks the list got while the object lived count with the mark when the last of them
// is ImDrawCallback_ResetRenderState, so that what follows the mark is drawn as without it. A
// list with a callback elsewhere, or a mark whose last callback is another, counts as still.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/toolkit/rect.hpp"

struct ImDrawList;
struct ImDrawData;

namespace toolkit {

// UI thread only, between ImGui::NewFrame and ImGui::Render. Marks inside a split draw list
// (columns, tables) are not kept: such content counts as still.
class AnimatedArea {
public:
    explicit AnimatedArea(ImDrawList* list);
    ~AnimatedArea() { end(); }
    // Ends the mark before the object goes (once; the destructor then does nothing).
    void end();
    AnimatedArea(const AnimatedArea&) = delete;
    AnimatedArea& operator=(const AnimatedArea&) = delete;

private:
    ImDrawList* list_ = nullptr;
    int vertices_ = 0;
    int indices_ = 0;
    int commands_ = 0;
};

// A rendered frame's digest in two parts.
struct FrameDigest {
    // Everything but the marked runs, and where those stand in the draw order: two frames with
    // equal `still` digests differ, if at all, only inside their marked runs. A draw list that
    // holds nothing but marked runs adds nothing to it: such a window coming or going (a notice
    // card) changes the marked runs alone.
    std::uint64_t still = 0;
    // The marked runs themselves.
    std::uint64_t animated = 0;
    // Where each marked run can paint, in interface points (the draw data's own coordinates):
    // its vertices' box within the union of its commands' clip rectangles. Runs that paint
    // nothing are left out.
    std::vector<Rect> areas;
    // What each of those areas draws (its run's vertices, indices, draw commands and callbacks),
    // in the same order: an area drawn exactly as in the frame before, at its place, changed no
    // pixel, whatever the others did.
    std::vector<std::uint64_t> looks;
    // Where the first marked run begins in the draw order: its draw list's place among the draw
    // data's lists and its first index in that list. Everything drawn before it is still.
    struct Position {
        int list = 0;
        int index = 0;
        bool operator==(const Position&) const = default;
    };
    std::optional<Position> first_run;

    // Both parts in one, as draw_digest gives it.
    std::uint64_t whole() const;
};

// The digest of the frame just rendered with the current ImGui context's marks of this frame.
FrameDigest frame_digest(const ImDrawData& data);

namespace detail {
// Before each frame: forgets the current ImGui context's marks of earlier frames.
void forget_animated_areas();
} // namespace detail

} // namespace toolkit
