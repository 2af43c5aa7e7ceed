// The controller setup wizard while big picture mode is on: the mode's frame runs the wizard's
// keys and timer, and nothing else moves until it ends.

#include "bp_fixture.hpp"

#include "controllers/wizard.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/test_support.hpp"

namespace {

using bigpicture::Tab;
using pad::NavCode;

// The wizard running over the Store page: over the core's records, or over a launcher whose drain
// saves what the wizard asks for.
template <class Fixture>
class WizardOver : public Fixture {
protected:
    void SetUp() override
    {
        this->apps({"Alpha", "Beta", "Gamma"});
        this->enter();
        this->record().tab = Tab::Store;
        this->record().focus_in_page = true;
        pad::ConnectedPad pad;
        pad.name = "Test Pad";
        pad.layout_known = false;
        this->controllers.wizard = controllers::new_wizard(pad, std::nullopt, this->ui.now());
    }

    // One frame of the mode with this key pressed during it, and these pad events queued.
    ui::Actions frame_with(std::optional<ImGuiKey> key, std::vector<pad::NavEvent> queued = {})
    {
        ui::Actions out;
        if (key) this->ui.key(*key, true);
        this->ui.frame([&](const toolkit::Context& ctx) { out = this->frame(ctx, queued); });
        if (key) this->ui.key(*key, false);
        EXPECT_TRUE(queued.empty()) << "the pad's queue is emptied even when its events are dropped";
        return out;
    }
    const bigpicture::FocusGrid& store_focus() { return this->record().tab_focus[2]; }
};
using BigPictureWizard = WizardOver<test::BigPictureFixture>;
using BigPictureWizardSaving = WizardOver<test::BigPictureAppFixture>;

TEST_F(BigPictureWizard, NothingMovesWhileItRunsAndItsOwnKeysWork)
{
    const std::vector<pad::NavEvent> pad_events = {
        {NavCode::Move, 3, 0}, {NavCode::NextSection, 0, 0}, {NavCode::Activate, 0, 0}, {NavCode::Menu, 0, 0}};
    for (const ImGuiKey key : {ImGuiKey_RightArrow, ImGuiKey_DownArrow, ImGuiKey_Enter, ImGuiKey_E, ImGuiKey_M}) {
        SCOPED_TRACE(ImGui::GetKeyName(key));
        const ui::Actions out = frame_with(key, pad_events);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(store_focus().col, 0u);
        EXPECT_EQ(store_focus().row, 0u);
        EXPECT_EQ(record().tab, Tab::Store);
        EXPECT_TRUE(record().focus_in_page);
        EXPECT_FALSE(record().details);
        EXPECT_FALSE(record().menu);
    }
    ASSERT_TRUE(controllers.wizard);
    EXPECT_EQ(controllers.wizard->capture.step, 0);

    // S skips a step, Backspace goes back one; neither reaches the page.
    frame_with(ImGuiKey_S);
    ASSERT_TRUE(controllers.wizard);
    EXPECT_EQ(controllers.wizard->capture.step, 1);
    frame_with(ImGuiKey_Backspace);
    ASSERT_TRUE(controllers.wizard);
    EXPECT_EQ(controllers.wizard->capture.step, 0);
    EXPECT_TRUE(record().focus_in_page) << "Backspace did not also go back on the page";

    // The idle timer runs in this frame too: a step left alone is skipped.
    ui.advance(std::chrono::seconds(10));
    frame_with(std::nullopt);
    ASSERT_TRUE(controllers.wizard);
    EXPECT_EQ(controllers.wizard->capture.step, 1);

    // Escape ends the wizard, and that press does not go back on the page as well.
    frame_with(ImGuiKey_Escape);
    EXPECT_FALSE(controllers.wizard);
    EXPECT_TRUE(record().focus_in_page);
    EXPECT_EQ(record().tab, Tab::Store);

    // From the next frame on the keys and the pad move the focus again.
    frame_with(ImGuiKey_RightArrow);
    EXPECT_EQ(store_focus().col, 1u);
    frame_with(std::nullopt, {{NavCode::Move, 3, 0}});
    EXPECT_EQ(store_focus().col, 2u);
}

TEST_F(BigPictureWizard, EnterAtTheReviewSavesOnlyWithTheFirstTwoAnswers)
{
    // Skipped to the review without answers: Enter does nothing, the wizard stays.
    for (int i = 0; i < controllers::kReviewStep; ++i) {
        frame_with(ImGuiKey_S);
        frame_with(std::nullopt); // the release, so the next press counts
    }
    ASSERT_TRUE(controllers.wizard);
    ASSERT_TRUE(controllers::at_review(*controllers.wizard));
    frame_with(ImGuiKey_Enter);
    ASSERT_TRUE(controllers.wizard);
    EXPECT_FALSE(controllers.notice);
    EXPECT_TRUE(record().focus_in_page);
    EXPECT_FALSE(record().details) << "Enter did not open the focused tile";
}

// With both answers Enter saves, and the mode's frame only asks for it: state.json is written
// when the frame's actions are applied, as for the Save button.
TEST_F(BigPictureWizardSaving, EnterAtTheReviewSavesWhenTheFrameIsApplied)
{
    using controllers::raw::Button;
    for (int id : {0, 1}) {
        controllers::capture_step_input(controllers.wizard->capture, Button{id, true}, ui.now());
        controllers::capture_step_input(controllers.wizard->capture, Button{id, false}, ui.now());
    }
    while (!controllers::at_review(*controllers.wizard)) {
        frame_with(ImGuiKey_S);
        frame_with(std::nullopt);
    }
    const auto file = fx.data_dir() / "state.json";
    const bool existed = std::filesystem::exists(file);
    const std::string before = existed ? test::read_text(file) : "";

    const ui::Actions out = frame_with(ImGuiKey_Enter);
    ASSERT_EQ(out.size(), 1u);
    const auto* pushed = out[0].get<ui::UiAction::Controllers>();
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(std::holds_alternative<controllers::ControllerAction::WizardSave>(pushed->controller.action));
    EXPECT_TRUE(controllers.wizard) << "still there for the drain";
    EXPECT_TRUE(app().state.input.mappings.empty());
    EXPECT_EQ(std::filesystem::exists(file), existed);
    if (existed) EXPECT_EQ(test::read_text(file), before) << "nothing written while drawing";

    apply(out);
    const std::string line = std::string(32, '0') + ",Test Pad,a:b0,b:b1,platform:Linux,";
    EXPECT_FALSE(controllers.wizard);
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{line});
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(test::read_text(file).find("\"" + line + "\""), std::string::npos) << test::read_text(file);
    EXPECT_EQ(controllers.notice, "Saved a layout for Test Pad. Games get it the next time they start.");
}

} // namespace
