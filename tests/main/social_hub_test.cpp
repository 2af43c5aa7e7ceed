// The launcher and its social hub: built when the social URL is set and allowed, with the
// development identity only for a server on this machine, taken apart by a reload; and a
// launcher pointed at the fake social server whose headless frames read what the hub fetched,
// with pictures turned into textures on the UI thread only; the server and the game's token in a
// launched game's environment; a finished game's session posted once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "main/app_test_helpers.hpp"
#include "playtime/playtime.hpp"
#include "presence/presence.hpp"
#include "social/achievements.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/social_pictures.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"
#include "support/hub_look.hpp"

namespace {

using namespace std::chrono_literals;

struct SocialLauncher {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui;
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_url;
    std::unique_ptr<test::ScopedEnv> dev_user;

    explicit SocialLauncher(std::optional<std::string> url = std::nullopt,
                            std::optional<std::string> user = std::nullopt)
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", url.value_or(social.url()));
        dev_user = std::make_unique<test::ScopedEnv>("OVRA_DEV_USER", user);
        app().reload_config();
    }
    launcher::LauncherApp& app() { return fx->app(); }
    void frame()
    {
        ui.frame([&, own = ui::FrameUi{}](const toolkit::Context& ctx) mutable {
            app().frame_step(ctx.now());
            test::run_frame(app(), own, ctx);
        });
    }
};

TEST(LauncherHub, BuiltForAnAllowedSocialUrlOnly)
{
    {
        SocialLauncher launcher;
        ASSERT_TRUE(launcher.app().hub);
        EXPECT_EQ(launcher.app().hub->api_client().client.base_url(), launcher.social.url());
        EXPECT_FALSE(launcher.app().hub->api_client().dev_user);
        EXPECT_EQ(launcher.app().hub->status(), hub::ServerStatus::Unknown);
    }
    {
        testing::internal::CaptureStderr();
        SocialLauncher launcher("http://social.example");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(launcher.app().hub);
        EXPECT_NE(err.find("social_url http://social.example ignored"), std::string::npos) << err;
    }
    {
        SocialLauncher launcher("");
        EXPECT_FALSE(launcher.app().hub) << "an empty social URL switches the social layer off";
    }
}

TEST(LauncherHub, TheDevelopmentUserSpeaksForTheHubOfALocalServer)
{
    SocialLauncher launcher(std::nullopt, "mae");
    ASSERT_TRUE(launcher.app().hub);
    hub::Hub& h = *launcher.app().hub;
    EXPECT_EQ(h.api_client().dev_user, "mae");
    h.shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    test::look(h, h.ranks(42));
    ASSERT_TRUE(launcher.social.wait_for_request("GET", "/v1/users/42/ranks"));
    auto requests = launcher.social.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer dev:mae");
}

TEST(LauncherHub, AReloadTakesTheHubApartAndHandsOverTheAnnouncedInvites)
{
    SocialLauncher launcher;
    ASSERT_TRUE(launcher.app().hub);
    launcher.app().hub->impl().seen_invites = {"inv-1"};
    const hub::SharedState old_state = launcher.app().hub->shared();
    launcher.app().reload_config();
    ASSERT_TRUE(launcher.app().hub);
    EXPECT_NE(launcher.app().hub->shared(), old_state) << "a new hub with a state of its own";
    EXPECT_EQ(launcher.app().hub->impl().seen_invites, std::set<std::string>{"inv-1"});
}

TEST(LauncherHub, HeadlessFramesReadWhatTheHubFetchedFromTheFakeServer)
{
    SocialLauncher launcher;
    hub::Hub& h = *launcher.app().hub;
    // The refresh cycle marks the server reachable after its first answer.
    h.shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    std::optional<social::AppAchievements> seen;
    for (int i = 0; i < 2000 && !seen; ++i) {
        launcher.frame();
        seen = test::look(h, h.app_achievements("starfall"));
        if (!seen) std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->achievements.empty());
    std::size_t fetches = 0;
    for (const auto& r : launcher.social.requests()) fetches += r.path == "/v1/apps/starfall/achievements";
    EXPECT_EQ(fetches, 1u) << "one fetch however many frames looked";
}

TEST(LauncherHub, PictureTexturesAreMadeOnTheUiThreadWhenPainted)
{
    SocialLauncher launcher;
    hub::Hub& h = *launcher.app().hub;
    // A worker's result, as the picture download stores it: pixels, no texture.
    auto picture = std::make_shared<util::RgbaImage>();
    picture->width = 128;
    picture->height = 64;
    picture->pixels.assign(128 * 64 * 4, 255);
    const std::string url = launcher.social.url() + "/pics/a.png";
    h.shared()->with([&](hub::HubState& s) { s.images[url] = hub::ImageReady{picture}; });
    const toolkit::Context& ctx = launcher.ui.ctx();
    const std::size_t before = ctx.textures().live();

    // A worker thread cannot make one.
    std::thread worker([&] { EXPECT_FALSE(ctx.create_texture("avatar-x", *picture)); });
    worker.join();
    EXPECT_EQ(ctx.textures().live(), before);

    const toolkit::Texture* texture = nullptr;
    ui::Actions actions;
    launcher.ui.frame([&](const toolkit::Context& c) { texture = ui::avatar_texture(c, h, "/pics/a.png", actions); });
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 128);
    EXPECT_EQ(texture->height(), 64);
    EXPECT_EQ(texture->name(), "avatar-/pics/a.png");
    EXPECT_EQ(ctx.textures().live(), before + 1);
    // Painting again reuses it.
    launcher.ui.frame([&](const toolkit::Context& c) { texture = ui::avatar_texture(c, h, "/pics/a.png", actions); });
    EXPECT_EQ(ctx.textures().live(), before + 1);
}

// ---- a launched game's social environment ----------------------------------------------

// Starfall installed as the recording program of tests/bin, once the catalogue's own load has
// settled (its event would replace the list).
void install_recording_starfall(SocialLauncher& launcher)
{
    ASSERT_TRUE(launcher.fx->pump_until([&] { return !launcher.app().library.is<ui::LibraryState::Loading>(); }));
    launcher.fx->set_apps({test::sample_app("starfall", "Starfall")});
    launcher.fx->install("starfall", "1.0.0");
    std::filesystem::copy_file(test::fake_bin_dir() / "fake-program", launcher.app().state.installed.at("starfall").path,
                               std::filesystem::copy_options::overwrite_existing);
}

// The environment entries of the one recorded start, once the launch has let go of the app.
std::map<std::string, std::string> launched_environment(SocialLauncher& launcher, const app_test::FakePrograms& games)
{
    launcher.app().launch(0, std::nullopt);
    const auto starts = games.wait_for(1);
    EXPECT_TRUE(launcher.fx->pump_until([&] { return !launcher.app().is_busy("starfall"); }));
    std::map<std::string, std::string> env;
    if (starts.size() != 1) {
        ADD_FAILURE() << starts.size() << " starts recorded";
        return env;
    }
    for (const std::string& entry : starts[0].env)
        if (auto eq = entry.find('='); eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    return env;
}

std::size_t requests_for(const fakes::FakeSocial& social, const std::string& method, const std::string& path)
{
    std::size_t n = 0;
    for (const auto& r : social.requests()) n += r.method == method && r.path == path;
    return n;
}

TEST(LaunchedGame, GetsTheServerAndItsTokenWhileTheHubRunsAndNotOnceItStopped)
{
    SocialLauncher launcher;
    install_recording_starfall(launcher);
    test::TempDir dir;
    app_test::FakePrograms games(dir / "log");
    fakes::Reply token;
    token.status = 200;
    token.content_type = "application/json";
    token.body = R"({"token":"ovra1.starfall.fresh","expires_at":1767265300,"app":"starfall","udp":"203.0.113.5:7777"})";
    launcher.social.script("POST", "/v1/apps/starfall/token", token);
    launcher.app().hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto env = launched_environment(launcher, games);
    EXPECT_EQ(env["OVRA_API"], launcher.social.url());
    EXPECT_EQ(env["OVRA_TOKEN"], "ovra1.starfall.fresh");
    EXPECT_EQ(env["OVRA_UDP"], "203.0.113.5:7777");
    EXPECT_EQ(env["OVRA_VERSION"], "1.0.0");
    EXPECT_EQ(requests_for(launcher.social, "POST", "/v1/apps/starfall/token"), 1u);

    // A server that stopped us is not asked, and the game hears nothing of it.
    launcher.app().hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Stopped; });
    std::filesystem::remove_all(dir / "log");
    env = launched_environment(launcher, games);
    EXPECT_FALSE(env.contains("OVRA_API"));
    EXPECT_FALSE(env.contains("OVRA_TOKEN"));
    EXPECT_FALSE(env.contains("OVRA_UDP"));
    EXPECT_EQ(env["OVRA_APP"], "starfall");
    EXPECT_EQ(requests_for(launcher.social, "POST", "/v1/apps/starfall/token"), 1u);

    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("ovra1."), std::string::npos) << out;
    EXPECT_EQ(err.find("ovra1."), std::string::npos) << err;
}

TEST(LaunchedGame, UnderADevelopmentIdentityGetsVersionDevAndTheDevelopmentToken)
{
    SocialLauncher launcher(std::nullopt, "mae");
    install_recording_starfall(launcher);
    test::TempDir dir;
    app_test::FakePrograms games(dir / "log");

    testing::internal::CaptureStderr();
    auto env = launched_environment(launcher, games); // the hub's status is not known yet: it runs
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(env["OVRA_VERSION"], "dev");
    EXPECT_EQ(env["OVRA_TOKEN"], "ovra1.starfall.dev.sample");
    EXPECT_EQ(env["OVRA_API"], launcher.social.url());
    EXPECT_FALSE(env.contains("OVRA_UDP")) << "the server gave no address";
    EXPECT_FALSE(env.contains("OVRA_DEV_USER"));
    EXPECT_EQ(err.find("ovra1."), std::string::npos) << err;

    std::optional<fakes::LoggedRequest> asked;
    for (const auto& r : launcher.social.requests())
        if (r.method == "POST" && r.path == "/v1/dev/token") asked = r;
    ASSERT_TRUE(asked);
    EXPECT_EQ(nlohmann::json::parse(asked->body), (nlohmann::json{{"app", "starfall"}, {"user", "mae"}}));
    EXPECT_EQ(asked->header("Authorization"), "Bearer dev:mae");
    EXPECT_EQ(requests_for(launcher.social, "POST", "/v1/apps/starfall/token"), 0u);
}

} // namespace

namespace {

// ---- a finished game's play session ----------------------------------------------------------

// The core's frame steps at the real time, as the window runs them, until `done` holds (the hub's
// workers are real threads); false after 10 s.
bool step_until(SocialLauncher& launcher, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        launcher.app().frame_step(std::chrono::steady_clock::now());
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The heartbeats the fake got, by whether they carried an activity.
std::size_t heartbeats(const fakes::FakeSocial& social, bool with_activity)
{
    std::size_t n = 0;
    for (const auto& r : social.requests())
        if (r.method == "POST" && r.path == "/v1/heartbeat")
            n += nlohmann::json::parse(r.body).at("activity").is_null() != with_activity;
    return n;
}

// The game's end changes what the user plays, which sends a heartbeat at once: the session the end
// reports goes to the server once, not again with that refresh.
TEST(PlaySession, IsPostedOnceWhenTheGameEnds)
{
    SocialLauncher launcher;
    hub::Hub& h = *launcher.app().hub;
    h.impl().push_url.reset(); // this fake has no push channel
    ASSERT_TRUE(step_until(launcher, [&] { return h.status() == hub::ServerStatus::Reachable; }));

    // Playing, as the game's watcher records it, until the game ends after ten minutes.
    launcher.app().presence.with_record([](presence::PresenceRecord& r) { r.running["starfall"] = 1; });
    ASSERT_TRUE(step_until(launcher, [&] { return heartbeats(launcher.social, true) > 0; }));
    const std::size_t quiet_before = heartbeats(launcher.social, false);
    const std::int64_t ended = playtime::now_secs();
    launcher.app().presence.with_record([&](presence::PresenceRecord& r) {
        r.running.erase("starfall");
        r.finished.push_back({"starfall", ended - 600, ended});
    });
    ASSERT_TRUE(step_until(launcher, [&] {
        return launcher.app().state.playtime.contains("starfall") && launcher.app().state.pending_sessions.empty() &&
               heartbeats(launcher.social, false) > quiet_before &&
               !h.shared()->with([](const hub::HubState& s) { return s.refreshing; });
    }));

    std::vector<std::string> posted;
    for (const auto& r : launcher.social.requests())
        if (r.method == "POST" && r.path == "/v1/sessions") posted.push_back(nlohmann::json::parse(r.body).at("id"));
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
