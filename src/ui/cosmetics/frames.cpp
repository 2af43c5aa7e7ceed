/*
 * Draws ring frames around avatars as coloured meshes on an ImGui draw list. The avatar's
 * rectangle is first reduced to a few measures, and the frame's id then picks which bands, dots
 * and leaves to layer from them, later ones covering earlier ones. Bands and gleam share one mesh
 * builder, which asks a callback for the colour at each angle. Angles are radians with y pointing
 * down, so they grow clockwise: 0 is right, π/2 the bottom.
 */
#include "ui/cosmetics/frames.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ui/toolkit/paint.hpp"

namespace cosmetics {
namespace {

using std::numbers::pi;
constexpr double full_turn = 2 * pi;
constexpr double gleam_period = 6.0;  // seconds from one sweep to the next
constexpr double gleam_sweep = 1.4;   // seconds a sweep takes
constexpr double gleam_half_arc = 0.55;

double frac(double p) { return p - std::trunc(p); }

ImVec2 on_circle(ImVec2 c, double angle, double radius)
{
    return ImVec2(static_cast<float>(c.x + std::cos(angle) * radius), static_cast<float>(c.y + std::sin(angle) * radius));
}

// The band's mesh with a colour per edge vertex; shared by the frame bands and the gleam.
int band_mesh(ImDrawList* list, ImVec2 c, float radius, float width, double start, double sweep,
              const std::function<Rgba(double)>& edge)
{
    const int n = band_segments(static_cast<float>(sweep), radius);
    std::vector<toolkit::Vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n + 1) * 4);
    const double inner = radius - width / 2.0, outer = radius + width / 2.0;
    for (int i = 0; i <= n; ++i) {
        // n segments need n + 1 columns; on a full turn the last column lands on the first, which
        // closes the ring without wrapping an index.
        const double angle = start + i * sweep / n;
        const ImU32 colour = to_imgui(edge(angle));
        const ImU32 clear = to_imgui(transparent);
        vertices.push_back({on_circle(c, angle, inner - 0.6), {0, 0}, clear});
        vertices.push_back({on_circle(c, angle, inner), {0, 0}, colour});
        vertices.push_back({on_circle(c, angle, outer), {0, 0}, colour});
        vertices.push_back({on_circle(c, angle, outer + 0.6), {0, 0}, clear});
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(n) * 18);
    for (int k = 0; k < n; ++k) {
        const std::uint32_t b = static_cast<std::uint32_t>(4 * k);
        for (std::uint32_t e = 0; e < 3; ++e) {
            // e picks the strip (inner rim, band, outer rim) between column k and the next, 4
            // vertices on. For k = 2, e = 1 the triangles are 9, 10, 14 and 9, 14, 13.
            indices.insert(indices.end(), {b + e, b + e + 1, b + e + 5, b + e, b + e + 5, b + e + 4});
        }
    }
    toolkit::add_colored_mesh(list, vertices, indices);
    return n;
}

void dot(ImDrawList* list, ImVec2 centre, float radius, Rgba colour)
{
    list->AddCircleFilled(centre, radius, to_imgui(colour));
}

// The premultiplied flat colour at an opacity.
Rgba faded(Rgba c, double opacity) { return scale(c, opacity); }

} // namespace

// Only the width sets the radius: an avatar 40 px wide gives radius 20, gap 1, band 1.5 and
// base_radius 20 + 1 + 0.75 = 21.75.
FrameMeasures frame_measures(toolkit::Rect avatar, bool dimmed)
{
    FrameMeasures m;
    m.centre = ImVec2((avatar.min.x + avatar.max.x) / 2, (avatar.min.y + avatar.max.y) / 2);
    m.radius = (avatar.max.x - avatar.min.x) / 2;
    m.gap = std::clamp(0.05f * m.radius, 0.8f, 3.0f);
    m.band = std::clamp(0.075f * m.radius, 1.3f, 4.0f);
    m.base_radius = m.radius + m.gap + m.band / 2;
    m.dim = dimmed ? 0.6f : 1.0f;
    // Taken from the screen position, so no state is stored: a centre at (100, 50) gives 1.65,
    // whose fraction 0.65 becomes 3.9 s. Moving the avatar shifts its phase.
    m.phase = 6.0 * frac(0.013 * m.centre.x + 0.007 * m.centre.y);
    return m;
}

int band_segments(float sweep, float radius)
{
    // Half the arc length, so a segment covers about 2 px: a full turn at radius 21.75 gives 68.3,
    // rounded up to 69.
    const double n = std::ceil(static_cast<double>(sweep) * radius / 2.0);
    if (!(n >= 12)) return 12; // NaN too
    return static_cast<int>(std::min(n, 160.0));
}

int ring_band(ImDrawList* list, ImVec2 centre, float radius, float width, double start, double sweep,
              const BandColour& colour, float dim)
{
    return band_mesh(list, centre, radius, width, start, sweep,
                     [&](double angle) { return scale(colour(angle), dim); });
}

Rgba lit(Rgba dark, Rgba light, double angle)
{
    // The cosine is 1 at −3π/4 (upper left), giving `light`, and −1 at π/4 (lower right), giving
    // `dark`; the other two diagonals get the even mix.
    return lerp(dark, light, 0.5 + 0.5 * std::cos(angle + 3 * pi / 4));
}

void paint_avatar_frame(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect avatar, std::string_view id,
                        bool dimmed)
{
    // Must list every id that has a branch below: one missing here returns before anything is
    // drawn.
    static constexpr std::string_view known[] = {"forge", "sprout", "bronze", "silver",
                                                  "gold",  "beacon", "devoted", "kinship"};
    if (std::find(std::begin(known), std::end(known), id) == std::end(known)) return;

    const FrameMeasures m = frame_measures(avatar, dimmed);
    const ImVec2 c = m.centre;
    const float R0 = m.base_radius, T = m.band, r = m.radius, f = m.dim;
    auto lit_band = [&](float radius, float width, Rgba dark, Rgba light) {
        ring_band(list, c, radius, width, 0, full_turn, [=](double a) { return lit(dark, light, a); }, f);
    };
    auto flat_band = [&](float radius, float width, Rgba colour) {
        ring_band(list, c, radius, width, 0, full_turn, [=](double) { return colour; }, f);
    };

    if (id == "forge") {
        ring_band(list, c, R0, 1.05f * T, 0, full_turn,
                  [](double a) {
                      // The sine peaks at the bottom, so the orange sits there; the power narrows
                      // it, leaving the sides 0.5^1.6 ≈ 0.33 instead of half.
                      const double t = std::pow(0.5 + 0.5 * std::sin(a), 1.6);
                      return lerp(rgb(0x60626c), rgb(0xf47c34), t);
                  },
                  f);
        const float rivet = std::max(0.42f * T, 0.8f);
        for (const double a : {pi / 4, 3 * pi / 4, 5 * pi / 4, 7 * pi / 4})
            dot(list, on_circle(c, a, R0), rivet, scale(rgb(0xd2d4dc), f));
    } else if (id == "sprout") {
        lit_band(R0, 0.9f * T, rgb(0x407846), rgb(0x96d682));
        const float s = std::max(0.34f * r, 4.0f);
        const ImVec2 b(c.x + R0 * -0.7071068f, c.y + R0 * -0.7071068f);
        const Rgba leaf = rgb(0x8cce7a);
        paint_leaf(list, scale(leaf, f), b, ImVec2(b.x, b.y - 0.9899495f * s), 0.28f * s);
        paint_leaf(list, scale(scale(leaf, 0.85), f), b, ImVec2(b.x - 0.7919596f * s, b.y), 0.24f * s);
    } else if (id == "bronze") {
        lit_band(R0, T, rgb(0x704226), rgb(0xe8a874));
    } else if (id == "silver") {
        lit_band(R0, T, rgb(0x68707e), rgb(0xe8edf5));
    } else if (id == "gold") {
        // Moving the centre line out by about 0.08 T, half the extra 0.15 T of width, keeps the
        // inner edge near the standard band's.
        const float W = 1.15f * T, R = R0 + 0.07f * W;
        lit_band(R, W, rgb(0x96681e), rgb(0xffe08c));
        if (!dimmed) paint_frame_gleam(ctx, list, c, R, W, m.phase);
    } else if (id == "beacon") {
        const double opacity[] = {0.22, 0.10, 0.04};
        // Each halo overlaps its neighbour by 0.1 T, leaving no seam. They come before the main
        // band, which covers the innermost overlap.
        for (int k = 1; k <= 3; ++k) flat_band(R0 + 0.9f * k * T, T, faded(rgb(0x40c8ba), opacity[k - 1]));
        lit_band(R0, T, rgb(0x1e807a), rgb(0x96f0e4));
    } else if (id == "devoted") {
        lit_band(R0, T, rgb(0x8c344e), rgb(0xfaa8b0));
        lit_band(R0 + 0.9f * T + 0.8f, std::max(0.35f * T, 0.9f), rgb(0x966e28), rgb(0xfad682));
        if (!dimmed) paint_frame_gleam(ctx, list, c, R0, T, m.phase);
    } else if (id == "kinship") {
        const double sweep = 2.8215928; // π − 0.32: gaps at the top and the bottom
        // Starts at π/2 + 0.16 and runs up the left side; the next arc starts at −π/2 + 0.16 and
        // takes the right. The pearls sit in the two gaps.
        ring_band(list, c, R0, T, 1.7307963, sweep,
                  [](double a) { return lit(rgb(0x5c4296), rgb(0xc4a8fa), a); }, f);
        ring_band(list, c, R0, T, -1.4107964, sweep,
                  [](double a) { return lit(rgb(0x227478), rgb(0x84ded2), a); }, f);
        const Rgba pearl = scale(rgb(0xdcd6f0), f);
        dot(list, ImVec2(c.x, c.y - R0), 0.55f * T, pearl);
        dot(list, ImVec2(c.x, c.y + R0), 0.55f * T, pearl);
    }
}

GleamTiming gleam_at(double seconds, double phase)
{
    // fmod keeps its input's sign, so a period is added and the remainder taken again: a sum of −1
    // becomes 5, one second before the next sweep.
    const double h = std::fmod(std::fmod(seconds + phase, gleam_period) + gleam_period, gleam_period);
    if (h >= gleam_sweep) return {std::nullopt, gleam_period - h};
    const double l = h / gleam_sweep;
    Gleam g;
    // Smoothstep eases the centre from −3π/4 (upper left) over the top to 0.35π (lower right). The
    // strength is 0 at both ends, so the light does not pop in or out.
    g.angle = l * l * (3 - 2 * l) * pi * 1.1 - 3 * pi / 4;
    g.strength = std::sin(l * pi);
    return {g, 0};
}

void paint_frame_gleam(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float radius, float width,
                       double phase)
{
    const GleamTiming timing = gleam_at(ImGui::GetTime(), phase);
    if (!timing.gleam) {
        // Between sweeps one delayed repaint is enough; only a running sweep asks for every frame.
        ctx.request_repaint_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(timing.repaint_after)));
        return;
    }
    ctx.request_repaint();
    const Gleam g = *timing.gleam;
    band_mesh(list, centre, radius, width, g.angle - gleam_half_arc, 2 * gleam_half_arc, [&](double angle) {
        const double k = 1 - std::abs(angle - g.angle) / gleam_half_arc;
        // Equal premultiplied channels make white at opacity v. At full strength the centre gets
        // 200 and a point half-way to the arc's end 200 · 0.25 = 50.
        const auto v = static_cast<std::uint8_t>(std::clamp(200 * k * k * g.strength, 0.0, 255.0));
        return Rgba{v, v, v, v};
    });
}

void paint_leaf(ImDrawList* list, Rgba fill, ImVec2 p0, ImVec2 p1, float w)
{
    const ImVec2 v(p1.x - p0.x, p1.y - p0.y);
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    ImVec2 normal(0, 0);
    if (length > 0) normal = ImVec2(-v.y / length, v.x / length);
    ImVec2 points[20];
    auto at = [&](double t, double bulge) {
        const double s = std::sin(t * pi) * bulge;
        return ImVec2(static_cast<float>(p0.x + t * v.x + s * normal.x), static_cast<float>(p0.y + t * v.y + s * normal.y));
    };
    for (int i = 0; i <= 10; ++i) points[i] = at(i / 10.0, w);
    // Returns along the other side from t = 0.9 to 0.1 into points 11 to 19; the tips are already
    // at 0 and 10. The sine bulges keep the outline convex, as AddConvexPolyFilled needs.
    for (int i = 9; i >= 1; --i) points[11 + (9 - i)] = at(i / 10.0, -0.55 * w);
    list->AddConvexPolyFilled(points, 20, to_imgui(fill));
}

} // namespace cosmetics
