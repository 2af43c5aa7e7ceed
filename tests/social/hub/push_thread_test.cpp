// The hub's push thread against the fake social server's push channel: started by the tick once
// the server answers, its pushes merged into the hub's state, stopped by a stopped status, by
// shut_down and by dropping the hub; unreachable spells leave it running.
#include <gtest/gtest.h>

#include "util/job.hpp"

#include <algorithm>

#include "fakes/fake_social.hpp"
#include "refresh_fixture.hpp"
#include "social/hub/impl.hpp"

namespace hub::test {
namespace {

struct PushThread : ::testing::Test {
    fakes::FakeSocial server{0, true};
    FakeClock clock;
    ::test::CountingRepaint repaint;
    std::unique_ptr<Hub> hub;
    std::uint64_t repaints_before_push = 0; // when the refresh had stored, before the thread started

    PushThread()
    {
        server.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        server.push().skip_pauses(true);
        hub = std::make_unique<Hub>(server.url(), [] { return std::optional<std::string>("token"); }, "",
                                    repaint.handle(), clock.fn());
    }

    // The hub's threads end before the test does: one still inside the TLS library when the
    // process exits races the library's own clean-up.
    ~PushThread()
    {
        hub.reset();
        EXPECT_TRUE(util::process_jobs().wait_idle(std::chrono::seconds(5)));
    }

    HubState state() const { return hub->shared()->snapshot(); }
    void set_status(ServerStatus status)
    {
        hub->shared()->with([&](HubState& s) { s.status = status; });
    }
    // Ticks until the first refresh has answered and the tick after it has started the thread.
    void reach_the_server()
    {
        hub->tick(clock.now(), std::nullopt, {});
        ASSERT_TRUE(eventually([&] { return !state().refreshing; }));
        ASSERT_EQ(state().status, ServerStatus::Reachable);
        repaints_before_push = repaint.repaint_requests();
        hub->tick(clock.now(), std::nullopt, {});
        ASSERT_TRUE(hub->impl().push_stop);
        ASSERT_TRUE(server.push().wait_for_upgrades(1));
    }
    bool holds_invite(const std::string& id) const
    {
        const auto invites = state().heartbeat.invites;
        return std::any_of(invites.begin(), invites.end(), [&](const social::Invite& i) { return i.id == id; });
    }
};

TEST_F(PushThread, StartsOnceTheServerAnswersAndItsPushesReachTheHub)
{
    reach_the_server();
    const auto upgrades = server.push().upgrades();
    EXPECT_EQ(upgrades[0].target, "/v1/ws");
    EXPECT_EQ(upgrades[0].headers.at("authorization"), "Bearer token");

    ASSERT_TRUE(eventually([&] { return holds_invite("invite-live-1"); })) << "the sample world's pushed invite";
    EXPECT_GT(repaint.repaint_requests(), repaints_before_push);

    // While one runs, later ticks start no second one, in any status but stopped.
    const auto flag = hub->impl().push_stop;
    for (ServerStatus status : {ServerStatus::Reachable, ServerStatus::Unreachable, ServerStatus::Unknown}) {
        set_status(status);
        hub->tick(clock.now(), std::nullopt, {});
        EXPECT_EQ(hub->impl().push_stop, flag);
        EXPECT_FALSE(flag->load());
    }
    EXPECT_EQ(server.push().upgrades().size(), 1u);
    EXPECT_FALSE(server.push().upgrades()[0].ended);
}

TEST_F(PushThread, NoThreadBeforeTheServerAnswersOrWithoutAPushAddress)
{
    for (ServerStatus status : {ServerStatus::Unknown, ServerStatus::Unreachable, ServerStatus::Stopped}) {
        set_status(status);
        hub->impl().sent_activity = std::optional<social::Activity>{}; // no refresh starts
        hub->tick(clock.now(), std::nullopt, {});
        EXPECT_FALSE(hub->impl().push_stop);
    }
    set_status(ServerStatus::Reachable);
    hub->impl().push_url.reset();
    hub->tick(clock.now(), std::nullopt, {});
    EXPECT_FALSE(hub->impl().push_stop);
    EXPECT_EQ(server.push().connections(), 0);
}

TEST_F(PushThread, AStoppedServerEndsTheThreadAndAReachableOneStartsANewOne)
{
    reach_the_server();
    const auto flag = hub->impl().push_stop;
    set_status(ServerStatus::Stopped);
    hub->impl().sent_activity = std::optional<social::Activity>{};
    hub->tick(clock.now(), std::nullopt, {});
    EXPECT_FALSE(hub->impl().push_stop);
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(server.push().wait_for_end(0));

    set_status(ServerStatus::Reachable);
    hub->tick(clock.now(), std::nullopt, {});
    ASSERT_TRUE(hub->impl().push_stop);
    EXPECT_TRUE(server.push().wait_for_upgrades(2));
}

TEST_F(PushThread, ShuttingDownOrDroppingTheHubEndsTheThread)
{
    reach_the_server();
    const auto flag = hub->impl().push_stop;
    std::move(*hub).shut_down();
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(server.push().wait_for_end(0));

    hub = std::make_unique<Hub>(server.url(), [] { return std::optional<std::string>("token"); }, "",
                                repaint.handle(), clock.fn());
    set_status(ServerStatus::Reachable);
    hub->impl().sent_activity = std::optional<social::Activity>{};
    hub->tick(clock.now(), std::nullopt, {});
    ASSERT_TRUE(server.push().wait_for_upgrades(2));
    hub.reset();
    EXPECT_TRUE(server.push().wait_for_end(1));
}

} // namespace
} // namespace hub::test
