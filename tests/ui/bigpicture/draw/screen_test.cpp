// Big picture drawing, frame by frame without a window: what the screen, the page area and the
// menu overlay paint and where, read back from the draw lists.

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "draw_fixture.hpp"
#include "ui/bigpicture/draw_internal.hpp"
#include "ui/bigpicture/draw_parts.hpp"

namespace {

using namespace std::chrono_literals;
using bigpicture::BigPicture;
using bigpicture::QuickMenu;
using bigpicture::Tab;
using bigpicture::draw::Button;
using bigpicture::draw::Hint;
using test::BigPictureScreen;
namespace draw = bigpicture::draw;


TEST(BigPictureParts, ClockFadePulseAndColours)
{
    struct Clock {
        int h, m;
        const char* text;
    };
    for (const Clock& c : {Clock{11, 59, "11:59 AM"}, Clock{12, 0, "12:00 PM"}, Clock{0, 5, "12:05 AM"},
                           Clock{23, 7, "11:07 PM"}})
        EXPECT_EQ(draw::clock_text(c.h, c.m), c.text);

    EXPECT_NEAR(draw::entry_opacity(0.1f), 1 - std::pow(1 - 0.1 / 0.35, 3), 1e-5);
    EXPECT_NEAR(draw::entry_opacity(0.1f), 0.64, 0.01);
    EXPECT_EQ(draw::entry_opacity(0.35f), 1.0f);
    EXPECT_EQ(draw::entry_opacity(2.0f), 1.0f);
    EXPECT_EQ(draw::entry_opacity(0.0f), 0.0f);

    // Premultiplied bytes to the painter's straight alpha.
    EXPECT_EQ(ui::style::from_premultiplied(34, 34, 34, 34), IM_COL32(255, 255, 255, 34));
    EXPECT_EQ(ui::style::from_premultiplied(0, 0, 0, 170), IM_COL32(0, 0, 0, 170));
    // The backdrop's glow: every byte × 0.55; alpha 255 becomes 140.
    EXPECT_EQ(draw::scaled(IM_COL32(100, 40, 20, 255), 0.55f) >> IM_COL32_A_SHIFT, 140u);
    // The innermost glow ring is the brightest, the outermost nearly gone; the pulse stays 0.34–0.50.
    EXPECT_GT(draw::glow_colour(1, 0.5f) >> IM_COL32_A_SHIFT, draw::glow_colour(7, 0.5f) >> IM_COL32_A_SHIFT);
    EXPECT_EQ(draw::glow_colour(1, 0.5f) >> IM_COL32_A_SHIFT, static_cast<ImU32>(std::lround(255 * 0.875 * 0.875 * 0.5)));
    for (double t : {0.0, 0.3, 1.0, 2.7}) {
        EXPECT_GE(draw::pulse(t), 0.34f - 1e-6f);
        EXPECT_LE(draw::pulse(t), 0.50f + 1e-6f);
    }
    EXPECT_EQ(draw::mix(ui::style::text_secondary, IM_COL32_WHITE, 0.6f), IM_COL32(0xa0 + (255 - 0xa0) * 6 / 10, 0xa0 + (255 - 0xa0) * 6 / 10,
                                                          static_cast<int>(0xaa + (255 - 0xaa) * 0.6f), 255));
}

// The top bar and the hints bar at both screen sizes.
TEST(BigPictureScreen, TopBarAndHintsFollowTheScreenEdges)
{
    for (const ImVec2 size : {ImVec2(1920, 1080), ImVec2(1280, 720)}) {
        SCOPED_TRACE(size.x);
        BigPictureScreen s(size);
        s.core.set_apps({test::sample_app("alpha", "Alpha")});
        s.record.focus_in_page = false;
        s.draw();

        // The key chips without a controller: "Q" with its left edge at 64, centred on y 38.
        const auto q = s.ui.text_rect("Q");
        ASSERT_TRUE(q);
        EXPECT_NEAR(q->center().y, 38, 1.5);
        const float q_chip = draw::key_chip_width(s.ui.ctx(), "Q");
        EXPECT_NEAR(q->center().x, 64 + q_chip / 2, 1.0);
        ASSERT_TRUE(s.ui.find_text("E"));

        // Tabs: the current one IM_COL32_WHITE, the others grey, each label centred in its pill; the first
        // pill starts 14 right of the chip.
        const auto home = s.ui.text_rect("Home");
        ASSERT_TRUE(home);
        EXPECT_EQ(s.ui.find_text("Home")->color, IM_COL32_WHITE);
        EXPECT_EQ(s.ui.find_text("Library")->color, ui::style::text_secondary);
        EXPECT_NEAR(home->min.x, 64 + q_chip + 14 + 18, 1.0);
        EXPECT_NEAR(home->center().y, 38, 1.5);
        const auto library = s.ui.text_rect("Library");
        EXPECT_NEAR(library->min.x, home->max.x + 18 + 6 + 18, 1.0);

        // The clock's right edge 64 from the right (no social hub here).
        const auto* clock = s.ui.find_text_containing("M");
        bool found_clock = false;
        for (const auto& t : s.ui.texts())
            if (t.text.ends_with(" AM") || t.text.ends_with(" PM")) {
                const auto r = s.ui.text_rect(t.text);
                EXPECT_NEAR(r->max.x, size.x - 64, 1.0);
                EXPECT_NEAR(r->center().y, 38, 1.5);
                found_clock = true;
            }
        EXPECT_TRUE(found_clock);
        (void)clock;

        // Focus on the tab strip: Select and Menu, on key chips, right to left from W − 64.
        const auto menu = s.ui.text_rect("Menu");
        ASSERT_TRUE(menu);
        EXPECT_NEAR(menu->max.x, size.x - 64, 1.0);
        EXPECT_NEAR(menu->center().y, size.y - 28, 1.5);
        const auto m_chip = s.ui.text_rect("M");
        ASSERT_TRUE(m_chip);
        EXPECT_NEAR(m_chip->center().x, menu->min.x - 10 - draw::key_chip_width(s.ui.ctx(), "M") / 2, 1.0);
        const auto select = s.ui.text_rect("Select");
        ASSERT_TRUE(select);
        const auto enter = s.ui.text_rect("Enter");
        ASSERT_TRUE(enter);
        EXPECT_NEAR(select->max.x, m_chip->center().x - draw::key_chip_width(s.ui.ctx(), "M") / 2 - 30, 1.0);
        const auto left = s.ui.text_rect("Arrow keys to move · Enter to select");
        ASSERT_TRUE(left);
        EXPECT_NEAR(left->min.x, 64, 0.5);
        EXPECT_NEAR(left->center().y, size.y - 28, 1.5);

        // The bottom bar fills the last 54 points.
        const auto bar = s.ui.color_bounds(ui::style::from_premultiplied(16, 16, 17, 247));
        ASSERT_TRUE(bar);
        EXPECT_NEAR(bar->min.y, size.y - 54, 0.5);
        EXPECT_NEAR(bar->max.y, size.y, 0.5);
        EXPECT_NEAR(bar->max.x, size.x, 0.5);
    }
}

TEST(BigPictureScreen, TheDetailsPageDimsTheCurrentTabAndTheStripHoldsNoHighlight)
{
    BigPictureScreen s(ImVec2(1280, 720), BigPictureScreen::Edges::Sharp);
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    s.record.focus_in_page = false;
    s.draw();
    EXPECT_TRUE(s.ui.color_bounds(ui::style::from_premultiplied(34, 34, 34, 34)));
    EXPECT_TRUE(s.record.highlight); // the Home pill

    s.record.details = bigpicture::AppDetails{"alpha", {}};
    s.draw();
    EXPECT_FALSE(s.ui.color_bounds(ui::style::from_premultiplied(34, 34, 34, 34)));
    const auto pill = s.ui.color_bounds(ui::style::from_premultiplied(18, 18, 18, 18));
    ASSERT_TRUE(pill);
    EXPECT_NEAR(pill->height(), 42, 0.01);
    EXPECT_FALSE(s.record.highlight);
}

TEST(BigPictureScreen, HintsFollowTheFocusAndTheMenu)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    s.core.apps[0].newest = test::sample_build("alpha", "1.0");
    s.install("beta", "2.0");
    using H = std::vector<Hint>;
    const H tab_strip{{"Select", Button::Select}, {"Menu", Button::Menu}};
    const H app_item_tail{{"Back", Button::Back}, {"Favorite", Button::Favorite}, {"Options", Button::Options},
                          {"Menu", Button::Menu}};
    auto with = [](Hint first, const H& tail) {
        H out{std::move(first)};
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };

    s.record.focus_in_page = false;
    EXPECT_EQ(s.hints(), tab_strip);

    // Library lists Beta (installed): its tile opens it.
    s.record.tab = Tab::Library;
    s.record.focus_in_page = true;
    EXPECT_EQ(s.hints(), with({"Open", Button::Select}, app_item_tail));

    // Store: Alpha can be installed; on its details page the chip is the primary action.
    s.record.tab = Tab::Store;
    s.record.details = bigpicture::AppDetails{"alpha", {}};
    EXPECT_EQ(s.hints(), with({"Install", Button::Select}, app_item_tail));
    s.record.details = bigpicture::AppDetails{"beta", {}};
    EXPECT_EQ(s.hints(), with({"Play", Button::Select}, app_item_tail));
    // A focused position past the page: no focused item.
    s.record.details->focus.row = 40;
    EXPECT_EQ(s.hints(), (H{{"Back", Button::Back}, {"Menu", Button::Menu}}));
    s.record.details.reset();

    // An empty Library offers only the Store button, which names no app.
    s.core.state.installed.clear();
    s.record.tab = Tab::Library;
    EXPECT_EQ(s.hints(), (H{{"Select", Button::Select}, {"Back", Button::Back}, {"Menu", Button::Menu}}));

    // Menus: Adjust only on Volume and setting rows; the back hint names what back does.
    s.record.menu = bigpicture::big_picture_menu();
    EXPECT_EQ(s.hints(), (H{{"Select", Button::Select}, {"Close", Button::Back}}));
    s.record.menu->selected = 2; // Volume
    EXPECT_EQ(s.hints(), (H{{"Adjust", Button::Adjust}, {"Select", Button::Select}, {"Close", Button::Back}}));
    s.record.outside = bigpicture::OutsidePage{"beta", false};
    s.record.menu = bigpicture::app_menu_entries(s.view(), "beta");
    EXPECT_EQ(s.hints(), (H{{"Select", Button::Select}, {"Back to game", Button::Back}}));
    s.record.menu = bigpicture::controller_menu(s.view(), bigpicture::SettingsScope::app("beta"));
    EXPECT_EQ(s.hints(), (H{{"Adjust", Button::Adjust}, {"Select", Button::Select}, {"Back", Button::Back}}));
    s.record.menu = bigpicture::quit_menu(s.view(), 1);
    EXPECT_EQ(s.hints(), (H{{"Select", Button::Select}, {"Back", Button::Back}}));
}

TEST(BigPictureScreen, TheEntryFadeAndTheRepaintPolicy)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    // 0.1 s after entering (the frame step moves the clock 16 ms before drawing).
    s.record.entered_at = s.ui.now() + 16ms - 100ms;
    const auto before = s.ui.ctx().repaint_requests();
    s.draw();
    EXPECT_GT(s.ui.ctx().repaint_requests(), before);
    // The backdrop's first vertex carries #101012 at the fade's opacity.
    const ImDrawList* list = s.panel_list();
    ASSERT_TRUE(list);
    bool found = false;
    for (const ImDrawVert& v : list->VtxBuffer)
        if ((v.col & 0x00ffffff) == (IM_COL32(0x10, 0x10, 0x12, 0) & 0x00ffffff)) {
            EXPECT_EQ(v.col >> IM_COL32_A_SHIFT, static_cast<ImU32>(std::lround(255 * draw::entry_opacity(0.1f))));
            found = true;
            break;
        }
    EXPECT_TRUE(found);

    // Settled with a menu open: no highlight pulses, nothing moves, and the only repaint asked for
    // is the clock's within 20 s.
    s.record.entered_at = s.ui.now() - 10s;
    s.record.menu = bigpicture::big_picture_menu();
    for (int i = 0; i < 60; ++i) s.draw();
    s.ui.ctx().clear_repaint_deadline(s.ui.now() + 1h);
    const auto settled = s.ui.ctx().repaint_requests();
    s.draw();
    s.draw();
    EXPECT_EQ(s.ui.ctx().repaint_requests(), settled);
    const auto deadline = s.ui.ctx().repaint_deadline();
    ASSERT_TRUE(deadline);
    EXPECT_GE(*deadline - s.ui.now(), 19s);

    // Without the menu the focus highlight pulses: a frame every 33 ms, still no immediate repaints.
    s.record.menu.reset();
    for (int i = 0; i < 60; ++i) s.draw();
    s.ui.ctx().clear_repaint_deadline(s.ui.now() + 1h);
    const auto pulsing = s.ui.ctx().repaint_requests();
    s.draw();
    EXPECT_EQ(s.ui.ctx().repaint_requests(), pulsing);
    ASSERT_TRUE(s.ui.ctx().repaint_deadline());
    EXPECT_LE(*s.ui.ctx().repaint_deadline() - s.ui.now(), 33ms);
}

} // namespace
