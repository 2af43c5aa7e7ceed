// The storage page on a real window: a smoke test that it reaches the screen looking finished.

#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "disk/sizes.hpp"
#include "depthgen/tools.hpp"
#include "main/core_view.hpp"
#include "storage/state.hpp"
#include "support/core_parts.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/page.hpp"

namespace storage_screenshot {
namespace {

using StoragePageScreenshot = test::DisplayTest;

constexpr std::int64_t day = 86'400;

// Six installed apps with their sizes, versions and play dates, plus the stores the page reads. It
// is built once per window, after the toolkit context exists, and its draw then runs for each
// frame.
struct Demo {
    explicit Demo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        const std::pair<const char*, const char*> apps[] = {{"star-rally", "Star Rally"},     {"moss", "Moss & Stone"},
                                                            {"tidewatch", "Tidewatch"},       {"pixel-forge", "Pixel Forge"},
                                                            {"lantern", "Lantern Keeper"},    {"orbit", "Orbit Tools"}};
        std::vector<CatalogApp> records;
        for (const auto& [id, name] : apps) records.push_back(test::sample_app(id, name));
        core.set_apps(records);
        const std::uint64_t sizes[] = {8'400'000'000, 3'100'000'000, 2'250'000'000, 940'000'000, 610'000'000,
                                       180'000'000};
        const char* versions[] = {"2.4.1", "1.0.3", "0.9.0", "3.2", "1.1.0", "0.4.2"};
        // Days since the last play, by app index; 0 leaves the playtime record out, so Tidewatch
        // is a never-played app. 75 and 200 lie beyond the page's default of 60 days, so the
        // free-up card has old apps to show.
        const std::int64_t played[] = {2, 75, 0, 9, 200, 30};
        std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::vector<std::pair<std::string, disk::Measured>> measured;
        for (std::size_t i = 0; i < 6; ++i) {
            std::string id = apps[i].first;
            core.install(id, versions[i]);
            // The last value is the install time, 300 days back, which gives the never-played app
            // an age too.
            measured.push_back({id, disk::Measured{sizes[i], core.install_dir / id, 0, now - 300 * day}});
            if (played[i]) core.state.playtime[id] = {3600, now - played[i] * day};
        }
        core.state.pinned["moss"] = "1.0.3";
        const auto path = data.path() / "sizes.json";
        test::write_text(path, disk::SizeCache::serialize(measured).value());
        sizes_cache = disk::SizeCache::load(path);
        // The scan state is shared with background jobs, so it is written under its mutex. The
        // result is put in directly and no folder is searched.
        std::lock_guard lock(state.scan->mutex);
        state.scan->state.leftovers.succeed({{"/tmp/ovra-launcher-tidewatch-4242-1", 1'320'000'000}});
    }

    void draw(const toolkit::Context& ctx)
    {
        // Fixed figures, so that the picture is the same on every machine.
        state.disk_cache.measured_at = ctx.now();
        // 212 GB free of 512 GB, with installs and downloads on the same disk.
        state.disk_cache.figures =
            storage::DiskFigures{212'000'000'000, 512'000'000'000, 212'000'000'000, 512'000'000'000, true};
        ui::Actions actions;
        const launcher::CoreView view = core.view();
        // Left empty, so no row shows its inline uninstall question.
        const std::optional<std::string> uninstall_prompt;
        storage::draw_page({view, sizes_cache, state, depth_tools, uninstall_prompt}, ctx, actions);
        storage::draw_dialogs({view, sizes_cache, state, depth_tools, uninstall_prompt}, ctx, actions);
    }

    // The core's records and the page's stores: the measured sizes (a real sizes.json), the
    // storage page's state and the depth tools.
    test::TempDir data;
    test::CoreParts core;
    // Starts without a file; the constructor replaces it once sizes.json has been written.
    disk::SizeCache sizes_cache = disk::SizeCache::load(std::nullopt);
    storage::StorageState<ui::UiAction> state;
    depthgen::DepthTools depth_tools = depthgen::DepthTools::create();
};

TEST_F(StoragePageScreenshot, DiskCardRowsAndFreeUpCardReachTheScreen)
{
    test::TempDir scratch;
    // Declared after the folder it names, so the variable is restored before the folder is
    // deleted.
    test::ScopedEnv tmpdir("TMPDIR", scratch.path().string());
    auto image = test::screenshot("Storage", [](const toolkit::Context& ctx) {
        // The returned callback shares ownership, which keeps the demo alive after this setup
        // function has returned and for as long as frames are drawn.
        auto demo = std::make_shared<Demo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The launcher's share of the disk bar and the largest app's colour in the per-app bar.
    EXPECT_GT(count(ui::style::accent), 200);
    EXPECT_GT(count(storage::slot_colour(0)), 400);
}

TEST_F(StoragePageScreenshot, LowDiskWindowOverThePage)
{
    test::TempDir scratch;
    test::ScopedEnv tmpdir("TMPDIR", scratch.path().string());
    auto image = test::screenshot("Storage", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<Demo>(ctx);
        // Parked by hand, so no install has to be attempted. The figures agree with the guard's
        // sum: 4.6 GB needed plus the 0.2 GB margin, less 3.9 GB free, is 0.9 GB short.
        demo->state.guard.parked_install = storage::ParkedInstall<ui::UiAction>{
            {"Tidewatch"}, ui::UiAction::Install{"tidewatch"}, 4'600'000'000, 3'900'000'000, 900'000'000};
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // A range of reds instead of one exact colour, because the smoothed edges of a glyph blend
    // with what lies behind them.
    const std::size_t red = test::count_pixels_if(
        *image, [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 200 && g < 120 && b < 110; });
    // The badge's "!" in red.
    EXPECT_GT(red, 10u);
}

} // namespace
} // namespace storage_screenshot
