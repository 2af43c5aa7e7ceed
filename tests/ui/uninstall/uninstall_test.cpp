/*
 * Draws the uninstall button, its confirmation and the storage row's actions in headless frames,
 * then reads back the texts and the actions pushed. Core state and the open prompt are the input,
 * and a test changes them directly. The pushed actions are inspected but not applied, so a click
 * alone alters neither core nor prompt. A frame has to be drawn before a click, because click()
 * looks for its target among the texts already on screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/core_parts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/uninstall/uninstall.hpp"

namespace {

using launcher::InstallJob;

// alpha, at index 0, is installed at 1.0 and beta, at index 1, is not, so a test picks its case by
// index; anything past 1 names no app.
class Uninstall : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    // Taken once, before SetUp fills core. Tests change apps and the presence record later and
    // expect the view to follow, so core has to be declared first and stay in place.
    const launcher::CoreView core_view = core.view();
    std::optional<std::string> prompt; // the open confirmation
    ui::Actions actions;

    // Made afresh on each call, so a query or a frame goes by the prompt of that moment.
    uninstall::View view() const { return {core_view, prompt}; }

    void SetUp() override
    {
        core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
        core.install("alpha", "1.0");
    }

    // What the game page draws of it: the button, or the confirmation while it shows.
    toolkit::Headless::Draw page(std::size_t index = 0)
    {
        return window([this, index](const toolkit::Context& ctx) {
            uninstall::draw_button(view(), ctx, index, actions);
            if (uninstall::is_confirming(view(), index)) uninstall::draw_confirm(view(), ctx, index, actions);
        });
    }
    toolkit::Headless::Draw storage_row(bool compact, bool busy)
    {
        return window([this, compact, busy](const toolkit::Context& ctx) {
            uninstall::draw_storage_actions(view(), ctx, 0, compact, busy, "Show in folder", actions);
        });
    }
    // The returned Draw outlives this call and runs for several frames, so body is captured by
    // value.
    toolkit::Headless::Draw window(std::function<void(const toolkit::Context&)> body)
    {
        return [this, body](const toolkit::Context& ctx) {
            // Without this the actions of earlier frames would pile up, and the second click of a
            // test would find two entries instead of its own one.
            actions.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("uninstall", nullptr, ImGuiWindowFlags_NoDecoration);
            body(ctx);
            ImGui::End();
        };
    }
    void click(const std::string& text, const toolkit::Headless::Draw& draw)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no \"" << text << "\"";
        ui.click(rect->center(), draw);
    }
    void run_game()
    {
        // The running game exists only as an entry in the presence record; no process is started.
        core.presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
    }
};

TEST_F(Uninstall, ConfirmationHoldsExactlyWhileInstalledIdleAndStopped)
{
    EXPECT_FALSE(uninstall::is_confirming(view(), 0)); // nothing open
    prompt = "alpha";
    EXPECT_TRUE(uninstall::is_confirming(view(), 0));
    EXPECT_FALSE(uninstall::is_confirming(view(), 1)); // another app's confirmation
    EXPECT_FALSE(uninstall::is_confirming(view(), 7)); // no such app

    struct Case {
        const char* name;
        InstallJob job;
        bool confirming;
    };
    // A failed job is at rest, so both answers stay true, while the four jobs in progress turn
    // both false. The prompt stays "alpha" throughout, which leaves the job alone to decide.
    const Case jobs[] = {
        {"failed", {InstallJob::Failed{"x"}}, true},  {"checking", {InstallJob::Checking{}}, false},
        {"downloading", {InstallJob::Downloading{0.5f}}, false}, {"installing", {InstallJob::Installing{}}, false},
        {"uninstalling", {InstallJob::Uninstalling{}}, false},
    };
    for (const auto& c : jobs) {
        core.apps[0].job = c.job;
        EXPECT_EQ(uninstall::is_confirming(view(), 0), c.confirming) << c.name;
        EXPECT_EQ(uninstall::can_uninstall(view(), 0), c.confirming) << c.name;
    }
    // Back to no job, so that the running game is the only thing left that can turn the answers
    // false.
    core.apps[0].job = {};
    run_game();
    EXPECT_FALSE(uninstall::is_confirming(view(), 0));
    EXPECT_FALSE(uninstall::can_uninstall(view(), 0));
    EXPECT_TRUE(prompt); // hidden, not closed
}

TEST_F(Uninstall, AppThatIsNotInstalledHasNoButton)
{
    ui.frame(page(1));
    EXPECT_FALSE(ui.find_text("Uninstall"));
}

TEST_F(Uninstall, ButtonOpensTheConfirmationForItsApp)
{
    auto draw = page();
    ui.frame(draw);
    click("Uninstall", draw);
    ASSERT_EQ(actions.size(), 1u);
    // The app in ShowUninstall is optional: a value asks for that app's confirmation, and none, as
    // Cancel pushes it, asks to close the open one.
    const auto* open = actions[0].get<ui::UiAction::ShowUninstall>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->app, "alpha");
}

TEST_F(Uninstall, ConfirmationAsksThenUninstallsOrCancels)
{
    prompt = "alpha";
    auto draw = page();
    ui.frame(draw);
    const auto* question = ui.find_text("Delete Alpha from this computer?");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->color, ui::style::text_secondary);
    EXPECT_EQ(question->size, 13);
    // The confirmation stands in the button's place: one "Uninstall", the red one.
    auto red = ui.color_bounds(ui::style::danger);
    ASSERT_TRUE(red);
    // The bounds take in all that is drawn in this colour, so a height near 32 also rules out a
    // second red item above or below the button.
    EXPECT_NEAR(red->height(), 32, 1.5);

    click("Uninstall", draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* remove = actions[0].get<ui::UiAction::Uninstall>();
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->app, "alpha");

    // The earlier click was not applied, so the prompt is still set and the confirmation with its
    // Cancel button is still on screen.
    click("Cancel", draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* close = actions[0].get<ui::UiAction::ShowUninstall>();
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->app);
}

TEST_F(Uninstall, RunningAppHasADisabledButtonThatSaysWhy)
{
    run_game();
    prompt = "alpha";
    auto draw = page();
    ui.frame(draw);
    EXPECT_FALSE(ui.find_text("Delete Alpha from this computer?")); // hidden while it runs
    // With the confirmation hidden, the text found here is the disabled button. The reason is
    // looked for after the click, with the pointer over it.
    click("Uninstall", draw);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(ui.find_text("Quit Alpha to uninstall it"));

    // The game ends: the confirmation that stayed open shows again.
    core.presence.with_record([](presence::PresenceRecord& r) { r.running.erase("alpha"); });
    ui.frame(draw);
    EXPECT_TRUE(ui.find_text("Delete Alpha from this computer?"));
}

TEST_F(Uninstall, StorageRowWhileUninstalling)
{
    core.apps[0].job.state = InstallJob::Uninstalling{};
    // Both layouts have to swap their control for the progress text: the wide one its button, the
    // compact one its menu.
    for (bool compact : {false, true}) {
        ui.frame(storage_row(compact, true));
        EXPECT_TRUE(ui.find_text("Uninstalling…"));
        // find_text matches a whole text, so "Uninstalling…" does not count as "Uninstall".
        EXPECT_FALSE(ui.find_text("Uninstall"));
        EXPECT_FALSE(ui.find_text("⋯"));
    }
}

TEST_F(Uninstall, WideStorageButtonIsOffWhileBusyOrConfirming)
{
    struct Case {
        const char* name;
        bool busy;
        InstallJob job;
        bool confirming;
        bool pushes;
    };
    // Each row changes one thing against the idle one, so a failure points at its cause. A failed
    // job leaves the button on, just as it leaves the confirmation on the game page.
    const Case cases[] = {
        {"idle", false, {}, false, true},
        {"busy row", true, {}, false, false},
        {"checking", false, {InstallJob::Checking{}}, false, false},
        {"failed", false, {InstallJob::Failed{"x"}}, false, true},
        {"its confirmation shows", false, {}, true, false},
    };
    for (const auto& c : cases) {
        core.apps[0].job = c.job;
        prompt = c.confirming ? std::optional<std::string>("alpha") : std::nullopt;
        auto draw = storage_row(false, c.busy);
        ui.frame(draw);
        // The button has to stay drawn even when it is off, because click() fails if it can't find
        // the text.
        click("Uninstall", draw);
        EXPECT_EQ(actions.size(), c.pushes ? 1u : 0u) << c.name;
        // EXPECT_EQ doesn't end the test, so the second condition keeps actions[0] from reading an
        // empty list.
        if (c.pushes && !actions.empty()) {
            EXPECT_TRUE(actions[0].is<ui::UiAction::ShowUninstall>()) << c.name;
        }
    }
}

TEST_F(Uninstall, CompactStorageMenu)
{
    // The confirmation being open does not disable the menu's entry.
    prompt = "alpha";
    auto draw = storage_row(true, false);
    ui.frame(draw);
    click("⋯", draw);
    ui.frame(draw); // a fresh popup measures itself in its first frame
    ASSERT_TRUE(ui.find_text("Show in folder"));
    click("Uninstall…", draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* open = actions[0].get<ui::UiAction::ShowUninstall>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->app, "alpha");

    click("⋯", draw);
    ui.frame(draw);
    click("Show in folder", draw);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::ShowInFolder>());

    // A busy row: the entry is there but does nothing.
    auto busy = storage_row(true, true);
    ui.frame(busy);
    click("⋯", busy);
    ui.frame(busy);
    click("Uninstall…", busy);
    EXPECT_TRUE(actions.empty());
}

} // namespace
