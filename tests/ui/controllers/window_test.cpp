/*
 * Drives the controllers window headless with fake pads, clicks and keys, and checks both the
 * drawn text and the records left behind. What a click or key pushes is applied as soon as its
 * frame ends, so records can be checked at once, while text needs one more frame to follow them.
 * Pad input reaches the reader asynchronously and is waited for before drawing. The test of saving
 * runs the frame and the drain by hand to look at the state between them, and the size test draws
 * without the rig at two display widths.
 */
#include <gtest/gtest.h>

#include "controllers/wizard.hpp"
#include "rig.hpp"
#include "support/core_parts.hpp"

namespace {

using controllers::ControllerAction;
using A = ControllerAction;
using namespace std::chrono_literals;

// Used for both the idle letter A and the disc of the pressed button, so the width of the area in
// this colour tells the two states apart.
constexpr ImU32 xbox_a = IM_COL32(96, 186, 70, 255);

class ControllersWindow : public ::testing::Test, public test::ControllersRig {
protected:
    void SetUp() override { fx.set_apps({test::sample_app("alpha", "Alpha")}); }
    // Opens through the same action the launcher uses, rather than by setting the target, so the
    // window's own step runs as well.
    void open(std::optional<std::string> app_id = std::nullopt)
    {
        apply(A::Open{std::move(app_id)});
        frames(6); // the modal and its auto-sized columns settle over a few frames
    }
    float y_of(std::string_view text)
    {
        auto r = ui.text_rect(text);
        EXPECT_TRUE(r) << text;
        return r ? r->min.y : -1;
    }
};

TEST_F(ControllersWindow, APadPressingButtonsLightsTheFigure)
{
    connect({"Xbox Wireless Controller"});
    open();
    EXPECT_TRUE(ui.find_text("Controllers"));
    EXPECT_TRUE(ui.find_text("CONNECTED"));
    EXPECT_TRUE(ui.find_text("Xbox Wireless Controller"));
    EXPECT_TRUE(ui.find_text("Xbox")) << "the family chip";
    EXPECT_TRUE(ui.find_text("TEST"));
    EXPECT_FALSE(ui.find_text_containing("Controller 1 of")) << "no selector for one pad";
    EXPECT_TRUE(ui.find_text("Linux's joystick devices can't rumble."));
    EXPECT_TRUE(own.pad_view_requested) << "a live view asks for fast polling";
    // Idle, just the letter has this colour and stays under 14 wide; pressed, the disc has it and
    // is over 18 wide.
    const auto idle = ui.color_bounds(xbox_a);
    ASSERT_TRUE(idle) << "the idle letter A";
    EXPECT_LT(idle->width(), 14);

    pads.button(0, 0, true); // the south face button
    // Drawing before the reader has the press would still show the idle figure, so the frame comes
    // after this wait.
    ASSERT_TRUE(test::eventually([&] { return (app().pads->connected_pads()[0].buttons & pad::held::A) != 0; }));
    frames(1);
    const auto pressed = ui.color_bounds(xbox_a);
    ASSERT_TRUE(pressed);
    EXPECT_GT(pressed->width(), 18) << "the filled disc";
    // The letter turns white on the disc, so the coloured area measured above is the disc and not
    // the text.
    EXPECT_EQ(ui.find_text("A")->color, IM_COL32(255, 255, 255, 255));

    pads.button(0, 0, false);
    ASSERT_TRUE(test::eventually([&] { return app().pads->connected_pads()[0].buttons == 0; }));
    frames(1);
    EXPECT_LT(ui.color_bounds(xbox_a)->width(), 14);
}

TEST_F(ControllersWindow, TwoPadsGetASelector)
{
    connect({"Pad One", "Pad Two"});
    open();
    EXPECT_TRUE(ui.find_text("Controller 1 of 2"));
    ASSERT_TRUE(click("›"));
    // The selection counts from 0 and the label from 1: index 1 is drawn as "Controller 2 of 2".
    EXPECT_EQ(own.selected_pad, 1u);
    frames(1);
    EXPECT_TRUE(ui.find_text("Controller 2 of 2"));
    ASSERT_TRUE(click("›"));
    // Stepping past the last pad wraps: from index 1 of two pads back to 0.
    EXPECT_EQ(own.selected_pad, 0u);
}

TEST_F(ControllersWindow, NoPadsAndSavedLayouts)
{
    // The line starts with a GUID of 32 digits, then the layout's name. That name differs from the
    // pad's, "Pad One", so the layout can be matched to the pad by GUID alone.
    const std::string line = std::string(32, '0') + ",Arcade Stick,a:b0,b:b1,platform:Linux,";
    app().state.input.mappings = {line};
    connect({"Pad One"}); // its GUID is all zeros too: the layout is its own
    open();
    EXPECT_FALSE(ui.find_text("SAVED LAYOUTS"));

    // Without a reader the window has no pads to show, and the layout, now belonging to no
    // connected pad, moves to the saved list.
    app().pads.reset();
    frames(1);
    EXPECT_TRUE(ui.find_text("No controller connected. Plug one in, or pair it over Bluetooth."));
    EXPECT_FALSE(ui.find_text("TEST"));
    EXPECT_TRUE(ui.find_text("SAVED LAYOUTS"));
    EXPECT_TRUE(ui.find_text("Arcade Stick"));
    ASSERT_TRUE(click("Remove"));
    // The click has already applied the removal here; the notice and the missing heading need the
    // next frame.
    EXPECT_TRUE(app().state.input.mappings.empty());
    frames(1);
    EXPECT_TRUE(ui.find_text("Removed the saved layout."));
    EXPECT_FALSE(ui.find_text("SAVED LAYOUTS"));
}

TEST_F(ControllersWindow, ClosingWithAndWithoutTheWizard)
{
    connect({"Arcade Stick"});
    open();
    // The wizard starts from the TEST row; "×" closes the page and leaves the wizard.
    ASSERT_TRUE(click("Set up buttons…"));
    ASSERT_TRUE(own.wizard);
    EXPECT_EQ(own.wizard->pad.name, "Arcade Stick");
    frames(1);
    ASSERT_TRUE(click("×"));
    // An empty target means the page is closed; the wizard is a separate record and can outlive
    // it.
    EXPECT_FALSE(own.target);
    EXPECT_TRUE(own.wizard);
    frames(1);
    EXPECT_FALSE(ui.find_text_containing("SET UP")) << "closed";

    // Reopened it shows the wizard; a click on the backdrop only cancels the wizard.
    open();
    EXPECT_TRUE(ui.find_text("SET UP ARCADE STICK  ·  STEP 1 OF 20"));
    // The point (5, 5) lies in the display's corner, outside the modal, so this is a click on the
    // backdrop.
    ui.click(ImVec2(5, 5), window());
    EXPECT_FALSE(own.wizard);
    EXPECT_TRUE(own.target);

    // Escape with a wizard: the wizard ends and, in the same frame, the page closes.
    apply(A::StartWizard{0});
    frames(1);
    ui.press_key(ImGuiKey_Escape, window());
    EXPECT_FALSE(own.wizard);
    EXPECT_FALSE(own.target);
}

TEST_F(ControllersWindow, WizardStepsKeysAndTimer)
{
    connect({"Arcade Stick"});
    open();
    apply(A::StartWizard{0});
    frames(1);
    EXPECT_TRUE(ui.find_text("SET UP ARCADE STICK  ·  STEP 1 OF 20"));
    EXPECT_TRUE(ui.find_text("Press the bottom face button (A)"));
    EXPECT_TRUE(ui.find_text("Not on this controller? It's skipped in 10 s."));
    EXPECT_TRUE(ui.find_text("S skips · Backspace goes back · Esc cancels"));
    ASSERT_TRUE(click("Back")) ;
    // The click helper reports whether the text was found, not whether the button reacted, so the
    // unchanged step is what proves it disabled.
    EXPECT_EQ(own.wizard->capture.step, 0) << "Back is disabled at step 0";

    ui.press_key(ImGuiKey_S, window());
    EXPECT_EQ(own.wizard->capture.step, 1);
    // Each step gets a fresh 10 seconds. The skip by key started step 1's count, so 9 seconds
    // later 1 is left, and one more second moves the wizard to step 2 with the count back at 10.
    ui.advance(9s);
    frames(1);
    EXPECT_TRUE(ui.find_text("Not on this controller? It's skipped in 1 s."));
    ui.advance(1s);
    frames(1);
    EXPECT_EQ(own.wizard->capture.step, 2) << "skipped before the frame is drawn";
    // Steps are stored from 0 and shown from 1, so step 2 reads "STEP 3".
    EXPECT_TRUE(ui.find_text("SET UP ARCADE STICK  ·  STEP 3 OF 20"));
    EXPECT_TRUE(ui.find_text("Not on this controller? It's skipped in 10 s."));
    ASSERT_TRUE(click("Skip"));
    EXPECT_EQ(own.wizard->capture.step, 3);
    ui.press_key(ImGuiKey_Backspace, window());
    EXPECT_EQ(own.wizard->capture.step, 2);

    // The review without answers: the red sentence and a disabled save.
    while (own.wizard->capture.step < controllers::kReviewStep) ui.press_key(ImGuiKey_S, window());
    frames(1);
    EXPECT_TRUE(ui.find_text("SET UP ARCADE STICK  ·  REVIEW"));
    const auto* sentence = ui.find_text("A and B are needed to save: go back and answer them.");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->color, IM_COL32(240, 96, 88, 255));
    // The review lists the fields by their names in the mapping line, including those left without
    // an answer.
    EXPECT_TRUE(ui.find_text("leftshoulder"));
    EXPECT_TRUE(ui.find_text("Enter saves · Backspace goes back · Esc cancels"));
    // Both ways to save are tried, the key and the button, because each has to respect the missing
    // A and B.
    ui.press_key(ImGuiKey_Enter, window());
    ASSERT_TRUE(click("Save layout"));
    EXPECT_TRUE(own.wizard) << "nothing to save";
    EXPECT_TRUE(app().state.input.mappings.empty());
}

// Enter at the review saves the layout, but through the drain: the frame that sees the key only
// pushes the save, and state.json changes once the frame's actions are applied.
TEST_F(ControllersWindow, EnterAtTheReviewSavesAfterTheFrame)
{
    connect({"Arcade Stick"});
    open();
    apply(A::StartWizard{0});
    // The captured input is stamped with the launcher's own clock, the one the rig hands to the
    // window's step.
    const auto now = app().window.now();
    using controllers::raw::Button;
    // The first two steps ask for A and B: button 3 answers A and button 1 answers B, which gives
    // "a:b3,b:b1" in the saved line. Unequal numbers would expose a mix-up of the two.
    for (int id : {3, 1}) {
        controllers::capture_step_input(own.wizard->capture, Button{id, true}, now);
        controllers::capture_step_input(own.wizard->capture, Button{id, false}, now);
    }
    while (own.wizard->capture.step < controllers::kReviewStep) ui.press_key(ImGuiKey_S, window());
    frames(1);
    ASSERT_TRUE(ui.find_text("Check the answers, then save. On the pad: A saves, B goes back."));
    // Empty text if the file does not exist yet, so the comparison in the frame works either way.
    const std::string before = state_json();

    bool drawn = false;
    // The key is pressed by hand, since the rig's usual frame callback drains the actions itself
    // and would hide the state before the save.
    ui.key(ImGuiKey_Enter, true);
    ui.frame([&](const toolkit::Context& ctx) {
        actions.clear();
        controllers::controllers_window(own, launcher::core_view(app()), ctx, actions);
        EXPECT_EQ(state_json(), before) << "nothing written while drawing";
        EXPECT_TRUE(own.wizard) << "the wizard stays until the save is applied";
        drawn = true;
    });
    ui.key(ImGuiKey_Enter, false);
    // The expectations sit inside the callback; without this check they would pass unnoticed if it
    // had not run.
    ASSERT_TRUE(drawn);
    const auto pushed_now = pushed();
    // Exactly one action: a second save pushed by the same key press would fail here.
    ASSERT_EQ(pushed_now.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<A::WizardSave>(pushed_now[0]));

    drain(actions);
    const std::string line = std::string(32, '0') + ",Arcade Stick,a:b3,b:b1,platform:Linux,";
    EXPECT_FALSE(own.wizard);
    // Steps that were skipped leave no field in the line; what remains is the GUID, the name, the
    // two answers and the platform.
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{line});
    EXPECT_NE(state_json().find("\"" + line + "\""), std::string::npos) << state_json();
    EXPECT_EQ(own.notice, "Saved a layout for Arcade Stick. Games get it the next time they start.");
}

TEST(ControllersWindowSize, OptionsMoveBelowInANarrowWindow)
{
    // The layout changes between a display width of 863, where the options go below, and 864,
    // where they stand beside the pads.
    for (const auto& [width, below] : {std::pair{863.f, true}, std::pair{864.f, false}}) {
        toolkit::Headless ui(toolkit::Headless::Options{.display = {width, 900}, .setup = ui::install_fonts});
        const test::CoreParts core; // no joystick reader
        controllers::ControllersUi own;
        // The target is set directly, as there is no launcher here to apply an open action.
        own.target = controllers::ControllersTarget{};
        ui.frames(3, [&](const toolkit::Context& ctx) {
            ui::Actions actions;
            controllers::controllers_window(own, core.view(), ctx, actions);
        });
        const auto connected = ui.text_rect("CONNECTED"), options = ui.text_rect("OPTIONS");
        ASSERT_TRUE(connected && options) << width;
        // Stacked means more than 20 lower, side by side more than 300 further right. Checking
        // both at each width also rules out a diagonal placement.
        EXPECT_EQ(options->min.y > connected->min.y + 20, below) << width;
        EXPECT_EQ(options->min.x > connected->min.x + 300, !below) << width;
    }
    // A display 864 wide gives a window of 760, the width at which the loop above finds two
    // columns.
    EXPECT_EQ(controllers::window_size(864, 900).width, 760);
    EXPECT_EQ(controllers::window_size(2000, 300).width, 860);
    EXPECT_EQ(controllers::window_size(2000, 300).height, 240);
    EXPECT_EQ(controllers::window_size(2000, 1000).height, 860);
}

} // namespace
