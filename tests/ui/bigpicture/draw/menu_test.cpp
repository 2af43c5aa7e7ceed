// The menu overlay: the panel's size from its rows and scope, the rows and their sliders and
// values, the controller column.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "controllers/wizard.hpp"
#include "draw_fixture.hpp"
#include "ui/controllers/fake_pads.hpp"
#include "ui/bigpicture/draw_parts.hpp"

namespace {

using bigpicture::MenuRow;
using bigpicture::QuickMenu;
using bigpicture::RowKind;
using bigpicture::Setting;
using bigpicture::SettingsScope;
using test::BigPictureScreen;
namespace draw = bigpicture::draw;

constexpr ImU32 panel_fill = IM_COL32(0x1c, 0x1e, 0x25, 255);
constexpr ImU32 blue = IM_COL32(0x00, 0x74, 0xe4, 255);
const toolkit::Rect screen{ImVec2(0, 0), ImVec2(1920, 1080)};
// Drawn with Edges::Sharp, a fill's vertices lie on its rectangle: up to float sums.
constexpr double exact = 0.01;

// The panel's fill is painted on the rectangle its layout function gives.
void expect_panel_fill_on(const toolkit::Headless& ui, const toolkit::Rect& panel)
{
    const auto fill = ui.color_bounds(panel_fill);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->min.x, panel.min.x, exact);
    EXPECT_NEAR(fill->min.y, panel.min.y, exact);
    EXPECT_NEAR(fill->max.x, panel.max.x, exact);
    EXPECT_NEAR(fill->max.y, panel.max.y, exact);
}

QuickMenu menu_of(std::size_t rows, SettingsScope scope)
{
    QuickMenu menu;
    menu.title = "Menu";
    menu.scope = std::move(scope);
    for (std::size_t i = 0; i < rows; ++i) menu.rows.push_back(MenuRow{RowKind::Resume});
    return menu;
}

TEST(BigPictureMenu, ThePanelFollowsItsRowsAndScope)
{
    struct Case {
        std::size_t rows;
        SettingsScope scope;
        float width, height;
    };
    const std::vector<Case> cases = {
        {3, SettingsScope::none(), 480, 290},
        {5, SettingsScope::none(), 480, 410},
        {8, SettingsScope::global(), 1180, 590},
        {5, SettingsScope::app("alpha"), 1180, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        BigPictureScreen s(ImVec2(1920, 1080), BigPictureScreen::Edges::Sharp);
        s.core.set_apps({});
        s.record.menu = menu_of(c.rows, c.scope);
        const toolkit::Rect panel = draw::menu_panel_rect(screen, *s.record.menu);
        EXPECT_FLOAT_EQ(panel.width(), c.width);
        EXPECT_FLOAT_EQ(panel.height(), c.height);
        EXPECT_FLOAT_EQ(panel.center().x, 960);
        EXPECT_FLOAT_EQ(panel.center().y, 540);
        // The fill is painted on that rectangle.
        s.draw();
        expect_panel_fill_on(s.ui, panel);
        // The title 32 in and 30 down; the first row's label 16 + 18 in, centred 86 + 27 down.
        const auto title = s.ui.text_rect("Menu");
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->min.x, panel.min.x + 32, 0.5);
        EXPECT_NEAR(title->min.y, panel.min.y + 30, 0.5);
        const auto row = s.ui.text_rect("Resume");
        ASSERT_TRUE(row);
        EXPECT_NEAR(row->min.x, panel.min.x + 34, 0.5);
        EXPECT_NEAR(row->center().y, panel.min.y + 86 + 27, 1.5);
        // The selected row is IM_COL32_WHITE, the others dimmer.
        int white_rows = 0;
        for (const auto& t : s.ui.texts())
            if (t.text == "Resume") white_rows += t.color == IM_COL32_WHITE;
        EXPECT_EQ(white_rows, 1);
    }
}

TEST(BigPictureMenu, SlidersAndValues)
{
    BigPictureScreen s(ImVec2(1920, 1080), BigPictureScreen::Edges::Sharp);
    s.core.set_apps({});
    auto& state = s.core.state;
    auto volume_fill = [&]() -> float {
        s.record.menu = bigpicture::big_picture_menu();
        s.draw();
        const auto fill = s.ui.color_bounds(blue);
        return fill ? fill->width() : 0.0f;
    };
    // An unset volume reads 60 %; muted reads 0 % with an empty slider even with a saved volume.
    EXPECT_NEAR(volume_fill(), 90, exact);
    EXPECT_TRUE(s.ui.find_text("60%"));
    state.ui_volume = 80;
    state.ui_muted = true;
    EXPECT_EQ(volume_fill(), 0);
    EXPECT_TRUE(s.ui.find_text("0%"));
    state.ui_muted = false;
    EXPECT_NEAR(volume_fill(), 120, exact);
    EXPECT_TRUE(s.ui.find_text("80%"));

    // The dead zone's knob: the track's left end at 0.05, its right end at 0.40.
    const QuickMenu settings = bigpicture::controller_menu(s.view(), SettingsScope::global());
    const MenuRow deadzone{RowKind::Setting, Setting::Deadzone};
    const MenuRow rumble{RowKind::Setting, Setting::Rumble};
    for (float dz : {0.05f, 0.40f}) {
        state.input.apply_change(std::nullopt, controllers::InputChange{controllers::change::Deadzone{dz}});
        EXPECT_NEAR(draw::slider_fraction(s.view(), settings, deadzone), dz == 0.05f ? 0 : 1, 1e-4);
    }
    state.input.apply_change(std::nullopt, controllers::InputChange{controllers::change::Rumble{0}});
    EXPECT_EQ(draw::slider_fraction(s.view(), settings, rumble), 0);
    EXPECT_EQ(draw::row_value(s.view(), settings, rumble), "Off");
    // Values never carry their remark in brackets.
    const MenuRow swap{RowKind::Setting, Setting::SwapConfirm};
    EXPECT_EQ(draw::row_value(s.view(), settings, swap).find(" ("), std::string::npos);

    // Drawn: the dead zone at 0.40 fills the whole 150-point track.
    state.input.apply_change(std::nullopt, controllers::InputChange{controllers::change::Deadzone{0.40f}});
    QuickMenu only;
    only.title = "Controllers";
    only.scope = SettingsScope::global();
    only.rows = {deadzone};
    s.record.menu = only;
    s.draw();
    const auto fill = s.ui.color_bounds(blue);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->width(), 150, exact);
    const auto panel = draw::menu_panel_rect(screen, only);
    EXPECT_NEAR(fill->min.x, panel.min.x + 16 + 608 - 250, exact);
}

TEST(BigPictureMenu, TheControllerColumnWithoutPads)
{
    BigPictureScreen s(ImVec2(1920, 1080));
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    s.core.pads.reset();
    s.record.menu = bigpicture::controller_menu(s.view(), SettingsScope::app("alpha"));
    s.draw();
    const toolkit::Rect panel = draw::menu_panel_rect(screen, *s.record.menu);
    const auto connected = s.ui.text_rect("CONNECTED");
    ASSERT_TRUE(connected);
    EXPECT_NEAR(connected->min.x, panel.min.x + 648, 0.5);
    EXPECT_NEAR(connected->min.y, panel.min.y + 90, 0.5);
    const auto none = s.ui.text_rect("No controller connected");
    ASSERT_TRUE(none);
    EXPECT_NEAR(none->min.y, panel.min.y + 118, 0.5);
    EXPECT_FALSE(s.ui.find_text_containing("Move the sticks"));
    // The hints bar shows the menu's hints, and no highlight is painted over the overlay.
    EXPECT_TRUE(s.ui.find_text("Adjust"));
}

// With a pad the column lists it and shows it live in the figure below, with the glyphs of the
// settings in force; painting the column asks for the reader's fast polls.
TEST(BigPictureMenu, TheControllerColumnShowsTheFirstPadLive)
{
    BigPictureScreen s(ImVec2(1920, 1080));
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    auto& core = s.core;
    test::FakePads pads;
    pads.plug(0, "Xbox Wireless Controller");
    core.pads.emplace(pads.reader());
    ASSERT_TRUE(test::eventually([&] { return !core.pads->connected_pads().empty(); }));
    pads.axis(0, 0, 32767); // the left stick fully right
    ASSERT_TRUE(test::eventually([&] { return core.pads->connected_pads().front().left_x == 1; }));

    // No column, no request.
    s.record.pad_view_drawn = false;
    s.record.menu = bigpicture::big_picture_menu();
    s.draw();
    EXPECT_FALSE(s.record.pad_view_drawn);
    EXPECT_FALSE(s.ui.find_text("LT"));

    s.record.menu = bigpicture::controller_menu(s.view(), SettingsScope::global());
    s.draw();
    EXPECT_TRUE(s.record.pad_view_drawn);
    const toolkit::Rect panel = draw::menu_panel_rect({ImVec2(0, 0), ImVec2(1920, 1080)}, *s.record.menu);
    const float x = panel.min.x + 648, cw = panel.max.x - 32 - x;
    const auto line = s.ui.text_rect("Xbox  ·  Xbox Wireless Controller");
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->min.x, x, 0.5);
    const auto below = s.ui.text_rect("Move the sticks: inside the ring is ignored. This controller can't rumble here.");
    ASSERT_TRUE(below) << "the joystick devices cannot rumble";
    // The figure: 440 : 210 across the column, its bottom 18 above the line under it.
    const float sc = cw / 440, bottom = below->min.y - 18, top = bottom - 210 * sc;
    EXPECT_GE(top, line->max.y);
    const toolkit::Rect area{ImVec2(x - 4, top - 4), ImVec2(x + cw + 4, bottom + 4)};
    const auto outline = s.colour_in(IM_COL32(105, 105, 115, 255), area);
    ASSERT_TRUE(outline);
    EXPECT_NEAR(outline->min.x, x + 14 * sc, 2.5); // the left trigger bar
    EXPECT_NEAR(outline->max.x, x + 426 * sc, 2.5); // the right one
    EXPECT_NEAR(outline->min.y, top + 6 * sc, 2.5);  // the bumpers
    EXPECT_NEAR(outline->max.y, top + 200 * sc, 2.5); // the right stick
    // The left stick's dot sits on its ring's right edge, lit.
    const auto dot = s.colour_in(IM_COL32(245, 245, 247, 255), area);
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->center().x, x + 130 * sc, 1.5);
    EXPECT_NEAR(dot->center().y, top + 85 * sc, 1.5);
    EXPECT_TRUE(s.ui.find_text("LT"));

    // The glyphs follow the settings in force.
    core.state.input.apply_change(std::nullopt,
                                 controllers::InputChange{controllers::change::Glyphs{controllers::GlyphStyle::PlayStation}});
    s.draw();
    EXPECT_TRUE(s.ui.find_text("L2"));
    EXPECT_FALSE(s.ui.find_text("LT"));
}

// The setup wizard's panel takes the overlay whether or not a menu is open; the menu's title and
// rows are then neither painted nor clickable, and the hints are the wizard's.
TEST(BigPictureMenu, TheWizardPanelReplacesTheMenu)
{
    BigPictureScreen s(ImVec2(1920, 1080), BigPictureScreen::Edges::Sharp);
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    pad::ConnectedPad pad;
    pad.name = "Test Pad";
    s.controllers.wizard = controllers::new_wizard(pad, std::nullopt, s.ui.now());
    const ImVec2 volume_row =
        draw::menu_row_rect(draw::menu_panel_rect(screen, bigpicture::big_picture_menu()), bigpicture::big_picture_menu(), 2)
            .center();
    auto click_at = [&](ImVec2 at) {
        s.ui.mouse_move(at);
        s.draw();
        s.ui.mouse_button(0, true);
        s.draw();
        s.ui.mouse_button(0, false);
        return s.draw();
    };
    for (const bool with_menu : {false, true}) {
        SCOPED_TRACE(with_menu);
        if (with_menu) s.record.menu = bigpicture::big_picture_menu();
        s.draw();
        const toolkit::Rect panel = draw::wizard_panel_rect(screen, *s.controllers.wizard);
        EXPECT_FLOAT_EQ(panel.width(), 1000);
        EXPECT_FLOAT_EQ(panel.height(), 2 * 271.90179f);
        EXPECT_FLOAT_EQ(panel.center().x, 960);
        EXPECT_FLOAT_EQ(panel.center().y, 540);
        expect_panel_fill_on(s.ui, panel);
        // Drawn 1.45 times larger, 36 inside the panel.
        const auto title = s.ui.find_text("SET UP TEST PAD  ·  STEP 1 OF 20");
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->size, 11.5f * 1.45f, 0.01);
        const auto title_rect = s.ui.text_rect("SET UP TEST PAD  ·  STEP 1 OF 20");
        EXPECT_NEAR(title_rect->min.x, panel.min.x + 36, 1.0);
        EXPECT_NEAR(title_rect->min.y, panel.min.y + 36, 1.0);
        EXPECT_TRUE(s.ui.find_text_containing("It's skipped in 10 s."));
        EXPECT_FALSE(s.ui.find_text("Big Picture"));
        EXPECT_FALSE(s.ui.find_text("Resume"));
        EXPECT_TRUE(s.ui.find_text("S skips · Backspace goes back · Esc cancels"));
        EXPECT_FALSE(s.ui.find_text("Select")); // no hints on an input step
        EXPECT_EQ(click_at(volume_row), (bigpicture::BigPictureClick{bigpicture::click::Nothing{}}));
        const auto library = s.ui.text_rect("Library");
        ASSERT_TRUE(library);
        EXPECT_EQ(click_at(library->center()), (bigpicture::BigPictureClick{bigpicture::click::Nothing{}}));
    }

    // Nothing moves under the wizard: no frame is asked for at once (its countdown is the frame's
    // own wizard step's to keep going).
    for (int i = 0; i < 30; ++i) s.draw();
    const auto settled = s.ui.ctx().repaint_requests();
    s.draw();
    s.draw();
    EXPECT_EQ(s.ui.ctx().repaint_requests(), settled);

    // The review is taller and has its own hints.
    for (int i = 0; i < controllers::kReviewStep; ++i) controllers::wizard_skip(*s.controllers.wizard, s.ui.now());
    s.draw();
    EXPECT_FLOAT_EQ(draw::wizard_panel_rect(screen, *s.controllers.wizard).height(), 2 * 304.25f);
    const auto fill = s.ui.color_bounds(panel_fill);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->height(), 2 * 304.25, exact);
    EXPECT_TRUE(s.ui.find_text("SET UP TEST PAD  ·  REVIEW"));
    EXPECT_TRUE(s.ui.find_text("Enter saves · Backspace goes back · Esc cancels"));
    using Button = draw::Button;
    EXPECT_EQ(s.hints(), (std::vector<draw::Hint>{{"Save", Button::Select}, {"Back", Button::Back}}));

    // Once it ends the menu is back.
    s.controllers.wizard.reset();
    s.draw();
    EXPECT_TRUE(s.ui.find_text("Resume"));
    EXPECT_FALSE(s.ui.find_text_containing("SET UP"));
}

} // namespace
