/*
 * Paints cover and hero art with a parallax driven by a depth map, and builds the bulging mesh of
 * a tilted card. For flat art, paint_cover picks the depth map, asks cover_window for the visible
 * part of the texture and lets paint_grid shift each vertex's texture coordinates by its depth. A
 * tilted hero with layers is painted as several such grids, one above the other. For cards,
 * card_depth_mesh lays rings from the centre to the outline and tilt_vertex moves each point in
 * space. Both paths read depth through sample_depth, where 0.5 is the neutral value.
 */
#include "ui/art/paint.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <imgui.h>

#include "records/jobs.hpp"
#include "ui/art_cache.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"

namespace art {

namespace {

constexpr std::uint32_t max_mesh_vertices = 65535;

// What paint_grid draws: rect is the target on screen, window the part of the texture shown there,
// and shift the texture offset a vertex of depth 1 receives. One cell is enough when nothing is
// tilted, since the coordinates then run evenly between the corners.
struct Grid {
    toolkit::Rect rect;
    CoverWindow window;
    int columns = 1;
    int rows = 1;
    ImVec2 shift{0, 0};
};

// The depth of one vertex of a mesh: a sample of the map, or a constant.
struct DepthAt {
    // Borrowed; when null, each vertex gets flat and the picture shifts as one plane.
    const DepthMap* map = nullptr;
    float flat = 0.5f;
    bool banded = false;
    float low = 0;
    float high = 1;

    float operator()(float u, float v) const
    {
        if (!map) return flat;
        float d = sample_depth(*map, u, v);
        // Depths outside the band stick to its nearer end, so a layer moves only within its own
        // range.
        if (banded) d = std::clamp(d, low, high);
        return d;
    }
};

// One picture as grid meshes over the rectangle; the grid is cut into row bands when one draw
// call could not hold it (a very wide banner).
void paint_grid(ImDrawList* list, ImTextureID texture, const Grid& g, const DepthAt& depth)
{
    const int cols = g.columns;
    // Counts rows of cells, one fewer than the rows of vertices that fit. With 320 columns a row
    // has 321 vertices, 65535 / 321 gives 204 rows, and a chunk holds 203 rows of cells. The outer
    // max keeps the loop advancing when even two rows would not fit.
    const int per_chunk = std::max(1, static_cast<int>(max_mesh_vertices / static_cast<std::uint32_t>(cols + 1)) - 1);
    const ImVec2 size(g.window.max.x - g.window.min.x, g.window.max.y - g.window.min.y);
    std::vector<toolkit::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int first = 0; first < g.rows; first += per_chunk) {
        const int last = std::min(g.rows, first + per_chunk);
        vertices.clear();
        indices.clear();
        // The last row is included, so neighbouring chunks both hold the row they share and meet
        // without a gap. fy is measured over the whole grid, not the chunk.
        for (int j = first; j <= last; ++j) {
            const float fy = static_cast<float>(j) / static_cast<float>(g.rows);
            for (int i = 0; i <= cols; ++i) {
                const float fx = static_cast<float>(i) / static_cast<float>(cols);
                const ImVec2 base(g.window.min.x + size.x * fx, g.window.min.y + size.y * fy);
                const float d = depth(base.x, base.y);
                vertices.push_back(toolkit::Vertex{
                    ImVec2(g.rect.min.x + g.rect.width() * fx, g.rect.min.y + g.rect.height() * fy),
                    ImVec2(base.x + d * g.shift.x, base.y + d * g.shift.y), IM_COL32_WHITE});
            }
        }
        const auto stride = static_cast<std::uint32_t>(cols + 1);
        for (int j = 0; j < last - first; ++j)
            for (int i = 0; i < cols; ++i) {
                // Indices start at 0 in each chunk. With 2 columns the stride is 3, and the first
                // cell becomes the triangles 0, 1, 4 and 0, 4, 3.
                const std::uint32_t p = static_cast<std::uint32_t>(j) * stride + static_cast<std::uint32_t>(i);
                indices.insert(indices.end(), {p, p + 1, p + stride + 1, p, p + stride + 1, p + stride});
            }
        toolkit::add_mesh(list, texture, vertices, indices);
    }
}

const launcher::DepthPreviewState::Ready* ready_preview(const launcher::LibraryEntry& entry, ArtKind kind)
{
    // Null while the preview is in another state than Ready.
    return std::get_if<launcher::DepthPreviewState::Ready>(&entry.previews[index(kind)].state);
}

// The depth map painted with a kind's art: the ready preview's, else the loaded one.
const DepthMap* depth_for(const launcher::LibraryEntry& entry, ArtKind kind)
{
    if (const auto* ready = ready_preview(entry, kind)) return &ready->preview.depth;
    const auto& loaded = entry.depth[index(kind)];
    return loaded ? &*loaded : nullptr;
}

bool same_texture(const toolkit::Texture* shown, const toolkit::Texture& texture)
{
    return shown && shown->id() == texture.id();
}

} // namespace

float sample_depth(const DepthMap& map, float u, float v)
{
    const std::uint32_t W = map.width;
    const std::uint32_t H = map.height;
    // A map with no size or too few values reads as neutral depth, which also keeps the lookups
    // below within the vector.
    if (W == 0 || H == 0 || map.values.size() < static_cast<std::size_t>(W) * H) return 0.5f;
    // Values sit at texel centres, hence the half: with a width of 4, u = 0.5 gives x = 1.5,
    // midway between texels 1 and 2. The clamp repeats the edge texel beyond the border.
    const float x = std::clamp(u * static_cast<float>(W) - 0.5f, 0.f, static_cast<float>(W - 1));
    const float y = std::clamp(v * static_cast<float>(H) - 0.5f, 0.f, static_cast<float>(H - 1));
    // NaN passes through clamp, and converting it to an integer would be undefined.
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.5f;
    const auto x0 = static_cast<std::uint32_t>(x);
    const auto y0 = static_cast<std::uint32_t>(y);
    const std::uint32_t x1 = std::min(x0 + 1, W - 1);
    const std::uint32_t y1 = std::min(y0 + 1, H - 1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    auto D = [&](std::uint32_t cx, std::uint32_t cy) { return map.values[static_cast<std::size_t>(cy) * W + cx]; };
    // Blends along x on the two rows first, then between the rows along y.
    const float top = D(x0, y0) + (D(x1, y0) - D(x0, y0)) * fx;
    const float bottom = D(x0, y1) + (D(x1, y1) - D(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Finds the part of the texture, in 0 to 1 coordinates, that fills the rectangle without
// distortion. Sizes that are not positive skip the crop. focus only steers the vertical crop; a
// texture that is too wide is cut equally on both sides.
CoverWindow cover_window(ImVec2 texture, ImVec2 rect, float focus, bool parallax)
{
    const float f = std::isfinite(focus) ? std::clamp(focus, 0.f, 1.f) : 0.5f;
    CoverWindow w;
    if (texture.x > 0 && texture.y > 0 && rect.x > 0 && rect.y > 0) {
        const float ia = texture.x / texture.y;
        const float ra = rect.x / rect.y;
        if (ia > ra) {
            // A 1600 x 900 texture in a 600 x 900 rectangle gives s = 0.375, so u runs from 0.3125
            // to 0.6875.
            const float s = ra / ia;
            w.min = ImVec2((1 - s) / 2, 0);
            w.max = ImVec2((1 + s) / 2, 1);
        } else {
            const float s = ia / ra;
            // focus 0 keeps the top and 1 the bottom. With s = 0.4 and focus 0.5 the window runs
            // from 0.3 to 0.7.
            w.min = ImVec2(0, f * (1 - s));
            w.max = ImVec2(1, f * (1 - s) + s);
        }
    }
    if (parallax) {
        const ImVec2 size(w.max.x - w.min.x, w.max.y - w.min.y);
        const ImVec2 centre(w.min.x + size.x / 2, w.min.y + size.y / 2);
        // Shrinks the window to 92 percent about its centre, leaving 4 percent on each side as
        // margin. A shift of at most one margin therefore stays inside the original crop.
        w.min = ImVec2(centre.x - 0.46f * size.x, centre.y - 0.46f * size.y);
        w.max = ImVec2(w.min.x + 0.92f * size.x, w.min.y + 0.92f * size.y);
        w.margin = ImVec2(0.04f * size.x, 0.04f * size.y);
    }
    return w;
}

void paint_cover(ImDrawList* list, const toolkit::Context& ctx, toolkit::Rect rect, const launcher::LibraryEntry& entry,
                 const toolkit::Texture& texture, float tilt_x, float tilt_y, float focus)
{
    if (!texture || rect.width() <= 0 || rect.height() <= 0) return;
    if (!std::isfinite(tilt_x)) tilt_x = 0;
    if (!std::isfinite(tilt_y)) tilt_y = 0;
    // The caller passes just a texture, so its kind is found by comparing ids with the entry's
    // art. One that is neither cover nor hero has no depth map and shifts evenly.
    const bool cover = same_texture(ui::art_texture(ctx, entry, ArtKind::Cover), texture);
    const bool hero = !cover && same_texture(ui::art_texture(ctx, entry, ArtKind::Hero), texture);
    const DepthMap* depth = cover ? depth_for(entry, ArtKind::Cover) : hero ? depth_for(entry, ArtKind::Hero) : nullptr;

    Grid g;
    g.rect = rect;
    g.window = cover_window(texture.size(), ImVec2(rect.width(), rect.height()), focus);
    g.shift = ImVec2(tilt_x * g.window.margin.x, tilt_y * g.window.margin.y);
    const bool tilted = std::hypot(tilt_x, tilt_y) >= 0.001f;
    if (tilted) {
        // Cells of about 6 px let the shift follow the depth map; a rectangle 900 px wide gets 150
        // columns.
        g.columns = std::max(1, static_cast<int>(std::ceil(rect.width() / 6)));
        g.rows = std::max(1, static_cast<int>(std::ceil(rect.height() / 6)));
    }

    if (hero && tilted) {
        std::shared_ptr<const HeroLayers> layers;
        // Staged art must not be painted with the layers of the loaded picture. Until its preview
        // is ready there are no layers, and the single mesh below is used.
        if (entry.staged[index(ArtKind::Hero)]) {
            if (const auto* ready = ready_preview(entry, ArtKind::Hero)) layers = ready->layers;
        } else {
            layers = entry.layers;
        }
        if (layers) {
            const std::vector<const toolkit::Texture*> textures = ui::art_cache(ctx).layers(ctx, entry, layers);
            const std::size_t n = std::min(textures.size(), layers->bands.size());
            if (n > 0) {
                // Layers are painted in list order, each over the ones before it, and one without
                // a texture is skipped.
                for (std::size_t i = 0; i < n; ++i) {
                    if (!textures[i]) continue;
                    auto [low, high] = layers->bands[i];
                    // A band in the wrong order is read the right way round; one that is not
                    // a number does not bound the depth on that side.
                    if (low > high) std::swap(low, high);
                    DepthAt at;
                    at.map = depth;
                    at.banded = true;
                    at.low = std::isfinite(low) ? low : 0.f;
                    at.high = std::isfinite(high) ? high : 1.f;
                    // Without a depth map the layer moves as a plane at the middle of its band.
                    at.flat = (at.low + at.high) / 2;
                    paint_grid(list, textures[i]->id(), g, at);
                }
                return;
            }
        }
    }
    DepthAt at;
    at.map = depth;
    paint_grid(list, texture.id(), g, at);
}

// Appends one card vertex. t is its place between the centre (0) and the outline (1), and the
// texture coordinate comes from its position before the tilt.
void tilt_vertex(std::vector<toolkit::Vertex>& mesh, float x, float y, float t, const TiltInputs& in)
{
    const float iw = in.image.width() != 0 ? in.image.width() : 1;
    const float ih = in.image.height() != 0 ? in.image.height() : 1;
    const ImVec2 uv(in.uv.min.x + (in.uv.max.x - in.uv.min.x) * (x - in.image.min.x) / iw,
                    in.uv.min.y + (in.uv.max.y - in.uv.min.y) * (y - in.image.min.y) / ih);
    const float d = in.depth ? sample_depth(*in.depth, uv.x, uv.y) : 0.5f;
    // Fades the relief out over the last fifth: w is 1 up to t = 0.8, 0.5 at t = 0.9 and 0 at t =
    // 1. The rim thus has no relief and keeps to the plane of the card.
    const float e = std::min((1 - t) / 0.2f, 1.f);
    const float w = (3 - 2 * e) * e * e;
    // Depth 0.5 gives no relief; with strength 1 and full weight, depth 1 gives 24 and depth 0
    // gives -24.
    const double z = 24.0 * in.strength * (2.0 * d - 1.0) * w;
    const ImVec2 c = in.card.center();
    const double qx = (x - c.x) * static_cast<double>(in.scale);
    const double qy = (y - c.y) * static_cast<double>(in.scale);
    const double a = in.angle_a, b = in.angle_b;
    // Turns in the x-z plane first, then in y-z using the new z1, so the order of the two turns
    // matters.
    const double x1 = qx * std::cos(a) - z * std::sin(a);
    const double z1 = z * std::cos(a) + qx * std::sin(a);
    const double y1 = qy * std::cos(b) - z1 * std::sin(b);
    const double z2 = z1 * std::cos(b) + qy * std::sin(b);
    // Perspective about the card's centre: a point at z2 = 24 is scaled by 900 / 876, about 1.027,
    // and z2 = 0 leaves it in place.
    const double g = 900.0 / (900.0 - z2);
    mesh.push_back(toolkit::Vertex{ImVec2(static_cast<float>(c.x + g * x1), static_cast<float>(c.y + g * y1)), uv,
                                   IM_COL32_WHITE});
}

// The outline's points must follow one another round the card, since neighbours are joined and the
// last is joined to the first. An empty outline gives an empty mesh.
CardMesh card_depth_mesh(const std::vector<ImVec2>& outline, const TiltInputs& in)
{
    constexpr int rings = 28;
    CardMesh mesh;
    const auto n = static_cast<std::uint32_t>(outline.size());
    if (n == 0) return mesh;
    const ImVec2 c = in.card.center();
    mesh.vertices.reserve(1 + rings * n);
    tilt_vertex(mesh.vertices, c.x, c.y, 0, in);
    for (int k = 1; k <= rings; ++k) {
        const float t = static_cast<float>(k) / rings;
        for (ImVec2 q : outline) tilt_vertex(mesh.vertices, c.x + (q.x - c.x) * t, c.y + (q.y - c.y) * t, t, in);
    }
    // Vertex 0 is the centre and ring k starts at 1 + (k - 1) * n. The remainder closes each ring:
    // with n = 4, at(2, 4) is 5, the same as at(2, 0).
    auto at = [n](int ring, std::uint32_t i) { return 1 + static_cast<std::uint32_t>(ring - 1) * n + i % n; };
    // The innermost ring is joined to the centre as a fan; the loops below fill the space between
    // rings with two triangles per step.
    for (std::uint32_t i = 0; i < n; ++i) mesh.indices.insert(mesh.indices.end(), {0, at(1, i), at(1, i + 1)});
    for (int ring = 1; ring < rings; ++ring)
        for (std::uint32_t i = 0; i < n; ++i)
            mesh.indices.insert(mesh.indices.end(), {at(ring, i), at(ring + 1, i), at(ring + 1, i + 1), at(ring, i),
                                                     at(ring + 1, i + 1), at(ring, i + 1)});
    return mesh;
}

} // namespace art
