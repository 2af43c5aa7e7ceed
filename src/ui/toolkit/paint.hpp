#pragma once
// Painting helpers Dear ImGui lacks: textured and coloured triangle meshes (the tilting cover
// card, gradients, glare), a quad with arbitrary corners and UVs, and a soft drop shadow.

#include <array>
#include <cstdint>
#include <span>

#include <imgui.h>

namespace toolkit {

struct Vertex {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 color = IM_COL32_WHITE;
};

// Appends triangles (three indices each) with one texture. Draws nothing and returns false for a
// mesh one draw call cannot hold (65,536 vertices or more), an index count that is not a
// multiple of three, or an index past the vertices.
bool add_mesh(ImDrawList* list, ImTextureID texture, std::span<const Vertex> vertices,
              std::span<const std::uint32_t> indices);
// The same without a texture: every vertex samples the atlas's white pixel, so only the vertex
// colours show (the renderer interpolates them).
bool add_colored_mesh(ImDrawList* list, std::span<const Vertex> vertices, std::span<const std::uint32_t> indices);

// Corners in order top-left, top-right, bottom-right, bottom-left (any shape), each with its uv.
void add_textured_quad(ImDrawList* list, ImTextureID texture, const std::array<ImVec2, 4>& corners,
                       const std::array<ImVec2, 4>& uvs, ImU32 tint = IM_COL32_WHITE);

struct Shadow {
    ImVec2 offset{0, 0};
    float blur = 0;   // width of the soft edge
    float spread = 0; // grows the shadow's rectangle before blurring
    ImU32 color = IM_COL32(0, 0, 0, 0);
};

// A rounded rectangle's shadow: solid inside, fading to transparent over `blur` around the
// (offset, spread) rectangle's edge. One mesh, cheap enough for every card of a grid.
void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow);

// Inside Begin/End of a window: paints its shadow behind the window's own background (the draw
// commands are moved to the front of the window's draw list). Popups, menus and tooltips get the
// context's popup shadow automatically unless they called this in the frame.
void paint_window_shadow(const Shadow& shadow);

} // namespace toolkit
