/*
 * Renders the controllers window into an image and checks it by counting pixels close to expected
 * colours, so a part that is not drawn shows up as a count below its threshold. A scene owns the
 * launcher, the window's records and the fake pads. The setup callback installs the fonts, brings
 * the scene to the wanted state by applying actions, and returns a drawing callback that shares
 * the scene. Actions pushed while drawing are dropped, so the state has to be prepared in setup.
 */
#include <gtest/gtest.h>

#include <memory>

#include "controllers/mapping.hpp"
#include "rig.hpp"
#include "support/screenshot.hpp"

namespace {

using controllers::ControllerAction;
using A = ControllerAction;

using ControllersScreenshot = test::DisplayTest;

// A launcher with a FIFO pad in slot 0 holding A, the left bumper and the left stick to the
// right, and one saved layout of a pad that is not connected.
struct Scene {
    explicit Scene(const toolkit::Context& ctx) : fx(ctx)
    {
        fx.set_apps({test::sample_app("alpha", "Alpha")});
        fx.app().state.input.mappings = {"03000000aa00000000000000000000bb,Arcade Stick,a:b0,b:b1,platform:Linux,"};
        pads.plug(0, "Xbox Wireless Controller");
        fx.app().pads.emplace(pads.reader());
        // The reader picks pads up on its own time; the wait makes index 0 below exist.
        EXPECT_TRUE(test::eventually([&] { return fx.app().pads->connected_pads().size() == 1; }));
        pads.button(0, 0, true);
        pads.button(0, 4, true);
        pads.axis(0, 0, 26000);
        // The axis is sent after both buttons, so its arrival is the last thing to wait for. 26000
        // of 32767 is about 0.79, above the 0.7 asked for here.
        EXPECT_TRUE(test::eventually([&] { return fx.app().pads->connected_pads()[0].left_x > 0.7f; }));
    }
    void apply(A::Variant a)
    {
        launcher::apply_actions(fx.app(), {ui::UiAction::Controllers{ControllerAction{std::move(a)}}},
                                [this](const launcher::CoreView& now, const ui::UiAction& action) {
                                    controllers::window_step(own, now, action, fx.app().window);
                                });
    }
    void draw(const toolkit::Context& ctx)
    {
        ui::Actions actions;
        ImGui::TextUnformatted("The launcher behind the window");
        controllers::controllers_window(own, launcher::core_view(fx.app()), ctx, actions);
    }
    test::AppFixture fx;
    controllers::ControllersUi own;
    test::FakePads pads;
};

int pixels_near(const util::RgbaImage& image, int r, int g, int b)
{
    // A tolerance of 3 leaves room for small rounding differences in the colours.
    return static_cast<int>(test::count_pixels_near(image, r, g, b, 3));
}

TEST_F(ControllersScreenshot, TheWindowWithAPadPressingButtons)
{
    auto image = test::screenshot("Controllers", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // Held by a shared pointer because the returned callback draws the scene after this
        // function has ended.
        auto scene = std::make_shared<Scene>(ctx);
        scene->apply(A::Open{});
        return [scene](const toolkit::Context& c) { scene->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_near(*image, 30, 30, 35), 100000) << "the window";
    EXPECT_GT(pixels_near(*image, 96, 186, 70), 150) << "the pressed A";
    EXPECT_GT(pixels_near(*image, 0, 116, 228), 300) << "the pressed bumper and the stick's line";
}

TEST_F(ControllersScreenshot, TheWizardStepAndReview)
{
    for (const bool review : {true, false}) {
        auto image = test::screenshot(review ? "Wizard review" : "Wizard", [review](const toolkit::Context& ctx) {
            ui::install_fonts(ctx);
            auto scene = std::make_shared<Scene>(ctx);
            scene->apply(A::Open{});
            scene->apply(A::StartWizard{0});
            if (review) {
                // The capture is fed directly instead of through the pad, so no waiting for the
                // reader is needed between answers.
                auto& capture = scene->own.wizard->capture;
                using controllers::raw::Button;
                // Each press and release pair answers one step, so buttons 0 to 5 answer the first
                // six.
                for (int id : {0, 1, 2, 3, 4, 5}) {
                    controllers::capture_step_input(capture, Button{id, true}, ctx.now());
                    controllers::capture_step_input(capture, Button{id, false}, ctx.now());
                }
                // Twenty skips are more than the 14 steps left after six answers; the extra ones
                // leave the wizard at the review.
                for (int i = 0; i < 20; ++i) scene->apply(A::WizardSkip{});
            } else {
                scene->apply(A::WizardSkip{}); // step 2: the right face button lit
            }
            return [scene](const toolkit::Context& c) { scene->draw(c); };
        });
        ASSERT_TRUE(image) << image.error().to_string();
        EXPECT_GT(pixels_near(*image, 30, 30, 35), 100000) << review;
        if (!review) EXPECT_GT(pixels_near(*image, 222, 72, 64), 150) << "the lit B of step 2";
        else EXPECT_GT(pixels_near(*image, 0, 116, 228), 2000) << "the Save layout button";
    }
}

} // namespace
