#pragma once
// The vertices a frame drew with one texture, for tests that check how art was mapped, and
// shapes drawn without their anti-aliased fringes, for tests that measure where shapes lie.

#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/headless.hpp"

namespace test {

// With anti-aliasing on, ImGui moves the opaque vertices of a fill half a point inside its edges
// and puts a line's outside its width, along normals it computes with the SSE reciprocal square
// root, whose last bits differ between CPU models. Without it every vertex lies on the shape's
// own edges: a box measured from the vertices is the geometry itself, on any machine.
//
// Turns anti-aliasing off in the current ImGui context (a Headless's, in its setup).
inline void sharp_edges()
{
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedFill = false;
}

// A Headless setup that runs `setup` (the fonts and theme), then turns anti-aliasing off.
inline toolkit::Headless::Setup sharp_edges(toolkit::Headless::Setup setup)
{
    return [setup = std::move(setup)](const toolkit::Context& ctx) {
        if (setup) setup(ctx);
        sharp_edges();
    };
}

// Every vertex the draw commands of this texture index, in index order (shared vertices repeat).
inline std::vector<ImDrawVert> texture_vertices(const ImDrawData* data, ImTextureID texture)
{
    std::vector<ImDrawVert> seen;
    if (!data) return seen;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.TextureId == texture)
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                    seen.push_back(list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset)]);
    return seen;
}

// The vertex nearest the top left corner (the smallest y, then x).
inline ImDrawVert top_left_vertex(const std::vector<ImDrawVert>& seen)
{
    ImDrawVert best = seen.front();
    for (const ImDrawVert& v : seen)
        if (v.pos.y < best.pos.y || (v.pos.y == best.pos.y && v.pos.x < best.pos.x)) best = v;
    return best;
}

} // namespace test
