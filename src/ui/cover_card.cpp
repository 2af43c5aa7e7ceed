/*
 * Computes the geometry of a tilted card, paints a picture through it and picks an app's status
 * text. The hover amount and tilt become a lifted rectangle, two angles and a scale, and
 * projection applies these to one point at a time. The picture painter builds a mesh over a
 * rounded outline, projects each vertex and takes its texture coordinates from the flat position.
 * The status choice is separate and depends only on the facts passed in.
 */
#include "ui/cover_card.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"

namespace ui {

// Everything scales with h, so h = 0 returns the cover flat and in place. At h = 1 it rises 8 px,
// grows by 3 %, and a tilt of 1 turns it π/20, or 9°.
CardTilt card_tilt(Rect cover, float h, ImVec2 tilt)
{
    CardTilt t;
    t.rect = Rect{ImVec2(cover.min.x, cover.min.y - 8 * h), ImVec2(cover.max.x, cover.max.y - 8 * h)};
    t.offset = ImVec2(tilt.x * h, tilt.y * h);
    t.hover = h;
    constexpr float max_angle = std::numbers::pi_v<float> / 20;
    t.angle_x = tilt.x * h * max_angle;
    t.angle_y = tilt.y * h * max_angle;
    t.scale = 1 + 0.03f * h;
    return t;
}

ImVec2 project(const CardTilt& tilt, ImVec2 point, float depth)
{
    ImVec2 c = tilt.rect.center();
    double dx = (point.x - c.x) * static_cast<double>(tilt.scale);
    double dy = (point.y - c.y) * static_cast<double>(tilt.scale);
    double ax = tilt.angle_x, ay = tilt.angle_y, z = depth;
    // Turns about the vertical axis first; the resulting z1 feeds the second turn, so swapping the
    // two would change the picture.
    double x1 = dx * std::cos(ax) - z * std::sin(ax);
    double z1 = dx * std::sin(ax) + z * std::cos(ax);
    double y1 = dy * std::cos(ay) - z1 * std::sin(ay);
    double z2 = dy * std::sin(ay) + z1 * std::cos(ay);
    // Nearer points spread from the centre: z2 = 90 gives 900 / 810 ≈ 1.11. z2 has to stay below
    // 900, where the divisor reaches zero.
    double p = 900.0 / (900.0 - z2);
    return ImVec2(static_cast<float>(c.x + p * x1), static_cast<float>(c.y + p * y1));
}

std::vector<ImVec2> rounded_rect_points(Rect rect, float radius)
{
    // At most half the shorter side, so arcs never cross. At 0 the seven points of a corner
    // coincide, but the count stays 28.
    float r = std::max(0.f, std::min({radius, rect.width() / 2, rect.height() / 2}));
    const ImVec2 centres[4] = {
        ImVec2(rect.min.x + r, rect.min.y + r),
        ImVec2(rect.max.x - r, rect.min.y + r),
        ImVec2(rect.max.x - r, rect.max.y - r),
        ImVec2(rect.min.x + r, rect.max.y - r),
    };
    const int start_degrees[4] = {180, 270, 0, 90};
    std::vector<ImVec2> points;
    points.reserve(28);
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i < 7; ++i) {
            double a = (start_degrees[corner] + 15 * i) * std::numbers::pi / 180;
            points.emplace_back(static_cast<float>(centres[corner].x + r * std::cos(a)),
                                static_cast<float>(centres[corner].y + r * std::sin(a)));
        }
    return points;
}

std::vector<ImVec2> subdivide_outline(const std::vector<ImVec2>& points, float step)
{
    std::vector<ImVec2> out;
    if (points.empty()) return out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ImVec2 a = points[i];
        ImVec2 b = points[(i + 1) % points.size()];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        // A step of zero or less (or NaN) would split an edge without end: keep the edge whole.
        int k = step > 0 ? std::max(static_cast<int>(std::ceil(length / step)), 1) : 1;
        // Emits an edge's start but not its end, which the next edge adds, so joints are not
        // doubled. An edge of 25 with step 10 gives k = 3, pieces of 8.33.
        for (int j = 0; j < k; ++j) {
            float t = static_cast<float>(j) / k;
            out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }
    }
    return out;
}

void paint_tilted_image(ImDrawList* list, const CardTilt& tilt, Rect rect, const toolkit::Texture& texture,
                        bool zoom, float corner_radius, float depth)
{
    if (texture.width() <= 0 || texture.height() <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    UvWindow uv = image_fill_uv(texture.size(), ImVec2(rect.width(), rect.height()));
    ImVec2 size(uv.max.x - uv.min.x, uv.max.y - uv.min.y);
    ImVec2 origin = uv.min;
    if (zoom && tilt.scale > 0) {
        ImVec2 centre(origin.x + size.x / 2, origin.y + size.y / 2);
        ImVec2 shrunk(size.x / tilt.scale, size.y / tilt.scale);
        // The slack is what the zoom cut from each side, so an offset within −1..1 keeps the
        // window inside the original crop. At scale 1.03 a width of 1 shrinks to 0.971, leaving
        // 0.0146 each way.
        ImVec2 slack((size.x - shrunk.x) / 2, (size.y - shrunk.y) / 2);
        centre.x -= tilt.offset.x * slack.x;
        centre.y -= tilt.offset.y * slack.y;
        size = shrunk;
        origin = ImVec2(centre.x - size.x / 2, centre.y - size.y / 2);
    }
    std::vector<ImVec2> outline = rounded_rect_points(rect, corner_radius);
    ImVec2 c = rect.center();
    auto vertex = [&](ImVec2 p) {
        ImVec2 rel((p.x - rect.min.x) / rect.width(), (p.y - rect.min.y) / rect.height());
        return toolkit::Vertex{project(tilt, p, depth), ImVec2(origin.x + rel.x * size.x, origin.y + rel.y * size.y),
                               ui::style::white};
    };
    // Texture coordinates are interpolated linearly within a triangle, which bends a picture in
    // perspective; smaller triangles keep that error low.
    constexpr int rings = 4;
    const auto n = static_cast<std::uint32_t>(outline.size());
    std::vector<toolkit::Vertex> vertices;
    vertices.reserve(1 + rings * n);
    vertices.push_back(vertex(c));
    for (int k = 1; k <= rings; ++k) {
        float f = static_cast<float>(k) / rings;
        for (ImVec2 q : outline) vertices.push_back(vertex(ImVec2(c.x + (q.x - c.x) * f, c.y + (q.y - c.y) * f)));
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * n + 6 * n * (rings - 1));
    // Rings count from 1 because vertex 0 is the centre. With n = 28, at(2, 0) is 29, and at(1,
    // 28) wraps to 1, closing the ring.
    auto at = [n](int ring, std::uint32_t i) { return 1 + static_cast<std::uint32_t>(ring - 1) * n + i % n; };
    for (std::uint32_t i = 0; i < n; ++i) indices.insert(indices.end(), {0, at(1, i), at(1, i + 1)});
    for (int ring = 1; ring < rings; ++ring)
        for (std::uint32_t i = 0; i < n; ++i)
            indices.insert(indices.end(), {at(ring, i), at(ring + 1, i), at(ring + 1, i + 1), at(ring, i),
                                           at(ring + 1, i + 1), at(ring, i + 1)});
    toolkit::add_mesh(list, texture.id(), vertices, indices);
}

StatusLine status_line(const StatusFacts& f)
{
    using Job = StatusFacts::Job;
    // A job outranks the running state, so a failed job on a running app still shows the failure.
    switch (f.job) {
    case Job::checking: return {"Checking…", style::text_dim};
    case Job::downloading: return {"Downloading " + percent_text(f.fraction), style::accent};
    case Job::installing: return {"Installing…", style::accent};
    case Job::uninstalling: return {"Uninstalling…", style::text_secondary};
    case Job::failed: return {"Something went wrong", style::danger};
    case Job::none: break;
    }
    if (f.stopping) return {"Stopping…", style::text_secondary};
    if (f.running) return {"● Running", style::success};
    if (!f.installed) {
        // Both answers need the fetched list; until then the line says only "Not installed". An
        // empty list is tested first, as it is the more exact reason.
        if (f.builds_fetched && f.no_builds) return {"No builds yet", style::text_dim};
        if (f.builds_fetched && !f.build_for_this_machine) return {"Not on Linux", style::text_dim};
        return {"Not installed", style::text_secondary};
    }
    if (f.update_available) return {"Update available", style::accent};
    // `installed` has a value here, since the branch above returns whenever it is empty.
    return {*f.installed, style::text_secondary};
}

} // namespace ui
