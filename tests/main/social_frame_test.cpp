// The core's part of the hub's frame step: the local activity it reports and what it does with
// the sessions the server answered for.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "main/social_frame.hpp"
#include "main/notice_step.hpp"
#include "main/social_notices.hpp"
#include "social/hub/shared.hpp"
#include "toasts/stack.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/hub_look.hpp"

namespace {

// Checks the core's part of a frame at two depths. The first fixture calls the frame functions
// directly on an app and compares its memory with the state.json it saved. The others point a
// whole launcher at fake servers and run its frame step again and again, because the hub's answers
// arrive from worker threads and take effect only in a later step. Some tests write the hub's
// shared state themselves instead of waiting for the server to fill it.
struct SocialFrame : ::testing::Test {
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    launcher::LauncherApp& app() { return fx.app(); }
    // Loads the file afresh, so a change made only in memory and never saved shows up as a
    // difference.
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
    // The first event takes a and b out of the three queued sessions. The second names an id that
    // is not queued and must leave c alone.
    launcher::apply_social_events(app(),
                                  {hub::SocialEvent{hub::SocialEvent::SessionsSent{{"a", "b"}}},
                                   hub::SocialEvent{hub::SocialEvent::SessionsSent{{"zz"}}}},
                                  1'800'000'000);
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
    // The record still lists starfall as running, so the empty answer below can come only from
    // sharing being off.
    app().presence.set_sharing(false);
    EXPECT_FALSE(launcher::local_social_activity(app().presence));
}

// A launcher pointed at the fake social server: its frames drive the hub.
struct HubFrames : ::testing::Test {
    // Both servers and the toolkit are declared before the fixture, so they outlive the app that
    // uses their URLs and context.
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui;
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_url;

    explicit HubFrames(bool push_channel = false) : social(0, push_channel)
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        if (push_channel) social.push().skip_pauses(true);
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social.url());
        // The app was built before the variable was set, so only this reload gives it a hub for
        // the fake server.
        app().reload_config();
    }
    launcher::LauncherApp& app() { return fx->app(); }
    // Runs one frame and returns the wake-up time it asked for. Deadlines left by earlier frames
    // are cleared first, or the result could be one of theirs.
    std::optional<launcher::LauncherApp::Clock::time_point> step()
    {
        ui.ctx().clear_repaint_deadline(launcher::LauncherApp::Clock::time_point::max());
        app().frame_step(ui.now());
        return ui.ctx().repaint_deadline();
    }
    // Runs at least one frame before it first asks, then up to 2000 with 5 ms between them, which
    // gives the workers about ten seconds or more. False means the condition never held.
    bool frames_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i) {
            step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(HubFrames, SessionsAnswered201And409LeaveTheFileAndThe503OneWaits)
{
    ASSERT_TRUE(app().hub);
    // Each reply serves one post, in this order: a gets 201, b gets 409 and c gets 503. Both 201
    // and 409 settle a session, while 503 keeps it queued.
    for (int status : {201, 409, 503}) {
        fakes::Reply reply;
        reply.status = status;
        reply.body = status == 201 ? R"({"total_secs":3600})" : R"({"error":"x"})";
        reply.times = 1;
        social.script("POST", "/v1/sessions", reply);
    }
    app().state.pending_sessions = {{"a", "starfall", 100, 200}, {"b", "starfall", 300, 400}, {"c", "pixel-forge", 500, 600}};
    app().state.save();
    ASSERT_TRUE(frames_until([&] { return app().state.pending_sessions.size() == 1; }));
    std::vector<std::string> on_disk;
    for (const auto& s : launcher::State::load_from(fx->data_dir() / "state.json").pending_sessions)
        on_disk.push_back(s.id);
    EXPECT_EQ(on_disk, std::vector<std::string>{"c"});
    EXPECT_EQ(app().hub->status(), hub::ServerStatus::Reachable);
}

// The interface draws between the core's steps: a view it reads then starts its fetch with the
// next step, not while drawing.
TEST_F(HubFrames, WhatTheInterfaceAsksBetweenStepsStartsAtTheNextStep)
{
    ASSERT_TRUE(app().hub);
    ASSERT_TRUE(frames_until([&] { return app().hub->status() == hub::ServerStatus::Reachable; }));
    const std::string path = "/v1/apps/starfall/achievements";
    auto asked = [&] {
        for (const auto& r : social.requests())
            if (r.path == path) return true;
        return false;
    };
    EXPECT_FALSE(test::look(*app().hub, app().hub->app_achievements("starfall")));
    // Gives a fetch wrongly started by the look time to reach the server; checked at once, its
    // absence would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(asked());
    step();
    EXPECT_TRUE(social.wait_for_request("GET", path));
}

TEST_F(HubFrames, AnIdleWindowWakesForTheNextRefreshOnly)
{
    ASSERT_TRUE(app().hub);
    ASSERT_TRUE(frames_until([&] { return app().hub->status() == hub::ServerStatus::Reachable; }));
    const auto deadline = step();
    ASSERT_TRUE(deadline);
    // The lower bound catches any shorter timer that would keep an idle window drawing, the upper
    // one a refresh that was never scheduled.
    EXPECT_GT(*deadline, ui.now() + std::chrono::seconds(20));
    EXPECT_LE(*deadline, ui.now() + std::chrono::seconds(30));
}

TEST_F(HubFrames, CardsWhoseInviteOrRequestIsGoneLeave)
{
    ASSERT_TRUE(app().hub);
    fx->set_apps({});
    // The hub now knows one open invite, inv-1, and one incoming request, from user 105; cards are
    // measured against these.
    app().hub->shared()->with([](hub::HubState& s) {
        social::Invite still;
        still.id = "inv-1";
        s.heartbeat.invites = {still};
        s.friends.emplace();
        social::UserSummary asking;
        asking.id = 105;
        s.friends.edit().incoming = {asking};
    });
    const auto card = [](toasts::Notice::Kind kind, std::uint64_t user, std::string id) {
        toasts::Notice n;
        n.kind = kind;
        n.user_id = user;
        n.id = std::move(id);
        return n;
    };
    using Kind = toasts::Notice::Kind;
    // inv-1 and 105 still have their counterpart and stay, while inv-2, 106 and pi-1 have none.
    // The online card for 106 stays too, as it waits for no answer.
    for (toasts::Notice n : {card(Kind::Invite, 7, "inv-1"), card(Kind::Invite, 7, "inv-2"),
                             card(Kind::FriendRequest, 105, ""), card(Kind::FriendRequest, 106, ""),
                             card(Kind::PartyInvite, 7, "pi-1"), card(Kind::FriendOnline, 106, "")})
        toasts::show(app().notices, std::move(n));
    notices::age_stack(app(), ui.now());
    // A card on its way out is still in the stack, so it is found by its leaving mark and not by
    // its absence.
    std::vector<std::string> leaving;
    for (const auto& c : app().notices.cards)
        if (c.leaving()) leaving.push_back(c.notice.key());
    EXPECT_EQ(leaving, (std::vector<std::string>{"invite:inv-2", "request:106", "party-invite:pi-1"}));
}

// The same with the sample world's push channel: a friend comes online and an invite arrives.
struct PushedFrames : HubFrames {
    PushedFrames() : HubFrames(true) {}
    // Goes through the fixture pointer because app() is not const and cannot be called from here.
    bool shows(const std::string& key) const
    {
        for (const auto& card : fx->app().notices.cards)
            if (card.notice.key() == key) return true;
        return false;
    }
};

TEST_F(PushedFrames, PushesFromTheServerBecomeNoticeCards)
{
    ASSERT_TRUE(app().hub);
    // Both cards must be on the stack after the same frame, so the loop further down is sure to
    // find presence:104.
    ASSERT_TRUE(frames_until([&] { return shows("invite:invite-live-1") && shows("presence:104"); }))
        << "the pushed invite and Tomás coming online";
    // The wait proves there was at least one connection, the count after it that there was no
    // second.
    ASSERT_TRUE(social.push().wait_for_upgrades(1));
    EXPECT_EQ(social.push().upgrades().size(), 1u) << "one push connection however many frames ran";
    for (const auto& card : app().notices.cards)
        if (card.notice.key() == "presence:104") {
            EXPECT_EQ(card.notice.name, "Tomás");
        }
}

} // namespace
