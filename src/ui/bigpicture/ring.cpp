#include "ui/bigpicture/ring.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

#include "ui/bigpicture/draw_parts.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/texture.hpp"

namespace bigpicture::draw {

namespace {

// One stroke of the ring as the draw list strokes it: its path a rounded rectangle `offset`
// points outside the ring's rectangle (AddRect draws half a point inside the rectangle it is
// given) with corner radius `radius`, a core of width − 1 at full `alpha` and a fringe of one
// point on each side fading to nothing.
struct Band {
    float offset = 0;
    float radius = 0;
    float width = 0;
    float alpha = 1;
};

constexpr int glow_bands = 7;

// A stroke of `width` outside the ring's rectangle grown by `grow`, whose corners have `radius`:
// centred width / 2 out of it, with the radius grown as much.
Band outside_band(float grow, float radius, float width, float alpha)
{
    return {grow + width / 2 - 0.5f, radius + width / 2, width, alpha};
}

float glow_radius(int i) { return static_cast<float>(static_cast<int>(std::min(16 + 2.6f * i, 255.0f))); }

std::array<Band, glow_bands> glow_layer()
{
    std::array<Band, glow_bands> bands;
    for (int i = glow_bands; i >= 1; --i) {
        const float alpha = static_cast<float>(glow_colour(i, ring_picture_pulse) >> IM_COL32_A_SHIFT) / 255.0f;
        bands[static_cast<std::size_t>(glow_bands - i)] = outside_band(2.6f * i, glow_radius(i), 2.8f, alpha);
    }
    return bands;
}

Band white_band() { return outside_band(0, 16, 3, 1); }

// How far a band reaches outside the rectangle's edge, and inside it (negative: it stays out).
float reach_out(const Band& b) { return b.offset + (b.width + 1) / 2; }
float reach_in(const Band& b) { return (b.width + 1) / 2 - b.offset; }
// How far inside the rectangle's edge the band's corner arc ends: past it an edge is straight.
float corner_reach(const Band& b) { return b.radius - b.offset; }

template <class F> float most(F f)
{
    float m = f(white_band());
    for (const Band& b : glow_layer()) m = std::max(m, f(b));
    return m;
}

int texels(float points, float scale) { return static_cast<int>(std::ceil(points * scale)) + 1; }

// The signed distance from p to a rounded rectangle's outline (negative inside).
float rounded_distance(ImVec2 p, ImVec2 min, ImVec2 max, float radius)
{
    const float hx = (max.x - min.x) / 2, hy = (max.y - min.y) / 2;
    const float qx = std::abs(p.x - (min.x + hx)) - (hx - radius);
    const float qy = std::abs(p.y - (min.y + hy)) - (hy - radius);
    const float out = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return out + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The layer's opacity at a point: its bands over one another.
float layer_alpha(std::span<const Band> bands, ImVec2 p, ImVec2 min, ImVec2 max)
{
    float clear = 1;
    for (const Band& b : bands) {
        const ImVec2 lo(min.x - b.offset, min.y - b.offset), hi(max.x + b.offset, max.y + b.offset);
        const float d = std::abs(rounded_distance(p, lo, hi, b.radius));
        const float cover = std::clamp((b.width + 1) / 2 - d, 0.0f, 1.0f);
        clear *= 1 - b.alpha * cover;
    }
    return 1 - clear;
}

// What the ring keeps between frames, for one pixel scale.
struct RingTexture {
    float scale = 0;
    float least = 0; // ring_picture_min_size(scale)
    bool failed = false;
    toolkit::Texture texture;
    RingPicture picture; // its layout; the pixels are dropped once uploaded
    // The frame's quads, in buffers kept from frame to frame.
    std::vector<toolkit::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The quads of one layer: corners as painted, edges stretched from the middle column or row.
void add_layer(std::vector<toolkit::Vertex>& vertices, std::vector<std::uint32_t>& indices, const RingPicture& pic,
               int layer, int out, int in, toolkit::Rect r, ImU32 tint)
{
    const float s = pic.scale;
    const int border = pic.outer + 1, k = pic.corner;
    const float w = static_cast<float>(pic.image.width), h = static_cast<float>(pic.image.height);
    const int x_off = layer * pic.side;
    // Along one axis, from the near edge at lo to the far one at hi: the near corner, the middle
    // (every point of it from the one middle texel) and the far corner, each in points and in
    // texels of the layer's square.
    struct Span {
        float p0, p1;
        float t0, t1;
    };
    const auto spans = [&](float lo, float hi) {
        const float fk = static_cast<float>(k), fo = static_cast<float>(out);
        const float b = static_cast<float>(border), far = static_cast<float>(border + 2 * k + 1);
        return std::array<Span, 3>{Span{lo - fo / s, lo + fk / s, b - fo, b + fk},
                                   Span{lo + fk / s, hi - fk / s, b + fk + 0.5f, b + fk + 0.5f},
                                   Span{hi - fk / s, hi + fo / s, far - fk, far + fo}};
    };
    const std::array<Span, 3> xs = spans(r.min.x, r.max.x), ys = spans(r.min.y, r.max.y);
    // The edges' strips reach only `in` texels inside the rectangle.
    const float fi = static_cast<float>(in), b = static_cast<float>(border);
    const float far = static_cast<float>(border + 2 * k + 1);
    const Span top{ys[0].p0, r.min.y + fi / s, ys[0].t0, b + fi};
    const Span bottom{r.max.y - fi / s, ys[2].p1, far - fi, ys[2].t1};
    const Span left{xs[0].p0, r.min.x + fi / s, xs[0].t0, b + fi};
    const Span right{r.max.x - fi / s, xs[2].p1, far - fi, xs[2].t1};
    const auto quad = [&](const Span& x, const Span& y) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const float u0 = (static_cast<float>(x_off) + x.t0) / w, u1 = (static_cast<float>(x_off) + x.t1) / w;
        const float v0 = y.t0 / h, v1 = y.t1 / h;
        vertices.push_back({ImVec2(x.p0, y.p0), ImVec2(u0, v0), tint});
        vertices.push_back({ImVec2(x.p1, y.p0), ImVec2(u1, v0), tint});
        vertices.push_back({ImVec2(x.p1, y.p1), ImVec2(u1, v1), tint});
        vertices.push_back({ImVec2(x.p0, y.p1), ImVec2(u0, v1), tint});
        for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    };
    quad(xs[0], ys[0]);
    quad(xs[1], top);
    quad(xs[2], ys[0]);
    quad(right, ys[1]);
    quad(xs[2], ys[2]);
    quad(xs[1], bottom);
    quad(xs[0], ys[2]);
    quad(left, ys[1]);
}

} // namespace

RingPicture ring_picture(float scale)
{
    RingPicture pic;
    pic.scale = scale;
    pic.outer = texels(most(reach_out), scale);
    pic.corner = texels(most(corner_reach), scale);
    const int border = pic.outer + 1, k = pic.corner;
    pic.side = 2 * border + 2 * k + 1;
    util::RgbaImage& image = pic.image;
    image.width = 2 * pic.side;
    image.height = pic.side;
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    // The prototype rectangle, in points from the layer square's top-left corner.
    const float edge = static_cast<float>(border) / scale, far = edge + static_cast<float>(2 * k + 1) / scale;
    const ImVec2 min(edge, edge), max(far, far);
    const std::array<Band, glow_bands> glow = glow_layer();
    const std::array<Band, 1> white{white_band()};
    for (int layer = 0; layer < 2; ++layer) {
        const std::span<const Band> bands = layer == 0 ? std::span<const Band>(glow) : std::span<const Band>(white);
        // Every texel, the clear border too, has the layer's colour: filtered against its
        // neighbours an edge then fades in that colour, not towards black.
        const std::array<std::uint8_t, 3> rgb = layer == 0 ? std::array<std::uint8_t, 3>{0, 116, 228}
                                                           : std::array<std::uint8_t, 3>{255, 255, 255};
        for (int y = 0; y < pic.side; ++y)
            for (int x = 0; x < pic.side; ++x) {
                const bool clear = x == 0 || y == 0 || x + 1 == pic.side || y + 1 == pic.side;
                const ImVec2 p((static_cast<float>(x) + 0.5f) / scale, (static_cast<float>(y) + 0.5f) / scale);
                const float a = clear ? 0 : layer_alpha(bands, p, min, max);
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(layer * pic.side + x);
                std::uint8_t* px = image.pixels.data() + at * 4;
                px[0] = rgb[0], px[1] = rgb[1], px[2] = rgb[2];
                px[3] = static_cast<std::uint8_t>(std::clamp(std::lround(255 * a), 0L, 255L));
            }
    }
    return pic;
}

float ring_picture_min_size(float scale)
{
    // The corners must fit apart, and the strokes must keep their radii: the draw list cuts a
    // radius to half its path's side less one.
    const float corners = 2 * static_cast<float>(texels(most(corner_reach), scale)) / scale;
    return std::max(corners, 2 * (most(corner_reach) + 1));
}

void stroked_focus_ring(ImDrawList* list, toolkit::Rect r, float p)
{
    // A stroke of width w outside the edge: centred w / 2 out.
    const auto outside = [list](toolkit::Rect rect, float radius, ImU32 colour, float w) {
        const toolkit::Rect s = grown(rect, w / 2);
        list->AddRect(s.min, s.max, colour, radius + w / 2, 0, w);
    };
    for (int i = glow_bands; i >= 1; --i) outside(grown(r, 2.6f * i), glow_radius(i), glow_colour(i, p), 2.8f);
    outside(r, 16, style::white, 3);
}

void focus_ring(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect r, float p, float scale)
{
    if (!(scale > 0)) {
        stroked_focus_ring(list, r, p);
        return;
    }
    // The picture is laid on whole pixels, each texel on one: between them the renderer's
    // filtering would soften the white ring's edges by a quarter of their contrast. Each edge
    // moves by less than half a pixel.
    const auto whole = [scale](float v) { return std::round(v * scale) / scale; };
    const toolkit::Rect on_pixels{ImVec2(whole(r.min.x), whole(r.min.y)), ImVec2(whole(r.max.x), whole(r.max.y))};
    RingTexture& kept = ctx.memory().temp_or<RingTexture>(toolkit::make_id("bigpicture-focus-ring"));
    if (kept.scale != scale) kept = RingTexture{.scale = scale, .least = ring_picture_min_size(scale)};
    if (on_pixels.width() < kept.least || on_pixels.height() < kept.least) {
        stroked_focus_ring(list, r, p);
        return;
    }
    if (!kept.texture && !kept.failed) {
        kept.picture = ring_picture(scale);
        if (auto made = ctx.create_texture("bigpicture-focus-ring", kept.picture.image))
            kept.texture = std::move(*made);
        else
            kept.failed = true;
        kept.picture.image.pixels = {};
    }
    if (kept.failed) {
        stroked_focus_ring(list, r, p);
        return;
    }
    std::vector<toolkit::Vertex>& vertices = kept.vertices;
    std::vector<std::uint32_t>& indices = kept.indices;
    vertices.clear();
    indices.clear();
    const RingPicture& pic = kept.picture;
    float glow_out = 0, glow_in = -1e9f;
    for (const Band& b : glow_layer()) {
        glow_out = std::max(glow_out, reach_out(b));
        glow_in = std::max(glow_in, reach_in(b));
    }
    const int tint = std::clamp(static_cast<int>(std::lround(255 * p / ring_picture_pulse)), 0, 255);
    const auto inside = [&](float in) { return std::max(texels(in, scale), 0); };
    add_layer(vertices, indices, pic, 0, texels(glow_out, scale), inside(glow_in), on_pixels,
              IM_COL32(255, 255, 255, tint));
    add_layer(vertices, indices, pic, 1, texels(reach_out(white_band()), scale), inside(reach_in(white_band())),
              on_pixels, IM_COL32_WHITE);
    if (!toolkit::add_mesh(list, kept.texture.id(), vertices, indices)) stroked_focus_ring(list, r, p);
}

} // namespace bigpicture::draw
