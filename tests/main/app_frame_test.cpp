#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "main/app.hpp"
#include "playtime/playtime.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = launcher::LauncherApp::Clock;

struct Frame : ::testing::Test {
    toolkit::Headless ui;
    std::unique_ptr<test::AppFixture> fx = std::make_unique<test::AppFixture>(ui.ctx());
    launcher::LauncherApp& app() { return fx->app(); }
    // The repaint the frame asked for, forgetting earlier requests first.
    std::optional<Clock::time_point> step()
    {
        ui.ctx().clear_repaint_deadline(Clock::time_point::max());
        app().frame_step(ui.now());
        return ui.ctx().repaint_deadline();
    }
    launcher::State saved() const { return launcher::State::load_from(fx->data_dir() / "state.json"); }
};

TEST_F(Frame, PeriodicDeadlineMovesOnWhileLoading)
{
    app().library.state = ui::LibraryState::Loading{};
    app().next_check = ui.now() + 100s;
    EXPECT_EQ(step(), ui.now() + 100s) << "the window wakes for the next check";
    EXPECT_EQ(app().next_check, ui.now() + 100s);

    app().next_check = ui.now() - 1s;
    EXPECT_EQ(step(), ui.now() + 900s);
    EXPECT_EQ(app().next_check, ui.now() + 900s);
    EXPECT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());
}

TEST_F(Frame, PeriodicChecksRunQuietWhenReady)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha", {{"name", "Alpha"}}), 40);
    fx.reset();
    fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
    ASSERT_TRUE(fx->pump_until([&] { return !app().apps.empty() && app().apps[0].builds_loaded; }));
    gitlab.clear_log();

    app().next_check = ui.now();
    step();
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::None>()) << "quiet checks show nothing";
    auto asked = [&] {
        for (const auto& r : gitlab.requests())
            if (r.path.starts_with("/api/v4/projects/ovra%2Falpha/packages")) return true;
        return false;
    };
    ASSERT_TRUE(fx->pump_until(asked));
}

TEST_F(Frame, FinishedGamesBecomePlayTimeInOneFrame)
{
    step();
    EXPECT_FALSE(fs::exists(fx->data_dir() / "state.json")) << "nothing to save";

    app().presence.with_record([](presence::PresenceRecord& r) {
        r.finished.push_back({"alpha", 1'800'000'000, 1'800'000'100});
        r.finished.push_back({"beta", 1'800'000'050, 1'800'000'250});
    });
    step();
    const launcher::State s = saved();
    ASSERT_EQ(s.pending_sessions.size(), 2u);
    EXPECT_EQ(s.playtime.at("alpha").total_secs, 100u);
    EXPECT_EQ(s.playtime.at("beta").total_secs, 200u);
    EXPECT_TRUE(app().presence.take_finished().empty());
}

TEST_F(Frame, TimedDoNotDisturbWakesTheWindowAndEnds)
{
    app().next_check = ui.now() + 900s;
    app().state.dnd.manual = dnd::Manual::on(playtime::now_secs() + 60);
    auto wake = step();
    ASSERT_TRUE(wake);
    EXPECT_LE(*wake, ui.now() + 60s);
    EXPECT_GE(*wake, ui.now() + 58s);

    app().state.dnd.manual = dnd::Manual::on(playtime::now_secs() - 1);
    EXPECT_EQ(step(), ui.now() + 900s);
    EXPECT_EQ(saved().dnd.manual, dnd::Manual::unset());
}

} // namespace
