// The storage page on a real window: a smoke test that it reaches the screen looking finished.

#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "disk/sizes.hpp"
#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/drawn_through_views.hpp"
#include "ui/storage/page.hpp"

namespace {

using StoragePageScreenshot = test::DisplayTest;

constexpr std::int64_t day = 86'400;

struct Demo {
    explicit Demo(const toolkit::Context& ctx) : fx(ctx)
    {
        const std::pair<const char*, const char*> apps[] = {{"star-rally", "Star Rally"},     {"moss", "Moss & Stone"},
                                                            {"tidewatch", "Tidewatch"},       {"pixel-forge", "Pixel Forge"},
                                                            {"lantern", "Lantern Keeper"},    {"orbit", "Orbit Tools"}};
        std::vector<CatalogApp> records;
        for (const auto& [id, name] : apps) records.push_back(test::sample_app(id, name));
        fx.set_apps(records);
        const std::uint64_t sizes[] = {8'400'000'000, 3'100'000'000, 2'250'000'000, 940'000'000, 610'000'000,
                                       180'000'000};
        const char* versions[] = {"2.4.1", "1.0.3", "0.9.0", "3.2", "1.1.0", "0.4.2"};
        const std::int64_t played[] = {2, 75, 0, 9, 200, 30};
        std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::vector<std::pair<std::string, disk::Measured>> measured;
        for (std::size_t i = 0; i < 6; ++i) {
            std::string id = apps[i].first;
            fx.install(id, versions[i]);
            measured.push_back({id, disk::Measured{sizes[i], fx.install_dir() / id, 0, now - 300 * day}});
            if (played[i]) fx.app().state.playtime[id] = {3600, now - played[i] * day};
        }
        fx.app().state.pinned["moss"] = "1.0.3";
        auto path = fx.data_dir() / "sizes.json";
        std::filesystem::create_directories(path.parent_path());
        test::write_text(path, disk::SizeCache::serialize(measured).value());
        fx.app().sizes = disk::SizeCache::load(path);
        std::lock_guard lock(fx.app().storage.scan->mutex);
        fx.app().storage.scan->state.leftovers.succeed({{"/tmp/ovra-launcher-tidewatch-4242-1", 1'320'000'000}});
    }

    void draw(const toolkit::Context& ctx)
    {
        // Fixed figures, so that the picture is the same on every machine.
        fx.app().storage.disk_cache.measured_at = ctx.now();
        fx.app().storage.disk_cache.figures =
            storage::DiskFigures{212'000'000'000, 512'000'000'000, 212'000'000'000, 512'000'000'000, true};
        ui::Actions actions;
        test::draw_storage_page(fx.app(), ctx, actions);
        test::draw_storage_dialogs(fx.app(), ctx, actions);
    }

    test::AppFixture fx;
};

TEST_F(StoragePageScreenshot, DiskCardRowsAndFreeUpCardReachTheScreen)
{
    test::TempDir scratch;
    test::ScopedEnv tmpdir("TMPDIR", scratch.path().string());
    auto image = test::screenshot("Storage", [](const toolkit::Context& ctx) {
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
        demo->fx.app().storage.guard.parked_install = storage::ParkedInstall<ui::UiAction>{
            {"Tidewatch"}, ui::UiAction::Install{"tidewatch"}, 4'600'000'000, 3'900'000'000, 900'000'000};
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    const std::size_t red = test::count_pixels_if(
        *image, [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r > 200 && g < 120 && b < 110; });
    // The badge's "!" in red.
    EXPECT_GT(red, 10u);
}

} // namespace
