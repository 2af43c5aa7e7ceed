#include "ui/toolkit/kept_frame.hpp"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>

#include <SDL.h>
#include <SDL_opengl.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "ui/toolkit/framebuffer_calls.hpp"

namespace toolkit {

namespace {

std::atomic<std::uint64_t> whole_paints{0};
std::atomic<std::uint64_t> partial_paints{0};
std::atomic<std::uint64_t> partial_pixels{0};
std::atomic<std::uint64_t> partial_indices{0};
std::atomic<std::uint64_t> copied_pictures{0};

// The draw data a kept frame is handing the renderer: copy_picture maps its quad's points to
// pixels by it. None outside a paint.
thread_local const ImDrawData* rendering = nullptr;

// GLX through the GL loader, so that no X11 header (with its macros) comes into this library.
using GetCurrent = void* (*)();
using GetCurrentDrawable = unsigned long (*)();
using QueryContext = int (*)(void* display, void* context, int attribute, int* value);
using QueryExtensions = const char* (*)(void* display, int screen);
using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
constexpr int glx_screen = 0x800C;

bool has_word(std::string_view list, std::string_view word)
{
    for (std::size_t at = list.find(word); at != std::string_view::npos; at = list.find(word, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ' ';
        const bool ends = at + word.size() == list.size() || list[at + word.size()] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

PixelBox cut(PixelBox a, const PixelBox& b)
{
    a.x0 = std::max(a.x0, b.x0), a.y0 = std::max(a.y0, b.y0);
    a.x1 = std::min(a.x1, b.x1), a.y1 = std::min(a.y1, b.y1);
    return a;
}

PixelBox joined(const PixelBox& a, const PixelBox& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The framebuffer's size as Dear ImGui's GL backend takes it from the draw data.
PixelBox framebuffer_of(const ImDrawData& data)
{
    return {0, 0, static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x),
            static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y)};
}

// The pixels a command's scissor lets through, computed as the GL backend computes it (the same
// float steps and truncations): rows from the top. Empty when the backend skips the command.
PixelBox scissor_of(const ImVec4& clip, const ImDrawData& data, int fb_height)
{
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const ImVec2 clip_min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
    const ImVec2 clip_max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
    if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return {};
    const int x = static_cast<int>(clip_min.x);
    const int y = static_cast<int>(static_cast<float>(fb_height) - clip_max.y); // from the bottom
    const int w = static_cast<int>(clip_max.x - clip_min.x);
    const int h = static_cast<int>(clip_max.y - clip_min.y);
    return {x, fb_height - y - h, x + w, fb_height - y};
}

// The pixels the triangles of indices [begin, end) of a command can cover: their vertices' box,
// rounded outward to whole pixels (a pixel is drawn only when its centre lies in a triangle).
PixelBox reach_of(const ImDrawList& list, const ImDrawCmd& cmd, int begin, int end, const ImDrawData& data)
{
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (int i = begin; i < end; ++i) {
        const ImVec2 p = list.VtxBuffer[static_cast<int>(list.IdxBuffer[i] + cmd.VtxOffset)].pos;
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    if (!(x0 <= x1 && y0 <= y1)) return {};
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const auto floor_px = [](float v, float o, float s) { return static_cast<int>(std::floor((v - o) * s)); };
    const auto ceil_px = [](float v, float o, float s) { return static_cast<int>(std::ceil((v - o) * s)); };
    return {floor_px(x0, off.x, scale.x), floor_px(y0, off.y, scale.y), ceil_px(x1, off.x, scale.x),
            ceil_px(y1, off.y, scale.y)};
}

// The pixels six indices from `at` cover whole when their two triangles make one axis-aligned
// rectangle (each three of its corners, the two leaving out opposite ones), as Dear ImGui's
// images and filled rectangles are; empty otherwise.
PixelBox quad_cover(const ImDrawList& list, const ImDrawCmd& cmd, int at, const ImDrawData& data)
{
    ImVec2 p[6];
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (int k = 0; k < 6; ++k) {
        p[k] = list.VtxBuffer[static_cast<int>(list.IdxBuffer[at + k] + cmd.VtxOffset)].pos;
        x0 = std::min(x0, p[k].x), y0 = std::min(y0, p[k].y), x1 = std::max(x1, p[k].x), y1 = std::max(y1, p[k].y);
    }
    if (!(x0 < x1 && y0 < y1)) return {};
    int left_out[2] = {};
    for (int t = 0; t < 2; ++t) {
        unsigned corners = 0; // top-left, top-right, bottom-right, bottom-left: around the rectangle
        for (int k = 0; k < 3; ++k) {
            const ImVec2 v = p[t * 3 + k];
            const bool left = v.x == x0, top = v.y == y0;
            if ((!left && v.x != x1) || (!top && v.y != y1)) return {};
            corners |= 1u << (top ? (left ? 0 : 1) : (left ? 3 : 2));
        }
        if (std::popcount(corners) != 3) return {};
        left_out[t] = std::countr_zero(~corners & 0xFu);
    }
    if ((left_out[0] + 2) % 4 != left_out[1]) return {};
    // A pixel wholly inside has its centre inside, whatever the rasteriser's edge rules.
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const auto ceil_px = [](float v, float o, float s) { return static_cast<int>(std::ceil((v - o) * s)); };
    const auto floor_px = [](float v, float o, float s) { return static_cast<int>(std::floor((v - o) * s)); };
    return {ceil_px(x0, off.x, scale.x), ceil_px(y0, off.y, scale.y), floor_px(x1, off.x, scale.x),
            floor_px(y1, off.y, scale.y)};
}

// The parts of `box` that rectangles drawn after replace_pixels cover, from `from` on in the draw
// order (draw_range's range: a callback before it is not run, and what follows it blends).
std::vector<PixelBox> replaced_in(const ImDrawData& data, int fb_height, PixelBox box, FrameDigest::Position from)
{
    std::vector<PixelBox> covers;
    for (int n = std::max(from.list, 0); n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const int lo = n == from.list ? from.index : 0;
        bool replacing = false;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                replacing = (cmd.UserCallback == replace_pixels || cmd.UserCallback == copy_picture) &&
                            static_cast<int>(cmd.IdxOffset) >= lo;
                continue;
            }
            if (!replacing) continue;
            const PixelBox inside = cut(scissor_of(cmd.ClipRect, data, fb_height), box);
            if (inside.empty()) continue;
            const int end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
            for (int at = std::max(static_cast<int>(cmd.IdxOffset), lo); at + 6 <= end; at += 6) {
                const PixelBox covered = cut(quad_cover(list, cmd, at, data), inside);
                if (!covered.empty()) covers.push_back(covered);
            }
        }
    }
    return covers;
}

// `box` less every one of `covers`, in boxes that do not overlap; `box` alone when that would
// take more boxes than are worth drawing one by one.
std::vector<PixelBox> uncovered(PixelBox box, const std::vector<PixelBox>& covers)
{
    constexpr std::size_t most = 16;
    std::vector<PixelBox> left{box}, next;
    for (const PixelBox& c : covers) {
        next.clear();
        for (const PixelBox& b : left) {
            const PixelBox common = cut(b, c);
            if (common.empty()) {
                next.push_back(b);
                continue;
            }
            const PixelBox pieces[] = {{b.x0, b.y0, b.x1, common.y0},
                                       {b.x0, common.y1, b.x1, b.y1},
                                       {b.x0, common.y0, common.x0, common.y1},
                                       {common.x1, common.y0, b.x1, common.y1}};
            for (const PixelBox& piece : pieces)
                if (!piece.empty()) next.push_back(piece);
        }
        if (next.size() > most) return {box};
        std::swap(left, next);
    }
    return left;
}

// A clip rectangle from which the backend's truncations give exactly these pixels: each edge a
// quarter or three quarters of a pixel inside, far beyond the float error of the round trip
// through points.
ImVec4 clip_for(const PixelBox& box, const ImDrawData& data)
{
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const auto px = [&](float v, float o, float s) { return v / s + o; };
    return ImVec4(px(static_cast<float>(box.x0) + 0.25f, off.x, scale.x),
                  px(static_cast<float>(box.y0) - 0.75f, off.y, scale.y),
                  px(static_cast<float>(box.x1) + 0.75f, off.x, scale.x),
                  px(static_cast<float>(box.y1) - 0.25f, off.y, scale.y));
}

// Makes `texture` a w × h RGBA texture (no filtering, one level) and the colour of `framebuffer`,
// creating either where it is 0, and leaves that framebuffer bound; true when it is complete.
bool bind_texture_target(const FramebufferCalls& fb, unsigned& framebuffer, unsigned& texture, int w, int h)
{
    if (framebuffer == 0) fb.gen(1, &framebuffer);
    if (texture == 0) glGenTextures(1, &texture);
    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    fb.bind(GL_FRAMEBUFFER, framebuffer);
    fb.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return fb.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Whether the renderer draws the command at all (draw_range empties the clip rectangle of each
// command it leaves out).
bool drawn_command(const ImDrawCmd& cmd)
{
    return cmd.ElemCount > 0 && cmd.ClipRect.z > cmd.ClipRect.x && cmd.ClipRect.w > cmd.ClipRect.y;
}

// The list from its first drawn command on, with the vertices from the lowest one those draw:
// the renderer uploads the buffers of every list it is handed whole, and of a page's long list a
// pulse frame draws only the few shapes at its end. False where the list goes as it is (nothing
// before its first drawn command, draw callbacks, vertex offsets).
bool trimmed_tail(const ImDrawList& list, ImDrawList& out)
{
    int first = list.IdxBuffer.Size, lowest = list.VtxBuffer.Size;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || (drawn_command(cmd) && cmd.VtxOffset != 0)) return false;
        if (!drawn_command(cmd)) continue;
        first = std::min(first, static_cast<int>(cmd.IdxOffset));
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i)
            lowest = std::min(lowest, static_cast<int>(list.IdxBuffer[static_cast<int>(i)]));
    }
    if (first <= 0 || first >= list.IdxBuffer.Size || lowest >= list.VtxBuffer.Size) return false;
    out.VtxBuffer.resize(list.VtxBuffer.Size - lowest);
    std::memcpy(out.VtxBuffer.Data, list.VtxBuffer.Data + lowest,
                static_cast<std::size_t>(out.VtxBuffer.Size) * sizeof(ImDrawVert));
    out.IdxBuffer.resize(list.IdxBuffer.Size - first);
    // The indices of commands left out may wrap below the first vertex copied: they are not drawn.
    for (int i = 0; i < out.IdxBuffer.Size; ++i)
        out.IdxBuffer[i] = static_cast<ImDrawIdx>(list.IdxBuffer[first + i] - lowest);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (static_cast<int>(cmd.IdxOffset) < first) continue;
        ImDrawCmd moved = cmd;
        moved.IdxOffset -= static_cast<unsigned>(first);
        out.CmdBuffer.push_back(moved);
    }
    return true;
}

// Where two frames' animated areas can differ: every area of either that the other does not have
// drawn alike at the same place (an animation resting beside a moving one, such as the store's
// banner between two slides beside a notice card sliding out, is not painted again). All of
// both where none differs by that measure although their digests do.
PixelBox changed_part(const std::vector<KeptFrame::Area>& before, const std::vector<KeptFrame::Area>& now)
{
    std::vector<bool> matched(before.size(), false);
    PixelBox changed, all;
    for (const KeptFrame::Area& area : now) {
        all = joined(all, area.pixels);
        bool same = false;
        for (std::size_t j = 0; j < before.size() && !same; ++j)
            if (!matched[j] && area.look != 0 && before[j].look == area.look && before[j].pixels == area.pixels)
                matched[j] = same = true;
        if (!same) changed = joined(changed, area.pixels);
    }
    for (std::size_t j = 0; j < before.size(); ++j) {
        all = joined(all, before[j].pixels);
        if (!matched[j]) changed = joined(changed, before[j].pixels);
    }
    return changed.empty() ? all : changed;
}

// Hands the draw data to the renderer, with copy_picture able to copy pictures into the frame.
void render(ImDrawData& data)
{
    rendering = &data;
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    rendering = nullptr;
    // A picture's quad left out by copy_picture never leaves what follows unseen, whatever
    // part of the draw order was handed over.
    glDisable(GL_RASTERIZER_DISCARD);
}

// Where a picture's quad (copy_picture) stands: its whole pixels, when the command is one quad
// at whole pixels of the framebuffer whose corners show the texture's corners (rows from the
// bottom, as GL rasterised it) untinted; empty otherwise.
PixelBox picture_quad(const ImDrawList& list, const ImDrawCmd& cmd, const ImDrawData& data)
{
    if (cmd.UserCallback || cmd.ElemCount != 6 || static_cast<int>(cmd.IdxOffset + 6) > list.IdxBuffer.Size) return {};
    if (quad_cover(list, cmd, static_cast<int>(cmd.IdxOffset), data).empty()) return {}; // not one rectangle
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    std::array<ImVec2, 6> px{};
    std::array<const ImDrawVert*, 6> v{};
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (int k = 0; k < 6; ++k) {
        const int at = static_cast<int>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset) + k] + cmd.VtxOffset);
        if (at >= list.VtxBuffer.Size) return {};
        v[k] = &list.VtxBuffer[at];
        px[k] = ImVec2((v[k]->pos.x - off.x) * scale.x, (v[k]->pos.y - off.y) * scale.y);
        x0 = std::min(x0, px[k].x), y0 = std::min(y0, px[k].y), x1 = std::max(x1, px[k].x), y1 = std::max(y1, px[k].y);
    }
    const PixelBox box{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                       static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1))};
    const auto whole = [](float p, int at) { return std::abs(p - static_cast<float>(at)) < 1e-3f; };
    if (box.empty() || !whole(x0, box.x0) || !whole(y0, box.y0) || !whole(x1, box.x1) || !whole(y1, box.y1)) return {};
    for (int k = 0; k < 6; ++k) {
        const bool left = px[k].x == x0, top = px[k].y == y0;
        if (v[k]->uv.x != (left ? 0.f : 1.f) || v[k]->uv.y != (top ? 1.f : 0.f) || v[k]->col != IM_COL32_WHITE)
            return {};
    }
    return box;
}

} // namespace

void replace_pixels(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

void copy_picture(const ImDrawList* list, const ImDrawCmd* cmd)
{
    glDisable(GL_BLEND);
    const ImDrawData* data = rendering;
    if (!data || !list || !cmd) return;
    const auto at = cmd - list->CmdBuffer.Data;
    if (at < 0 || at + 1 >= list->CmdBuffer.Size) return;
    const ImDrawCmd& quad = list->CmdBuffer[static_cast<int>(at) + 1];
    const PixelBox box = picture_quad(*list, quad, *data);
    const FramebufferCalls& fb = framebuffer_calls();
    if (box.empty() || !fb.ok()) return;
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(quad.TextureId));
    GLint last_texture = 0, w = 0, h = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
    if (w != box.x1 - box.x0 || h != box.y1 - box.y0) return; // not texel for pixel: drawn
    const PixelBox frame = framebuffer_of(*data);
    const PixelBox shown = cut(cut(box, scissor_of(quad.ClipRect, *data, frame.y1)), frame);
    if (!shown.empty()) {
        GLint last_read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &last_read);
        GLuint source = 0;
        fb.gen(1, &source);
        fb.bind(GL_READ_FRAMEBUFFER, source);
        fb.attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool complete = fb.status(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            // The scissor is applied above, as the rows and columns copied: a blit cut by the
            // scissor test is no plain copy.
            glDisable(GL_SCISSOR_TEST);
            // Rows from the bottom in both: the texture's bottom row is the quad's.
            const int fb_h = frame.y1;
            fb.blit(shown.x0 - box.x0, box.y1 - shown.y1, shown.x1 - box.x0, box.y1 - shown.y0, shown.x0,
                    fb_h - shown.y1, shown.x1, fb_h - shown.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glEnable(GL_SCISSOR_TEST);
        }
        fb.bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(last_read));
        fb.remove(1, &source);
        if (!complete) return;
        copied_pictures.fetch_add(1);
    }
    // The quad itself draws nothing now: its pixels are there (or none of them shows).
    glEnable(GL_RASTERIZER_DISCARD);
}

void copy_done(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_RASTERIZER_DISCARD); }

PixelBox pixels_of(const Rect& area, const ImDrawData& data)
{
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const PixelBox box{static_cast<int>(std::floor((area.min.x - off.x) * scale.x)) - 1,
                       static_cast<int>(std::floor((area.min.y - off.y) * scale.y)) - 1,
                       static_cast<int>(std::ceil((area.max.x - off.x) * scale.x)) + 1,
                       static_cast<int>(std::ceil((area.max.y - off.y) * scale.y)) + 1};
    return cut(box, framebuffer_of(data));
}

PaintCounts paint_counts()
{
    return {whole_paints.load(), partial_paints.load(), partial_pixels.load(), partial_indices.load(),
            copied_pictures.load()};
}

KeptFrame::KeptFrame(Keep keep) : keep_(keep) {}

KeptFrame::~KeptFrame()
{
    if (framebuffer_ != 0) framebuffer_calls().remove(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    if (under_framebuffer_ != 0) framebuffer_calls().remove(1, &under_framebuffer_);
    if (under_texture_ != 0) glDeleteTextures(1, &under_texture_);
}

bool KeptFrame::ensure(int width, int height)
{
    if (!keep_decided_) {
        keep_decided_ = true;
        in_window_ = keep_ == Keep::window && framebuffer_calls().ok() && presents_in_part();
    }
    if (in_window_) {
        // A partial paint redraws its part of the back buffer whole, and only that part is
        // copied out: what the rest of the back buffer holds does not matter.
        if (width != width_ || height != height_) kept_ = false;
        width_ = width, height_ = height;
        return usable_ = true;
    }
    if (framebuffer_ != 0 && width == width_ && height == height_) return usable_;
    kept_ = false;
    const FramebufferCalls& fb = framebuffer_calls();
    if (!fb.ok()) return usable_ = false;
    usable_ = bind_texture_target(fb, framebuffer_, texture_, width, height);
    fb.bind(GL_FRAMEBUFFER, 0);
    width_ = width, height_ = height;
    return usable_;
}

KeptFrame::Painted KeptFrame::paint(ImDrawData& data, const FrameDigest& digest, const Look& look)
{
    if (!ensure(look.width, look.height)) {
        // No framebuffer object: every frame goes to the window whole, as it is.
        glViewport(0, 0, look.width, look.height);
        glClearColor(look.background[0], look.background[1], look.background[2], look.background[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        render(data);
        whole_paints.fetch_add(1);
        return Painted::whole;
    }
    PixelBox now;
    std::vector<Area> areas;
    for (std::size_t i = 0; i < digest.areas.size(); ++i) {
        const PixelBox pixels = pixels_of(digest.areas[i], data);
        now = joined(now, pixels);
        areas.push_back({pixels, i < digest.looks.size() ? digest.looks[i] : 0});
    }
    const PixelBox frame{0, 0, look.width, look.height};
    const bool same_rest = kept_ && look == look_ && digest.still == still_ && framebuffer_of(data) == frame;
    Painted painted = Painted::whole;
    if (same_rest && digest.animated == animated_) {
        painted = Painted::nothing;
    } else if (same_rest) {
        const PixelBox box = cut(changed_part(areas_, areas), frame);
        if (box.empty()) {
            painted = Painted::nothing; // the areas moved where nothing of them shows
        } else {
            paint_part(data, look, box, digest);
            painted = Painted::partial;
        }
    } else {
        paint_whole(data, look);
    }
    kept_ = true;
    look_ = look;
    still_ = digest.still;
    animated_ = digest.animated;
    areas_ = std::move(areas);
    if (painted == Painted::whole) whole_paints.fetch_add(1);
    if (painted == Painted::partial) {
        partial_paints.fetch_add(1);
        partial_pixels.fetch_add(static_cast<std::uint64_t>(redrawn_.x1 - redrawn_.x0) *
                                 static_cast<std::uint64_t>(redrawn_.y1 - redrawn_.y0));
        partial_indices.fetch_add(work_.indices);
    }
    return painted;
}

void KeptFrame::paint_whole(ImDrawData& data, const Look& look)
{
    framebuffer_calls().bind(GL_FRAMEBUFFER, target());
    glViewport(0, 0, look.width, look.height);
    glClearColor(look.background[0], look.background[1], look.background[2], look.background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    render(data);
    framebuffer_calls().bind(GL_FRAMEBUFFER, 0);
    redrawn_ = {0, 0, look.width, look.height};
    work_ = {};
    for (const ImDrawList* list : data.CmdLists) {
        work_.commands += static_cast<std::size_t>(list->CmdBuffer.Size);
        work_.indices += static_cast<std::size_t>(list->IdxBuffer.Size);
        work_.vertices += static_cast<std::size_t>(list->VtxBuffer.Size);
    }
}

void KeptFrame::paint_part(ImDrawData& data, const Look& look, PixelBox box, const FrameDigest& digest)
{
    work_ = {};
    const FramebufferCalls& fb = framebuffer_calls();
    fb.bind(GL_FRAMEBUFFER, target());
    glViewport(0, 0, look.width, look.height);
    const std::optional<FrameDigest::Position> first = digest.first_run;
    // Equal still digests and looks give equal commands before the first animated run: what they
    // painted in the box is what was kept, when the box lies inside the part kept.
    const bool put_back = first && under_kept_ && under_still_ == digest.still && under_look_ == look &&
                          under_first_ == *first && cut(box, under_box_) == box;
    std::vector<PixelBox> under;
    if (put_back) {
        // The kept part goes back as the first thing the renderer draws: a copy between
        // framebuffers of its own costs a software rasteriser more than the ring does. Where an
        // opaque picture will cover it (a banner's sliding slides), it needs no putting back.
        work_.under_put_back = true;
        under = uncovered(box, replaced_in(data, look.height, box, *first));
        for (const PixelBox& b : under)
            work_.under_pixels += static_cast<std::size_t>(b.x1 - b.x0) * static_cast<std::size_t>(b.y1 - b.y0);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(box.x0, look.height - box.y1, box.x1 - box.x0, box.y1 - box.y0);
        glClearColor(look.background[0], look.background[1], look.background[2], look.background[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        under_kept_ = false;
        if (first) {
            draw_range(data, look, box, {}, *first);
            if (keep_under(look, box)) {
                under_kept_ = true;
                under_box_ = box;
                under_still_ = digest.still;
                under_look_ = look;
                under_first_ = *first;
            }
        }
    }
    draw_range(data, look, box, first.value_or(FrameDigest::Position{}), std::nullopt, under);
    fb.bind(GL_FRAMEBUFFER, 0);
    redrawn_ = box;
}

void KeptFrame::draw_range(ImDrawData& data, const Look& look, PixelBox box, FrameDigest::Position from,
                           std::optional<FrameDigest::Position> to, const std::vector<PixelBox>& under_boxes)
{
    // Every command of the range with the scissor the whole frame gave it cut to the box: a clip
    // rectangle that crosses the box is exact this way. Commands outside the range or the box
    // draw nothing (an empty clip rectangle), and so do those whose triangles all lie outside the
    // box although their clip rectangle reaches into it (the rest of a page drawn in one list
    // with the animation): handed over, each would cost the renderer its vertices and triangle
    // set-up for no pixel. Lists with nothing to draw are not handed over, and a command the
    // range's ends cut draws the part inside. Triangles drawn in two calls in order blend as in
    // one.
    struct Kept {
        ImVec4 clip;
        unsigned offset, count;
        ImDrawCallback callback;
    };
    std::vector<Kept> kept;
    std::vector<std::unique_ptr<ImDrawList>> tails;
    std::unique_ptr<ImDrawList> spare; // trimmed_tail leaves a list it refuses untouched
    ImDrawData part = data;
    part.CmdLists.resize(0);
    part.TotalIdxCount = part.TotalVtxCount = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        ImDrawList* list = data.CmdLists[n];
        const int lo = n < from.list ? INT32_MAX : n == from.list ? from.index : 0;
        const int hi = !to || n < to->list ? INT32_MAX : n == to->list ? to->index : 0;
        bool drawn = false;
        for (ImDrawCmd& cmd : list->CmdBuffer) {
            kept.push_back({cmd.ClipRect, cmd.IdxOffset, cmd.ElemCount, cmd.UserCallback});
            const int begin = std::max(static_cast<int>(cmd.IdxOffset), lo);
            const int end = std::min(static_cast<int>(cmd.IdxOffset + cmd.ElemCount), hi);
            if (cmd.UserCallback) {
                // A callback runs where its place falls.
                const int at = static_cast<int>(cmd.IdxOffset);
                if (at >= lo && at < hi) {
                    drawn = true;
                    continue;
                }
                cmd.UserCallback = nullptr;
                cmd.ElemCount = 0;
                cmd.ClipRect = ImVec4(0, 0, 0, 0);
                continue;
            }
            const PixelBox inside = cut(scissor_of(cmd.ClipRect, data, look.height), box);
            if (begin >= end || inside.empty() || cut(inside, reach_of(*list, cmd, begin, end, data)).empty()) {
                cmd.ClipRect = ImVec4(0, 0, 0, 0);
                continue;
            }
            cmd.ClipRect = clip_for(inside, data);
            cmd.IdxOffset = static_cast<unsigned>(begin);
            cmd.ElemCount = static_cast<unsigned>(end - begin);
            drawn = true;
            ++work_.commands;
            work_.indices += cmd.ElemCount;
        }
        if (drawn) {
            ImDrawList* handed = list;
            if (!spare) spare = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
            if (trimmed_tail(*list, *spare)) handed = tails.emplace_back(std::move(spare)).get();
            part.CmdLists.push_back(handed);
            part.TotalIdxCount += handed->IdxBuffer.Size;
            part.TotalVtxCount += handed->VtxBuffer.Size;
            work_.vertices += static_cast<std::size_t>(handed->VtxBuffer.Size);
        }
    }
    // The kept part under the box, drawn first as quads over exactly the pixels of `under_boxes`,
    // without blending: its texels, met at their centres, are copied as they are.
    ImDrawList under(ImGui::GetDrawListSharedData());
    if (!under_boxes.empty()) {
        const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
        const auto x = [&](int px) { return static_cast<float>(px) / scale.x + off.x; };
        const auto y = [&](int px) { return static_cast<float>(px) / scale.y + off.y; };
        const float w = static_cast<float>(under_box_.x1 - under_box_.x0);
        const float h = static_cast<float>(under_box_.y1 - under_box_.y0);
        // The texture's rows run from the bottom of the kept part.
        const auto u = [&](int px) { return static_cast<float>(px - under_box_.x0) / w; };
        const auto v = [&](int py) { return 1 - static_cast<float>(py - under_box_.y0) / h; };
        const ImU32 white = IM_COL32_WHITE;
        for (const PixelBox& b : under_boxes) {
            const auto base = static_cast<ImDrawIdx>(under.VtxBuffer.Size);
            under.VtxBuffer.push_back({ImVec2(x(b.x0), y(b.y0)), ImVec2(u(b.x0), v(b.y0)), white});
            under.VtxBuffer.push_back({ImVec2(x(b.x1), y(b.y0)), ImVec2(u(b.x1), v(b.y0)), white});
            under.VtxBuffer.push_back({ImVec2(x(b.x1), y(b.y1)), ImVec2(u(b.x1), v(b.y1)), white});
            under.VtxBuffer.push_back({ImVec2(x(b.x0), y(b.y1)), ImVec2(u(b.x0), v(b.y1)), white});
            for (const int i : {0, 1, 2, 0, 2, 3}) under.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
        }
        ImDrawCmd quads;
        quads.ClipRect = clip_for(box, data);
        quads.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(under_texture_));
        ImDrawCmd before = quads, after = quads;
        before.UserCallback = replace_pixels;
        after.UserCallback = ImDrawCallback_ResetRenderState;
        quads.ElemCount = static_cast<unsigned>(under.IdxBuffer.Size);
        under.CmdBuffer.push_back(before);
        under.CmdBuffer.push_back(quads);
        under.CmdBuffer.push_back(after);
        part.CmdLists.push_front(&under);
        part.TotalIdxCount += under.IdxBuffer.Size;
        part.TotalVtxCount += under.VtxBuffer.Size;
    }
    part.CmdListsCount = part.CmdLists.Size;
    if (part.CmdListsCount > 0) render(part);
    std::size_t i = 0;
    for (ImDrawList* list : data.CmdLists)
        for (ImDrawCmd& cmd : list->CmdBuffer) {
            const Kept& k = kept[i++];
            cmd.ClipRect = k.clip, cmd.IdxOffset = k.offset, cmd.ElemCount = k.count, cmd.UserCallback = k.callback;
        }
}

bool KeptFrame::keep_under(const Look& look, PixelBox box)
{
    const FramebufferCalls& fb = framebuffer_calls();
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const bool complete = bind_texture_target(fb, under_framebuffer_, under_texture_, w, h);
    if (complete) {
        glDisable(GL_SCISSOR_TEST);
        fb.bind(GL_READ_FRAMEBUFFER, target());
        fb.bind(GL_DRAW_FRAMEBUFFER, under_framebuffer_);
        const int y0 = look.height - box.y1;
        fb.blit(box.x0, y0, box.x1, y0 + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        finish_offscreen();
    }
    fb.bind(GL_FRAMEBUFFER, target());
    return complete;
}

struct KeptFrame::SubBuffer {
    void* display = nullptr;
    unsigned long drawable = 0;
    CopySubBuffer copy = nullptr;
};

bool KeptFrame::presents_in_part()
{
    if (sub_buffer_looked_up_) return sub_buffer_ != nullptr;
    sub_buffer_looked_up_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    const auto display_of = reinterpret_cast<GetCurrent>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    const auto context_of = reinterpret_cast<GetCurrent>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    const auto drawable_of = reinterpret_cast<GetCurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    const auto query_context = reinterpret_cast<QueryContext>(SDL_GL_GetProcAddress("glXQueryContext"));
    const auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const auto copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (!display_of || !context_of || !drawable_of || !query_context || !extensions || !copy) return false;
    SubBuffer sub{display_of(), drawable_of(), copy};
    void* context = context_of();
    int screen = 0;
    if (!sub.display || !sub.drawable || !context || query_context(sub.display, context, glx_screen, &screen) != 0)
        return false;
    const char* list = extensions(sub.display, screen);
    if (!list || !has_word(list, "GLX_MESA_copy_sub_buffer")) return false;
    sub_buffer_ = std::make_shared<const SubBuffer>(sub);
    return true;
}

void KeptFrame::copy_to_window(const PixelBox& box) const
{
    const FramebufferCalls& fb = framebuffer_calls();
    fb.bind(GL_READ_FRAMEBUFFER, framebuffer_);
    fb.bind(GL_DRAW_FRAMEBUFFER, 0);
    const int y0 = height_ - box.y1, y1 = height_ - box.y0;
    fb.blit(box.x0, y0, box.x1, y1, box.x0, y0, box.x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    fb.bind(GL_FRAMEBUFFER, 0);
}

void KeptFrame::present(SDL_Window* window, Painted painted)
{
    if (painted == Painted::nothing) return;
    if (!usable_) {
        SDL_GL_SwapWindow(window);
        return;
    }
    if (painted == Painted::partial && presents_in_part()) {
        // Only the redrawn part of the back buffer is filled and copied out; the rest of the
        // screen keeps what it shows, which is the kept frame.
        if (!in_window_) copy_to_window(redrawn_);
        sub_buffer_->copy(sub_buffer_->display, sub_buffer_->drawable, redrawn_.x0, height_ - redrawn_.y1,
                          redrawn_.x1 - redrawn_.x0, redrawn_.y1 - redrawn_.y0);
        return;
    }
    if (!in_window_) copy_to_window({0, 0, width_, height_});
    SDL_GL_SwapWindow(window);
}

std::vector<std::uint8_t> KeptFrame::pixels() const
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    if (!usable_ || out.empty()) return out;
    framebuffer_calls().bind(GL_READ_FRAMEBUFFER, target());
    if (in_window_) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    framebuffer_calls().bind(GL_READ_FRAMEBUFFER, 0);
    return out;
}

} // namespace toolkit
