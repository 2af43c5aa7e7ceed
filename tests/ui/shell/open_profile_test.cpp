// Opening a profile through the window's drain on a launcher whose hub talks to the fake social
// server: it leaves the app page, its settings and the uninstall question, and jumps to one's own
// wall when new comments wait; an app page takes the central area back.
#include <gtest/gtest.h>

#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "support/signed_in_hub.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::SocialAction;
using test::soon;

struct ProfileActionsOverTheApp : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    ui::FrameUi own;

    ProfileActionsOverTheApp()
    {
        fx.set_apps({test::sample_app("starfall", "Starfall")});
        test::sign_in_mae(social, app().hub, ui.ctx().repaint());
    }
    launcher::LauncherApp& app() { return fx.app(); }
    hub::Hub& hub() { return *app().hub; }
    void perform(SocialAction action) { test::apply_actions(app(), own, {launcher::UiAction::Social{std::move(action)}}); }
    std::optional<profile::PageState>& page() { return own.social.profile; }
};

TEST_F(ProfileActionsOverTheApp, OpeningAProfileLeavesTheAppPageAndOnlyOnesOwnJumpsToTheWall)
{
    test::apply_actions(app(), own,
                        {launcher::UiAction::OpenApp{"starfall"}, launcher::UiAction::ShowAppSettings{"starfall"},
                         launcher::UiAction::ShowUninstall{"starfall"}});
    ASSERT_EQ(own.selected, 0u);
    perform(SocialAction::OpenProfile{101});
    EXPECT_FALSE(own.selected);
    EXPECT_FALSE(app().open_app);
    EXPECT_FALSE(own.app_settings);
    EXPECT_FALSE(app().settings_app);
    EXPECT_FALSE(own.uninstall_prompt);
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->user, 101);
    EXPECT_FALSE(page()->jump_to_wall);
    EXPECT_EQ(hub().new_comment_count(), 3);

    page()->comment_draft = "half written";
    perform(SocialAction::OpenProfile{101}); // the same user: the page keeps its record
    EXPECT_EQ(page()->comment_draft, "half written");

    perform(SocialAction::OpenProfile{42});
    EXPECT_EQ(page()->user, 42);
    EXPECT_TRUE(page()->comment_draft.empty());
    EXPECT_TRUE(page()->jump_to_wall);
    EXPECT_EQ(hub().new_comment_count(), 0);
    EXPECT_TRUE(soon([&] { return hub().comments(42).loaded; }));

    // An app page takes the central area from the profile; a stale app id leaves it open.
    perform(SocialAction::OpenProfile{101});
    test::apply_actions(app(), own, {launcher::UiAction::OpenApp{"gone"}});
    EXPECT_TRUE(page());
    test::apply_actions(app(), own, {launcher::UiAction::OpenApp{"starfall"}});
    EXPECT_FALSE(page());
    EXPECT_EQ(own.selected, 0u);

    // Without a hub only the app page is left.
    app().hub.reset();
    perform(SocialAction::OpenProfile{42});
    EXPECT_FALSE(own.selected);
    EXPECT_FALSE(page());
}

} // namespace
