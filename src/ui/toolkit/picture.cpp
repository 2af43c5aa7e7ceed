#include "ui/toolkit/picture.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <SDL.h>
#include <SDL_opengl.h>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/framebuffer_calls.hpp"
#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/kept_frame.hpp"
#include "ui/toolkit/texture.hpp"

namespace toolkit {

namespace {

std::atomic<std::uint64_t> paints{0};

// An owner keeps two textures: the two slides of a slide change, the one leaving and the one
// coming, each rasterised once for the whole change.
constexpr std::size_t textures_per_owner = 2;

struct Slot {
    std::uint64_t content = 0;
    std::uint64_t key = 0;      // the digest of what the texture holds; 0: nothing yet
    std::uint64_t used = 0;     // the frame that last drew it
    Texture texture;            // with GL; headless frames keep only the key
};

struct Pictures {
    std::vector<Slot> slots;
    // The list the content is painted into, kept for its buffers.
    std::shared_ptr<ImDrawList> scratch;
};

// The owners with pictures and the frame each last drew or kept them in.
struct Owners {
    std::vector<std::pair<Id, std::uint64_t>> seen;
};

Owners& owners_of(const Context& ctx) { return ctx.memory().temp_or<Owners>(make_id("toolkit-picture-owners")); }

void touch(const Context& ctx, Id owner)
{
    Owners& owners = owners_of(ctx);
    const std::uint64_t frame = ctx.memory().frame_number();
    for (auto& [id, last] : owners.seen)
        if (id == owner) {
            last = frame;
            return;
        }
    owners.seen.emplace_back(owner, frame);
}

// Rasterises the scratch list into the slot's texture over the background; false when GL
// cannot (no framebuffer object), and the content is then painted in place.
// The scratch list's draw data for the box, at the scale.
ImDrawData draw_data(ImDrawList& scratch, Rect box, ImVec2 scale)
{
    ImDrawData data;
    data.Valid = true;
    data.AddDrawList(&scratch);
    data.DisplayPos = box.min;
    data.DisplaySize = ImVec2(box.width(), box.height());
    data.FramebufferScale = scale;
    return data;
}

bool rasterise(ImDrawList& scratch, const Texture& texture, Rect box, ImVec2 scale, std::uint32_t background)
{
    const FramebufferCalls& fb = framebuffer_calls();
    if (!fb.offscreen()) return false;
    GLint last_draw = 0, last_read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &last_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &last_read);
    GLuint framebuffer = 0;
    fb.gen(1, &framebuffer);
    fb.bind(GL_FRAMEBUFFER, framebuffer);
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture.id()));
    fb.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    const bool complete = fb.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        const ImVec4 bg = ImGui::ColorConvertU32ToFloat4(background);
        GLfloat last_clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, last_clear);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, texture.width(), texture.height());
        glClearColor(bg.x, bg.y, bg.z, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glClearColor(last_clear[0], last_clear[1], last_clear[2], last_clear[3]);
        ImDrawData data = draw_data(scratch, box, scale);
        // The backend truncates size × scale to the framebuffer's size: a scale a hair short
        // would leave the texture's last row or column out.
        const auto fit = [](float size, float& s, int want) {
            for (int step = 0; step < 16 && static_cast<int>(size * s) < want; ++step) s = std::nextafter(s, 2 * s);
        };
        fit(data.DisplaySize.x, data.FramebufferScale.x, texture.width());
        fit(data.DisplaySize.y, data.FramebufferScale.y, texture.height());
        // Restores the viewport and the rest of the state it changes.
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        finish_offscreen();
    }
    fb.bind(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(last_draw));
    fb.bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(last_read));
    fb.remove(1, &framebuffer);
    return complete;
}

// Its texels meet the window's pixels one to one: the nearest one is the one, and a software
// rasteriser reads one texel a pixel instead of four. It is stored blue first, as the window's
// pixels are: copied into the frame (copy_picture), its texels need no reordering. (Mesa picks
// the order from the data only for an unsized format: a sized GL_RGBA8 is stored red first.)
void texel_for_pixel(const Texture& texture)
{
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture.id())));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.width(), texture.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
}

} // namespace

std::uint64_t picture_paints() { return paints.load(); }

void keep_pictures(const Context& ctx, Id owner)
{
    if (ctx.memory().temp<Pictures>(owner)) touch(ctx, owner);
}

void collect_pictures(const Context& ctx)
{
    Owners* owners = ctx.memory().temp<Owners>(make_id("toolkit-picture-owners"));
    if (!owners) return;
    const std::uint64_t frame = ctx.memory().frame_number();
    std::erase_if(owners->seen, [&](const std::pair<Id, std::uint64_t>& owner) {
        if (owner.second == frame) return false;
        // The textures go with their last handles, after this frame (TextureStore::collect).
        ctx.memory().remove_temp<Pictures>(owner.first);
        return true;
    });
}

bool picture_held(const Context& ctx, PictureId id)
{
    const Pictures* pictures = ctx.memory().temp<Pictures>(id.owner);
    return pictures && std::any_of(pictures->slots.begin(), pictures->slots.end(),
                                   [&](const Slot& s) { return s.content == id.content && s.key != 0; });
}

std::size_t pictures_held(const Context& ctx)
{
    std::size_t held = 0;
    if (const Owners* owners = ctx.memory().temp<Owners>(make_id("toolkit-picture-owners")))
        for (const auto& owner : owners->seen)
            if (const Pictures* pictures = ctx.memory().temp<Pictures>(owner.first)) held += pictures->slots.size();
    return held;
}

void draw_picture(const Context& ctx, ImDrawList* list, PictureId id, Rect rest, ImVec2 offset,
                  std::uint32_t background, const std::function<void(ImDrawList*, Rect)>& paint)
{
    if (!list || !(rest.width() > 0) || !(rest.height() > 0)) return;
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    // The texture covers whole pixels of the window and moves by whole pixels: its texels then
    // meet the window's pixels one to one, as painting in place would fill them.
    const auto floor_px = [](float v, float s) { return std::floor(v * s); };
    const auto ceil_px = [](float v, float s) { return std::ceil(v * s); };
    const float x0 = floor_px(rest.min.x, scale.x), y0 = floor_px(rest.min.y, scale.y);
    const float x1 = ceil_px(rest.max.x, scale.x), y1 = ceil_px(rest.max.y, scale.y);
    const Rect box{ImVec2(x0 / scale.x, y0 / scale.y), ImVec2(x1 / scale.x, y1 / scale.y)};
    const ImVec2 step(std::round(offset.x * scale.x) / scale.x, std::round(offset.y * scale.y) / scale.y);
    const Rect moved{ImVec2(rest.min.x + offset.x, rest.min.y + offset.y),
                     ImVec2(rest.max.x + offset.x, rest.max.y + offset.y)};
    const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);
    if (width <= 0 || height <= 0) return;

    Pictures& pictures = ctx.memory().temp_or<Pictures>(id.owner);
    touch(ctx, id.owner);
    if (!pictures.scratch) pictures.scratch = std::make_shared<ImDrawList>(ImGui::GetDrawListSharedData());
    ImDrawList& scratch = *pictures.scratch;
    scratch._ResetForNewFrame();
    scratch.PushTextureID(ImGui::GetIO().Fonts->TexID);
    scratch.PushClipRect(rest.min, rest.max);
    paint(&scratch, rest);
    scratch.PopClipRect();
    scratch.PopTextureID();

    const std::uint64_t frame = ctx.memory().frame_number();
    auto slot = std::find_if(pictures.slots.begin(), pictures.slots.end(),
                             [&](const Slot& s) { return s.content == id.content; });
    if (slot == pictures.slots.end()) {
        if (pictures.slots.size() < textures_per_owner) {
            pictures.slots.emplace_back();
            slot = pictures.slots.end() - 1;
        } else {
            slot = std::min_element(pictures.slots.begin(), pictures.slots.end(),
                                    [](const Slot& a, const Slot& b) { return a.used < b.used; });
        }
        slot->content = id.content;
        slot->key = 0;
    }
    // A texture of the content's size, made once and painted over after.
    const bool gl = ctx.textures().uses_gl();
    if (gl && (slot->texture.width() != width || slot->texture.height() != height)) {
        util::RgbaImage blank{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
        auto made = ctx.create_texture(fmt::format("picture-{:x}", id.owner), blank);
        slot->texture = made ? std::move(*made) : Texture{};
        if (!made) fmt::print(stderr, "couldn't keep a picture: {}\n", made.error().to_string());
        if (slot->texture) texel_for_pixel(slot->texture);
        slot->key = 0;
    }

    // What the texture would show: the content's draw data at its place, and what its ids stand
    // for (the atlas's glyphs; textures, whose names are given out again only after one of them
    // went).
    const ImDrawData data = draw_data(scratch, box, scale);
    std::uint64_t key = draw_digest(data);
    for (const std::uint64_t part : {ctx.fonts().builds(), ctx.textures().deleted(), std::uint64_t{background},
                                     static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint32_t>(height)})
        key = (key ^ part) * 0x9E3779B97F4A7C15ull;
    key |= 1; // 0 is "nothing yet"

    slot->used = frame;
    const bool fresh = slot->key != key;
    if (fresh) {
        slot->key = key;
        paints.fetch_add(1);
    }

    if (!gl) {
        paint(list, moved);
        return;
    }
    if (!slot->texture || (fresh && !rasterise(scratch, slot->texture, box, scale, background))) {
        slot->key = 0;
        paint(list, moved);
        return;
    }
    // The texture's rows run from the bottom, as GL rasterised them. A picture is opaque: its
    // texels are copied into the frame where a kept frame paints it (copy_picture), and drawn
    // without blending elsewhere, and a partial paint puts back nothing of the kept frame under
    // it. The backend's own state (blending on) holds again after it. The callback carries what the
    // texture holds: painted again in place, it would draw the same vertices and texture, and the
    // frame would look unchanged to the window (a picture at rest whose slide changed).
    list->AddCallback(copy_picture, reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot->key)));
    list->AddImage(slot->texture.id(), ImVec2(box.min.x + step.x, box.min.y + step.y),
                   ImVec2(box.max.x + step.x, box.max.y + step.y), ImVec2(0, 1), ImVec2(1, 0));
    list->AddCallback(copy_done, nullptr);
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

} // namespace toolkit
