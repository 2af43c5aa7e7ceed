/*
 * Drives the moon button with its menu and the settings section through real pointer input in a
 * headless toolkit. The controls read a view and report a choice by appending an action; the tests
 * never apply these actions, so the view stays as the test set it. A typical test sets the view,
 * draws, clicks a text it located in the last frame and reads the collected changes. The last test
 * instead renders both controls into an image and counts coloured pixels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <imgui.h>

#include "support/screenshot.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/fonts/fonts.hpp"
#include "dnd/mode.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

using dnd::DndChange;
using dnd::Manual;

namespace {

using DndScreenshot = test::DisplayTest;

// The exact colours of the moon and the status text when the mode is on (amber) and off (dim);
// drawn shapes are looked up by them.
constexpr ImU32 amber = IM_COL32(244, 172, 60, 255);
constexpr ImU32 dim = IM_COL32(105, 105, 115, 255);
const ImVec2 button_centre(100, 100);

// Real time, because the end of a choice depends on the moment of the click. Tests read it before
// and after a click and accept a result that fits between.
std::int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The test framework builds a new fixture for each test, but within one test the actions pile up
// until they are cleared.
struct DndTest : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    dnd::MenuView view; // what the controls read: built here, no application object needed
    ui::Actions actions;

    void button(const toolkit::Context& ctx)
    {
        // The id depends on the current window, so this must run inside a frame; the same window
        // gives the same id each time.
        dnd::dnd_button(view, ctx, ImGui::GetID("dnd"), actions, button_centre);
    }
    void section(const toolkit::Context& ctx)
    {
        // The fixed position and width keep the block away from the button's place; the group and
        // the item width must be closed in reverse order.
        ImGui::SetCursorScreenPos(ImVec2(300, 40));
        ImGui::BeginGroup();
        ImGui::PushItemWidth(300);
        dnd::settings_section(view, ctx, actions);
        ImGui::PopItemWidth();
        ImGui::EndGroup();
    }
    void frame(const toolkit::Headless::Draw& draw) { ui.frame_in_window(draw); }
    // Each input step gets its own frame: the control first sees the hover, then the press, then
    // the release. Button 0 is the left one and 1 the right one.
    void click(ImVec2 at, const toolkit::Headless::Draw& draw, int mouse = 0)
    {
        ui.mouse_move(at);
        frame(draw);
        ui.mouse_button(mouse, true);
        frame(draw);
        ui.mouse_button(mouse, false);
        frame(draw);
    }
    // Keeps the order of the actions and drops other kinds, so a test can compare the whole list
    // and notice a doubled change too.
    std::vector<DndChange> changes() const
    {
        std::vector<DndChange> out;
        for (const ui::UiAction& a : actions)
            if (const auto* set = a.get<ui::UiAction::SetDoNotDisturb>()) out.push_back(set->change);
        return out;
    }
};

TEST_F(DndTest, MoonButtonTurnsOffWhenOnAndOnWhenOff)
{
    // pushed is the change a left click must report and moon the colour before that click. Turning
    // on from off has no end time, while both forms of on lead to plain off.
    struct Case {
        const char* name;
        Manual manual;
        DndChange pushed;
        ImU32 moon;
    };
    const Case cases[] = {
        {"off", Manual::unset(), DndChange::on(std::nullopt), dim},
        {"always", Manual::on(std::nullopt), DndChange::off(), amber},
        {"timed", Manual::on(unix_now() + 600), DndChange::off(), amber},
    };
    auto draw = [&](const toolkit::Context& ctx) { button(ctx); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the list would still hold the change of the previous row.
        actions.clear();
        view.settings.manual = c.manual;
        // The pointer rests far from the button, so the colour and size are measured without
        // hover.
        ui.mouse_move(ImVec2(600, 600));
        frame(draw);
        auto moon = ui.color_bounds(c.moon);
        ASSERT_TRUE(moon);
        // The moon may be 13.1 px high and must stay within 6.6 px left and right of the button's
        // centre.
        EXPECT_LE(moon->max.y - moon->min.y, 13.1f);
        EXPECT_GE(moon->min.x, button_centre.x - 6.6f);
        EXPECT_LE(moon->max.x, button_centre.x + 6.6f);
        click(button_centre, draw);
        EXPECT_EQ(changes(), std::vector<DndChange>{c.pushed});
    }
}

TEST_F(DndTest, HoverTextNamesTheWaitingNotices)
{
    auto draw = [&](const toolkit::Context& ctx) { button(ctx); };
    ui.mouse_move(button_centre);
    // The hover text need not be there in the first frame, so a few frames pass before the check.
    for (int i = 0; i < 3; ++i) frame(draw);
    EXPECT_TRUE(ui.find_text_containing("Click to turn on · right-click for how long"));

    view.settings.manual = Manual::on(std::nullopt);
    struct Case {
        std::size_t held;
        const char* line;
    };
    // The line breaks are part of the searched text, which also proves the order of the lines. One
    // waiting notice takes the singular, five the plural.
    for (const Case& c : {Case{1, "on until you turn it off\n1 notification waiting\nClick to turn off"},
                          Case{5, "\n5 notifications waiting\n"}}) {
        view.held = c.held;
        for (int i = 0; i < 3; ++i) frame(draw);
        EXPECT_TRUE(ui.find_text_containing(c.line)) << c.line;
    }
}

TEST_F(DndTest, RightClickMenuChoosesTomorrowAndCloses)
{
    auto draw = [&](const toolkit::Context& ctx) { button(ctx); };
    // The right button opens the menu and must not report a change by itself.
    click(button_centre, draw, 1);
    ASSERT_TRUE(ui.find_text("Tomorrow"));
    EXPECT_TRUE(ui.find_text("Do not disturb"));
    EXPECT_TRUE(changes().empty());

    auto chip = ui.text_rect("Tomorrow");
    ASSERT_TRUE(chip);
    // The target day changes at 4:00 local time. If that moment falls between the two readings,
    // either result is right, so both are accepted below.
    const std::int64_t before = unix_now();
    click(chip->center(), draw);
    const std::int64_t after = unix_now();
    ASSERT_EQ(changes().size(), 1u);
    const DndChange got = changes()[0];
    EXPECT_EQ(got.kind, DndChange::Kind::On);
    ASSERT_TRUE(got.until);
    EXPECT_TRUE(*got.until == dnd::tomorrow_morning(before, dnd::local_offset(before)) ||
                *got.until == dnd::tomorrow_morning(after, dnd::local_offset(after)));
    // The zone offset is taken at the chosen instant itself, so the text is the local time at
    // which the mode ends.
    EXPECT_EQ(dnd::clock_text(*got.until, dnd::local_offset(*got.until)), "8:00");
    // The closed menu is gone from the drawn texts only after another frame.
    frame(draw);
    EXPECT_FALSE(ui.find_text("Tomorrow")) << "the menu closes on a choice";
}

TEST_F(DndTest, SettingsSectionChipsAndCheckboxes)
{
    auto draw = [&](const toolkit::Context& ctx) { section(ctx); };
    frame(draw);
    const toolkit::DrawnText* status = ui.find_text("Off");
    ASSERT_TRUE(status);
    ASSERT_TRUE(ui.find_text("Do not disturb"));
    EXPECT_EQ(ui.find_text("Do not disturb")->color, IM_COL32(245, 245, 247, 255));

    struct Case {
        const char* target;
        DndChange::Kind kind;
    };
    // Two chips that turn the mode on and two checkboxes, each found and clicked by its label.
    const Case cases[] = {
        {"1 hour", DndChange::Kind::On},
        {"Always", DndChange::Kind::On},
        {"Automatically while playing", DndChange::Kind::Auto},
        {"Let game invites through", DndChange::Kind::InvitesThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        actions.clear();
        // Draws again before the label is located, so the click goes to its current place.
        frame(draw);
        auto rect = ui.text_rect(c.target);
        ASSERT_TRUE(rect);
        const std::int64_t before = unix_now();
        click(rect->center(), draw);
        const std::int64_t after = unix_now();
        ASSERT_EQ(changes().size(), 1u);
        const DndChange got = changes()[0];
        EXPECT_EQ(got.kind, c.kind);
        // One hour is counted from the click, so the end lies between the two readings plus 3600
        // s.
        if (std::string_view(c.target) == "1 hour") {
            ASSERT_TRUE(got.until);
            EXPECT_GE(*got.until, before + 3600);
            EXPECT_LE(*got.until, after + 3600);
        }
        if (std::string_view(c.target) == "Always") {
            EXPECT_EQ(got.until, std::nullopt);
        }
        // Both checkboxes are on by default and no change is applied to the view, so a click
        // reports false.
        if (c.kind == DndChange::Kind::Auto || c.kind == DndChange::Kind::InvitesThrough) {
            EXPECT_FALSE(got.value) << "both start checked";
        }
        EXPECT_TRUE(ui.find_text(c.target)) << "the settings menu stays open";
    }
}

TEST_F(DndTest, SelectedChipAndStatusFollowTheMode)
{
    auto draw = [&](const toolkit::Context& ctx) { section(ctx); };
    const std::int64_t now = unix_now();
    // This is about four hours away or more, because the target moves to the next day at 4:00. The
    // status therefore shows a clock time and not minutes.
    const std::int64_t morning = dnd::tomorrow_morning(now, dnd::local_offset(now));
    // An end in 1800 s is not tomorrow morning, so it selects the "1 hour" chip. Minutes round up,
    // so the text stays at 30 even when a few seconds pass before drawing.
    struct Case {
        const char* name;
        Manual manual;
        const char* selected;
        std::string status;
    };
    const Case cases[] = {
        {"off", Manual::unset(), "Off", "Off"},
        {"tomorrow", Manual::on(morning), "Tomorrow", "On until 8:00"},
        {"half an hour", Manual::on(now + 1800), "1 hour", "On for 30 more min"},
        {"always", Manual::on(std::nullopt), "Always", "On until you turn it off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.settings.manual = c.manual;
        frame(draw);
        for (const char* chip : {"1 hour", "Tomorrow", "Always"}) {
            const toolkit::DrawnText* t = ui.find_text(chip);
            ASSERT_TRUE(t) << chip;
            // Compares two truths: the selected chip must have the dark text and the others must
            // not. In the "off" row no name matches, so none of the three may be dark.
            EXPECT_EQ(t->color == ui::style::dark_text, std::string_view(chip) == c.selected) << chip;
        }
        // "Off" is both a chip and the off status: the status is the dim one.
        if (std::string_view(c.name) != "off") {
            const toolkit::DrawnText* s = ui.find_text(c.status);
            ASSERT_TRUE(s) << c.status;
            EXPECT_EQ(s->color, amber);
        } else {
            bool dim_status = false;
            // A lookup by text alone could return the chip, so every drawn text is checked for the
            // pair of word and colour.
            for (const toolkit::DrawnText& t : ui.texts()) dim_status |= t.text == "Off" && t.color == dim;
            EXPECT_TRUE(dim_status);
        }
    }
}

TEST_F(DndScreenshot, SettingsBlockAndMenu)
{
    // What must last from frame to frame; the returned draw function shares ownership, since the
    // setup function has ended by then.
    struct Scene {
        dnd::MenuView view;
        ui::Actions actions;
        bool opened = false;
    };
    auto image = test::screenshot("Do not disturb", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto scene = std::make_shared<Scene>();
        // An end in 25 minutes gives an amber moon and an amber status.
        scene->view.settings.manual = Manual::on(unix_now() + 1500);
        scene->view.held = 3;
        return [scene](const toolkit::Context& c) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            ImVec2 o = ImGui::GetWindowPos();
            // A settings-menu-like panel holding the block.
            list->AddRectFilled(ImVec2(o.x + 40, o.y + 40), ImVec2(o.x + 380, o.y + 220), ui::style::dialog, 14);
            list->AddRect(ImVec2(o.x + 40, o.y + 40), ImVec2(o.x + 380, o.y + 220), ui::style::outline, 14);
            ImGui::SetCursorScreenPos(ImVec2(o.x + 60, o.y + 60));
            ImGui::BeginChild("settings", ImVec2(300, 150), false, ImGuiWindowFlags_NoScrollbar);
            dnd::settings_section(scene->view, c, scene->actions);
            ImGui::EndChild();
            // The moon button as the friends dock shows it, with its menu open below it.
            const ImGuiID id = ImGui::GetID("dnd");
            list->AddRectFilled(ImVec2(o.x + 440, o.y + 40), ImVec2(o.x + 760, o.y + 84), ui::style::panel, 10);
            // Popup names are hashed with the id stack, so the menu must be opened under the
            // button's id for the button to find it open.
            ImGui::PushID(static_cast<int>(id));
            // Opened in the first frame only; the flag keeps later frames from opening it again.
            if (!scene->opened) ImGui::OpenPopup("dnd-menu");
            scene->opened = true;
            ImGui::PopID();
            // The position applies to the next window that begins, here the menu, so it is set
            // right before the button is drawn.
            ImGui::SetNextWindowPos(ImVec2(o.x + 500, o.y + 90));
            dnd::dnd_button(scene->view, c, id, scene->actions, ImVec2(o.x + 730, o.y + 62));
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(test::count_pixels(*image, amber), 40u) << "the moons and the status in amber";
}

} // namespace
