// The menu overlay: the panel's size from its rows and scope, the rows and their sliders and
// values, the controller column.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "draw_fixture.hpp"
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
        BigPictureScreen s(ImVec2(1920, 1080));
        s.fx.set_apps({});
        s.record.menu = menu_of(c.rows, c.scope);
        s.draw();
        const auto panel = s.ui.color_bounds(panel_fill);
        ASSERT_TRUE(panel);
        // (The fill's rounded edge loses half a point to its anti-aliased fringe on each side.)
        EXPECT_NEAR(panel->width(), c.width, 1.0);
        EXPECT_NEAR(panel->height(), c.height, 1.0);
        EXPECT_NEAR(panel->center().x, 960, 0.5);
        EXPECT_NEAR(panel->center().y, 540, 0.5);
        // The title 32 in and 30 down; the first row's label 16 + 18 in, centred 86 + 27 down.
        const auto title = s.ui.text_rect("Menu");
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->min.x, panel->min.x + 32, 0.5);
        EXPECT_NEAR(title->min.y, panel->min.y + 30, 0.5);
        const auto row = s.ui.text_rect("Resume");
        ASSERT_TRUE(row);
        EXPECT_NEAR(row->min.x, panel->min.x + 34, 0.5);
        EXPECT_NEAR(row->center().y, panel->min.y + 86 + 27, 1.5);
        // The selected row is IM_COL32_WHITE, the others dimmer.
        int white_rows = 0;
        for (const auto& t : s.ui.texts())
            if (t.text == "Resume") white_rows += t.color == IM_COL32_WHITE;
        EXPECT_EQ(white_rows, 1);
    }
}

TEST(BigPictureMenu, SlidersAndValues)
{
    BigPictureScreen s(ImVec2(1920, 1080));
    s.fx.set_apps({});
    auto& state = s.fx.app().state;
    auto volume_fill = [&]() -> float {
        s.record.menu = bigpicture::big_picture_menu();
        s.draw();
        const auto fill = s.ui.color_bounds(blue);
        return fill ? fill->width() : 0.0f;
    };
    // An unset volume reads 60 %; muted reads 0 % with an empty slider even with a saved volume.
    EXPECT_NEAR(volume_fill(), 90, 1.0);
    EXPECT_TRUE(s.ui.find_text("60%"));
    state.ui_volume = 80;
    state.ui_muted = true;
    EXPECT_EQ(volume_fill(), 0);
    EXPECT_TRUE(s.ui.find_text("0%"));
    state.ui_muted = false;
    EXPECT_NEAR(volume_fill(), 120, 1.0);
    EXPECT_TRUE(s.ui.find_text("80%"));

    // The dead zone's knob: the track's left end at 0.05, its right end at 0.40.
    const QuickMenu settings = bigpicture::controller_menu(s.fx.app(), SettingsScope::global());
    const MenuRow deadzone{RowKind::Setting, Setting::Deadzone};
    const MenuRow rumble{RowKind::Setting, Setting::Rumble};
    for (float dz : {0.05f, 0.40f}) {
        state.input.apply_change(std::nullopt, controllers::InputChange{controllers::change::Deadzone{dz}});
        EXPECT_NEAR(draw::slider_fraction(s.fx.app(), settings, deadzone), dz == 0.05f ? 0 : 1, 1e-4);
    }
    state.input.apply_change(std::nullopt, controllers::InputChange{controllers::change::Rumble{0}});
    EXPECT_EQ(draw::slider_fraction(s.fx.app(), settings, rumble), 0);
    EXPECT_EQ(draw::row_value(s.fx.app(), settings, rumble), "Off");
    // Values never carry their remark in brackets.
    const MenuRow swap{RowKind::Setting, Setting::SwapConfirm};
    EXPECT_EQ(draw::row_value(s.fx.app(), settings, swap).find(" ("), std::string::npos);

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
    EXPECT_NEAR(fill->width(), 150, 1.0);
    const auto panel = draw::menu_panel_rect(toolkit::Rect{ImVec2(0, 0), ImVec2(1920, 1080)}, only);
    EXPECT_NEAR(fill->min.x, panel.min.x + 16 + 608 - 250, 1.0);
}

TEST(BigPictureMenu, TheControllerColumnWithoutPads)
{
    BigPictureScreen s(ImVec2(1920, 1080));
    s.fx.set_apps({test::sample_app("alpha", "Alpha")});
    s.fx.app().pads.reset();
    s.record.menu = bigpicture::controller_menu(s.fx.app(), SettingsScope::app("alpha"));
    s.draw();
    const auto panel = s.ui.color_bounds(panel_fill);
    ASSERT_TRUE(panel);
    const auto connected = s.ui.text_rect("CONNECTED");
    ASSERT_TRUE(connected);
    EXPECT_NEAR(connected->min.x, panel->min.x + 648, 0.5);
    EXPECT_NEAR(connected->min.y, panel->min.y + 90, 0.5);
    const auto none = s.ui.text_rect("No controller connected");
    ASSERT_TRUE(none);
    EXPECT_NEAR(none->min.y, panel->min.y + 118, 0.5);
    EXPECT_FALSE(s.ui.find_text_containing("Move the sticks"));
    // The hints bar shows the menu's hints, and no highlight is painted over the overlay.
    EXPECT_TRUE(s.ui.find_text("Adjust"));
}

TEST(BigPictureMenu, PowerTexts)
{
    using K = pad::PadPower::Kind;
    EXPECT_EQ(draw::power_text({K::Wired}), "Wired");
    EXPECT_EQ(draw::power_text({K::Battery, 80}), "Battery 80%");
    EXPECT_EQ(draw::power_text({K::Charging, 40}), "Charging · 40%");
    EXPECT_EQ(draw::power_text({K::Charged}), "Charged");
    EXPECT_EQ(draw::power_text({K::Unknown}), "");
}

} // namespace
