// The Stats page with a month of play on a real window: a smoke test that it looks finished.

#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "support/core_parts.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/stats/charts.hpp"
#include "ui/stats/page.hpp"

namespace {

using StatsPageScreenshot = test::DisplayTest;

constexpr std::int64_t day = 86'400;

// Five apps with sessions over the last 31 days, counted back from the real clock because
// draw_page is given no time. The records are made once, in the constructor, so they stay the same
// from frame to frame.
struct StatsDemo {
    StatsDemo()
    {
        const std::pair<const char*, const char*> apps[] = {{"star-rally", "Star Rally"}, {"moss", "Moss & Stone"},
                                                            {"tidewatch", "Tidewatch"},   {"pixel-forge", "Pixel Forge"},
                                                            {"lantern", "Lantern Keeper"}};
        std::vector<CatalogApp> records;
        for (const auto& [id, name] : apps) records.push_back(test::sample_app(id, name));
        core.set_apps(records);

        // A month of evenings, heavier at weekends, with a few days off; older play only as totals.
        std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::int64_t today = stats::day_of(now);
        auto& state = core.state;
        for (std::int64_t back = 30; back >= 0; --back) {
            std::int64_t d = today - back;
            // Leaves out 3, 5, 10, 16, 17, 24 and 27 days back: seven days off, 24 with play.
            if (back % 7 == 3 || back % 11 == 5) continue;
            bool weekend = stats::weekday(d) >= 5;
            std::int64_t evening = d * day + 17 * 3600 + (back % 4) * 900;
            // Drops a session that would end after now, so today's evening is missing when the
            // test runs earlier in the day and no play lies in the future.
            auto add = [&](const char* id, std::int64_t start, std::int64_t length) {
                if (start + length > now) return;
                state.history[id].push_back({start, start + length});
            };
            // Four days back on a weekday, for example, starts at 17:00 UTC and lasts 2100 + 4 *
            // 420 = 3780 s.
            add("star-rally", evening, (weekend ? 5400 : 2100) + (back % 5) * 420);
            if (back % 2 == 0) add("moss", evening - 5400, 1800 + (back % 3) * 600);
            if (back % 3 == 1) add("tidewatch", evening + 9000, 1500);
            if (back % 6 == 2) add("pixel-forge", d * day + 13 * 3600, 2700);
            if (back == 12 || back == 26) add("lantern", d * day + 11 * 3600, 1200);
        }
        // The days were added oldest first, so back() is the latest session; an id enters the
        // history with its first session, so no list is empty. The extra 36,000 s stand for ten
        // hours of older play.
        for (auto& [id, intervals] : state.history) {
            std::uint64_t total = 0;
            for (const auto& [start, end] : intervals) total += static_cast<std::uint64_t>(end - start);
            state.playtime[id] = {total + 36'000, intervals.back().second};
        }
    }

    void draw(const toolkit::Context& ctx)
    {
        ui::Actions actions;
        stats::draw_page(core.view(), ctx, actions);
    }

    test::CoreParts core;
};

TEST_F(StatsPageScreenshot, MonthOfPlayReachesTheScreen)
{
    auto image = test::screenshot("Stats", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // Shared, so that the returned function keeps the demo alive while frames are drawn, and a
        // copy of that function draws the same demo.
        auto demo = std::make_shared<StatsDemo>();
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The most-played app's colour in the bars and the legend.
    EXPECT_GT(count(stats::rgb(0x4292ff)), 500);
}

} // namespace
