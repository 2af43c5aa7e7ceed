#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/safety/suspended.hpp"

namespace {

using SuspendedScreenshot = test::DisplayTest;

int pixels_of(const util::RgbaImage& image, int r, int g, int b)
{
    return static_cast<int>(test::count_pixels_near(image, r, g, b, 2));
}

TEST_F(SuspendedScreenshot, CoversTheWindow)
{
    auto image = test::screenshot("Suspended", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        const safety::ScreenView view{true};
        return [view](const toolkit::Context& c) {
            ui::Actions actions;
            // The harness's own window is under the screen, as the rest of the shell would be.
            ImGui::SetNextWindowFocus();
            safety::draw_suspended_screen(view, c, safety::Suspension{1'804'345'620}, actions);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 16, 16, 18), 500000) << "the panel";
    EXPECT_GT(pixels_of(*image, 240, 96, 88), 200) << "the padlock";
}

} // namespace
