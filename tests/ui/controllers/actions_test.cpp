/*
 * Sends controller actions through apply and checks what each leaves behind: the window target,
 * selected pad, notice and wizard in own, the input settings in app().state, and the saved text
 * from state_json(). Comparing the last two separates a change held in memory from one that was
 * written out. The tests run from opening and cycling, through settings and stored layouts, to the
 * wizard that produces such a layout. Wizard steps need a started wizard, and a save ends it.
 */
#include <gtest/gtest.h>

#include "controllers/mapping.hpp"
#include "main/controller_actions.hpp"
#include "ui/controllers/wizard.hpp"
#include "rig.hpp"

namespace {

using controllers::ControllerAction;
using controllers::ControllersTarget;
using A = ControllerAction;
namespace change = controllers::change;

// Inheriting from the rig as well as the test base lets test bodies use own, app() and apply
// directly.
class ControllerActions : public ::testing::Test, public test::ControllersRig {
protected:
    // The id and title differ in case, which the Titles test relies on to tell an id from a title.
    void SetUp() override { fx.set_apps({test::sample_app("alpha", "Alpha")}); }
};

TEST_F(ControllerActions, OpenCloseAndCyclePads)
{
    connect({"Pad One", "Pad Two", "Pad Three"});
    struct Case {
        const char* name;
        std::optional<ControllersTarget> target;
        std::size_t selected;
        A::Variant action;
        std::optional<ControllersTarget> target_after;
        std::size_t selected_after;
    };
    // Both count as an open window: global is a target without an app id, while std::nullopt in
    // the table means closed.
    const ControllersTarget global{}, alpha{"alpha"};
    // Opening puts the selection back to 0, closing leaves it alone. Cycling wraps by the three
    // pads: from 1, a step of +4 gives 5, and 5 mod 3 is 2; from the stale index 7, +1 gives 8,
    // again 2.
    const Case cases[] = {
        {"open for an app", std::nullopt, 2, A::Open{"alpha"}, alpha, 0},
        {"open again switches the app", alpha, 1, A::Open{}, global, 0},
        {"close", alpha, 1, A::Close{}, std::nullopt, 1},
        {"next from the third is the first", global, 2, A::CyclePad{+1}, global, 0},
        {"previous from the first is the third", global, 0, A::CyclePad{-1}, global, 2},
        {"a step past the end wraps", global, 1, A::CyclePad{+4}, global, 2},
        {"an index past the end cycles from itself", global, 7, A::CyclePad{+1}, global, 2},
    };
    // Each case writes both fields before acting, so no case depends on the one before it.
    for (const Case& c : cases) {
        own.target = c.target;
        own.selected_pad = c.selected;
        apply(c.action);
        EXPECT_EQ(own.target, c.target_after) << c.name;
        EXPECT_EQ(own.selected_pad, c.selected_after) << c.name;
    }
}

TEST_F(ControllerActions, CyclingWithoutPadsStaysOnTheFirst)
{
    // With no reader there are no pads to wrap by, and a remainder by zero would be undefined, so
    // this case needs its own path to index 0.
    app().pads.reset();
    for (int step : {+1, -1, -3}) {
        apply(A::CyclePad{step});
        EXPECT_EQ(own.selected_pad, 0u) << step;
    }
}

TEST_F(ControllerActions, SettingsChangeInMemoryAndAreSavedWhenAsked)
{
    // The last field is the save flag. With false the value must reach memory but not the saved
    // text, as during a slider drag.
    apply(A::Set{std::nullopt, change::Deadzone{0.3f}, false});
    EXPECT_EQ(app().state.input.deadzone, 0.3f);
    EXPECT_EQ(state_json().find("\"deadzone\""), std::string::npos) << "not saved without the flag";

    // Saving writes the settings as a whole, so the dead zone left unsaved above goes out together
    // with the rumble value.
    apply(A::Set{std::nullopt, change::Rumble{0.5f}, true});
    EXPECT_NE(state_json().find("\"deadzone\": 0.3"), std::string::npos) << state_json();
    EXPECT_NE(state_json().find("\"rumble\": 0.5"), std::string::npos);

    // One game's change is its override; the global settings stay.
    apply(A::Set{"alpha", change::InvertY{true}, true});
    EXPECT_FALSE(app().state.input.invert_y);
    // effective_for lays the game's override over the global values, hence true here while the
    // global field is still false.
    EXPECT_TRUE(app().state.input.effective_for("alpha").invert_y);
    EXPECT_TRUE(app().state.input.has_app_override("alpha"));

    // A reset carries no save flag: it drops the game's entry and saves at once.
    apply(A::ResetGame{"alpha"});
    EXPECT_FALSE(app().state.input.per_app.contains("alpha"));
    EXPECT_EQ(state_json().find("\"alpha\""), std::string::npos) << "saved without the override";
}

TEST_F(ControllerActions, RemovingALayoutMatchesItsGuidInAnyCase)
{
    const std::string upper = "ABCDEF00000000000000000000000000,Stick,a:b0,platform:Linux,";
    const std::string lower = "abcdef00000000000000000000000000,Stick 2,a:b1,platform:Linux,";
    const std::string other = "00000000000000000000000000000000,Other,a:b0,platform:Linux,";
    // The two spellings of one GUID sit on either side of an unrelated line, so removal has to
    // look past its first match and keep what lies between.
    app().state.input.mappings = {upper, other, lower};
    own.notice = "Saved a layout for Pad.";

    apply(A::RemoveLayout{"1234"});
    EXPECT_EQ(app().state.input.mappings.size(), 3u);
    EXPECT_EQ(own.notice, "Saved a layout for Pad.") << "no match: no notice";
    EXPECT_EQ(state_json(), "") << "and nothing saved";

    // One request takes out both lines, whichever case they were stored in.
    apply(A::RemoveLayout{"ABCDEF00000000000000000000000000"});
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{other});
    EXPECT_EQ(own.notice, "Removed the saved layout.");
    EXPECT_NE(state_json().find("Other"), std::string::npos);
    // "Stick" is also part of "Stick 2", so this one search covers both removed lines.
    EXPECT_EQ(state_json().find("Stick"), std::string::npos);
}

TEST_F(ControllerActions, TheWizardStartsForAConnectedPadOnly)
{
    connect({"Pad One", "Arcade Stick"});
    // A notice is planted to tell the outcomes apart: a refused start keeps it, an accepted one
    // clears it.
    own.notice = "Removed the saved layout.";
    apply(A::StartWizard{7});
    EXPECT_FALSE(own.wizard) << "no pad in slot 7";
    EXPECT_TRUE(own.notice);

    apply(A::StartWizard{1});
    // Fatal on failure, because the lines below dereference the wizard.
    ASSERT_TRUE(own.wizard);
    EXPECT_EQ(own.wizard->pad.name, "Arcade Stick");
    EXPECT_EQ(own.wizard->capture.step, 0);
    EXPECT_TRUE(own.wizard->remap) << "a remap thread while a reader exists";
    EXPECT_FALSE(own.notice);

    // Skipping moves on without an answer, so two skips lead from step 0 to step 2, and going back
    // returns to 1.
    apply(A::WizardSkip{});
    apply(A::WizardSkip{});
    EXPECT_EQ(own.wizard->capture.step, 2);
    apply(A::WizardBack{});
    EXPECT_EQ(own.wizard->capture.step, 1);

    // Closing the window leaves the wizard; a new start replaces it.
    own.target = ControllersTarget{};
    apply(A::Close{});
    ASSERT_TRUE(own.wizard);
    // The running wizard stands at step 1 on the other pad; step 0 and the new name show that
    // nothing of it is carried over.
    apply(A::StartWizard{0});
    EXPECT_EQ(own.wizard->pad.name, "Pad One");
    EXPECT_EQ(own.wizard->capture.step, 0);
    apply(A::WizardCancel{});
    EXPECT_FALSE(own.wizard);
    apply(A::WizardCancel{}); // none running: nothing
}

TEST_F(ControllerActions, SavingTheWizardStoresItsMappingLine)
{
    // The comma matters: mapping lines are comma-separated, so the stored name loses it, while the
    // notice shows the name as it is.
    connect({"Arcade, Stick"});
    apply(A::StartWizard{0});
    ASSERT_TRUE(own.wizard);
    // This reference points into the wizard and must not be used once the save below has ended it.
    auto& capture = own.wizard->capture;
    const auto now = app().window.now();
    using controllers::raw::Button;
    // Button 3 answers step 0 and button 1 answers step 1, which become a:b3 and b:b1 in the
    // stored line.
    for (int id : {3, 1}) {
        controllers::capture_step_input(capture, Button{id, true}, now);
        controllers::capture_step_input(capture, Button{id, false}, now);
    }
    ASSERT_EQ(capture.step, 2);
    apply(controllers::save_request(*own.wizard));
    EXPECT_FALSE(own.wizard);
    const std::string line = std::string(32, '0') + ",Arcade Stick,a:b3,b:b1,platform:Linux,";
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{line});
    EXPECT_NE(state_json().find("\"mappings\""), std::string::npos) << state_json();
    EXPECT_NE(state_json().find("\"" + line + "\""), std::string::npos) << state_json();
    EXPECT_EQ(own.notice, "Saved a layout for Arcade, Stick. Games get it the next time they start.");

    // Without an answer for step 1 the wizard ends and nothing is saved.
    apply(A::StartWizard{0});
    // Only step 0 gets an answer this time, so the request has no binding for step 1.
    controllers::capture_step_input(own.wizard->capture, Button{2, true}, now);
    // The first layout is already saved, so the refusal is checked against this snapshot and not
    // against empty text.
    const std::string before = state_json();
    apply(controllers::save_request(*own.wizard));
    EXPECT_FALSE(own.wizard);
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{line});
    EXPECT_EQ(state_json(), before);
    EXPECT_FALSE(own.notice) << "cleared by the start, not set by a refused save";
}

TEST_F(ControllerActions, Titles)
{
    EXPECT_EQ(controllers::settings_title(app().apps, std::nullopt), "Controllers");
    EXPECT_EQ(controllers::settings_title(app().apps, "alpha"), "Controller settings · Alpha");
    // An id that matches no app is shown itself in place of a title.
    EXPECT_EQ(controllers::settings_title(app().apps, "ALPHA"), "Controller settings · ALPHA") << "ids match as written";
}

} // namespace
