#pragma once
// Pictures: a part of the interface that moves as one piece (a slide crossing the banner) is
// painted into a draw list of its own at a place that does not move, rasterised into a texture
// only when what that list draws changed, and shown as one image wherever it is this frame.
// Under a software rasteriser a moving slide then costs its pixels once a frame instead of every
// layer it is made of (art, shades, gradients, texts), each frame again.
//
//   toolkit::draw_picture(ctx, list, {owner, app}, rest, offset, background,
//                         [&](ImDrawList* into, toolkit::Rect at) { paint_slide(into, at); });
//
// What is painted is composed over the opaque `background` (the colour the picture stands on),
// so the image is opaque and shows exactly what painting in place would over that colour. Without
// GL (headless frames) the content is painted in place, moved, as it would be without pictures;
// the texture is still decided on, so tests count the rasterisations.
// The image is copied into the frame, or drawn without blending, between draw callbacks (see
// copy_picture in kept_frame.hpp): inside an animated area (animated.hpp) they count with it.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/rect.hpp"

struct ImDrawList;

namespace toolkit {

class Context;

struct PictureId {
    Id owner = 0;          // the widget the pictures belong to; it keeps at most two textures
    std::uint64_t content = 0; // what the picture shows (a slide's app)
};

// UI thread, inside a frame. `paint` adds the content at `rest` to the list it is given (clipped
// to `rest`); it is drawn at `rest` moved by `offset`, into `list` under its current clip.
void draw_picture(const Context& ctx, ImDrawList* list, PictureId id, Rect rest, ImVec2 offset,
                  std::uint32_t background, const std::function<void(ImDrawList*, Rect)>& paint);

// Whether the picture is held from an earlier frame (it may still need painting again, when its
// content changed since).
bool picture_held(const Context& ctx, PictureId id);

// UI thread, inside a frame: the owner's pictures are kept for this frame although none of them
// is drawn (a banner at rest between two slide changes). An owner that neither draws nor keeps
// its pictures in a frame lets them go after it (its page closed): see collect_pictures.
void keep_pictures(const Context& ctx, Id owner);

// After each rendered frame: drops the textures of every owner that neither drew nor kept its
// pictures in the frame.
void collect_pictures(const Context& ctx);

// How often pictures were rasterised (their content changed or was new) in this process.
std::uint64_t picture_paints();
// The pictures the context holds now, textures or (headless) their place.
std::size_t pictures_held(const Context& ctx);

} // namespace toolkit
