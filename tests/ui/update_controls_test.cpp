/*
 * Covers the controls for the launcher's own update and the rule that picks the apps due for one.
 * In the first part a test sets update.state, draws frames and reads texts, colours and actions;
 * no action is applied, so each state is set by hand. The draw does not clear actions, so the test
 * does it between states. The second part uses an application with install folders on disk, where
 * a removed folder counts only after check_installed_programs() has run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <imgui.h>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "net/failure.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/update_controls.hpp"

namespace {

class UpdateControls : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    launcher::LauncherUpdate update; // the core's record of the launcher's own update
    ui::Actions actions;

    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            // The 236 × 300 child bounds the controls but not their tooltip, which ImGui puts in a
            // window of its own; that is why the tooltip is measured against the display.
            ImGui::BeginChild("panel", ImVec2(236, 300));
            ui::launcher_update_menu(update, ctx, actions);
            ImGui::EndChild();
        };
    }
    void frames(int n)
    {
        // Only a run of several frames moves the pointer away. frames(1) leaves it where the test
        // put it, which clicks and hover checks depend on.
        if (n > 1) ui.mouse_move(ImVec2(900, 700)); // away from the controls: no hover fade

        for (int i = 0; i < n; ++i) ui.frame_in_window(draw());
    }
    // Move, press and release get a frame each, since ImGui recognises a click by the button's
    // change between frames. The pointer stays on the control afterwards, so a test can go on to
    // read the hover text.
    void click_text(const std::string& text)
    {
        auto r = ui.text_rect(text);
        ASSERT_TRUE(r) << text;
        ui.mouse_move(r->center());
        frames(1);
        ui.mouse_button(0, true);
        frames(1);
        ui.mouse_button(0, false);
        frames(1);
    }
};

TEST_F(UpdateControls, EachStateShowsItsControl)
{
    using U = launcher::LauncherUpdate;
    frames(2);
    EXPECT_TRUE(ui.texts().empty()) << "idle: nothing";

    update.state = U::Available{test::sample_build("ovra-launcher", "2026.12.01-000000")};
    frames(2);
    EXPECT_TRUE(ui.color_bounds(ui::style::accent));
    click_text("↓  Update launcher");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::UpdateLauncher>());
    EXPECT_NE(ui.find_text("Launcher 2026.12.01-000000 is available"), nullptr) << "hover text";

    actions.clear();
    update.state = U::Downloading{0.426f};
    frames(2);
    // 0.426 is 42.6 %, which is rounded to 43 rather than cut to 42.
    const auto* line = ui.find_text("Updating launcher… 43%");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color, ui::style::text_secondary);
    click_text("Cancel");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::CancelLauncherUpdate>());

    actions.clear();
    update.state = U::Ready{"2026.12.01-000000"};
    frames(2);
    EXPECT_TRUE(ui.color_bounds(ui::style::success));
    click_text("⟳  Restart to update");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::RestartToUpdate>());
    EXPECT_NE(ui.find_text("Launcher 2026.12.01-000000 is installed"), nullptr);

    actions.clear();
    update.state = U::Failed{"checksum mismatch"};
    frames(2);
    const auto* warning = ui.find_text("⚠ Launcher can't update");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->color, ui::style::danger);
    ui.mouse_move(ui.text_rect("⚠ Launcher can't update")->center());
    // An auto-sized ImGui window stays hidden in its first frame while it measures itself, so the
    // tooltip's text is there from the second.
    frames(1);
    frames(1);
    EXPECT_NE(ui.find_text("checksum mismatch"), nullptr);
    EXPECT_TRUE(actions.empty());
}

// A check that could not reach GitLab: the hover text says so in a sentence, the error's own words
// under it, wrapped inside the window instead of one line running off its right edge.
TEST_F(UpdateControls, AFailedCheckExplainsItselfInATooltipInsideTheWindow)
{
    // The state carries nothing but this string, so the host named in the tooltip's sentence has
    // to be taken out of it. The same string must also appear unchanged as the detail.
    const std::string raw =
        "GET http://127.0.0.1:18080/api/v4/projects/ovra%2Fovra-launcher/packages?package_type=generic"
        "&package_name=ovra-launcher&order_by=created_at&sort=desc&per_page=20: " +
        net::transport_failure_text(net::FailureKind::CannotConnect, "127.0.0.1",
                                    "Failed to connect to 127.0.0.1 port 18080 after 0 ms: Couldn't connect to server");
    update.state = launcher::LauncherUpdate::Failed{raw};
    frames(2);
    ASSERT_TRUE(ui.text_rect("⚠ Launcher can't update"));
    EXPECT_EQ(ui.find_text(raw), nullptr) << "nothing but the warning until hovered";
    ui.mouse_move(ui.text_rect("⚠ Launcher can't update")->center());
    frames(1);
    frames(1);
    const auto* sentence =
        ui.find_text("Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back.");
    const auto* detail = ui.find_text(raw);
    ASSERT_TRUE(sentence);
    ASSERT_TRUE(detail);
    EXPECT_LT(sentence->pos.y, detail->pos.y) << "the sentence first";
    EXPECT_EQ(detail->list, sentence->list) << "one tooltip";
    float right = 0;
    // An ImGui window draws its background and its text into its own list, so the rightmost vertex
    // covers the whole tooltip, not just the detail.
    for (const ImDrawVert& v : detail->list->VtxBuffer) right = std::max(right, v.pos.x);
    EXPECT_LE(right, ImGui::GetIO().DisplaySize.x);
    EXPECT_TRUE(actions.empty());
}

// The core's own look at the disk (check_installed_programs) drops an app whose folder is gone:
// this one keeps the application.
TEST(AppsWithUpdates, DueOnlyForAnInstalledUnpinnedAppWithANewerBuildHere)
{
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx()};
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                 test::sample_app("gamma", "Gamma"), test::sample_app("delta", "Delta"),
                 test::sample_app("eps", "Eps")});
    auto& apps = fx.app().apps;
    EXPECT_TRUE(launcher::apps_with_updates(launcher::core_view(fx.app())).empty());
    // Every app starts with a 2.0 build on offer; from here the cases differ by what is installed,
    // pinned, present on disk or, for eps, offered at all.
    for (auto& e : apps) e.newest = test::sample_build(e.app.id, "2.0");
    fx.install("alpha", "1.0");                      // due
    fx.install("beta", "2.0");                       // same version
    fx.install("gamma", "1.0");                      // pinned
    // gamma has 1.0 installed and 2.0 on offer, just like alpha, so the pin alone holds it back.
    fx.app().state.pinned["gamma"] = "1.0";
    fx.install("delta", "1.0");                      // folder gone
    std::filesystem::remove_all(fx.install_dir() / "delta");
    // Of the four apps installed so far only delta has lost its folder, so it is the one this look
    // drops.
    fx.app().check_installed_programs();
    fx.install("eps", "1.0");
    // Index 4 is eps, by the order given to set_apps. The results below are indexes into the same
    // list, so {0} means alpha.
    apps[4].newest.reset();                          // no build for this machine
    EXPECT_EQ(launcher::apps_with_updates(launcher::core_view(fx.app())), (std::vector<std::size_t>{0}));
    // beta goes from 2.0, equal to its newest build, to the older 1.5, and so joins the list as
    // index 1.
    fx.install("beta", "1.5");
    EXPECT_EQ(launcher::apps_with_updates(launcher::core_view(fx.app())), (std::vector<std::size_t>{0, 1}));
    // Drawing never looks at the disk: a folder removed since the core's last look counts until
    // the next one.
    std::filesystem::remove_all(fx.install_dir() / "alpha");
    EXPECT_EQ(launcher::apps_with_updates(launcher::core_view(fx.app())), (std::vector<std::size_t>{0, 1}));
    fx.app().check_installed_programs();
    EXPECT_EQ(launcher::apps_with_updates(launcher::core_view(fx.app())), (std::vector<std::size_t>{1}));
}

} // namespace
