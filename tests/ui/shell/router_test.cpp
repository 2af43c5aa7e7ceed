#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "support/app_fixture.hpp"
#include "ui/shell/central.hpp"
#include "support/screenshot.hpp"
#include "fakes/fake_gitlab.hpp"
#include "ui/actions.hpp"
#include "ui/frame.hpp"
#include "ui/router.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

class Router : public ::testing::Test {
protected:
    // One frame of the whole window; the actions it pushed are applied by the frame itself.
    void frame() { ui_.frame([&, own = ui::FrameUi{}](const toolkit::Context& ctx) mutable { ui::ui_frame(fx_.app(), own, ctx); }); }
    std::function<void(const toolkit::Context&)> router(ui::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& ctx) { test::central_panel(fx_.app(), ctx, actions); };
    }
    ui::Actions route()
    {
        ui::Actions actions;
        ui_.frame(router(actions));
        return actions;
    }

    toolkit::Headless ui_;
    test::AppFixture fx_{ui_.ctx()};
};

TEST_F(Router, CardsOfTheLibraryStatesCarryTheirSentences)
{
    struct Case {
        ui::LibraryState state;
        const char* title;
        const char* message;
        bool retry;
    };
    const Case cases[] = {
        {{ui::LibraryState::ConfigError{"config.toml: line 2: expected a value"}}, "Config error",
         "config.toml: line 2: expected a value", false},
        {{ui::LibraryState::Failed{"GitLab answered 502"}}, "Couldn't load the library", "GitLab answered 502", true},
        {{ui::LibraryState::Ready{}}, "No apps yet", "The group has no projects (or they're all hidden in the config).",
         false},
    };
    for (const Case& c : cases) {
        fx_.app().library = c.state;
        fx_.app().apps.clear();
        route();
        EXPECT_TRUE(ui_.find_text(c.title)) << c.title;
        EXPECT_TRUE(ui_.find_text_containing(c.message)) << c.title;
        EXPECT_TRUE(ui_.find_text_containing("Config: ")) << c.title;
        EXPECT_EQ(ui_.find_text("Retry") != nullptr, c.retry) << c.title;
    }
}

TEST_F(Router, RetryReloadsTheConfiguration)
{
    fx_.app().library.state = ui::LibraryState::Failed{"GitLab answered 502"};
    route();
    auto retry = ui_.text_rect("Retry");
    ASSERT_TRUE(retry);
    ui::Actions pushed;
    ui_.click(retry->center(), router(pushed));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_TRUE(pushed[0].is<ui::UiAction::ReloadConfig>());
}

TEST_F(Router, NoSidePanelOrNoticesBeforeTheLibraryIsReady)
{
    fx_.app().library.state = ui::LibraryState::Loading{};
    frame();
    EXPECT_FALSE(ui_.find_text("Home"));
    fx_.set_apps({test::sample_app("alpha", "Alpha")});
    frame();
    EXPECT_TRUE(ui_.find_text("Home"));
}

TEST(ReloadConfig, PicksUpAnEditedConfigFile)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/starfall", {{"name", "Starfall"}, {"topics", {"game"}}}));
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    ASSERT_TRUE(fx.app().library.is<ui::LibraryState::SignedOut>());

    test::write_text(fx.config_path(), test::token_config(gitlab.url()) +
                                           "install_dir = \"" + fx.install_dir().string() + "\"\n");
    ui::apply_ui_actions(fx.app(), ui.ctx(), {ui::UiAction::ReloadConfig{}});
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::Loading>());
    ASSERT_TRUE(fx.pump_until([&] { return fx.app().library.is<ui::LibraryState::Ready>(); }));
    ASSERT_EQ(fx.app().apps.size(), 1u);
    EXPECT_EQ(fx.app().apps[0].app.name, "Starfall");

    test::write_text(fx.config_path(), "gitlab_url = [\n");
    ui::apply_ui_actions(fx.app(), ui.ctx(), {ui::UiAction::ReloadConfig{}});
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::ConfigError>());
    EXPECT_TRUE(fx.app().apps.empty());
    ASSERT_TRUE(fx.app().config); // the last good configuration stays
    EXPECT_EQ(fx.app().config->gitlab_url, gitlab.url());
}

// What the window shows in each state, on a real display.
TEST(RouterScreenshot, LibraryStates)
{
    const char* display = std::getenv("OVRA_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "no virtual display (run through scripts/test)";
    const ui::LibraryState states[] = {
        {ui::LibraryState::Loading{}},
        {ui::LibraryState::Failed{"couldn't reach GitLab at https://gitlab.example.org: Connection refused"}},
        {ui::LibraryState::ConfigError{"config.toml: line 3, column 9: expected a string"}},
        {ui::LibraryState::Ready{}},
    };
    const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT");
    const std::string keep_base = keep ? keep : "";
    int n = 0;
    for (const auto& state : states) {
        // One picture per state when pictures are kept: "{path}-{n}.png".
        test::ScopedEnv keep_one("OVRA_KEEP_SCREENSHOT",
                                 keep_base.empty() ? std::nullopt
                                                   : std::optional<std::string>(fmt::format("{}-{}.png", keep_base, n++)));
        std::shared_ptr<test::AppFixture> fixture;
        auto image = test::screenshot_frames(display, "Library state", [&](const toolkit::Context& ctx) {
            fixture = std::make_shared<test::AppFixture>(ctx);
            fixture->app().library = state;
            return [fixture, own = ui::FrameUi{}](const toolkit::Context& c) mutable { ui::ui_frame(fixture->app(), own, c); };
        });
        ASSERT_TRUE(image) << image.error().to_string();
    }
}

} // namespace
