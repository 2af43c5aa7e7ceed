/*
 * Checks the dialog that edits one app's settings and the one that asks which platform dropped
 * builds are for. It works at three levels: a fixture with an application and the router, a
 * fixture with just the small view the dialogs read, and one test that runs whole frames with
 * their action drain. In the first two the dialogs merely push actions, so state stays put until a
 * test changes or drains it. In the last, a dropped file travels from the settings dialog through
 * the drain into a waiting draft and its dialog.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/shell/central.hpp"
#include "ui/app_settings.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/router.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using ui::UiAction;

// Sorting goes by the last extension in any case: "cover.PNG" is a picture, while "notes.png.txt"
// is not. The empty path is dropped, and both lists keep the order of the drop.
TEST(DroppedFiles, PicturesGoApartFromBuilds)
{
    auto split = ui::split_dropped_files({"/d/cover.PNG", "/d/game.zip", "", "/d/hero.jpg", "/d/icon.Jpeg",
                                          "/d/game.tar.gz", "/d/notes.png.txt"});
    EXPECT_EQ(split.images, (std::vector<std::filesystem::path>{"/d/cover.PNG", "/d/hero.jpg", "/d/icon.Jpeg"}));
    EXPECT_EQ(split.others,
              (std::vector<std::filesystem::path>{"/d/game.zip", "/d/game.tar.gz", "/d/notes.png.txt"}));
}

// Starts with one app, maintained by the user, whose settings dialog is already open, so tests can
// draw or drop files right away.
class AppSettings : public ::testing::Test {
protected:
    AppSettings()
    {
        fx_.set_apps({test::sample_app("alpha", "Alpha")});
        app().apps[0].maintainer = true;
        // Opens the app's page first and then its settings. The interface state is passed along
        // because that is where the open dialog is remembered.
        test::apply_actions(app(), own_, {ui::UiAction::OpenApp{"alpha"}, ui::UiAction::ShowAppSettings{"alpha"}});
    }
    launcher::LauncherApp& app() { return fx_.app(); }
    // The router in a window like the central panel; the dialogs' pushes are collected.
    std::function<void(const toolkit::Context&)> draw(ui::Actions& actions)
    {
        // Holds references to the fixture and to the caller's list, so the callback must not
        // outlive either. The draft dialog is drawn after the panel and reads the waiting drafts
        // anew on each frame.
        return [this, &actions](const toolkit::Context& ctx) {
            test::central_panel(own_, app(), ctx, actions);
            ui::draft_dialog(ui::waiting_drafts(app().publish_panel), ctx, actions);
        };
    }
    ui::Actions frames(int n)
    {
        ui::Actions actions;
        ui_.frames(n, draw(actions));
        return actions;
    }
    // Draws three frames first so the dialog is in place, then queues all the paths before one
    // single frame. They arrive together as one drop, and the result holds what that frame pushed.
    ui::Actions drop(const std::vector<std::string>& paths)
    {
        frames(3);
        for (const auto& p : paths) ui_.ctx().drop_file(p);
        ui::Actions actions;
        ui_.frame(draw(actions));
        return actions;
    }

    toolkit::Headless ui_;
    // Needs the toolkit's context, so it must stay declared after ui_.
    test::AppFixture fx_{ui_.ctx()};
    ui::FrameUi own_;
};

TEST_F(AppSettings, DroppedPicturesAreStagedAndBuildsHandedOn)
{
    auto actions = drop({"/d/cover.png", "/d/hero.jpg", "/d/game.zip"});
    // One drop becomes two actions, pictures first and builds second, each naming the app whose
    // settings are open.
    ASSERT_EQ(actions.size(), 2u);
    const auto* pictures = actions[0].get<UiAction::StageArtFile>();
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->app, "alpha");
    EXPECT_EQ(pictures->paths, (std::vector<std::filesystem::path>{"/d/cover.png", "/d/hero.jpg"}));
    const auto* builds = actions[1].get<UiAction::AddDroppedBuilds>();
    ASSERT_TRUE(builds);
    EXPECT_EQ(builds->app, "alpha");
    EXPECT_EQ(builds->paths, (std::vector<std::filesystem::path>{"/d/game.zip"}));
    // The drops were for that frame only.
    EXPECT_TRUE(frames(1).empty());
}

TEST_F(AppSettings, TheDialogShowsTheJobAndCloses)
{
    // The message comes from the app's publish state, so the dialog can show a finished job
    // without one having run.
    app().apps[0].publish.state = launcher::PublishStatus::Done{"Build published."};
    frames(3);
    EXPECT_TRUE(ui_.find_text("Alpha settings"));
    EXPECT_TRUE(ui_.find_text("✔ Build published."));
    auto close = ui_.text_rect("×");
    ASSERT_TRUE(close);
    ui::Actions actions;
    ui_.click(close->center(), draw(actions));
    ASSERT_FALSE(actions.empty());
    const auto* shown = actions.back().get<UiAction::ShowAppSettings>();
    ASSERT_TRUE(shown);
    // Showing the settings of no app is how the dialog asks to be closed.
    EXPECT_FALSE(shown->app);
}

// A platform choice is the drain's to make, for a draft row that is still there.
TEST_F(AppSettings, TheDrainSetsTheChosenTargetOfAWaitingDraft)
{
    // The last two values are the chosen system and CPU. The system is set and the CPU is still
    // open.
    launcher::BuildDraft draft{"/d/game.zip", "game.zip", std::nullopt, std::nullopt, platform::Os::MacOs, std::nullopt};
    app().publish_panel = launcher::PublishPanel{"alpha", {draft}};
    // The 0 is the row in the panel's draft list, so the action depends on the list as it is when
    // drained.
    launcher::apply_actions(app(), {UiAction::SetDraftTarget{0, platform::Os::MacOs, platform::Cpu::Arm64}});
    EXPECT_EQ(app().publish_panel->drafts[0].cpu, platform::Cpu::Arm64);
    // A row that is no longer there changes nothing.
    launcher::apply_actions(app(), {UiAction::SetDraftTarget{3, platform::Os::Linux, platform::Cpu::X64}});
    // Row 3 lies past the single draft. The request is ignored: no row is added, and the existing
    // one keeps its system and CPU.
    ASSERT_EQ(app().publish_panel->drafts.size(), 1u);
    EXPECT_EQ(app().publish_panel->drafts[0].os, platform::Os::MacOs);
    EXPECT_EQ(app().publish_panel->drafts[0].cpu, platform::Cpu::Arm64);
}

// Counts actions of one type, so a check can ignore others pushed in the same frames.
template <class A>
std::size_t pushed(const ui::Actions& actions)
{
    return static_cast<std::size_t>(std::ranges::count_if(actions, [](const UiAction& a) { return a.is<A>(); }));
}

// The dialogs over the small view they read: an app's entry and the drafts waiting, no application.
struct SettingsView : ::testing::Test {
    SettingsView() { entry_.maintainer = true; }
    // Points into the optional, or is null while no drafts wait. The draw callbacks ask again on
    // each frame, so a pointer from before a reset is never used.
    const launcher::PublishPanel* drafts() const { return drafts_ ? &*drafts_ : nullptr; }
    std::function<void(const toolkit::Context&)> settings(ui::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& ctx) {
            ui::app_settings_window({entry_, drafts()}, ctx, actions);
        };
    }
    std::function<void(const toolkit::Context&)> draft(ui::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& ctx) { ui::draft_dialog(drafts(), ctx, actions); };
    }
    // Returns what was pushed into a list of its own, so frames drawn to let the dialog settle do
    // not add to a test's actions.
    ui::Actions draft_frames(int n)
    {
        ui::Actions actions;
        ui_.frames(n, draft(actions));
        return actions;
    }

    toolkit::Headless ui_{ui::install_fonts};
    launcher::LibraryEntry entry_{test::sample_app("alpha", "Alpha")};
    std::optional<launcher::PublishPanel> drafts_;
};

TEST_F(SettingsView, BuildsAreRefusedWhileBusyWithADraftOrForReleaseApps)
{
    struct Case {
        const char* name;
        std::function<void(SettingsView&)> setup;
    };
    {
        // Shows first that the drop works when nothing stands against it. Without this, the
        // refusals below could pass merely because no drop ever arrives.
        ui::Actions actions;
        ui_.frames(3, settings(actions));
        ui_.ctx().drop_file("/d/game.zip");
        ui_.frame(settings(actions));
        ASSERT_EQ(pushed<UiAction::AddDroppedBuilds>(actions), 1u) << "an idle package app takes the build";
    }
    const Case cases[] = {
        {"busy", [](SettingsView& v) { v.entry_.publish.state = launcher::PublishStatus::Working{}; }},
        {"draft open", [](SettingsView& v) { v.drafts_ = launcher::PublishPanel{"alpha", {}}; }},
        {"release source", [](SettingsView& v) { v.entry_.app.source = Source::Release; }},
    };
    for (const Case& c : cases) {
        // Each setup changes one condition. An empty draft panel is enough for "draft open",
        // because its presence counts and not its rows.
        c.setup(*this);
        ui::Actions actions;
        ui_.frames(3, settings(actions));
        ui_.ctx().drop_file("/d/game.zip");
        ui_.frame(settings(actions));
        EXPECT_TRUE(actions.empty()) << c.name;
        // Undoes whichever condition was set, so the next case differs from the idle package app
        // in one point again.
        entry_.publish.state = launcher::PublishStatus::Idle{};
        drafts_.reset();
        entry_.app.source = Source::Package;
    }
    // For a release app the dialog also has to explain the refusal.
    entry_.app.source = Source::Release;
    ui::Actions actions;
    ui_.frames(3, settings(actions));
    EXPECT_TRUE(ui_.find_text_containing("publishing here is off"));
}

// The CPU list of a build follows its OS: macOS offers Universal, ARM64, then x64.
TEST_F(SettingsView, CpuEntriesFollowTheChosenOs)
{
    launcher::BuildDraft build{"/d/game.zip", "game.zip", std::nullopt, std::nullopt, platform::Os::MacOs, std::nullopt};
    drafts_ = launcher::PublishPanel{"alpha", {build}};
    draft_frames(3);
    auto choose = ui_.text_rect("Choose CPU…");
    ASSERT_TRUE(choose);
    ui::Actions actions;
    // Opens the list of CPUs. The two frames after it give the list time to appear before its rows
    // are measured.
    ui_.click(choose->center(), draft(actions));
    draft_frames(2);
    const auto universal = ui_.text_rect("Universal");
    const auto arm = ui_.text_rect("ARM64");
    const auto x64 = ui_.text_rect("x64 (Intel/AMD)");
    ASSERT_TRUE(universal && arm && x64);
    EXPECT_LT(universal->min.y, arm->min.y);
    EXPECT_LT(arm->min.y, x64->min.y);
    // Drops what opening the list may have pushed, so the count below covers just the choice.
    actions.clear();
    ui_.click(arm->center(), draft(actions));
    ASSERT_EQ(actions.size(), 1u);
    const auto* target = actions[0].get<UiAction::SetDraftTarget>();
    ASSERT_TRUE(target) << "the dialog only asks; the drain changes the draft";
    EXPECT_EQ(target->row, 0u);
    // The request carries the system again along with the new CPU, so the drain gets the full
    // target.
    EXPECT_EQ(target->os, platform::Os::MacOs);
    EXPECT_EQ(target->cpu, platform::Cpu::Arm64);
}

// Choosing another system than macOS for a Universal build asks for the system without a CPU.
TEST_F(SettingsView, AnOsWithoutUniversalBuildsDropsThatCpu)
{
    launcher::BuildDraft build{"/d/game.zip", "game.zip", std::nullopt, std::nullopt, platform::Os::MacOs,
                               platform::Cpu::Universal};
    drafts_ = launcher::PublishPanel{"alpha", {build}};
    draft_frames(3);
    // The chosen system's name doubles as the control that opens the list of systems.
    auto os = ui_.text_rect("macOS");
    ASSERT_TRUE(os);
    ui::Actions actions;
    ui_.click(os->center(), draft(actions));
    draft_frames(2);
    auto linux_row = ui_.text_rect("Linux");
    ASSERT_TRUE(linux_row);
    actions.clear();
    ui_.click(linux_row->center(), draft(actions));
    ASSERT_EQ(actions.size(), 1u);
    const auto* target = actions[0].get<UiAction::SetDraftTarget>();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->os, platform::Os::Linux);
    // Universal exists for macOS alone, so it cannot be carried over to Linux. The CPU becomes
    // open again and has to be chosen anew.
    EXPECT_EQ(target->cpu, std::nullopt);
}

TEST_F(SettingsView, DraftUploadsOnlyOnceEveryBuildHasAPlatform)
{
    launcher::BuildDraft mac{"/d/Game.dmg", "Game.dmg", platform::Os::MacOs, std::nullopt, platform::Os::MacOs,
                             platform::Cpu::Universal};
    launcher::BuildDraft unknown{"/d/game.zip", "game.zip", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    drafts_ = launcher::PublishPanel{"alpha", {mac, unknown}};
    draft_frames(3);
    EXPECT_TRUE(ui_.find_text("What are these builds for?"));
    // The number counts both drafts, including the one that still lacks a platform.
    auto upload = ui_.text_rect("Upload 2");
    ASSERT_TRUE(upload);
    ui::Actions actions;
    ui_.click(upload->center(), draft(actions));
    EXPECT_TRUE(actions.empty()); // the zip has no platform yet

    // Fills in the missing platform directly, in place of the drain, and redraws so the button can
    // become active.
    drafts_->drafts[1].os = platform::Os::Linux;
    drafts_->drafts[1].cpu = platform::Cpu::X64;
    draft_frames(2);
    actions.clear();
    // Reuses the rectangle measured earlier, as the button has to stay where it was.
    ui_.click(upload->center(), draft(actions));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<UiAction::PublishDrafts>());

    // Publishing was asked for but not carried out, so the dialog is still open and "Cancel" can
    // be tried on the same drafts.
    auto cancel = ui_.text_rect("Cancel");
    ASSERT_TRUE(cancel);
    actions.clear();
    ui_.click(cancel->center(), draft(actions));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<UiAction::ClearDroppedBuilds>());
}

} // namespace

namespace {

// A build dropped on the settings dialog through the whole frame and its action drain: the draft
// dialog opens above the settings dialog and stays, keys and clicks reach it, and closing it
// leaves the settings dialog working.
TEST(AppSettingsDrop, DroppedBuildOpensTheDraftDialogAndTheWindowStaysUsable)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    auto& app = fx.app();
    app.apps[0].maintainer = true;
    ui::FrameUi own;
    test::apply_actions(app, own, {ui::UiAction::OpenApp{"alpha"}, ui::UiAction::ShowAppSettings{"alpha"}});
    // A real file in the fixture's directory. Its content is no archive, yet the draft dialog
    // lists it by name.
    const auto build = fx.dir() / "game.zip";
    test::write_text(build, "not really a zip");
    // Unlike the fixtures above, this runs the whole frame with its action drain, so a pushed
    // action takes effect without help from the test.
    auto frame = [&](const toolkit::Context& ctx) { test::run_frame(app, own, ctx); };
    ui.frames(4, frame);
    ASSERT_TRUE(ui.find_text("Alpha settings"));

    ui.ctx().drop_file(build.string());
    ui.frames(2, frame); // the drop's action, then the dialog measuring itself unseen
    // Looks at six frames in a row, because a dialog that opens and then vanishes or flickers
    // would pass a single look.
    for (int i = 0; i < 6; ++i) {
        ui.frame(frame);
        ASSERT_TRUE(app.publish_panel) << i;
        EXPECT_TRUE(ui.find_text("What are these builds for?")) << i;
        EXPECT_TRUE(ui.find_text("game.zip")) << i;
        EXPECT_TRUE(ui.find_text("Alpha settings")) << "the settings dialog stays beneath, frame " << i;
    }

    // Escape answers the draft dialog, not the settings dialog beneath.
    ui.press_key(ImGuiKey_Escape, frame);
    // Gives the drain time to clear the drafts and both dialogs time to redraw.
    ui.frames(3, frame);
    EXPECT_FALSE(app.publish_panel);
    EXPECT_FALSE(ui.find_text("What are these builds for?"));
    ASSERT_TRUE(ui.find_text("Alpha settings"));
    // The settings dialog is still recorded as open for the same app, so Escape was used up by the
    // dialog above it.
    EXPECT_EQ(own.app_settings, std::optional<std::string>("alpha"));

    // The settings dialog still answers clicks.
    auto close = ui.text_rect("×");
    ASSERT_TRUE(close);
    ui.click(close->center(), frame);
    ui.frames(3, frame);
    // Here the close request is drained as well, so the record of the open dialog is emptied and
    // its title is gone.
    EXPECT_FALSE(own.app_settings);
    EXPECT_FALSE(ui.find_text("Alpha settings"));
}

} // namespace
