#pragma once
// The window's last frame, kept in a framebuffer object of the window's size and copied to the
// window to be shown (see present). A frame that differs from the kept one only inside its animated areas
// (animated.hpp) is painted over it in the part of the window those areas cover, before and now
// (those that changed: an area drawn alike at the same place is left out): that part is cleared
// to the background and every draw command whose triangles reach into it is drawn again, in
// order, with its own scissor cut to it. Any other change paints the whole frame.
// Under a software rasteriser most of a frame's cost is painting it, so a pulsing focus ring or a
// sliding banner then costs the pixels it moves, not the window's. What lies under the animated
// areas there (every draw command before the first animated one, often a stack of full-screen
// layers) is painted once and kept aside; later partial paints of the same still frame put it
// back with one copy and draw only the animated commands and what lies above them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/toolkit/animated.hpp"

struct ImDrawCmd;
struct ImDrawData;
struct ImDrawList;
struct SDL_Window;

namespace toolkit {

// A draw callback that turns blending off until the next ImDrawCallback_ResetRenderState: what is
// drawn between the two replaces the pixels it covers (an opaque picture, picture.hpp). A partial
// paint puts nothing of the kept part back where a rectangle drawn that way covers it.
void replace_pixels(const ImDrawList*, const ImDrawCmd*);

// The same for a picture (picture.hpp): the draw command after this callback is one quad showing
// its whole texture texel for pixel at whole pixels, untinted, and ends with copy_done. Painted by
// a kept frame, the texels under the quad's scissor are copied into the frame (a framebuffer
// blit) instead of being drawn: a software rasteriser runs the interface's shader, interpolation
// and texture fetch for every pixel of a quad, and a blit only moves texels. Anywhere else, or
// when the command is not such a quad, the quad is drawn unblended as after replace_pixels.
// Either way the pixels are the texels.
void copy_picture(const ImDrawList*, const ImDrawCmd*);
// After a picture's quad: what follows is drawn again (see copy_picture).
void copy_done(const ImDrawList*, const ImDrawCmd*);

// Whole pixels of a framebuffer, rows counted from the top: [x0, x1) × [y0, y1).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelBox&) const = default;
};

// The pixels an area in interface points can paint under the draw data's framebuffer scale:
// rounded outward to whole pixels, one pixel more on each side for the anti-aliased fringe, and
// cut to the framebuffer.
PixelBox pixels_of(const Rect& area, const ImDrawData& data);

// The frames every kept frame of the process painted so far, by kind.
struct PaintCounts {
    std::uint64_t whole = 0;
    std::uint64_t partial = 0;
    std::uint64_t partial_pixels = 0; // the pixels the partial paints redrew, all together
    std::uint64_t partial_indices = 0; // the indices they handed the renderer, all together
    std::uint64_t pictures_copied = 0; // pictures copied into a frame rather than drawn (copy_picture)
};
PaintCounts paint_counts();

class KeptFrame {
public:
    enum class Painted { nothing, partial, whole };

    // What a frame looks like apart from its draw data.
    struct Look {
        int width = 0, height = 0; // the window's framebuffer
        std::array<float, 4> background{};
        // The texture store's count of textures deleted: a texture made after that may draw
        // under the name of one the kept frame drew. A new name alone changes nothing kept.
        std::uint64_t textures = 0;
        bool operator==(const Look&) const = default;
    };

    // Where the frame is kept. `own_framebuffer`: a framebuffer object of the window's size,
    // copied to the window to be shown. `window`: the window's back buffer itself, where the
    // window system copies part of it to the screen (see present); a frame painted in part then
    // needs neither the copy of its part between the two nor the framebuffer object's memory.
    // Elsewhere `window` keeps a framebuffer object too.
    enum class Keep { own_framebuffer, window };

    // With the window's GL context current and Dear ImGui's GL backend set up.
    explicit KeptFrame(Keep keep = Keep::own_framebuffer);
    // With the GL context still current.
    ~KeptFrame();
    KeptFrame(const KeptFrame&) = delete;
    KeptFrame& operator=(const KeptFrame&) = delete;

    // Paints the frame just rendered (whose digest is `digest`) into the kept frame: nothing when
    // it looks like the kept one, its animated areas alone when only they changed, else all of
    // it. The draw commands' clip rectangles are the same again on return.
    Painted paint(ImDrawData& data, const FrameDigest& digest, const Look& look);
    // The next frame is painted whole (the window was uncovered, the font atlas moved).
    void forget() { kept_ = false, under_kept_ = false; }
    // Hands the kept frame to the window after a paint: all of it and a swap, or, after a partial
    // paint where the window system copies part of the back buffer to the screen
    // (GLX_MESA_copy_sub_buffer, which Mesa's drivers have), the redrawn part alone: a swap
    // hands over every pixel of the window, which under a software rasteriser costs more than
    // painting a small part of it.
    void present(SDL_Window* window, Painted painted);
    // Whether partial paints reach the screen in part.
    bool presents_in_part();

    // Whether the frame is kept in the window's back buffer (asked for and possible here).
    bool in_window() const { return in_window_; }

    // What the last paint handed to the renderer: its draw commands and their indices, and
    // whether it put back the part under the animated areas kept from an earlier paint instead
    // of drawing it.
    struct Work {
        std::size_t commands = 0;
        std::size_t indices = 0;
        std::size_t vertices = 0; // in the lists handed over, which the renderer uploads whole
        bool under_put_back = false;
        std::size_t under_pixels = 0; // of the kept part put back: those no opaque picture covers
    };
    Work last_work() const { return work_; }

    // An animated area of a painted frame: where it painted, and what it drew there
    // (FrameDigest::looks).
    struct Area {
        PixelBox pixels;
        std::uint64_t look = 0;
    };

    // For tests: the kept frame's pixels as glReadPixels gives them (RGBA, bottom row first;
    // kept in the window, the back buffer's, before it is presented), and the part of it the
    // last partial paint redrew.
    std::vector<std::uint8_t> pixels() const;
    PixelBox last_redrawn() const { return redrawn_; }

private:
    bool ensure(int width, int height);
    void copy_to_window(const PixelBox& box) const;
    void paint_whole(ImDrawData& data, const Look& look);
    void paint_part(ImDrawData& data, const Look& look, PixelBox box, const FrameDigest& digest);
    // Draws the commands from `from` up to `to` (the end: none) with their scissors cut to `box`,
    // after the part kept under the animated areas in the boxes `under` (within the kept part).
    void draw_range(ImDrawData& data, const Look& look, PixelBox box, FrameDigest::Position from,
                    std::optional<FrameDigest::Position> to, const std::vector<PixelBox>& under = {});
    bool keep_under(const Look& look, PixelBox box);
    unsigned target() const { return in_window_ ? 0 : framebuffer_; }

    Keep keep_;
    bool keep_decided_ = false;
    bool in_window_ = false;
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    int width_ = 0, height_ = 0;
    bool usable_ = false; // a framebuffer object could be made: else frames go to the window

    bool kept_ = false;
    Look look_;
    std::uint64_t still_ = 0, animated_ = 0;
    std::vector<Area> areas_; // where the kept frame's animated areas painted, and what
    PixelBox redrawn_;
    Work work_;

    // The part of the window under the animated areas as the commands before the first animated
    // run painted it (see paint_part), for the still frame it was painted for.
    unsigned under_texture_ = 0, under_framebuffer_ = 0;
    bool under_kept_ = false;
    PixelBox under_box_;
    std::uint64_t under_still_ = 0;
    Look under_look_;
    FrameDigest::Position under_first_;

    struct SubBuffer; // the window system's call that copies part of the back buffer
    std::shared_ptr<const SubBuffer> sub_buffer_;
    bool sub_buffer_looked_up_ = false;
};

} // namespace toolkit
