// The core's part of the hub's frame step: the local activity it reports and what it does with
// the sessions the server answered for.
#include <gtest/gtest.h>

#include "main/app.hpp"
#include "main/social_frame.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

struct SocialFrame : ::testing::Test {
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    launcher::LauncherApp& app() { return fx.app(); }
    std::vector<std::string> pending_on_disk() const
    {
        std::vector<std::string> ids;
        for (const auto& s : launcher::State::load_from(fx.data_dir() / "state.json").pending_sessions)
            ids.push_back(s.id);
        return ids;
    }
};

TEST_F(SocialFrame, AnsweredSessionsLeaveTheQueueAndTheFile)
{
    app().state.pending_sessions = {{"a", "starfall", 100, 200}, {"b", "starfall", 300, 400}, {"c", "pixel-forge", 500, 600}};
    app().state.save();
    launcher::apply_social_events(app(), {hub::SocialEvent{hub::SocialEvent::SessionsSent{{"a", "b"}}},
                                          hub::SocialEvent{hub::SocialEvent::SessionsSent{{"zz"}}}});
    EXPECT_EQ(pending_on_disk(), std::vector<std::string>{"c"});
    ASSERT_EQ(app().state.pending_sessions.size(), 1u);
    EXPECT_EQ(app().state.pending_sessions[0].id, "c");
}

TEST_F(SocialFrame, TheLocalActivityIsTheRunningGameWhileSharing)
{
    EXPECT_FALSE(launcher::local_social_activity(app().presence));
    app().presence.with_record([](presence::PresenceRecord& r) { r.running["starfall"] = 1; });
    const auto activity = launcher::local_social_activity(app().presence);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->app, "starfall");
    EXPECT_EQ(activity->state, social::PlayState::Playing);
    app().presence.set_sharing(false);
    EXPECT_FALSE(launcher::local_social_activity(app().presence));
}

} // namespace
