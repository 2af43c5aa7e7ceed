/*
 * Renders the help dialog over a line of launcher text on a real display and checks that the
 * dialog's background colour fills a large area.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "support/core_parts.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/help/help.hpp"

namespace {

using HelpScreenshot = test::DisplayTest;

// Each colour channel may be off by 2, which absorbs small rounding differences in rendering.
int pixels_of(const util::RgbaImage& image, int r, int g, int b)
{
    return static_cast<int>(test::count_pixels_near(image, r, g, b, 2));
}

TEST_F(HelpScreenshot, WindowOverTheLauncher)
{
    auto image = test::screenshot("Help", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        struct Scene {
            test::CoreParts core;
            launcher::ServerInfo server_info;
        };
        // Shared ownership keeps the scene alive in the returned draw function after this setup
        // function has ended.
        auto scene = std::make_shared<Scene>();
        scene->core.config = test::parsed_config();
        scene->core.config->social_url = "https://server.ovra.gg";
        return [scene](const toolkit::Context& c) {
            // Thrown away after each frame; `help_open` is passed as a constant true, so the
            // dialog stays open.
            ui::Actions actions;
            ImGui::TextUnformatted("The launcher behind the dialog");
            help::show_help_window(scene->core.view(), scene->server_info, true, c, actions);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 30, 30, 35), 100000) << "the dialog";
}

} // namespace
