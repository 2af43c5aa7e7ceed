// The fetches a large group brings (update checks, art) reach each server a few at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "main/app.hpp"
#include "main/background_jobs.hpp"
#include "net/server_lane.hpp"
#include "support/app_fixture.hpp"
#include "support/counting_repaint.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::InstallJob;
using launcher::JobEvent;

// Far more connections served at once than the launcher may make, so the fake's count shows
// what the launcher does rather than what the fake can take.
constexpr std::size_t roomy_server = 64;

TEST(FetchLanes, AFiveHundredAppGroupLoadsWithAFewRequestsAtATime)
{
    fakes::FakeGitlab gitlab(0, roomy_server);
    gitlab.add_generated_apps("ovra", 500);
    // Each answer takes a moment, as on a real server: requests sent together overlap at the fake.
    gitlab.script("GET", "/api/v4/projects/*", {.delay = 2ms, .passthrough = true});
    gitlab.count_in_flight("/api/v4/projects/ovra%2Fapp-");

    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url()));
    auto& app = fx.app();
    auto all_checked = [&] {
        if (app.apps.size() != 500) return false;
        for (const auto& entry : app.apps)
            if (!entry.builds_loaded || entry.job.is<InstallJob::Failed>()) return false;
        return true;
    };
    auto any_failed = [&] {
        for (const auto& entry : app.apps)
            if (entry.job.is<InstallJob::Failed>()) return true;
        return false;
    };
    ASSERT_TRUE(fx.pump_until([&] { return all_checked() || any_failed(); }, 100s));
    for (const auto& entry : app.apps) {
        if (const auto* failed = std::get_if<InstallJob::Failed>(&entry.job.state))
            ADD_FAILURE() << entry.app.id << ": " << failed->message;
        ASSERT_TRUE(entry.newest) << entry.app.id;
        EXPECT_EQ(entry.newest->version, "1.0.0") << entry.app.id;
    }
    EXPECT_TRUE(all_checked());
    EXPECT_LE(gitlab.peak_in_flight(), net::fetches_per_server);
    EXPECT_GE(gitlab.peak_in_flight(), 2u) << "the lane runs several at once";
}

// The lane hands fetches out in the order they were asked for: the apps Home and the side list
// show come first, then the store's sections, each in the catalogue's order.
TEST(FetchLanes, AppsAreAskedForInTheOrderTheUserMeetsThem)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto app_of = [](std::string id, std::vector<std::string> topics) {
        CatalogApp app = test::sample_app(id, id);
        app.topics = std::move(topics);
        return app;
    };
    fx.set_apps({app_of("alpha", {"software"}), app_of("beta", {"game"}), app_of("gamma", {}),
                 app_of("delta", {"game"}), app_of("epsilon", {"software"}), app_of("zeta", {})});
    fx.app().state.favorites = {"epsilon"};
    fx.app().state.playtime["gamma"] = launcher::PlayTime{600, 1767261600};
    std::vector<std::string> order;
    for (std::size_t i : launcher::display_order(fx.app())) order.push_back(fx.app().apps[i].app.id);
    EXPECT_EQ(order, (std::vector<std::string>{"gamma", "epsilon", "beta", "delta", "alpha", "zeta"}));
}

// An update check per app of `group`, each app named "{prefix}-{n}".
void check_apps(const fakes::FakeGitlab& server, const std::string& group, const std::string& prefix, int count,
                launcher::JobChannel& channel, test::CountingRepaint& gui)
{
    const gitlab::GitlabClient client(server.url());
    for (int i = 1; i <= count; ++i) {
        const std::string number = fmt::format("{:04}", i);
        CatalogApp app = test::sample_app(prefix + "-" + number, "App " + number);
        app.project = group + "/app-" + number;
        app.package = "app-" + number;
        launcher::start_app_update_check(channel, gui, client, std::move(app), false);
    }
}

TEST(FetchLanes, ASlowServerDoesNotHoldUpAnothersChecks)
{
    fakes::FakeGitlab slow(0, roomy_server), quick(0, roomy_server);
    slow.add_generated_apps("slow", 20);
    quick.add_generated_apps("quick", 20);
    const auto held = std::make_shared<fakes::Hold>();
    slow.script("GET", "/api/v4/projects/*", fakes::held_reply(held));
    slow.count_in_flight("/api/v4/projects/");

    launcher::JobChannel channel;
    test::CountingRepaint gui;
    check_apps(slow, "slow", "slow", 20, channel, gui);
    check_apps(quick, "quick", "quick", 20, channel, gui);

    std::set<std::string> checked;
    auto receive_until = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (checked.size() < count && std::chrono::steady_clock::now() < until) {
            auto event = channel.recv_for(50ms);
            if (!event) continue;
            const auto* builds = std::get_if<JobEvent::Builds>(&event->event);
            if (!builds) continue;
            EXPECT_TRUE(builds->result) << builds->app << ": " << builds->result.error();
            checked.insert(builds->app);
        }
        return checked.size() >= count;
    };
    ASSERT_TRUE(receive_until(20));
    for (const std::string& app : checked) EXPECT_TRUE(app.starts_with("quick-")) << app;
    // The held server has its lane's worth of requests waiting, and no more.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (slow.peak_in_flight() < net::fetches_per_server && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(slow.peak_in_flight(), net::fetches_per_server);

    held->release();
    ASSERT_TRUE(receive_until(40));
    EXPECT_LE(slow.peak_in_flight(), net::fetches_per_server);
}

} // namespace
