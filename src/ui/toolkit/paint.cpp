/*
 * Builds triangle meshes and appends them to Dear ImGui draw lists by writing the vertex and index
 * buffers directly. The mesh functions check their input first, so a rejected mesh leaves the list
 * as it was. Shadows are such meshes too, made in per-thread scratch buffers and drawn with the
 * atlas's white pixel. A window's shadow is appended last, then its draw command is moved to the
 * front of the window's list, and a per-frame mark in the window's storage keeps the automatic
 * popup pass from painting a second one.
 */
#include "ui/toolkit/paint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint_internal.hpp"

namespace toolkit {

namespace {

constexpr std::size_t max_vertices = 1u << 16;

bool valid_mesh(const ImDrawList* list, std::span<const Vertex> vertices, std::span<const std::uint32_t> indices)
{
    if (!list || vertices.empty() || indices.empty() || indices.size() % 3 != 0) return false;
    if (vertices.size() >= max_vertices) return false;
    if (indices.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    for (auto i : indices)
        if (i >= vertices.size()) return false;
    // Without the renderer's vertex offsets a draw list holds 65,536 vertices in all.
    if (!(list->Flags & ImDrawListFlags_AllowVtxOffset) && list->_VtxCurrentIdx + vertices.size() >= max_vertices)
        return false;
    // From here write_mesh may run unchecked: each index is below the vertex count, and the whole
    // mesh fits under one vertex offset.
    return true;
}

void write_mesh(ImDrawList* list, std::span<const Vertex> vertices, std::span<const std::uint32_t> indices,
                const ImVec2* uv_override)
{
    list->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
    // Read only after PrimReserve, which may start a new vertex offset and set _VtxCurrentIdx back
    // to 0; a base taken earlier would point the indices at the wrong vertices.
    unsigned int base = list->_VtxCurrentIdx;
    for (auto i : indices) *list->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
    for (const auto& v : vertices) {
        list->_VtxWritePtr->pos = v.pos;
        list->_VtxWritePtr->uv = uv_override ? *uv_override : v.uv;
        list->_VtxWritePtr->col = v.color;
        ++list->_VtxWritePtr;
    }
    list->_VtxCurrentIdx += static_cast<unsigned int>(vertices.size());
}

ImTextureID atlas_texture(const ImDrawList* list)
{
    return list->_Data && list->_Data->Font ? list->_Data->Font->ContainerAtlas->TexID : ImGui::GetIO().Fonts->TexID;
}

ImVec2 white_uv(const ImDrawList* list) { return list->_Data ? list->_Data->TexUvWhitePixel : ImGui::GetIO().Fonts->TexUvWhitePixel; }

// Corner centres and angles of a rounded rectangle, clockwise on screen from the top-left arc.
void rounded_outline(std::vector<ImVec2>& out, ImVec2 min, ImVec2 max, float radius, int per_corner)
{
    // At most half the shorter side, so neighbouring arcs cannot overlap; a radius of 0 puts all
    // points of an arc on its corner.
    radius = std::max(0.f, std::min({radius, (max.x - min.x) / 2, (max.y - min.y) / 2}));
    const ImVec2 centres[4] = {{min.x + radius, min.y + radius},
                               {max.x - radius, min.y + radius},
                               {max.x - radius, max.y - radius},
                               {min.x + radius, max.y - radius}};
    for (int c = 0; c < 4; ++c) {
        // Angles grow clockwise because y points down: corner 0 runs from pi, the point (min.x,
        // min.y + radius), to 1.5 pi, the point (min.x + radius, min.y). Both ends are included,
        // so the outline has 4 * (per_corner + 1) points.
        float a0 = static_cast<float>(IM_PI) * (1.f + 0.5f * static_cast<float>(c));
        for (int i = 0; i <= per_corner; ++i) {
            float a = a0 + static_cast<float>(IM_PI) * 0.5f * static_cast<float>(i) / static_cast<float>(per_corner);
            out.push_back(ImVec2(centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)));
        }
    }
}

struct ShadowMesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The buffers a shadow is made in, kept from one shadow to the next: every card of a page casts
// one on every frame, and made anew each time they were a handful of allocations a card.
struct ShadowScratch {
    ShadowMesh mesh;
    std::vector<ImVec2> inner, outer;
};

ShadowScratch& shadow_scratch()
{
    static thread_local ShadowScratch scratch;
    return scratch;
}

// The mesh in the thread's scratch buffers, valid until the next shadow is made.
const ShadowMesh& shadow_mesh(ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow)
{
    ShadowScratch& scratch = shadow_scratch();
    ShadowMesh& mesh = scratch.mesh;
    mesh.vertices.clear();
    mesh.indices.clear();
    ImVec2 a(min.x + shadow.offset.x - shadow.spread, min.y + shadow.offset.y - shadow.spread);
    ImVec2 b(max.x + shadow.offset.x + shadow.spread, max.y + shadow.offset.y + shadow.spread);
    // Negated comparisons also catch NaN sizes. A rectangle shrunk away by a negative spread, or a
    // fully transparent colour, gives an empty mesh, which the callers test for.
    if (!(b.x > a.x) || !(b.y > a.y) || (shadow.color & IM_COL32_A_MASK) == 0) return mesh;
    float r = std::max(0.f, std::min({rounding + shadow.spread, (b.x - a.x) / 2, (b.y - a.y) / 2}));
    float half = std::max(0.f, shadow.blur) / 2;
    // The fade straddles the rectangle's edge, half the blur inwards and half outwards. The inward
    // half stops at the rectangle's middle, or the inner outline would turn inside out.
    float shrink = std::min({half, (b.x - a.x) / 2, (b.y - a.y) / 2});
    // Larger arcs get more segments. With rounding 8, blur 16 and no spread on a 100 by 60 card, r
    // and half are 8, so 16 / 3 + 2 gives 7 segments and each outline has 32 points.
    int per_corner = std::clamp(static_cast<int>((r + half) / 3) + 2, 3, 12);

    std::vector<ImVec2>& inner = scratch.inner;
    std::vector<ImVec2>& outer = scratch.outer;
    inner.clear();
    outer.clear();
    rounded_outline(inner, ImVec2(a.x + shrink, a.y + shrink), ImVec2(b.x - shrink, b.y - shrink),
                    std::max(0.f, r - shrink), per_corner);
    // The same per_corner as the inner outline, so inner point i and outer point n + i lie on the
    // same corner at the same angle.
    rounded_outline(outer, ImVec2(a.x - half, a.y - half), ImVec2(b.x + half, b.y + half), r + half, per_corner);
    const auto n = static_cast<std::uint32_t>(inner.size());
    // Keeps the colour and drops only the alpha, so the edge fades without shifting in hue.
    ImU32 clear = shadow.color & ~IM_COL32_A_MASK;
    for (auto p : inner) mesh.vertices.push_back({p, {}, shadow.color});
    for (auto p : outer) mesh.vertices.push_back({p, {}, clear});
    // A fan from point 0 fills the inside, which works because the outline is convex.
    for (std::uint32_t i = 1; i + 1 < n; ++i) mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
    if (half > 0)
        for (std::uint32_t i = 0; i < n; ++i) {
            // Wraps the last quad of the ring back to the first points. Without blur both outlines
            // coincide and the ring is left out.
            std::uint32_t j = (i + 1) % n;
            mesh.indices.insert(mesh.indices.end(), {i, n + i, n + j, i, n + j, j});
        }
    return mesh;
}

} // namespace

bool add_mesh(ImDrawList* list, ImTextureID texture, std::span<const Vertex> vertices,
              std::span<const std::uint32_t> indices)
{
    if (!valid_mesh(list, vertices, indices)) return false;
    // Pushing a texture can split the draw command, so it is done only when the list's current one
    // differs.
    bool push = list->_CmdHeader.TextureId != texture;
    if (push) list->PushTextureID(texture);
    write_mesh(list, vertices, indices, nullptr);
    if (push) list->PopTextureID();
    return true;
}

bool add_colored_mesh(ImDrawList* list, std::span<const Vertex> vertices, std::span<const std::uint32_t> indices)
{
    if (!valid_mesh(list, vertices, indices)) return false;
    ImTextureID atlas = atlas_texture(list);
    bool push = list->_CmdHeader.TextureId != atlas;
    if (push) list->PushTextureID(atlas);
    ImVec2 uv = white_uv(list);
    write_mesh(list, vertices, indices, &uv);
    if (push) list->PopTextureID();
    return true;
}

void add_textured_quad(ImDrawList* list, ImTextureID texture, const std::array<ImVec2, 4>& corners,
                       const std::array<ImVec2, 4>& uvs, ImU32 tint)
{
    const Vertex v[4] = {{corners[0], uvs[0], tint}, {corners[1], uvs[1], tint}, {corners[2], uvs[2], tint},
                         {corners[3], uvs[3], tint}};
    // Split along the diagonal from top-left to bottom-right; each half interpolates its uvs on
    // its own.
    static constexpr std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    add_mesh(list, texture, v, idx);
}

void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow)
{
    const ShadowMesh& mesh = shadow_mesh(min, max, rounding, shadow);
    if (!mesh.indices.empty()) add_colored_mesh(list, mesh.vertices, mesh.indices);
}

namespace detail {

Id shadow_mark() { return make_id("toolkit-window-shadow"); }

void shadow_behind_window(ImGuiWindow* window, const Shadow& shadow, float rounding)
{
    ImDrawList* list = window->DrawList;
    const ShadowMesh& mesh = shadow_mesh(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y), rounding, shadow);
    if (mesh.indices.empty() || !valid_mesh(list, mesh.vertices, mesh.indices)) return;
    if (list->_VtxCurrentIdx + mesh.vertices.size() >= max_vertices) return; // would need a new vertex offset
    // Its own draw command, moved in front of the window's: the renderer draws it first, under the
    // window's background. Nothing may merge into it, so no header change happens meanwhile.
    list->AddDrawCmd();
    // Nothing up to the erase below may add another command, or this index would no longer be the
    // shadow's.
    int at = list->CmdBuffer.Size - 1;
    ImVec2 uv = white_uv(list);
    write_mesh(list, mesh.vertices, mesh.indices, &uv);
    ImDrawCmd cmd = list->CmdBuffer[at];
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The shadow reaches past the window's own clip rectangle, which would cut it off, so the
    // command clips to the whole viewport instead.
    cmd.ClipRect = ImVec4(viewport->Pos.x - 1, viewport->Pos.y - 1, viewport->Pos.x + viewport->Size.x + 1,
                          viewport->Pos.y + viewport->Size.y + 1);
    cmd.TextureId = atlas_texture(list);
    // Only the command moves. Its indices stay at the end of the buffer, where the command's own
    // index offset still finds them.
    list->CmdBuffer.erase(list->CmdBuffer.Data + at);
    list->CmdBuffer.push_front(cmd);
    list->AddDrawCmd(); // what is drawn next starts after the moved indices
    // Holds the frame number, so the mark lapses by itself in the next frame.
    window->StateStorage.SetInt(shadow_mark(), ImGui::GetFrameCount());
}

void paint_popup_shadows(const Shadow& shadow)
{
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* window : g.Windows) {
        if (!window->Active || window->Hidden || (window->Flags & ImGuiWindowFlags_ChildWindow)) continue;
        if (!(window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) continue;
        // Already has its shadow from paint_window_shadow in this frame; the default of -1 matches
        // no frame count.
        if (window->StateStorage.GetInt(shadow_mark(), -1) == ImGui::GetFrameCount()) continue;
        shadow_behind_window(window, shadow, window->WindowRounding);
    }
}

} // namespace detail

void paint_window_shadow(const Shadow& shadow)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems) return;
    detail::shadow_behind_window(window, shadow, window->WindowRounding);
}

} // namespace toolkit
