// The window's own choices (the page, the open app page, its settings window) and the facts the
// core keeps of them: the window changes its record in the drain's step, the core its fact, and
// what the core's own work ends or moves (a new list, a reload) the window follows at the next
// frame.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/app.hpp"
#include "records/jobs.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::JobEvent;
using ui::UiAction;

class WindowChoices : public ::testing::Test {
protected:
    WindowChoices() { fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")}); }
    launcher::LauncherApp& app() { return fx.app(); }
    void apply(ui::Actions actions) { test::apply_actions(app(), own, std::move(actions)); }
    void frame()
    {
        ui.frame([&](const toolkit::Context& ctx) { test::run_frame(app(), own, ctx); });
    }
    void load(std::vector<CatalogApp> apps)
    {
        app().apply_job_event(JobEvent::Catalogue{JobEvent::CatalogueLoaded{std::move(apps), {}}});
    }

    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    ui::FrameUi own;
};

TEST_F(WindowChoices, TheOpenPageFollowsItsAppIntoANewListAndClosesWhenTheAppLeaves)
{
    apply({UiAction::OpenApp{"beta"}});
    ASSERT_EQ(own.selected, 1u);
    EXPECT_EQ(app().open_app, "beta");

    load({test::sample_app("beta", "Beta"), test::sample_app("gamma", "Gamma")});
    frame();
    EXPECT_EQ(own.selected, 0u) << "beta's new row";
    EXPECT_TRUE(ui.find_text("Beta"));

    load({test::sample_app("gamma", "Gamma")});
    EXPECT_FALSE(app().open_app);
    frame();
    EXPECT_FALSE(own.selected);
}

TEST_F(WindowChoices, AReloadByTheCoreClosesTheAppPageAndItsSettingsWindow)
{
    app().apps[0].maintainer = true;
    apply({UiAction::OpenApp{"alpha"}, UiAction::ShowAppSettings{"alpha"}, UiAction::ShowUninstall{"alpha"}});
    ASSERT_EQ(own.selected, 0u);
    ASSERT_EQ(own.app_settings, "alpha");
    ASSERT_EQ(app().settings_app, "alpha");

    app().reload_config(); // as a finished sign-in does, outside any action
    frame();
    EXPECT_FALSE(own.selected);
    EXPECT_FALSE(own.app_settings);
}

TEST_F(WindowChoices, TheCoreKnowsWhetherTheStoragePageIsTheChosenOne)
{
    struct Case {
        const char* name;
        ui::Actions actions;
        ui::Page page;
        bool storage;
    };
    const Case cases[] = {
        {"the storage page", {UiAction::ShowPage{ui::Page::Storage}}, ui::Page::Storage, true},
        {"an app page over it", {UiAction::OpenApp{"alpha"}}, ui::Page::Storage, true},
        {"another page", {UiAction::ShowPage{ui::Page::Stats}}, ui::Page::Stats, false},
    };
    for (const Case& c : cases) {
        apply(c.actions);
        EXPECT_EQ(own.page, c.page) << c.name;
        EXPECT_EQ(app().storage_page, c.storage) << c.name;
    }
}

TEST_F(WindowChoices, ActionsNamingAnAppOutsideTheListLeaveTheChoicesAsTheyAre)
{
    apply({UiAction::OpenApp{"alpha"}, UiAction::ShowUninstall{"alpha"}});
    apply({UiAction::OpenApp{"gone"}, UiAction::ShowAppSettings{"gone"}, UiAction::ShowUninstall{"gone"},
           UiAction::Uninstall{"gone"}});
    EXPECT_EQ(own.selected, 0u);
    EXPECT_EQ(app().open_app, "alpha");
    EXPECT_FALSE(own.app_settings);
    EXPECT_EQ(own.uninstall_prompt, "alpha");
    apply({UiAction::ShowUninstall{std::nullopt}});
    EXPECT_FALSE(own.uninstall_prompt);
}

} // namespace
