// HQ, the friends' activity and a game's achievements on a real window against the fake social
// server and the fake GitLab: smoke tests that they reach the screen looking finished
// (OVRA_KEEP_SCREENSHOT=file.png keeps the picture).

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/achievement_icons.hpp"
#include "main/app.hpp"
#include "social/achievements.hpp"
#include "social/hub/hq_state.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui/achievements/icons.hpp"
#include "ui/achievements/section.hpp"
#include "ui/feed/panel.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/hq/page.hpp"
#include "ui/style/style.hpp"
#include "support/hub_look.hpp"
#include "support/frame_wants.hpp"

namespace {

using SocialScreenshot = test::DisplayTest;

// Builds a 64 × 64 opaque gradient and encodes it as a PNG in memory. Red runs from 60 to 60 + 3 ×
// 63 = 249 and green from 90 to 90 + 2 × 63 = 216, so both fit a byte. Blue stays at 220, which
// keeps the icon out of the gold counted in GameAchievements.
std::string icon_png()
{
    constexpr int n = 64;
    std::vector<unsigned char> pixels(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            unsigned char* p = &pixels[static_cast<std::size_t>((y * n + x) * 4)];
            p[0] = static_cast<unsigned char>(60 + 3 * x);
            p[1] = static_cast<unsigned char>(90 + 2 * y);
            p[2] = 220;
            p[3] = 255;
        }
    std::string out;
    // The encoder may hand over its output in several pieces, so each is appended. The lambda
    // captures nothing, as a C callback requires, and gets the string through the context pointer.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, n, n, 4, pixels.data(), n * 4);
    return out;
}

// A launcher on the sample world, with HQ, the feed and Starfall's achievements loaded.
struct World {
    // The fake servers are declared first and so destroyed last, after the application that talks
    // to them.
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    std::unique_ptr<test::ScopedEnv> social_url;
    std::unique_ptr<test::AppFixture> fx;

    // Blocks until the data is there, so that the first picture shows finished pages. After 3000
    // rounds of 5 ms, about 15 s, it goes on with whatever has arrived, and the pixel counts then
    // decide.
    explicit World(const toolkit::Context& ctx)
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        gitlab.add_project(gitlab.make_project("ovra/starfall"));
        gitlab.set_file("ovra/starfall", "main", ".ovra/achievements/first.png", icon_png());
        fx = std::make_unique<test::AppFixture>(ctx, test::token_config(gitlab.url()));
        // The address has to be in the environment before reload_config(), which comes after it
        // for that reason.
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social.url());
        fx->set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        app().reload_config();
        for (int i = 0; i < 3000; ++i) {
            app().frame_step(std::chrono::steady_clock::now());
            // The hub may be absent, so it is tested in every round before it is used.
            if (app().hub) {
                auto hq = test::look(*app().hub, app().hub->hq());
                auto list = test::look(*app().hub, app().hub->app_achievements("starfall"));
                // The icon is looked up before it is asked for, so a fetch is followed by at least
                // one more round. The request is repeated each round until the icon is known.
                const bool icon = achievements::icon_known("starfall", "achievements/first.png");
                if (!icon) achievements::fetch_icon(app(), "starfall", "achievements/first.png");
                // The loaded flags alone are not enough: a reload may still run, so the wait also
                // asks that neither the dev log nor the polls are loading.
                if (hq.devlog_loaded && hq.polls_loaded && app().hub->feed().loaded && list && icon &&
                    !hq.devlog_loading && !hq.polls_loading)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    launcher::LauncherApp& app() { return fx->app(); }
};

// Takes a picture of one piece of UI over a World. The outer callback runs with the context,
// installs the fonts and builds the world; the callback it returns draws one frame. The world is
// held by a shared pointer because it cannot be copied, while the drawing callback can, and it
// lives as long as that callback.
template <class Draw>
util::Result<util::RgbaImage> shot(const char* title, Draw draw)
{
    return test::screenshot(title, [draw](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<World>(ctx);
        return [world, draw](const toolkit::Context& c) {
            // The list starts empty in each frame, so the reads of one frame are not applied again
            // in the next.
            ui::Actions actions;
            draw(*world, c, actions);
            test::apply_reads(world->app(), actions);
        };
    });
}

TEST_F(SocialScreenshot, HqPageWithPollsAndTheDevLog)
{
    auto image = shot("HQ", [](World& w, const toolkit::Context& c, ui::Actions& actions) {
        hq::draw_page(launcher::core_view(w.app()), c, actions);
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // The pixel counts are lower bounds, so small changes of text or layout pass while a blank or
    // unstyled page fails.
    EXPECT_GT(test::count_pixels_near(*image, 0, 116, 228, 2), 30u) << "the POLL tag and shares in the accent";
    EXPECT_GT(test::count_pixels_near(*image, 22, 22, 25, 1), 20000u) << "the cards";
}

TEST_F(SocialScreenshot, FriendsActivity)
{
    auto image = shot("Feed", [](World& w, const toolkit::Context& c, ui::Actions& actions) {
        // The activity is drawn here without a page around it, so the test supplies the margin and
        // a 600 wide column. The group and the item width must both be closed again within the
        // frame.
        ImGui::SetCursorPos(ImVec2(36, 30));
        ImGui::BeginGroup();
        ImGui::PushItemWidth(600);
        feed::draw_friends_activity(launcher::core_view(w.app()), false, c, actions);
        ImGui::PopItemWidth();
        ImGui::EndGroup();
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(test::count_pixels_near(*image, 245, 245, 247, 10), 200u) << "the sentences";
}

TEST_F(SocialScreenshot, GameAchievements)
{
    auto image = shot("Achievements", [](World& w, const toolkit::Context& c, ui::Actions& actions) {
        ImGui::SetCursorPos(ImVec2(36, 30));
        // Index 0 is Starfall, the first application given to set_apps() and the one whose
        // achievements World waited for.
        achievements::draw_game_section(launcher::core_view(w.app()), c, 0, actions);
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // The last condition ties red to blue: with blue at 100, red must be over 180, so a dull 175
    // is refused although it passes the first limit.
    const std::size_t gold = test::count_pixels_if(
        *image, [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 170 && g > 130 && b < 110 && r > b + 80; });
    EXPECT_GT(gold, 300u) << "gold of the count and the bar";
}

} // namespace
