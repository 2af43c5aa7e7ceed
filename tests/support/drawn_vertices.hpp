#pragma once
// The vertices a frame drew with one texture, for tests that check how art was mapped.

#include <vector>

#include <imgui.h>

namespace test {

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
