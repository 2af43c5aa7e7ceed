#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "support/app_fixture.hpp"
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
        auto fx = std::make_shared<test::AppFixture>(ctx);
        fx->app().signed_in_with_gitlab = true;
        fx->app().gitlab.emplace(std::string("http://127.0.0.1:9"));
        return [fx](const toolkit::Context& c) {
            ui::Actions actions;
            // The harness's own window is under the screen, as the rest of the shell would be.
            ImGui::SetNextWindowFocus();
            safety::draw_suspended_screen(fx->app(), c, safety::Suspension{1'804'345'620}, actions);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 16, 16, 18), 500000) << "the panel";
    EXPECT_GT(pixels_of(*image, 240, 96, 88), 200) << "the padlock";
}

} // namespace
