#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <SDL_opengl.h>
#include <imgui.h>

#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/platform_icons.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"

namespace {

using Screenshot = test::DisplayTest;

constexpr ImU32 marker = IM_COL32(0, 116, 228, 255); // a 100 × 40 block to find the window by
constexpr ImU32 red = IM_COL32(255, 0, 0, 255);

util::RgbaImage solid(int w, int h, std::array<std::uint8_t, 4> rgba)
{
    util::RgbaImage img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), rgba.begin(), rgba.end());
    return img;
}

// The toolkit's demo page: text in every family and size, symbols and emoji, textures and a
// textured quad.
class FontsDemo {
public:
    explicit FontsDemo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        icons_ = ui::load_platform_icons(ctx);
        red_ = ctx.create_texture("red", solid(4, 4, {255, 0, 0, 255})).value();
        util::RgbaImage gradient{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
        gradient_ = ctx.create_texture("gradient", gradient).value();
    }

    void draw(const toolkit::Context& ctx)
    {
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImVec2 o = ImGui::GetWindowPos();
        list->AddRectFilled(ImVec2(o.x + 20, o.y + 20), ImVec2(o.x + 120, o.y + 60), marker);

        ImGui::SetCursorPos(ImVec2(20, 80));
        ImGui::BeginGroup();
        struct Line {
            toolkit::FontId font;
            const char* text;
        } lines[] = {
            {{toolkit::proportional, 12}, "Small 12 — Inter Regular"},
            {{toolkit::proportional, 14}, "Body 14 — The quick brown fox"},
            {{toolkit::monospace, 13}, "Monospace 13 — 0123456789 iiiWWW"},
            {{ui::semibold, 14}, "Button 14 — Install  Play  Update"},
            {{ui::bold, 24}, "Heading 24 — Library"},
            {{ui::semibold, 17}, "Semibold 17 ▶ ⋯ ✓ × ← →"},
            {{toolkit::proportional, 17}, "Symbols ▶ ⋯ ✓ × ← → and emoji 🎮 🚀 😀"},
            {ui::bold_font(58), "AB"},
            {{toolkit::proportional, 14}, "Names: Жук, Ærø, Łódź"},
        };
        for (const auto& line : lines) {
            toolkit::FontScope scope(ctx, line.font);
            ImGui::TextUnformatted(line.text);
        }
        ImGui::Button("A button");
        ImGui::EndGroup();

        list->AddImage(red_, ImVec2(o.x + 700, o.y + 20), ImVec2(o.x + 760, o.y + 80));
        toolkit::add_textured_quad(list, gradient_,
                                   {ImVec2(o.x + 700, o.y + 120), ImVec2(o.x + 900, o.y + 100),
                                    ImVec2(o.x + 880, o.y + 300), ImVec2(o.x + 720, o.y + 280)},
                                   {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)});
        toolkit::paint_shadow(list, ImVec2(o.x + 700, o.y + 360), ImVec2(o.x + 884, o.y + 606), 8,
                              {{0, 10}, 28, 0, IM_COL32(0, 0, 0, 150)});
        list->AddRectFilled(ImVec2(o.x + 700, o.y + 360), ImVec2(o.x + 884, o.y + 606), ui::style::panel, 8);
        float x = o.x + 950;
        for (const toolkit::Texture* icon : {&icons_.macos, &icons_.windows, &icons_.linux}) {
            list->AddImage(*icon, ImVec2(x, o.y + 20), ImVec2(x + 32, o.y + 52), ImVec2(0, 0), ImVec2(1, 1),
                           icon == &icons_.linux ? ui::style::text : ui::style::text_secondary);
            x += 48;
        }
        // The Windows icon at the sizes the cards and lists draw it.
        list->AddImage(icons_.windows, ImVec2(o.x + 950, o.y + 70), ImVec2(o.x + 962, o.y + 82), ImVec2(0, 0),
                       ImVec2(1, 1), ui::style::text_secondary);
        list->AddImage(icons_.windows, ImVec2(o.x + 980, o.y + 70), ImVec2(o.x + 996, o.y + 86), ImVec2(0, 0),
                       ImVec2(1, 1), ui::style::text_secondary);
    }

private:
    ui::PlatformIcons icons_;
    toolkit::Texture red_, gradient_;
};

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

// Where the marker block lies on the screen (the window's place on it).
Box marker_box(const util::RgbaImage& image)
{
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (test::pixel_at(image, x, y) == marker) box.add(x, y);
    return box;
}

TEST_F(Screenshot, TheDemoPageDrawsTextTexturesAndMeshes)
{
    auto image = test::screenshot("Toolkit demo", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<FontsDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto px = [&](int x, int y) { return test::pixel_at(*image, x, y); };
    const Box blue = marker_box(*image);
    Box redbox;
    ASSERT_EQ(blue.w(), 100);
    ASSERT_EQ(blue.h(), 40);
    for (int y = blue.y0; y < blue.y0 + 70; ++y) // the square, not the quad's red corner below it
        for (int x = 0; x < image->width; ++x)
            if (px(x, y) == red) redbox.add(x, y);
    // The red texture, uploaded through GL with linear filtering, fills its 60 × 60 square.
    EXPECT_EQ(redbox.x0 - blue.x0, 680);
    EXPECT_EQ(redbox.w(), 60);
    EXPECT_EQ(redbox.h(), 60);
    // The textured quad's corners carry the texture's corner colours.
    auto near = [](ImU32 a, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(static_cast<int>((a >> (8 * i)) & 0xff) - want[i]) > 60) return false;
        return true;
    };
    int ox = blue.x0 - 20, oy = blue.y0 - 20;
    EXPECT_TRUE(near(px(ox + 706, oy + 124), {255, 0, 0}));
    EXPECT_TRUE(near(px(ox + 876, oy + 294), {255, 255, 255}));
    EXPECT_TRUE(near(px(ox + 725, oy + 274), {0, 0, 255}));
    // Text: many light pixels where the lines are, on the dark window.
    int light = 0;
    for (int y = oy + 80; y < oy + 400; ++y)
        for (int x = ox + 20; x < ox + 600; ++x)
            if ((px(x, y) & 0xff) > 200) ++light;
    EXPECT_GT(light, 3000);
}

// Drawn at 12 and 16 px, the Windows icon keeps the cross between its four panes: samples of the
// 64-texel picture, taken without mipmaps every 4 to 5.3 texels, must land in its gaps.
TEST_F(Screenshot, WindowsIconShowsItsFourPanesAtCardSizes)
{
    auto image = test::screenshot("Toolkit demo", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<FontsDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto grey = [&](int x, int y) {
        const std::uint32_t c = test::pixel_at(*image, x, y);
        return static_cast<int>((c & 0xff) + ((c >> 8) & 0xff) + ((c >> 16) & 0xff)) / 3;
    };
    const Box blue = marker_box(*image);
    ASSERT_EQ(blue.w(), 100);
    const int ox = blue.x0 - 20, oy = blue.y0 - 20;
    struct Case {
        int x, size, pane, gap_a, gap_b; // the icon's left edge, its size, a pane's column, the gap's two columns
    };
    for (const Case& c : {Case{950, 12, 2, 5, 6}, Case{980, 16, 3, 7, 8}}) {
        SCOPED_TRACE(c.size);
        const int x0 = ox + c.x, y0 = oy + 70;
        const int pane = grey(x0 + c.pane, y0 + c.pane);
        const int ground = grey(x0 + c.size + 6, y0 + c.pane);
        ASSERT_GT(pane, ground + 80) << "the pane is drawn";
        for (int gap : {c.gap_a, c.gap_b}) {
            EXPECT_LT(grey(x0 + gap, y0 + c.pane), (pane + ground) / 2) << "column " << gap;
            EXPECT_LT(grey(x0 + c.pane, y0 + gap), (pane + ground) / 2) << "row " << gap;
        }
    }
}

// The atlas lives in GL alone, as one channel: no pixels stay with the atlas after an upload (the
// first one or the one after a rebuild), and text still draws white. A letter no text had drawn
// before is baked between frames and drawn with its own glyph (the caron above the Z), not a
// stand-in.
TEST_F(Screenshot, TheAtlasIsHeldOnceAndGrowsWithTheTextDrawn)
{
    struct Seen {
        int frames = 0;
        int frames_with_pixels = 0;
        int frames_not_one_channel = 0;
        int frames_of_other_size = 0;
        bool caron_baked = false;
    };
    auto seen = std::make_shared<Seen>();
    const toolkit::FontId big = ui::bold_font(64);
    auto image = test::screenshot("Atlas", [&](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        return [seen, big](const toolkit::Context& c) {
            ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
            if (atlas.TexPixelsAlpha8 || atlas.TexPixelsRGBA32) ++seen->frames_with_pixels;
            GLint last = 0, format = 0, width = 0, height = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(atlas.TexID)));
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
            if (format != GL_R8) ++seen->frames_not_one_channel;
            if (width != atlas.TexWidth || height != atlas.TexHeight) ++seen->frames_of_other_size;

            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImVec2 o = ImGui::GetWindowPos();
            list->AddRectFilled(ImVec2(o.x + 20, o.y + 20), ImVec2(o.x + 120, o.y + 60), marker);
            if (++seen->frames >= 3) { // first drawn after the window's first atlas
                const toolkit::ResolvedFont font = c.fonts().resolve(big);
                list->AddText(font.font, font.size, ImVec2(o.x + 20, o.y + 100), IM_COL32_WHITE, "Z");
                list->AddText(font.font, font.size, ImVec2(o.x + 120, o.y + 100), IM_COL32_WHITE, "\u017d");
            }
            seen->caron_baked = c.fonts().has_glyph(big, U'\u017d');
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GE(seen->frames, 10);
    EXPECT_EQ(seen->frames_with_pixels, 0);
    EXPECT_EQ(seen->frames_not_one_channel, 0);
    EXPECT_EQ(seen->frames_of_other_size, 0);
    EXPECT_TRUE(seen->caron_baked);

    const Box blue = marker_box(*image);
    ASSERT_EQ(blue.w(), 100);
    const int ox = blue.x0 - 20, oy = blue.y0 - 20;
    // Each letter's ink in its 100 px column: opaque white inside, and no colour where the one
    // channel was read as red.
    struct Ink {
        Box box;
        int white = 0;
        int coloured = 0;
    };
    auto ink = [&](int x0) {
        Ink out;
        for (int y = oy + 90; y < oy + 200; ++y)
            for (int x = ox + x0; x < ox + x0 + 100; ++x) {
                const std::uint32_t c = test::pixel_at(*image, x, y);
                const int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
                if (r > 128 && g > 128 && b > 128) out.box.add(x, y);
                out.white += c == IM_COL32_WHITE;
                out.coloured += r > g + 20;
            }
        return out;
    };
    const Ink z = ink(20), caron = ink(120);
    EXPECT_GT(z.white, 200);
    EXPECT_GT(caron.white, 200);
    EXPECT_EQ(z.coloured + caron.coloured, 0);
    // The same letter, with the caron on top.
    EXPECT_LT(caron.box.y0, z.box.y0 - 4);
    EXPECT_NEAR(caron.box.y1, z.box.y1, 1);
}

} // namespace
