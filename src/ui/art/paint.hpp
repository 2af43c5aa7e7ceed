#pragma once
// The art painters. paint_cover fills a rectangle with an app's cover or hero (cropped to the
// rectangle, vertically at a focus point) as a fine mesh whose texture coordinates shift with a
// tilt, each point by the depth under it; a hero with depth layers is drawn layer over layer,
// each shifting within its own depth band. tilt_vertex is the vertex function of the library
// card's depth mesh: a card point pushed out by its depth, rotated by two angles and projected.

#include <cstdint>
#include <vector>

#include "art/records.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/rect.hpp"

struct ImDrawList;

namespace toolkit {
class Context;
class Texture;
} // namespace toolkit

namespace launcher {
struct LibraryEntry;
}

namespace art {

// The depth under texture coordinates (u, v) in 0–1, bilinear between the map's samples; 0.5
// for an empty map.
float sample_depth(const DepthMap& map, float u, float v);

// The texture-coordinate window of a picture filling a rectangle: the crop (horizontally always
// centred, vertically at the focus), optionally shrunk to 92% about its centre for the parallax
// margin, which is then 4% of the crop on each axis.
struct CoverWindow {
    ImVec2 min{0, 0};
    ImVec2 max{1, 1};
    ImVec2 margin{0, 0}; // in texture coordinates; zero without the shrink
};
// texture: its size in pixels (0 when unknown: the whole texture); focus: not finite is 0.5.
CoverWindow cover_window(ImVec2 texture, ImVec2 rect, float focus, bool parallax = true);

// The cover or hero painter (any other texture is painted without depth). tilt_x and tilt_y are
// within −1…1; focus in 0–1.
void paint_cover(ImDrawList* list, const toolkit::Context& ctx, toolkit::Rect rect, const launcher::LibraryEntry& entry,
                 const toolkit::Texture& texture, float tilt_x, float tilt_y, float focus);

// What every vertex of one card's depth mesh shares.
struct TiltInputs {
    toolkit::Rect image;         // the rectangle the texture is mapped over
    toolkit::Rect uv{{0, 0}, {1, 1}}; // the texture window mapped onto it
    const DepthMap* depth = nullptr;  // none: flat (depth 0.5)
    float strength = 0;          // s
    toolkit::Rect card;          // its centre is the pivot
    float angle_a = 0;           // about the vertical axis, radians
    float angle_b = 0;           // about the horizontal axis
    float scale = 1;             // k
};

// Appends the vertex of card point (x, y) at fade position t (0 at the centre, 1 on the outline).
void tilt_vertex(std::vector<toolkit::Vertex>& mesh, float x, float y, float t, const TiltInputs& in);

// The library card's depth mesh: a centre vertex, then 28 rings out to the rounded outline
// (corner radius 8), through tilt_vertex; indices in triples.
struct CardMesh {
    std::vector<toolkit::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};
CardMesh card_depth_mesh(const std::vector<ImVec2>& outline, const TiltInputs& in);

} // namespace art
