/*
 * Drives the controller settings window as a user would: open it, let it settle, find a widget by
 * its drawn text, then click or drag there. Results are checked in the settings in memory, in the
 * saved text from state_json(), and in what the next frames draw. Because input lands at positions
 * measured from the last drawn frame, a frame has to run between a change and whatever depends on
 * its display.
 */
#include <gtest/gtest.h>

#include "controllers/labels.hpp"
#include "rig.hpp"

namespace {

using controllers::ControllerAction;
using A = ControllerAction;
namespace change = controllers::change;

// Shares the rig with the action tests, but here most changes come from simulated mouse input
// rather than direct apply calls.
class ControllerOptions : public ::testing::Test, public test::ControllersRig {
protected:
    void SetUp() override { fx.set_apps({test::sample_app("alpha", "Alpha")}); }
    // Without an id this opens the global settings, with one the settings of that game.
    void open(std::optional<std::string> app_id = std::nullopt)
    {
        apply(A::Open{std::move(app_id)});
        frames(6); // the modal and its auto-sized columns settle over a few frames
    }
    // The check box in front of a label.
    bool click_box(std::string_view text)
    {
        // The box itself has no text to search for, so the click goes 12 points left of the label
        // at its mid-height: a label starting at x = 200 is clicked at 188. False means the label
        // isn't drawn.
        auto r = ui.text_rect(text);
        if (!r) return false;
        ui.click(ImVec2(r->min.x - 12, r->center().y), window());
        return true;
    }
};

TEST_F(ControllerOptions, SwapFollowsANintendoPadUntilSet)
{
    // Drops the current reader so that one on this test's own devices can take its place.
    app().pads.reset();
    test::FakePads nintendo;
    nintendo.plug(0, "Pro Controller", "057e");
    app().pads.emplace(nintendo.reader());
    // The reader finds pads on its own thread, so the test has to wait. It stops on failure
    // because the next line indexes the first pad.
    ASSERT_TRUE(test::eventually([&] { return app().pads->connected_pads().size() == 1; }));
    ASSERT_EQ(app().pads->connected_pads()[0].family, pad::PadFamily::Nintendo);
    open();
    const auto input = app().state.input.effective_for(std::nullopt);
    EXPECT_EQ(controllers::option_value_label(controllers::OptionRow::SwapConfirm, input, pad::PadFamily::Nintendo),
              "On (follows the pad)");
    // Ticked while unset: a click stores false.
    ASSERT_TRUE(click_box("Swap confirm and back (Nintendo style)"));
    // The click has to store an explicit false; a value left unset would go on following the pad
    // and stay on.
    EXPECT_EQ(app().state.input.swap_confirm, false);
    EXPECT_NE(state_json().find("\"swap_confirm\": false"), std::string::npos) << state_json();
    // Asks for the effective settings again, since input was taken before the click.
    EXPECT_EQ(controllers::option_value_label(controllers::OptionRow::SwapConfirm,
                                              app().state.input.effective_for(std::nullopt), pad::PadFamily::Nintendo),
              "Off");
    EXPECT_TRUE(ui.find_text("PlayStation")) << "the glyph chips";
}

TEST_F(ControllerOptions, CheckBoxesAndGlyphChips)
{
    open();
    ASSERT_TRUE(click_box("Invert Y axis"));
    EXPECT_TRUE(app().state.input.invert_y);
    ASSERT_TRUE(click_box("Open games in fullscreen"));
    // This option starts switched on, so one click turns it off.
    EXPECT_FALSE(app().state.input.fullscreen);
    EXPECT_NE(state_json().find("\"fullscreen\": false"), std::string::npos) << state_json();

    ASSERT_TRUE(click("Auto"));
    // The two box clicks above did change settings, so an empty pushed() speaks for this click
    // alone.
    EXPECT_TRUE(pushed().empty()) << "the selected chip sends nothing";
    ASSERT_TRUE(click("PlayStation"));
    EXPECT_EQ(app().state.input.glyphs, controllers::GlyphStyle::PlayStation);
    EXPECT_NE(state_json().find("\"glyphs\": \"playstation\""), std::string::npos) << state_json();
}

TEST_F(ControllerOptions, ResetToDefaultForOneGame)
{
    open("alpha");
    EXPECT_TRUE(ui.find_text("Controller settings · Alpha"));
    EXPECT_TRUE(ui.find_text("Changes here are for this game only; the rest follow Settings → Controllers."));
    // The click succeeds even on a disabled button because it only needs the text; that nothing
    // was sent is what shows the button is inactive.
    ASSERT_TRUE(click("Reset to default"));
    EXPECT_TRUE(pushed().empty()) << "disabled without overrides";

    ASSERT_TRUE(click_box("Invert Y axis"));
    EXPECT_FALSE(app().state.input.invert_y) << "the global setting stays";
    EXPECT_TRUE(app().state.input.effective_for("alpha").invert_y);
    // Draws the window once with the new override, so the button is enabled before it is clicked.
    frames(1);
    ASSERT_TRUE(click("Reset to default"));
    ASSERT_EQ(pushed().size(), 1u);
    EXPECT_FALSE(app().state.input.per_app.contains("alpha"));
    // With its entry gone, the game resolves to exactly the global settings.
    EXPECT_EQ(app().state.input.effective_for("alpha"), app().state.input.effective_for(std::nullopt));

    // The global window has no reset button.
    open();
    EXPECT_FALSE(ui.find_text("Reset to default"));
    EXPECT_TRUE(ui.find_text("Games get changes the next time they start."));
}

TEST_F(ControllerOptions, ADeadZoneDragAppliesAtOnceAndSavesOnce)
{
    open();
    const auto label = ui.text_rect("Stick deadzone");
    // 15% is the dead zone before the drag, and its text marks where the slider ends.
    const auto value = ui.text_rect("15%");
    ASSERT_TRUE(label && value);
    const float y = value->center().y;
    // The slider lies between the 130-wide label cell and the value text.
    const float left = label->min.x + 138, right = value->min.x - 8;
    // The slider runs from 0.05 to 0.40, a span of 0.35, so 0.15 lies 0.10 / 0.35, about 29%,
    // along. With left = 100 and right = 450 that is x = 200.
    const float at_015 = left + (right - left) * (0.15f - 0.05f) / 0.35f;
    // The pointer rests on the slider for a frame before the press, so the press begins on the
    // current value.
    ui.mouse_move(ImVec2(at_015, y));
    frames(1);
    ui.mouse_button(0, true);
    frames(1);
    std::vector<float> seen;
    // Six equal moves to the right end, each followed by a frame, so every sample shows the value
    // already applied at that point.
    for (int i = 1; i <= 6; ++i) {
        ui.mouse_move(ImVec2(at_015 + (right - at_015) * static_cast<float>(i) / 6, y));
        frames(1);
        seen.push_back(app().state.input.deadzone);
        EXPECT_EQ(state_json().find("\"deadzone\""), std::string::npos) << "saved during the drag, step " << i;
    }
    // Leaves room below the 0.40 maximum, as the exact value at the edge depends on the slider's
    // layout.
    EXPECT_GT(seen.back(), 0.35f);
    EXPECT_LT(seen.front(), seen.back()) << "applied while dragging";
    // Releasing the button ends the drag, and only then does the value appear in the saved text.
    ui.mouse_button(0, false);
    frames(1);
    // The expected text is built from the value in memory, because the drag doesn't end on a
    // number known beforehand.
    EXPECT_NE(state_json().find("\"deadzone\": " + fmt::format("{}", app().state.input.deadzone)), std::string::npos)
        << state_json();
    frames(1);
    EXPECT_TRUE(ui.find_text(fmt::format("{:.0f}%", app().state.input.deadzone * 100)));
}

TEST_F(ControllerOptions, RumbleOffShowsZeroBesideTheSlider)
{
    // Set before opening, so the window's first frame already shows zero.
    apply(A::Set{std::nullopt, change::Rumble{0}, true});
    connect({"Pad One"});
    open();
    EXPECT_TRUE(ui.find_text("0%"));
    EXPECT_TRUE(ui.find_text("Linux's joystick devices can't rumble.")) << "the joystick devices cannot";
    // The same zero reads "Off" as an option label, while the text beside the slider stays a
    // percentage.
    EXPECT_EQ(controllers::option_value_label(controllers::OptionRow::Rumble,
                                              app().state.input.effective_for(std::nullopt), pad::PadFamily::Xbox),
              "Off");
}

} // namespace
