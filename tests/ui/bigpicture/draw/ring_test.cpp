// The focus ring drawn from its picture: what it hands the renderer (headless), and that on
// screen it looks as the ring stroked band by band does (a real window).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/screenshot.hpp"
#include "ui/bigpicture/draw_parts.hpp"
#include "ui/bigpicture/ring.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"

namespace {

namespace draw = bigpicture::draw;
using toolkit::Rect;

struct Drawn {
    int vertices = 0, indices = 0;
    std::vector<ImTextureID> textures; // of the commands with triangles
    std::vector<ImU32> colours;        // every vertex's, in order
    Rect bounds;
};

// What focus_ring adds to an empty list of this frame.
Drawn ring_drawn(const toolkit::Context& ctx, Rect r, float p, float scale)
{
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    draw::focus_ring(ctx, &list, r, p, scale);
    Drawn out;
    out.vertices = list.VtxBuffer.Size;
    out.indices = list.IdxBuffer.Size;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        if (cmd.ElemCount > 0) out.textures.push_back(cmd.TextureId);
    for (const ImDrawVert& v : list.VtxBuffer) {
        out.colours.push_back(v.col);
        if (out.colours.size() == 1) out.bounds = {v.pos, v.pos};
        out.bounds.min = ImVec2(std::min(out.bounds.min.x, v.pos.x), std::min(out.bounds.min.y, v.pos.y));
        out.bounds.max = ImVec2(std::max(out.bounds.max.x, v.pos.x), std::max(out.bounds.max.y, v.pos.y));
    }
    return out;
}

// A pulse frame's ring is sixteen textured quads of one picture whatever the rectangle's size,
// the glow's eight tinted to the pulse and the white ring's eight as painted; the picture is made
// once per pixel scale. A rectangle too small for the picture's corners is stroked band by band.
TEST(BigPictureRing, TheRingIsSixteenQuadsOfOnePictureTintedToThePulse)
{
    toolkit::Headless ui;
    struct Case {
        const char* name;
        Rect r;
        float p, scale;
    };
    const Case cases[] = {
        {"a tile at rest, the pulse low", {ImVec2(100, 200), ImVec2(330, 520)}, 0.34f, 1},
        {"at the pulse's top", {ImVec2(100, 200), ImVec2(330, 520)}, 0.5f, 1},
        {"a wide pill at fractional points", {ImVec2(60.25f, 16.5f), ImVec2(260.75f, 68.5f)}, 0.42f, 1},
        {"under a zoom", {ImVec2(100, 200), ImVec2(330, 520)}, 0.42f, 1.25f},
        {"a larger tile under a zoom", {ImVec2(80.4f, 190.2f), ImVec2(500.6f, 700.8f)}, 0.4f, 1.25f},
    };
    std::uint64_t made = 0;
    std::set<float> scales;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.frame([&](const toolkit::Context& ctx) {
            const std::uint64_t before = ctx.textures().created();
            const Drawn d = ring_drawn(ctx, c.r, c.p, c.scale);
            made += ctx.textures().created() - before;
            EXPECT_EQ(d.vertices, 64);
            EXPECT_EQ(d.indices, 96);
            ASSERT_EQ(d.textures.size(), 1u);
            EXPECT_NE(d.textures[0], ImGui::GetIO().Fonts->TexID);
            const ImU32 tint = IM_COL32(255, 255, 255, static_cast<int>(std::lround(255 * c.p / 0.5f)));
            for (int i = 0; i < 32; ++i) EXPECT_EQ(d.colours[static_cast<std::size_t>(i)], tint) << "glow vertex " << i;
            for (int i = 32; i < 64; ++i)
                EXPECT_EQ(d.colours[static_cast<std::size_t>(i)], IM_COL32_WHITE) << "white vertex " << i;
            // The glow's outermost band fades out 21 points outside the rectangle, whose edges
            // lie on the nearest whole pixels.
            const int outer = draw::ring_picture(c.scale).outer;
            EXPECT_GE(outer, 21 * c.scale);
            EXPECT_LE(outer, 21 * c.scale + 2);
            EXPECT_NEAR(d.bounds.min.x * c.scale, std::round(c.r.min.x * c.scale) - outer, 1e-3);
            EXPECT_NEAR(d.bounds.min.y * c.scale, std::round(c.r.min.y * c.scale) - outer, 1e-3);
            EXPECT_NEAR(d.bounds.max.x * c.scale, std::round(c.r.max.x * c.scale) + outer, 1e-3);
            EXPECT_NEAR(d.bounds.max.y * c.scale, std::round(c.r.max.y * c.scale) + outer, 1e-3);
        });
        scales.insert(c.scale);
    }
    EXPECT_EQ(made, scales.size()) << "one picture for each scale, made the first time it was drawn";

    ui.frame([&](const toolkit::Context& ctx) {
        const float least = draw::ring_picture_min_size(1);
        EXPECT_GE(least, 35);
        const Drawn small = ring_drawn(ctx, {ImVec2(10, 10), ImVec2(10 + least - 1, 200)}, 0.4f, 1);
        EXPECT_GT(small.vertices, 64 * 4) << "stroked";
        for (const ImTextureID t : small.textures) EXPECT_EQ(t, ImGui::GetIO().Fonts->TexID);
        const Drawn fits = ring_drawn(ctx, {ImVec2(10, 10), ImVec2(10 + least, 10 + least)}, 0.4f, 1);
        EXPECT_EQ(fits.vertices, 64);
    });
}

// The picture's ring beside the stroked one, on screen: over the same page (a gradient and a
// card under the ring), each pixel of one within a few levels of the other's. What may differ is
// where the strokes' corners are chords of the arcs the picture follows and where two glow bands'
// fringes overlap (the picture's glow is tinted down from the pulse's top).
class BigPictureRingOnScreen : public test::DisplayTest {};

TEST_F(BigPictureRingOnScreen, ThePicturesRingLooksAsTheStrokedOne)
{
    if (IsSkipped()) return;
    struct Case {
        const char* name;
        float zoom;
        ImVec2 at, size;
        float p;
    };
    const Case cases[] = {
        {"a tile on whole points, the pulse low", 1, {60, 60}, {230, 320}, 0.34f},
        {"a tile on fractional points, the pulse's top", 1, {60.4f, 60.7f}, {231.3f, 300.2f}, 0.5f},
        {"a pill under a zoom", 1.25f, {60, 60}, {180, 52}, 0.42f},
        {"a tile on fractional points under a zoom", 1.25f, {60.3f, 60.9f}, {220.5f, 280.1f}, 0.37f},
    };
    // The two rings stand this far apart: a whole number of pixels at either zoom.
    constexpr float apart = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImU32 page = IM_COL32(23, 29, 41, 255);
        auto shot = test::screenshot("bp-ring", [&](const toolkit::Context& ctx) {
            ctx.set_zoom(c.zoom);
            return [&c, page](const toolkit::Context& ctx) {
                ImDrawList* list = ImGui::GetWindowDrawList();
                const ImVec2 size = ImGui::GetIO().DisplaySize;
                list->AddRectFilled(ImVec2(0, 0), size, page);
                for (int side = 0; side < 2; ++side) {
                    const float dx = side * apart;
                    const ImVec2 at(c.at.x + dx, c.at.y);
                    list->AddRectFilledMultiColor(ImVec2(dx + 20, 20), ImVec2(dx + 380, 440), IM_COL32(40, 60, 90, 255),
                                                  IM_COL32(90, 40, 60, 255), IM_COL32(20, 20, 20, 255),
                                                  IM_COL32(50, 80, 40, 255));
                    list->AddRectFilled(ImVec2(at.x + 5, at.y + 5), ImVec2(at.x + c.size.x - 5, at.y + c.size.y - 5),
                                        IM_COL32(200, 180, 150, 255), 10);
                    const Rect r{at, ImVec2(at.x + c.size.x, at.y + c.size.y)};
                    const float s = ImGui::GetIO().DisplayFramebufferScale.x;
                    const auto whole = [s](float v) { return std::round(v * s) / s; };
                    if (side == 0)
                        draw::stroked_focus_ring(list, {ImVec2(whole(r.min.x), whole(r.min.y)),
                                                        ImVec2(whole(r.max.x), whole(r.max.y))}, c.p);
                    else
                        draw::focus_ring(ctx, list, r, c.p, s);
                }
            };
        });
        ASSERT_TRUE(shot) << shot.error().to_string();
        // The window's top-left pixel: the first of the page's colour.
        int ox = -1, oy = -1;
        for (int y = 0; y < shot->height && oy < 0; ++y)
            for (int x = 0; x < shot->width; ++x)
                if (test::pixel_at(*shot, x, y) == page) {
                    ox = x, oy = y;
                    break;
                }
        ASSERT_GE(ox, 0);
        const int shift = static_cast<int>(apart * c.zoom);
        const int x0 = ox + static_cast<int>(10 * c.zoom), x1 = ox + static_cast<int>(390 * c.zoom);
        const int y0 = oy + static_cast<int>(10 * c.zoom), y1 = oy + static_cast<int>(450 * c.zoom);
        ASSERT_LE(x1 + shift, shot->width);
        ASSERT_LE(y1, shot->height);
        int most = 0;
        std::size_t apart_pixels = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* a = &shot->pixels[(static_cast<std::size_t>(y) * shot->width + x) * 4];
                const std::uint8_t* b = &shot->pixels[(static_cast<std::size_t>(y) * shot->width + x + shift) * 4];
                int d = 0;
                for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
                most = std::max(most, d);
                apart_pixels += d > 8;
            }
        // Measured here: at most 36 levels, in some 300 pixels of the corners. A ring one pixel
        // to the side differs by over 200 levels, in 900 to 4,700 pixels.
        EXPECT_LE(most, 64);
        EXPECT_LE(apart_pixels, 500u);
    }
}

} // namespace
