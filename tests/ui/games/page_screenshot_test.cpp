#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "disk/sizes.hpp"
#include "playtime/playtime.hpp"
#include "support/core_parts.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/page.hpp"
#include "ui/style/style.hpp"

namespace {

using GamePageScreenshot = test::DisplayTest;

// An installed app with an update waiting, as a player sees its page.
struct PageDemo {
    explicit PageDemo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        core.install_dir = dir.path() / "games";
        CatalogApp record = test::sample_app("star-rally", "Star Rally");
        record.description = "Arcade racing across the rings of a gas giant. Drift through asteroid "
                             "fields, chase ghosts of your best laps and race friends on the same network.";
        core.set_apps({record});
        auto& entry = core.apps[0];
        entry.newest = test::sample_build("star-rally", "1.4.0");
        gitlab::Build windows = *entry.newest;
        windows.os = platform::Os::Windows;
        entry.builds = {*entry.newest, windows};
        entry.builds_loaded = true;
        test::install_program(core, "star-rally", "1.3.2");
        // The install's measured size, as the size cache keeps it in sizes.json.
        const disk::Measured measured{10, core.install_dir / "star-rally", 0, std::nullopt};
        test::write_text(dir / "sizes.json", disk::SizeCache::serialize({{"star-rally", measured}}).value());
        stores.sizes = disk::SizeCache::load(dir / "sizes.json");
        core.state.playtime["star-rally"] = launcher::PlayTime{5 * 3600 + 1200, playtime::now_secs() - 3 * 86400};
    }

    void draw(const toolkit::Context& ctx)
    {
        const test::PageViews views(core, stores, {.uninstall_prompt = uninstall_prompt});
        games::app_page(page_state, views.game, ctx, 0, std::string("1.3.2"), true, actions);
        actions.clear();
    }
    // The body alone, from the action row down to the uninstall controls.
    void draw_body(const toolkit::Context& ctx)
    {
        ImGui::SetCursorPos(ImVec2(40, 24));
        ImGui::BeginChild("body", ImVec2(ImGui::GetContentRegionAvail().x - 40, 0));
        const test::PageViews views(core, stores, {.uninstall_prompt = uninstall_prompt});
        games::app_page_body(page_state, views.game, ctx, 0, std::string("1.3.2"), false, actions);
        ImGui::EndChild();
        actions.clear();
    }

    test::TempDir dir;
    test::CoreParts core;
    test::PageStores stores;
    ui::Actions actions;
    games::PageState page_state;
    std::optional<std::string> uninstall_prompt; // the window's open uninstall confirmation
};

TEST_F(GamePageScreenshot, InstalledAppWithAnUpdate)
{
    auto image = test::screenshot("Game page", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<PageDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // "Update" (200 × 52) and "▶  Play" (140 × 52) fills, less their text and rounded corners.
    EXPECT_GT(count(ui::style::accent), 150 * 40);
    EXPECT_GT(count(ui::style::success), 100 * 40);
}

TEST_F(GamePageScreenshot, PinnedAppWithItsUninstallConfirmation)
{
    auto image = test::screenshot("Game page body", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<PageDemo>(ctx);
        demo->core.state.pinned["star-rally"] = "1.3.2";
        demo->uninstall_prompt = "star-rally";
        return [demo](const toolkit::Context& c) { demo->draw_body(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // "▶  Play" 200 wide (a pinned app has no update) and the red "Uninstall".
    EXPECT_GT(count(ui::style::success), 160 * 40);
    EXPECT_GT(count(ui::style::danger), 50 * 20);
}

} // namespace
