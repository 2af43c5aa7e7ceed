/*
 * Checks the kit's pieces that read the launcher's core, and its text helpers, on a headless UI.
 * The version test changes the disk beneath an application and shows that its view follows the
 * state, which learns of the change through an explicit check. The icon test swaps the core's
 * builds between frames and finds the result by texture id and by text. Where a test draws a
 * window it runs several frames, because ImGui takes hover and sizes from the frame before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include <imgui.h>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The core's own look at the disk (check_installed_programs) is what drops the version: this one
// keeps the application.
TEST(InstalledVersion, OnlyWhileTheProgramIsOnDisk)
{
    toolkit::Headless ui(ui::install_fonts);
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("a", "Alpha")});
    // A new view is made on each call, so every expectation reads the application as it is at that
    // moment.
    const auto installed = [&](std::size_t index) { return launcher::core_view(fx.app()).installed_version(index); };
    EXPECT_EQ(installed(0), std::nullopt);
    fx.install("a", "1.2");
    EXPECT_EQ(installed(0), "1.2");
    // The list holds one application; an index past its end gives no version.
    EXPECT_EQ(installed(7), std::nullopt);
    std::filesystem::remove_all(fx.install_dir() / "a");
    EXPECT_EQ(installed(0), "1.2") << "drawing never looks at the disk";
    fx.app().check_installed_programs(); // as at the next list load
    EXPECT_TRUE(fx.app().state.installed.contains("a"));
    EXPECT_EQ(installed(0), std::nullopt);
    fx.install("a", "1.3");
    EXPECT_EQ(installed(0), "1.3");
}

TEST(PlatformIcons, SystemsInOrderWithTheirBuildsAsHoverText)
{
    toolkit::Headless ui(ui::install_fonts);
    test::CoreParts core;
    core.set_apps({test::sample_app("a", "Alpha")});
    // This must be a reference: the test's own textures are put into the cache that
    // platform_icons() draws from, and their ids are then looked up.
    auto& icons = ui::art_cache(ui.ctx()).platform_icons(ui.ctx());
    auto texture = [&](const char* name) {
        return ui.ctx().create_texture(name, util::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}).value();
    };
    icons = {texture("mac"), texture("win"), texture("lin")};
    auto draw = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ui::platform_icons(core.view(), ctx, 0);
        ImGui::End();
    };
    ui.frames(2, draw);
    // Without builds a dash stands in place of the icons.
    EXPECT_TRUE(ui.find_text("—"));

    gitlab::Build win = test::sample_build("a", "2.0");
    win.os = platform::Os::Windows;
    gitlab::Build arm = test::sample_build("a", "2.1");
    arm.cpu = platform::Cpu::Arm64;
    // The sample build is for Linux x64, so these are two Linux builds and one for Windows, listed
    // with Linux first. Two icons are expected, Windows on the left.
    core.apps[0].builds = {test::sample_build("a", "2.0"), win, arm};
    ui.frames(2, draw);
    EXPECT_FALSE(ui.find_text("—"));
    auto w = ui.texture_bounds(icons.windows.id());
    auto l = ui.texture_bounds(icons.linux.id());
    ASSERT_TRUE(w && l);
    EXPECT_FALSE(ui.texture_bounds(icons.macos.id()));
    EXPECT_LT(w->min.x, l->min.x);
    EXPECT_NEAR(l->min.x - w->max.x, 10, 1e-3);
    EXPECT_NEAR(l->width(), 16, 1e-3);

    // The pointer goes over the Linux icon, whose tooltip has to list both processors with their
    // own versions.
    ui.mouse_move(l->center());
    ui.frames(3, draw);
    // The two lines may be drawn as one string or as two, and either is accepted.
    EXPECT_TRUE(ui.find_text("Linux x64 (Intel/AMD): 2.0\nLinux ARM64: 2.1") ||
                (ui.find_text("Linux x64 (Intel/AMD): 2.0") && ui.find_text("Linux ARM64: 2.1")))
        << ::testing::PrintToString(ui.text_strings());
}

TEST(CutText, KeepsTheBeginning)
{
    toolkit::Headless ui(ui::install_fonts);
    ui.frame([](const toolkit::Context& ctx) {
        toolkit::FontId font{toolkit::proportional, 14};
        EXPECT_EQ(ui::cut_text(ctx, "Short", font, 200), "Short");
        // The first letters take two bytes each in UTF-8, so a cut counted in bytes could split
        // one.
        std::string cut = ui::cut_text(ctx, "Ærø Quest and many more words here", font, 80);
        EXPECT_TRUE(cut.starts_with("Ærø")) << cut;
        EXPECT_TRUE(cut.ends_with("…")) << cut;
        EXPECT_LE(ui::text_size(ctx, cut, font).x, 80);
        // Not even the ellipsis fits in 1 pixel, yet it is returned, so the result is not empty.
        EXPECT_EQ(ui::cut_text(ctx, "Wide", font, 1), "…");
    });
}

} // namespace

namespace {

TEST(PercentText, RoundsAndReadsABrokenFractionAsZero)
{
    struct Case {
        // 0.426 is 42.6 % and rounds to 43. Finite values are clamped to 0 and 1, but infinity
        // reads as 0%, not 100%. NaN fails every comparison with a limit, so a plain clamp would
        // let it through.
        float fraction;
        const char* want;
    } cases[] = {{0.426f, "43%"}, {0.f, "0%"}, {1.f, "100%"}, {1.7f, "100%"}, {-0.2f, "0%"},
                 {std::numeric_limits<float>::quiet_NaN(), "0%"}, {std::numeric_limits<float>::infinity(), "0%"}};
    for (const auto& c : cases) EXPECT_EQ(ui::percent_text(c.fraction), c.want) << c.fraction;
}

} // namespace
