// The launcher and its social hub: built when the social URL is set and allowed, with the
// development identity only for a server on this machine, taken apart by a reload; and a
// launcher pointed at the fake social server whose headless frames read what the hub fetched,
// with pictures turned into textures on the UI thread only.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "social/achievements.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/social_pictures.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"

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
            ui::ui_frame(app(), own, ctx);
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
    h.ranks(42);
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
        seen = h.app_achievements("starfall");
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
    launcher.ui.frame([&](const toolkit::Context& c) { texture = ui::avatar_texture(c, h, "/pics/a.png"); });
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 128);
    EXPECT_EQ(texture->height(), 64);
    EXPECT_EQ(texture->name(), "avatar-/pics/a.png");
    EXPECT_EQ(ctx.textures().live(), before + 1);
    // Painting again reuses it.
    launcher.ui.frame([&](const toolkit::Context& c) { texture = ui::avatar_texture(c, h, "/pics/a.png"); });
    EXPECT_EQ(ctx.textures().live(), before + 1);
}

} // namespace
