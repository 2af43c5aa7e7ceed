/*
 * Renders the store and home pages over a sample library and counts the pixels that have a given
 * theme colour. This shows that buttons, panels and text were painted, without comparing against a
 * stored picture. shot() gives test::screenshot a function that builds one Shop and returns the
 * function that draws it; the shared pointer held by the latter keeps the Shop alive as long as it
 * can be drawn. Shop fills its records once, in its constructor, and then draws the page and the
 * toolbar from them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "page_support.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/home.hpp"
#include "ui/library/store.hpp"
#include "ui/style/style.hpp"

namespace library_screenshot {
namespace {

using LibraryScreenshot = test::DisplayTest;

// In seconds, the unit of the samples' ages and of `last_played`.
constexpr std::int64_t hour = 3600;
constexpr std::int64_t day = 24 * hour;

// A cover picture: a diagonal blend of two colours with a soft light spot.
util::RgbaImage cover_image(ImU32 a, ImU32 b)
{
    util::RgbaImage image;
    image.width = 184;
    image.height = 246;
    // Four bytes a pixel, 184 * 246 * 4 = 181,056 in all. The cast comes first so that the whole
    // product is worked out as a size_t.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // Dear ImGui's default packing has red in the lowest byte, so shifts of 0, 8 and 16 give red,
    // green and blue, the order in which the picture stores them.
    auto channel = [](ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Runs from 0 at the top left to just under 1 at the bottom right; the middle pixel
            // (92, 123) gets 0.5, an even mix.
            float t = (static_cast<float>(x) / image.width + static_cast<float>(y) / image.height) / 2;
            float dx = static_cast<float>(x) - 120.f, dy = static_cast<float>(y) - 80.f;
            // Adds 70 at the point (120, 80), 35 at a distance of 55 px and nothing from 110 px
            // on. Without the max, pixels farther out would be darkened.
            float glow = std::max(0.f, 1 - std::sqrt(dx * dx + dy * dy) / 110) * 70;
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            for (int k = 0; k < 3; ++k) {
                int shift = k * 8;
                float v = channel(a, shift) * (1 - t) + channel(b, shift) * t + glow;
                // The glow can lift a bright blend past 255, as 240 + 70 = 310 would, and
                // converting such a float to a byte is undefined, so it is clamped first.
                p[k] = static_cast<std::uint8_t>(std::clamp(v, 0.f, 255.f));
            }
            p[3] = 255;
        }
    }
    return image;
}

// A small library as a maintainer's group would have it: games and software, fresh releases,
// something installed and something with an update.
struct Shop {
    // The library has to be set before the covers are, as these are stored by index in
    // `core.apps`.
    explicit Shop(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        core.install_dir = programs.path();
        // Night Drift came out five days ago and had its newest build two hours ago. Samples that
        // stop after the age take version "1.0" and no description.
        test::set_library(
            core, {
                    {"night-drift", "Night Drift", "game", {platform::Os::Linux, platform::Os::Windows}, 2 * hour,
                     5 * day, "2.1.0", "Arcade racing through a neon city after midnight. Drift, boost and chase "
                                       "your friends' ghost laps."},
                    {"orbit-garden", "Orbit Garden", "game", {platform::Os::Linux}, 3 * day, {}, "1.4.2",
                     "Grow a tiny planet, one moon at a time."},
                    {"pixel-forge", "Pixel Forge", "software", {platform::Os::Linux, platform::Os::MacOs}, 6 * day,
                     {}, "0.9.3", "Sprite editor with onion skins and palette swaps."},
                    {"deep-signal", "Deep Signal", "game", {platform::Os::Windows}, 60 * day},
                    {"tile-tools", "Tile Tools", "software", {platform::Os::Linux}, 90 * day},
                    {"lumen", "Lumen", "game", {platform::Os::Linux}, 120 * day},
                });
        // Orbit Garden is one step behind its 1.4.2 build and gives the single update. Lumen's 1.0
        // equals its newest build, so it is installed but current.
        test::install_program(core, "orbit-garden", "1.4.1");
        test::install_program(core, "lumen", "1.0");
        auto& apps = core.apps;
        const std::pair<ImU32, ImU32> colours[] = {{IM_COL32(40, 20, 120, 255), IM_COL32(220, 40, 140, 255)},
                                                   {IM_COL32(10, 90, 80, 255), IM_COL32(200, 210, 90, 255)}};
        // set_library keeps the order of the samples, so these are Night Drift and Orbit Garden;
        // the others are given no cover.
        for (std::size_t i = 0; i < 2; ++i) {
            apps[i].art_images[art::index(art::ArtKind::Cover)] =
                std::make_shared<const util::RgbaImage>(cover_image(colours[i].first, colours[i].second));
        }
        auto& state = core.state;
        state.playtime["orbit-garden"].total_secs = 7200;
        state.playtime["orbit-garden"].last_played = playtime::now_secs() - 2 * hour;
        // With Orbit Garden at two hours, five apps fall within the last 14 days. Lumen, the sixth
        // at 40 days, is old enough for the home page's second section.
        const std::pair<const char*, std::int64_t> played[] = {
            {"night-drift", 20 * 60}, {"pixel-forge", 1 * day}, {"deep-signal", 3 * day}, {"tile-tools", 4 * day},
            {"lumen", 40 * day}};
        for (auto [id, ago] : played) {
            state.playtime[id].total_secs = 1800;
            state.playtime[id].last_played = playtime::now_secs() - ago;
        }
    }

    void draw(const toolkit::Context& ctx, bool store)
    {
        // The central area's own background.
        ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetWindowPos(),
                                                  ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                         ImGui::GetWindowPos().y + ImGui::GetWindowSize().y),
                                                  ui::style::background);
        ImVec2 size = ImGui::GetWindowSize();
        ImGui::SetCursorPos(ImVec2(36, 24));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // The page's scroll area reaches the window's right edge; the page keeps its own margin.
        ImGui::BeginChild("area", ImVec2(size.x - 36, size.y - 24), false);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // With a window 1000 px wide the outer area is 964 px and this child 928 px, which leaves
        // 36 px on the right for the scroll area.
        ImGui::BeginChild("margin", ImVec2(size.x - 72, 0), false);
        const test::PageViews views(core, stores);
        if (store) library::apps_page(own, views.library, ctx, actions);
        else library::recently_played_list(own, views.library, ctx, actions);
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::PopStyleVar();
        // Read after both children have ended, so it is the position of the outer window again and
        // not that of a child.
        ImVec2 origin = ImGui::GetWindowPos();
        // The strip ends 28 px before the right edge of the page's area.
        library::update_toolbar(views.core, ctx,
                                {ImVec2(origin.x, origin.y + 24), ImVec2(origin.x + size.x - 36 - 28, origin.y + 64)},
                                actions);
        // Nothing carries the actions out here, so they are dropped each frame instead of piling
        // up.
        actions.clear();
    }

    // Declared before `core`, whose install directory it is, so the directory outlives the records
    // that point to it.
    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    library::PagesState own;
    ui::Actions actions;
};

std::size_t count(const util::RgbaImage& image, ImU32 want)
{
    return static_cast<std::size_t>(test::count_pixels(image, want));
}

util::Result<util::RgbaImage> shot(bool store, bool played = true)
{
    // The outer function runs once to build the Shop, and the function it returns draws the frames
    // from that same Shop.
    return test::screenshot(store ? "Store" : "Home", [store, played](const toolkit::Context& ctx) {
        auto shop = std::make_shared<Shop>(ctx);
        // Emptied after the constructor has filled it and before anything is drawn; the installs
        // stay, only the plays go.
        if (!played) shop->core.state.playtime.clear();
        return [shop, store](const toolkit::Context& c) { shop->draw(c, store); };
    });
}

TEST_F(LibraryScreenshot, StorePage)
{
    auto image = shot(true);
    ASSERT_TRUE(image) << image.error().to_string();
    // The carousel's "Install" and the toolbar's "Update all  (1)" buttons, and the sort pill.
    EXPECT_GT(count(*image, ui::style::accent), 110u * 30);
    EXPECT_GT(count(*image, ui::style::panel), 100u * 20);
}

TEST_F(LibraryScreenshot, HomePage)
{
    auto image = shot(false);
    ASSERT_TRUE(image) << image.error().to_string();
    // A low bar that a few words clear: it tells a page with text from an empty one.
    EXPECT_GT(count(*image, ui::style::text), 200u);
}

TEST_F(LibraryScreenshot, HomePageOfANewUser)
{
    auto image = shot(false, false);
    ASSERT_TRUE(image) << image.error().to_string();
    // "Browse the Store".
    EXPECT_GT(count(*image, ui::style::accent), 100u * 30);
}

} // namespace
} // namespace library_screenshot
