#pragma once
// The focus ring from a picture of itself. Stroked, its seven glow bands and the white ring are
// eight anti-aliased rounded strokes of some two thousand triangles, whose set-up a software
// rasteriser does on the UI thread on every pulse frame. Painted once per pixel scale into a
// small texture, the ring becomes sixteen quads: each of its two layers (the glow, the white
// ring) has its four corners drawn as they are and its four edges stretched from the one column
// or row of texels between the corners, along which a straight edge does not change. The glow is
// painted at the pulse's top and tinted down to the frame's pulse: all its bands share one
// colour, so a fainter pulse is the same picture at a lower opacity (where two bands' fringes
// overlap the two differ by a few levels of 255).
// Rectangles too small for the corners to fit apart are stroked as before.

#include "ui/toolkit/rect.hpp"
#include "util/image.hpp"

struct ImDrawList;

namespace toolkit {
class Context;
}

namespace bigpicture::draw {

// The pulse the glow is painted at: the top of its swing.
inline constexpr float ring_picture_pulse = 0.5f;

// The ring's picture at `scale` pixels a point, its layers side by side (the glow, then the
// white ring), each a square of `side` texels: a one-texel clear border, `outer` texels outside a
// prototype rectangle's edge and, inside it, two corners of `corner` texels with one column (row)
// between them. Every texel holds its layer's colour at the ring's opacity there (straight
// alpha).
struct RingPicture {
    float scale = 1;
    int outer = 0;
    int corner = 0;
    int side = 0;
    util::RgbaImage image;
};
RingPicture ring_picture(float scale);

// The smallest width and height (points) of a rectangle the picture rings at `scale`.
float ring_picture_min_size(float scale);

// The glow and white ring around `r` (the highlight grown by 5) at pulse `p`: from the ring's
// picture (made once per scale through the context's textures) when `r` is large enough, its
// edges then on the nearest whole pixels (the display's origin at 0, 0), else stroked. `scale` is
// the pixels a point of the frame.
void focus_ring(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect r, float p, float scale);
// The ring stroked: seven glow bands, then the white ring.
void stroked_focus_ring(ImDrawList* list, toolkit::Rect r, float p);

} // namespace bigpicture::draw
