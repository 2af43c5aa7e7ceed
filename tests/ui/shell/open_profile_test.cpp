// Opening a profile through the window's drain on a launcher whose hub talks to the fake social
// server: it leaves the app page, its settings and the uninstall question, and jumps to one's own
// wall when new comments wait; an app page takes the central area back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::SocialAction;
using namespace std::chrono_literals;

bool soon(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

struct ProfileActionsOverTheApp : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    ui::FrameUi own;

    ProfileActionsOverTheApp()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fakes::Reply own; // the signed-in user's own profile under their id
        own.body = test::read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / "me.json");
        social.script("GET", "/v1/users/42", own);
        fx.set_apps({test::sample_app("starfall", "Starfall")});
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", ui.ctx().repaint());
        hub().shared()->with([](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.me = social::Profile{};
            s.me->user.id = 42;
            s.me->user.display_name = "Mae";
            s.heartbeat.new_comments = 3;
        });
    }
    launcher::LauncherApp& app() { return fx.app(); }
    hub::Hub& hub() { return *app().hub; }
    void perform(SocialAction action) { ui::apply_actions(app(), own, {launcher::UiAction::Social{std::move(action)}}); }
    std::optional<profile::PageState>& page() { return own.social.profile; }
};

TEST_F(ProfileActionsOverTheApp, OpeningAProfileLeavesTheAppPageAndOnlyOnesOwnJumpsToTheWall)
{
    ui::apply_actions(app(), own,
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
    ui::apply_actions(app(), own, {launcher::UiAction::OpenApp{"gone"}});
    EXPECT_TRUE(page());
    ui::apply_actions(app(), own, {launcher::UiAction::OpenApp{"starfall"}});
    EXPECT_FALSE(page());
    EXPECT_EQ(own.selected, 0u);

    // Without a hub only the app page is left.
    app().hub.reset();
    perform(SocialAction::OpenProfile{42});
    EXPECT_FALSE(own.selected);
    EXPECT_FALSE(page());
}

} // namespace
