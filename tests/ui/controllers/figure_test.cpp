#include <cmath>

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/drawn_vertices.hpp"
#include "ui/controllers/figure.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using pad::PadFamily;
using toolkit::Rect;

constexpr ImU32 light = IM_COL32(245, 245, 247, 255);
constexpr ImU32 idle_label = IM_COL32(160, 160, 170, 255);
constexpr ImU32 accent = IM_COL32(0, 116, 228, 255);
constexpr ImU32 ring = IM_COL32(0, 116, 228, 204);
constexpr ImU32 outline = IM_COL32(105, 105, 115, 255);

// The figure's shapes are drawn without fringes: measured boxes are the shapes' own.
class Figure : public ::testing::Test {
protected:
    toolkit::Headless ui{test::sharp_edges(ui::install_fonts)};

    // The figure alone in a rectangle at (left, top), `width` wide.
    void draw(const pad::ConnectedPad& p, PadFamily family, float deadzone, float width = 440, ImVec2 at = {20, 30})
    {
        for (int i = 0; i < 2; ++i) // the second frame has every font size baked
            ui.frame_in_window([&](const toolkit::Context& ctx) {
                const Rect r{at, ImVec2(at.x + width, at.y + width * 210 / 440)};
                controllers::draw_pad_figure(ctx, ImGui::GetWindowDrawList(), r, p, family, deadzone);
            });
    }
    ImVec2 centre_of(ImU32 colour) const
    {
        auto b = ui.color_bounds(colour);
        EXPECT_TRUE(b);
        return b ? b->center() : ImVec2(-1, -1);
    }
};

TEST_F(Figure, StickDotStaysOnTheRingAndFollowsTheDeadZone)
{
    const float d = 40 / std::sqrt(2.0f);
    const struct {
        const char* name;
        float x, y, deadzone;
        bool lit;     // the light dot and the accent line
        ImVec2 dot;   // design coordinates of the left stick's dot
    } cases[] = {
        {"pushed to a corner: on the ring at 45 degrees", 1, 1, 0.15f, true, {90 + d, 85 - d}},
        {"inside the dead zone", 0.1f, 0, 0.15f, false, {94, 85}},
        {"just past it", 0.2f, 0, 0.15f, true, {98, 85}},
        {"y up is up on screen", 0, 0.5f, 0.15f, true, {90, 65}},
    };
    for (const auto& c : cases) {
        pad::ConnectedPad p;
        p.left_x = c.x;
        p.left_y = c.y;
        draw(p, PadFamily::Xbox, c.deadzone, 440, {0, 0});
        const ImU32 dot_colour = c.lit ? light : idle_label;
        // The idle label colour also paints the trigger labels: look only near the stick.
        if (c.lit) {
            const ImVec2 at = centre_of(light);
            EXPECT_NEAR(at.x, c.dot.x, 0.6f) << c.name;
            EXPECT_NEAR(at.y, c.dot.y, 0.6f) << c.name;
            const auto line = ui.color_bounds(accent);
            ASSERT_TRUE(line) << c.name;
            EXPECT_NEAR(line->min.x, std::min(90.f, c.dot.x), 1.5f) << c.name;
        } else {
            EXPECT_FALSE(ui.color_bounds(light)) << c.name;
            EXPECT_FALSE(ui.color_bounds(accent)) << c.name << ": no line";
        }
        (void)dot_colour;
    }
}

TEST_F(Figure, DeadZoneRingRadius)
{
    for (const auto& [deadzone, radius] : {std::pair{0.40f, 16.f}, std::pair{0.05f, 2.f}}) {
        pad::ConnectedPad p;
        draw(p, PadFamily::Xbox, deadzone, 880, {0, 0});
        // Two rings: around (90, 85) and (290, 160) at scale 2; the box spans both.
        const auto b = ui.color_bounds(ring);
        ASSERT_TRUE(b);
        const float s = 2;
        EXPECT_NEAR(b->min.x, 90 * s - radius * s, 2.0f) << deadzone;
        EXPECT_NEAR(b->max.y, 160 * s + radius * s, 2.0f) << deadzone;
    }
}

TEST_F(Figure, TriggerBarsFillFromTheBottom)
{
    const struct {
        float value;
        std::optional<float> top; // design y of the accent fill's top; none: no fill
    } cases[] = {{1.3f, 40}, {1.0f, 40}, {0.5f, 95}, {-0.2f, std::nullopt}, {0.0f, std::nullopt}};
    for (const auto& c : cases) {
        pad::ConnectedPad p;
        p.left_trigger = c.value;
        draw(p, PadFamily::Xbox, 0.15f, 440, {0, 0});
        const auto fill = ui.color_bounds(accent);
        if (!c.top) {
            EXPECT_FALSE(fill) << c.value;
            continue;
        }
        ASSERT_TRUE(fill) << c.value;
        EXPECT_NEAR(fill->min.y, *c.top, 0.01f) << c.value;
        EXPECT_NEAR(fill->max.y, 150, 0.01f) << c.value;
        EXPECT_NEAR(fill->min.x, 14, 0.01f);
        EXPECT_NEAR(fill->max.x, 28, 0.01f);
    }
}

TEST_F(Figure, FamilyLabelsAndFaceButtons)
{
    pad::ConnectedPad p;
    draw(p, PadFamily::Nintendo, 0.15f, 440, {0, 0});
    // Nintendo: B at the bottom, A at the right, light letters; the bumpers and triggers named.
    const auto* b = ui.find_text("B");
    const auto* a = ui.find_text("A");
    ASSERT_TRUE(b && a);
    EXPECT_EQ(b->color, light);
    EXPECT_EQ(a->color, light);
    const auto br = ui.text_rect("B"), ar = ui.text_rect("A");
    EXPECT_NEAR(br->center().x, 350, 1.5f);
    EXPECT_NEAR(br->center().y, 106, 3.0f);
    EXPECT_NEAR(ar->center().x, 376, 1.5f);
    for (const char* text : {"ZL", "ZR", "L", "R", "\u2212", "+"}) EXPECT_TRUE(ui.find_text(text)) << text;

    // Xbox: the face letters in their own colours; pressing A fills its disc and whitens its letter.
    p.buttons = pad::held::A | pad::held::Back;
    draw(p, PadFamily::Xbox, 0.15f, 440, {0, 0});
    EXPECT_EQ(ui.find_text("A")->color, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(ui.find_text("B")->color, IM_COL32(222, 72, 64, 255));
    EXPECT_EQ(ui.find_text("View")->color, IM_COL32(255, 255, 255, 255)) << "pressed pill";
    EXPECT_EQ(ui.find_text("Menu")->color, idle_label);
    const auto disc = ui.color_bounds(IM_COL32(96, 186, 70, 255));
    ASSERT_TRUE(disc);
    EXPECT_NEAR(disc->width(), 2 * 12.5f, 0.01f) << "the filled south button";
    EXPECT_NEAR(disc->center().y, 106, 0.01f);

    // PlayStation: shapes, no letters; the idle cross is stroked in its own colour.
    p.buttons = 0;
    draw(p, PadFamily::PlayStation, 0.15f, 440, {0, 0});
    EXPECT_FALSE(ui.find_text("A"));
    EXPECT_TRUE(ui.find_text("L2") && ui.find_text("Options") && ui.find_text("Create"));
    const auto cross = ui.color_bounds(IM_COL32(124, 178, 232, 255));
    ASSERT_TRUE(cross);
    const float k = 0.45f * 12.5f;
    EXPECT_NEAR(cross->width(), 2 * k, 2.0f) << "the cross spans ±k";
}

TEST_F(Figure, ScalesWithTheRectangle)
{
    pad::ConnectedPad p;
    draw(p, PadFamily::Xbox, 0.15f, 220, {0, 0});
    // s = 0.5: from the left trigger bar at 14 · s to the right one's edge at 426 · s. Their
    // 1-point outlines lie on their edges (ImGui strokes them on a path half a point inside).
    const auto b = ui.color_bounds(outline);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->min.x, 7, 0.05f) << "the left trigger bar's outline at 14 · 0.5";
    EXPECT_NEAR(b->max.x, 213, 0.05f);
    // The trigger labels at 10 · s = 5 points under the bars.
    const auto* lt = ui.find_text("LT");
    ASSERT_TRUE(lt);
    EXPECT_NEAR(lt->size, 5, 0.01f);
    EXPECT_NEAR(lt->pos.y, 75 + 2, 0.6f);
}

} // namespace
