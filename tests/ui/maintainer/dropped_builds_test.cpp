/*
 * Follows build files dropped on an app from the core's first checks to the dialog that asks for
 * their OS and CPU, and on to the start of the upload. The fixture draws the dialog from the
 * core's publish panel, collects the actions a frame pushes and applies them to the core before
 * the next frame, so each click shows its effect in both places. Tests drop files first, draw some
 * frames so that there are texts to find, then click by label and read the drafts or the publish
 * state. A few tests skip the dialog and send actions straight to the core.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/app_settings.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::PublishStatus;
using ui::UiAction;
namespace style = ui::style;

// Dropped files through the core and the dialog drawn over what the core made of them; every
// choice goes through the action drain, as in the window.
struct DroppedBuilds : ::testing::Test {
    // Alpha is made a maintained app and beta is left as it comes, which gives the refusal test
    // its case. The files hold a few bytes of text instead of real archives, and "a folder.zip" is
    // a directory with an accepted ending.
    DroppedBuilds()
    {
        fx_.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
        app().apps[0].maintainer = true;
        test::write_text(dir_ / "Alpha.dmg", "not really a disk image");
        test::write_text(dir_ / "alpha.zip", "PK");
        test::write_text(dir_ / "alpha.tar.gz", "gz");
        fs::create_directories(dir_ / "a folder.zip");
    }
    launcher::LauncherApp& app() { return fx_.app(); }
    void drop(const std::vector<std::string>& names, const std::string& id = "alpha")
    {
        std::vector<fs::path> paths;
        for (const auto& n : names) paths.push_back(dir_ / n);
        // Applied at once and without a frame, so a test can look at publish_panel right after the
        // drop.
        launcher::apply_actions(app(), {UiAction::AddDroppedBuilds{id, paths}});
    }
    toolkit::Headless::Draw draw(ui::Actions& actions)
    {
        // The panel is read anew whenever a frame is drawn, so the dialog follows drafts that were
        // changed or dropped since. The actions are captured by reference and must outlive the
        // frame.
        return [this, &actions](const toolkit::Context& ctx) {
            ui::draft_dialog(ui::waiting_drafts(app().publish_panel), ctx, actions);
        };
    }
    // A few frames, the actions applied after each as the window does.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            ui::Actions actions;
            ui_.frame(draw(actions));
            launcher::apply_actions(app(), std::move(actions));
        }
    }
    // Clicks the last text drawn so (a list's option comes after the box showing it) and applies
    // what that pushed; returns it too.
    ui::Actions click(const std::string& text)
    {
        // Points into the texts the latest frame left behind, so at least one frame has to be
        // drawn before a click, and the position is copied out before the next one.
        const toolkit::DrawnText* last = nullptr;
        for (const auto& t : ui_.texts())
            if (t.text == text) last = &t;
        // A fatal ASSERT can't be used in a function that returns a value, hence the check
        // followed by an early return.
        EXPECT_TRUE(last) << text;
        if (!last) return {};
        ui::Actions all;
        const ImVec2 at(last->pos.x + 3, last->pos.y + last->size * 0.6f);
        ui_.mouse_move(at);
        // Hover, press and release get a frame each, because an ImGui button reacts to a release
        // over the item that took the press in an earlier frame.
        for (int step = 0; step < 3; ++step) {
            if (step == 1) ui_.mouse_button(0, true);
            if (step == 2) ui_.mouse_button(0, false);
            ui::Actions actions;
            ui_.frame(draw(actions));
            // Copied before the next line moves the actions away into the core.
            all.insert(all.end(), actions.begin(), actions.end());
            launcher::apply_actions(app(), std::move(actions));
        }
        // Gives an opened or closed list time to be laid out before the next lookup. Actions from
        // these frames are applied but not returned.
        frames(2);
        return all;
    }
    // Needs an open panel; the reference is good until the drafts change or the dialog closes.
    const launcher::BuildDraft& row(std::size_t i) { return app().publish_panel->drafts.at(i); }
    // Tells whether the button was live by looking for its action. The click is real, so a true
    // result means that the core has been asked to publish too.
    bool upload_pushed(const std::string& label)
    {
        const auto pushed = click(label);
        return std::ranges::any_of(pushed, [](const UiAction& a) { return a.is<UiAction::PublishDrafts>(); });
    }
    std::size_t count(const std::string& text) const
    {
        return static_cast<std::size_t>(std::ranges::count_if(ui_.texts(), [&](const auto& t) { return t.text == text; }));
    }

    // Declared before fx_, whose initialiser takes its context; members are built in this order
    // and destroyed in reverse.
    toolkit::Headless ui_{ui::install_fonts};
    // No publishing sign-in here: an upload that starts fails at once for want of an OAuth app.
    test::AppFixture fx_{ui_.ctx(), test::offline_config() + "oauth_client_id = \"\"\n"};
    test::TempDir dir_;
};

TEST_F(DroppedBuilds, ADiskImageIsForMacOsAndPresetUniversal)
{
    drop({"Alpha.dmg"});
    ASSERT_TRUE(app().publish_panel);
    frames(3);
    EXPECT_TRUE(ui_.find_text("What are these builds for?"));
    const auto* os = ui_.find_text("macOS");
    ASSERT_TRUE(os);
    EXPECT_EQ(os->color, style::text_secondary) << "a told OS is plain text";
    EXPECT_TRUE(ui_.find_text("Universal")) << "the CPU list shows its preset";
    EXPECT_TRUE(ui_.find_text("Alpha.dmg"));
    EXPECT_FALSE(ui_.find_text("Choose CPU…"));
    // Ready at once.
    EXPECT_TRUE(upload_pushed("Upload"));
    EXPECT_FALSE(app().publish_panel) << "the dialog closes as the upload starts";
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Failed>()) << "no way to publish from this fixture";
}

TEST_F(DroppedBuilds, AZipAsksForBothAndUploadsOnlyOnceChosen)
{
    drop({"alpha.zip"});
    ASSERT_TRUE(app().publish_panel);
    frames(3);
    ASSERT_TRUE(ui_.find_text("Choose OS…"));
    ASSERT_TRUE(ui_.find_text("Choose CPU…"));
    EXPECT_FALSE(upload_pushed("Upload")) << "nothing chosen yet";
    // Without an OS this click has no list to open, so the CPU names must stay off the screen.
    click("Choose CPU…");
    EXPECT_FALSE(ui_.find_text("x64 (Intel/AMD)")) << "no CPU list before an OS";

    click("Choose OS…");
    // The OS list in order, then macOS.
    const auto mac = ui_.text_rect("macOS"), windows = ui_.text_rect("Windows"), linux_os = ui_.text_rect("Linux");
    ASSERT_TRUE(mac && windows && linux_os);
    EXPECT_LT(mac->min.y, windows->min.y);
    EXPECT_LT(windows->min.y, linux_os->min.y);
    // With the list open the option is picked; this sets the OS alone and leaves the CPU empty, so
    // the upload is still held back.
    click("macOS");
    EXPECT_EQ(row(0).os, platform::Os::MacOs);
    EXPECT_EQ(row(0).cpu, std::nullopt);
    EXPECT_FALSE(upload_pushed("Upload")) << "an OS without a CPU";

    click("Choose CPU…");
    const auto universal = ui_.text_rect("Universal"), arm = ui_.text_rect("ARM64"), x64 = ui_.text_rect("x64 (Intel/AMD)");
    ASSERT_TRUE(universal && arm && x64) << "macOS lists Universal first";
    EXPECT_LT(universal->min.y, arm->min.y);
    EXPECT_LT(arm->min.y, x64->min.y);
    click("ARM64");
    EXPECT_EQ(row(0).cpu, platform::Cpu::Arm64);
    EXPECT_TRUE(upload_pushed("Upload"));
}

TEST_F(DroppedBuilds, AnOsWithoutUniversalDropsItAndKeepsX64)
{
    drop({"alpha.zip"});
    frames(3);
    click("Choose OS…");
    click("macOS");
    click("Choose CPU…");
    click("Universal");
    ASSERT_EQ(row(0).cpu, platform::Cpu::Universal);

    // The box now shows the chosen OS, so its label is what reopens the list. Linux has no
    // Universal build, so the switch has to clear the CPU instead of keeping a pair that can't
    // exist.
    click("macOS");
    click("Linux");
    EXPECT_EQ(row(0).os, platform::Os::Linux);
    EXPECT_EQ(row(0).cpu, std::nullopt);
    EXPECT_TRUE(ui_.find_text("Choose CPU…"));
    EXPECT_FALSE(upload_pushed("Upload"));

    click("Choose CPU…");
    EXPECT_FALSE(ui_.find_text("Universal")) << "never offered for Linux";
    EXPECT_TRUE(ui_.find_text("ARM64"));
    click("x64 (Intel/AMD)");
    // Opens the OS list once more. This time the chosen CPU also exists on the new OS and must
    // survive the switch.
    click("Linux");
    EXPECT_FALSE(ui_.find_text("Universal")) << "never for Windows either";
    click("Windows");
    EXPECT_EQ(row(0).os, platform::Os::Windows);
    EXPECT_EQ(row(0).cpu, platform::Cpu::X64) << "x64 fits Windows too";
}

TEST_F(DroppedBuilds, ThreeFilesUploadTogether)
{
    drop({"Alpha.dmg", "alpha.zip", "alpha.tar.gz"});
    ASSERT_TRUE(app().publish_panel);
    ASSERT_EQ(app().publish_panel->drafts.size(), 3u);
    frames(3);
    EXPECT_TRUE(ui_.find_text("Upload 3"));
    // Of the three files the disk image alone gives away its OS, which leaves two boxes to fill.
    EXPECT_EQ(count("Choose OS…"), 2u) << "an archive does not tell its system";
    // The grid: names in the first column, then the OS and CPU cells, one row per file in order.
    const auto dmg = ui_.text_rect("Alpha.dmg"), zip = ui_.text_rect("alpha.zip"), tar = ui_.text_rect("alpha.tar.gz");
    ASSERT_TRUE(dmg && zip && tar);
    EXPECT_NEAR(dmg->min.x, zip->min.x, 0.5);
    EXPECT_LT(dmg->min.y, zip->min.y);
    EXPECT_LT(zip->min.y, tar->min.y);
    const auto upload = ui_.text_rect("Upload 3");
    ASSERT_TRUE(upload);

    // Cancel drops the lot.
    click("Cancel");
    EXPECT_FALSE(app().publish_panel);
    frames(2);
    EXPECT_FALSE(ui_.find_text("What are these builds for?"));
}

// What the core does with a drop before any dialog.
TEST_F(DroppedBuilds, DropsTheCoreRefusesOrIgnores)
{
    // A drop on an app that isn't maintained is ignored without a message: no panel opens and the
    // publish state stays idle.
    drop({"Alpha.dmg"}, "beta"); // not maintained
    EXPECT_FALSE(app().publish_panel);
    EXPECT_TRUE(app().apps[1].publish.is<PublishStatus::Idle>());

    app().apps[0].app.source = Source::Release; // builds from releases: nothing is published here
    drop({"Alpha.dmg"});
    EXPECT_FALSE(app().publish_panel);
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Idle>());
    // Put back so that the drops below fail or pass for their own reasons and not because of the
    // source.
    app().apps[0].app.source = Source::Package;

    launcher::apply_actions(app(), {UiAction::AddDroppedBuilds{"alpha", {}}});
    EXPECT_FALSE(app().publish_panel);
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Idle>()) << "an empty drop starts nothing";

    // A folder ends the whole batch, named in the sentence.
    drop({"Alpha.dmg", "a folder.zip", "alpha.zip"});
    EXPECT_FALSE(app().publish_panel);
    ASSERT_TRUE(app().apps[0].publish.is<PublishStatus::Failed>());
    EXPECT_EQ(std::get<PublishStatus::Failed>(app().apps[0].publish.state).message,
              "a folder.zip isn't a build the launcher can install. Drop a .dmg, .zip, .exe, .AppImage or .tar.gz.");
}

// An upload of rows without a platform is never started, nor a part of them quietly left out.
TEST_F(DroppedBuilds, DraftsWithoutAPlatformWaitForIt)
{
    drop({"Alpha.dmg", "alpha.zip"});
    ASSERT_TRUE(app().publish_panel);
    // Sent straight to the core, past the dialog's own button, so it is the core that has to hold
    // the upload back. The disk image is complete, yet both drafts stay.
    launcher::apply_actions(app(), {UiAction::PublishDrafts{}});
    ASSERT_TRUE(app().publish_panel) << "the dialog stays for the zip's platform";
    EXPECT_EQ(app().publish_panel->drafts.size(), 2u);
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Idle>());
}

} // namespace
