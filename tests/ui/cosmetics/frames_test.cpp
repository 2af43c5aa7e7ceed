// Avatar frames: the measures taken from the avatar, the segment counts of every band as they
// land on the draw list, the dimmed colours and the gleam's timing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/cosmetics/frames.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using cosmetics::band_segments;

toolkit::Rect avatar_at(float x, float y, float r) { return toolkit::Rect{ImVec2(x - r, y - r), ImVec2(x + r, y + r)}; }

TEST(FrameMeasures, GapAndBandAreClampedAndTheBandSitsOutsideTheAvatar)
{
    struct Case {
        float r, gap, band;
    };
    for (const Case c : {Case{10, 0.8f, 1.3f}, Case{100, 3.0f, 4.0f}, Case{20, 1.0f, 1.5f}}) {
        const auto m = cosmetics::frame_measures(avatar_at(50, 50, c.r), false);
        EXPECT_FLOAT_EQ(m.radius, c.r);
        EXPECT_FLOAT_EQ(m.gap, c.gap) << c.r;
        EXPECT_FLOAT_EQ(m.band, c.band) << c.r;
        EXPECT_FLOAT_EQ(m.base_radius, c.r + c.gap + c.band / 2) << c.r;
        EXPECT_FLOAT_EQ(m.dim, 1.0f);
    }
    EXPECT_FLOAT_EQ(cosmetics::frame_measures(avatar_at(50, 50, 10), true).dim, 0.6f);
    // Phases differ by position and stay within one period.
    const double a = cosmetics::frame_measures(avatar_at(100, 40, 20), false).phase;
    const double b = cosmetics::frame_measures(avatar_at(300, 40, 20), false).phase;
    EXPECT_NE(a, b);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 6);
}

TEST(FrameBands, SegmentCountsAreHalfTheLengthClampedTo12And160)
{
    const float full = static_cast<float>(2 * std::numbers::pi);
    EXPECT_EQ(band_segments(full, 2), 12);
    EXPECT_EQ(band_segments(full, 60), 160);
    EXPECT_EQ(band_segments(full, 21.75f), 69); // ceil(π · 21.75)
    EXPECT_EQ(band_segments(1.1f, 30), 17);     // a gleam's arc: ceil(1.1 · 30 / 2)
}

struct FrameDraw : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};

    struct Drawn {
        int vertices = 0;
        int indices = 0;
        std::vector<ImU32> colours;
    };
    Drawn draw(std::string_view id, toolkit::Rect avatar, bool dimmed)
    {
        Drawn out;
        ui.frame([&](const toolkit::Context& ctx) {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            const int v0 = list->VtxBuffer.Size, i0 = list->IdxBuffer.Size;
            cosmetics::paint_avatar_frame(ctx, list, avatar, id, dimmed);
            out.vertices = list->VtxBuffer.Size - v0;
            out.indices = list->IdxBuffer.Size - i0;
            for (int i = v0; i < list->VtxBuffer.Size; ++i) out.colours.push_back(list->VtxBuffer[i].col);
        });
        return out;
    }
};

// Each band puts (n + 1) · 4 vertices and 18 · n indices on the list.
int band_indices(float sweep, float radius) { return 18 * band_segments(sweep, radius); }

TEST_F(FrameDraw, EachFrameDrawsItsBandsWithTheirSegmentCounts)
{
    const float full = static_cast<float>(2 * std::numbers::pi);
    const toolkit::Rect avatar = avatar_at(200, 200, 20); // r 20: g 1, T 1.5, R0 21.75
    const float R0 = 21.75f, T = 1.5f;
    for (const char* id : {"bronze", "silver"}) {
        const Drawn d = draw(id, avatar, true);
        EXPECT_EQ(d.vertices, (band_segments(full, R0) + 1) * 4) << id;
        EXPECT_EQ(d.indices, band_indices(full, R0)) << id;
    }
    const Drawn beacon = draw("beacon", avatar, false);
    int expected = band_indices(full, R0);
    for (int k = 1; k <= 3; ++k) expected += band_indices(full, R0 + 0.9f * k * T);
    EXPECT_EQ(beacon.indices, expected);

    // The two arcs of "kinship" share one count; its dots add circles beyond them.
    const Drawn kinship = draw("kinship", avatar, false);
    EXPECT_GT(kinship.indices, 2 * band_indices(2.8215928f, R0));
    // "devoted" dimmed: its main band and the thin outer band, no gleam.
    const Drawn devoted = draw("devoted", avatar, true);
    EXPECT_EQ(devoted.indices, band_indices(full, R0) + band_indices(full, R0 + 0.9f * T + 0.8f));
    // A big profile avatar stays at 160 segments.
    EXPECT_EQ(draw("silver", avatar_at(300, 300, 80), false).indices, 18 * 160);
}

TEST_F(FrameDraw, UnknownIdsDrawNothing)
{
    for (const char* id : {"none", "", "Gold", "golden", "gold "})
        EXPECT_EQ(draw(id, avatar_at(100, 100, 20), false).vertices, 0) << id;
}

TEST_F(FrameDraw, DimmingScalesEveryChannelAlphaIncluded)
{
    // The band's edges are opaque colours × 0.6: alpha 153; the rims are transparent.
    const Drawn dim = draw("bronze", avatar_at(100, 100, 20), true);
    ASSERT_FALSE(dim.colours.empty());
    for (std::size_t i = 0; i < dim.colours.size(); ++i) {
        const unsigned alpha = (dim.colours[i] >> IM_COL32_A_SHIFT) & 0xFF;
        const bool edge = i % 4 == 1 || i % 4 == 2;
        EXPECT_EQ(alpha, edge ? 153u : 0u) << i;
    }
    const Drawn lit = draw("bronze", avatar_at(100, 100, 20), false);
    EXPECT_EQ((lit.colours[1] >> IM_COL32_A_SHIFT) & 0xFF, 255u);
}

TEST(FrameLit, LightestUpperLeftDarkestLowerRight)
{
    const cosmetics::Rgba dark = cosmetics::rgb(0x704226), light = cosmetics::rgb(0xe8a874);
    EXPECT_EQ(cosmetics::lit(dark, light, 5 * std::numbers::pi / 4), light);
    EXPECT_EQ(cosmetics::lit(dark, light, std::numbers::pi / 4), dark);
    EXPECT_EQ(cosmetics::scale(cosmetics::rgb(0xffffff), 0.6), (cosmetics::Rgba{153, 153, 153, 153}));
    EXPECT_EQ(cosmetics::lerp(cosmetics::rgb(0x000000), cosmetics::rgb(0xffffff), 0.5),
              (cosmetics::Rgba{128, 128, 128, 255}));
}

TEST(FrameGleam, SweepsForOnePointFourSecondsEverySix)
{
    const auto peak = cosmetics::gleam_at(0.7, 0);
    ASSERT_TRUE(peak.gleam);
    EXPECT_NEAR(peak.gleam->strength, 1.0, 1e-9);
    EXPECT_NEAR(peak.gleam->angle, 0.55 * std::numbers::pi - 0.75 * std::numbers::pi, 1e-9);
    EXPECT_EQ(peak.repaint_after, 0);

    const auto idle = cosmetics::gleam_at(2.0, 0);
    EXPECT_FALSE(idle.gleam);
    EXPECT_NEAR(idle.repaint_after, 4.0, 1e-9);
    // The phase moves the sweep; the same place gleams again six seconds later.
    EXPECT_TRUE(cosmetics::gleam_at(1.5, 5.2).gleam);
    EXPECT_NEAR(cosmetics::gleam_at(6.7, 0).gleam->angle, peak.gleam->angle, 1e-9);
    const auto start = cosmetics::gleam_at(6.0, 0);
    ASSERT_TRUE(start.gleam);
    EXPECT_NEAR(start.gleam->angle, -0.75 * std::numbers::pi, 1e-9);
}

} // namespace
