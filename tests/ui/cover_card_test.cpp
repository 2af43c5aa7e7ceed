/*
 * Checks the card's geometry, its image mesh and its status line through direct calls, without a
 * library or a core. A tilt is computed from a rectangle, a hover amount and a pointer offset, and
 * points are then projected through it. The rounded outline is tested first as bare points and
 * then through the vertex count of the painted mesh. The status line is a table of facts with the
 * expected text and colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <imgui.h>

#include "ui/cover_card.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/image.hpp"

namespace {

// The size is 184 × 246 and the centre (192, 223), which the projected values below are measured
// from.
const ui::Rect cover{ImVec2(100, 100), ImVec2(284, 346)};

TEST(CardTilt, FullHoverAtTheRightEdgeBringsThatEdgeCloser)
{
    // The hover amount is 1 and the offset (1, 0) puts the pointer at the right edge, so only
    // angle_x turns, by π / 20 or 9 degrees.
    ui::CardTilt t = ui::card_tilt(cover, 1, ImVec2(1, 0));
    EXPECT_FLOAT_EQ(t.angle_x, std::numbers::pi_v<float> / 20);
    EXPECT_FLOAT_EQ(t.angle_y, 0);
    EXPECT_FLOAT_EQ(t.scale, 1.03f);
    // The lift of 8 px is already in the rectangle (100 - 8), while the enlargement is kept apart
    // in scale.
    EXPECT_FLOAT_EQ(t.rect.min.y, 92);
    EXPECT_FLOAT_EQ(t.offset.x, 1);

    // Right edge drawn taller than the left one.
    auto height_at = [&](float x) {
        return ui::project(t, ImVec2(x, t.rect.max.y), 0).y - ui::project(t, ImVec2(x, t.rect.min.y), 0).y;
    };
    // Perspective must make the near edge more than 1 px taller; a mere slant would leave both
    // heights equal.
    EXPECT_GT(height_at(t.rect.max.x), height_at(t.rect.min.x) + 1);

    // At rest the projection is the identity.
    ui::CardTilt rest = ui::card_tilt(cover, 0, ImVec2(0, 0));
    ImVec2 p = ui::project(rest, ImVec2(120, 330), 0);
    EXPECT_FLOAT_EQ(p.x, 120);
    EXPECT_FLOAT_EQ(p.y, 330);
    // Depth lifts toward the viewer: a point off-centre moves outward.
    ImVec2 lifted = ui::project(rest, ImVec2(120, 330), 22);
    // The factor is about 1.0251, so 72 px left of the centre becomes 73.80 and x is 118.20; 107
    // px below it becomes 109.68 and y is 332.68.
    EXPECT_NEAR(lifted.x, 192 - 72 * 900.0 / 878.0, 1e-3); // centre x 192, p = 900 / (900 − 22)
    EXPECT_NEAR(lifted.y, 223 + 107 * 900.0 / 878.0, 1e-3);
}

TEST(Outline, TwentyEightPointsClockwiseAndSubdivided)
{
    // Four corners with 7 points each. The first arc starts on the left edge at (100, 108) and
    // ends on the top edge at (108, 100), so the order is clockwise on screen.
    auto points = ui::rounded_rect_points(cover, 8);
    ASSERT_EQ(points.size(), 28u);
    EXPECT_FLOAT_EQ(points[0].x, 100);
    EXPECT_FLOAT_EQ(points[0].y, 108);
    EXPECT_NEAR(points[6].x, 108, 1e-4);
    EXPECT_NEAR(points[6].y, 100, 1e-4);
    EXPECT_NEAR(points[7].x, 276, 1e-4); // top-right arc starts on the top edge
    // The third arc starts on the right edge, 8 px above the bottom: 346 - 8.
    EXPECT_NEAR(points[14].y, 338, 1e-4);
    // The radius is limited by half the side.
    auto pill = ui::rounded_rect_points({ImVec2(0, 0), ImVec2(40, 10)}, 99);
    // A height of 10 limits the radius of 99 to 5. Point 3 is the middle of the first arc, at 45
    // degrees, so x is 5 - 3.54 = 1.46.
    EXPECT_NEAR(pill[3].x, 5 - 5 * std::cos(std::numbers::pi / 4), 1e-4);

    // The straight parts are 168 and 230 px long and split into 34 and 46 steps of at most 5 px.
    // The 24 arc pieces are about 2.1 px each and stay whole, so 2 × 34 + 2 × 46 + 24 = 184.
    auto fine = ui::subdivide_outline(points, 5);
    // 184 × 246 with radius 8: 184 outline points.
    EXPECT_EQ(fine.size(), 184u);
    for (std::size_t i = 0; i < fine.size(); ++i) {
        // The modulo joins the last point to the first, so the closing left edge is measured too.
        ImVec2 a = fine[i], b = fine[(i + 1) % fine.size()];
        EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 5.0001) << i;
    }
    // A step of 0 means no subdivision, and an empty outline stays empty.
    EXPECT_EQ(ui::subdivide_outline(points, 0).size(), 28u);
    EXPECT_TRUE(ui::subdivide_outline({}, 5).empty());
}

TEST(TiltedImage, FourRingMeshOverTheCard)
{
    toolkit::Headless ui(ui::install_fonts);
    toolkit::Texture art = ui.ctx().create_texture("cover", util::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}).value();
    ui::CardTilt t = ui::card_tilt(cover, 0, ImVec2(0, 0));
    // The foreground list needs no window, so the frame's vertex count is that of the mesh alone.
    ui.frame([&](const toolkit::Context&) {
        ui::paint_tilted_image(ImGui::GetForegroundDrawList(), t, cover, art, false, 8, 0);
    });
    auto drawn = ui.texture_bounds(art.id());
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->min.x, 100, 1e-3);
    EXPECT_NEAR(drawn->max.y, 346, 1e-3);
    // One centre vertex and four rings of the 28 outline points.
    EXPECT_EQ(ui.vertex_count(), 113u); // 1 + 4 × 28

    // Hovered and tilted right: the mesh reaches further right than the flat card's edge.
    ui::CardTilt hovered = ui::card_tilt(cover, 1, ImVec2(1, 0));
    ui.frame([&](const toolkit::Context&) {
        ui::paint_tilted_image(ImGui::GetForegroundDrawList(), hovered, hovered.rect, art, true, 8, 0);
    });
    drawn = ui.texture_bounds(art.id());
    ASSERT_TRUE(drawn);
    EXPECT_GT(drawn->max.x, 284);
}

} // namespace

namespace {

TEST(StatusLine, FirstMatchWins)
{
    using Job = ui::StatusFacts::Job;
    // The base for most rows: installed, fetched and with a build for this machine, so a row shows
    // what its own change does.
    ui::StatusFacts installed;
    installed.installed = "1.4.2";
    installed.builds_fetched = true;
    installed.build_for_this_machine = true;
    // The facts are taken by value, so a change never reaches the shared base.
    auto with = [](ui::StatusFacts f, auto change) {
        change(f);
        return f;
    };
    // Rows with two facts set fix the order: checking and stopping win over running, and running
    // wins over an update. A fraction of 0.425 is 42.5 % and must round up to 43. Without fetched
    // builds the answer is "Not installed", since nothing is known about other platforms yet.
    struct Case {
        const char* what;
        ui::StatusFacts facts;
        ui::StatusLine want;
    } cases[] = {
        {"checking", with(installed, [](auto& f) { f.job = Job::checking; f.running = true; }),
         {"Checking…", ui::style::text_dim}},
        {"downloading", with(installed, [](auto& f) { f.job = Job::downloading; f.fraction = 0.425f; }),
         {"Downloading 43%", ui::style::accent}},
        {"installing", with(installed, [](auto& f) { f.job = Job::installing; }), {"Installing…", ui::style::accent}},
        {"uninstalling", with(installed, [](auto& f) { f.job = Job::uninstalling; }),
         {"Uninstalling…", ui::style::text_secondary}},
        {"failed", with(installed, [](auto& f) { f.job = Job::failed; }), {"Something went wrong", ui::style::danger}},
        {"stopping", with(installed, [](auto& f) { f.stopping = true; f.running = true; }),
         {"Stopping…", ui::style::text_secondary}},
        {"running", with(installed, [](auto& f) { f.running = true; f.update_available = true; }),
         {"● Running", ui::style::success}},
        {"no builds", with(ui::StatusFacts{}, [](auto& f) { f.builds_fetched = true; f.no_builds = true; }),
         {"No builds yet", ui::style::text_dim}},
        {"other platforms", with(ui::StatusFacts{}, [](auto& f) { f.builds_fetched = true; }),
         {"Not on Linux", ui::style::text_dim}},
        {"not fetched", ui::StatusFacts{}, {"Not installed", ui::style::text_secondary}},
        {"not installed", with(ui::StatusFacts{}, [](auto& f) { f.builds_fetched = true; f.build_for_this_machine = true; }),
         {"Not installed", ui::style::text_secondary}},
        {"update", with(installed, [](auto& f) { f.update_available = true; }), {"Update available", ui::style::accent}},
        {"installed", installed, {"1.4.2", ui::style::text_secondary}},
    };
    for (const auto& c : cases) {
        ui::StatusLine got = ui::status_line(c.facts);
        EXPECT_EQ(got.text, c.want.text) << c.what;
        EXPECT_EQ(got.color, c.want.color) << c.what;
    }
}

} // namespace
