// The friends dock on a real window against the fake social server and its sample world, with a
// crowd of friends (a very long name, names in other scripts, well over a hundred people): smoke
// tests that the dock reaches the screen looking finished, open, scrolled and closed
// (OVRA_KEEP_SCREENSHOT=file.png keeps the picture; scripts/demo --friends-shots keeps them all).

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "fakes/social_crowd.hpp"
#include "social/hub/hub.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/friends/dock.hpp"
#include "ui/social_ui.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/memory.hpp"

namespace {

using FriendsScreenshot = test::DisplayTest;

constexpr int crowd = 120;

// The core's records with a hub signed in to the sample world, its friends lists, profile and
// party loaded from the fake server.
struct DockWorld {
    fakes::FakeSocial social;
    test::CoreParts core;

    DockWorld(const toolkit::Context& ctx, bool open)
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fakes::Reply friends;
        friends.body = fakes::crowd_friends(crowd).dump();
        social.script("GET", "/v1/friends", friends);
        core.state.friends_open = open;
        core.hub.emplace(social.url(), [] { return std::optional<std::string>("test-token"); }, "", ctx.repaint());
        for (int i = 0; i < 3000; ++i) {
            test::tick(core, std::chrono::steady_clock::now());
            const auto lists = core.hub->friends();
            if (lists && lists->friends.size() >= crowd && core.hub->me() && core.hub->party()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The library as if GitLab had listed the sample's two apps.
        core.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        core.install("starfall", "1.0.0");
    }
    // One frame of the dock, its reads performed on the hub.
    void draw_dock(const toolkit::Context& ctx)
    {
        ui::Actions actions;
        const launcher::CoreView view = core.view();
        friends::draw_dock(own, view, dnd::menu_view(view, 0), ctx, actions);
        test::apply_reads(*core.hub, actions);
    }
    ui::SocialUi own; // the dock's record
};

// The dock over an empty page; `scroll` turns the mouse wheel over the list for a few frames.
util::Result<util::RgbaImage> shot(const char* title, bool open, bool scroll)
{
    return test::screenshot_frames(title, [open, scroll](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<DockWorld>(ctx, open);
        auto frame = std::make_shared<int>(0);
        return [world, frame, scroll](const toolkit::Context& c) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x10, 0x10, 0x12, 255));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
            ImGui::End();
            ImGui::PopStyleColor();
            world->draw_dock(c);
            const auto* dock = c.memory().temp<toolkit::Rect>(toolkit::make_id("friends-dock"));
            if (scroll && dock && ++*frame == 3) {
                // A real pointer on the virtual display turns the wheel over the list.
                const auto x = std::to_string(static_cast<int>(dock->center().x));
                const auto y = std::to_string(static_cast<int>(dock->max.y - 60));
                test::run_program("/usr/bin/xdotool",
                                  {"search", "--sync", "--name", "Friends list scrolled", "mousemove", "--window", "%1",
                                   x, y, "click", "--repeat", "14", "--delay", "15", "5"},
                                  {std::string("DISPLAY=") + test::virtual_display()}, 20);
            }
        };
    });
}

// The same world on headless frames: what the screenshots show comes over real HTTP from the fake.
TEST(FriendsWorld, TheDockShowsTheCrowdFromTheServer)
{
    toolkit::Headless ui{ui::install_fonts};
    DockWorld world(ui.ctx(), true);
    ASSERT_TRUE(world.core.hub);
    EXPECT_TRUE(world.core.library.is<launcher::LibraryState::Ready>());
    EXPECT_EQ(world.core.hub->status(), hub::ServerStatus::Reachable);
    ui.frames(30, [&](const toolkit::Context& ctx) { world.draw_dock(ctx); });
    EXPECT_TRUE(ui.find_text("Mae"));
    EXPECT_TRUE(ui.find_text("PARTY")) << "the sample's party";
    EXPECT_TRUE(ui.find_text_containing("Bartholomew"));
    EXPECT_TRUE(ui.find_text("REQUESTS"));
    // Further down the list (only the rows in view are drawn): scrolled to, it shows.
    const toolkit::Rect* dock = ui.ctx().memory().temp<toolkit::Rect>(toolkit::make_id("friends-dock"));
    ASSERT_TRUE(dock);
    ui.mouse_move(ImVec2(dock->center().x, dock->max.y - 80));
    for (int notch = 0; notch < 80 && !ui.find_text("Юлия Кузнецова"); ++notch) {
        ui.mouse_wheel(0, -1);
        ui.frames(2, [&](const toolkit::Context& ctx) { world.draw_dock(ctx); });
    }
    EXPECT_TRUE(ui.find_text("Юлия Кузнецова"));
}

// Pixels of the dock's fill and of the light text of names.
std::size_t dock_pixels(const util::RgbaImage& image) { return test::count_pixels_near(image, 0x16, 0x16, 0x19, 1); }
std::size_t name_pixels(const util::RgbaImage& image)
{
    return test::count_pixels_if(image, [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 200 && g > 200 && b > 200; });
}

TEST_F(FriendsScreenshot, TheOpenDockWithACrowdOfFriends)
{
    auto image = shot("Friends dock", true, false);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(dock_pixels(*image), 300u * 250) << "the dock at its tallest";
    EXPECT_GT(name_pixels(*image), 300u) << "names";
}

TEST_F(FriendsScreenshot, TheFriendsListScrolled)
{
    auto image = shot("Friends list scrolled", true, true);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(dock_pixels(*image), 300u * 250) << "the dock keeps its size";
    EXPECT_GT(name_pixels(*image), 300u) << "names";
}

TEST_F(FriendsScreenshot, TheClosedDock)
{
    auto image = shot("Friends dock closed", false, false);
    ASSERT_TRUE(image) << image.error().to_string();
    const std::size_t fill = dock_pixels(*image);
    EXPECT_GT(fill, 250u * 40);
    EXPECT_LT(fill, 300u * 60);
    EXPECT_GT(test::count_pixels_near(*image, 0x00, 0x74, 0xe4, 2), 60u) << "the requests badge";
}

} // namespace
