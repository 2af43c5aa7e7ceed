#pragma once
// The play-time card (stacked bars per day or month with a range selector, a hover tooltip and a
// legend) and the activity card (a heat map of daily play), both over the play report.

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/stats/report.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace stats {

// The chart's range as the toolkit's memory keeps it under "stats-range" (Days7 when unset).
StatsRange chosen_range(const toolkit::Context& ctx);

// The scale of the bars: grid step, number of steps and the top of the scale.
struct ChartScale {
    std::uint64_t step = 600;
    std::uint64_t steps = 1;
    std::uint64_t top = 600;
    bool operator==(const ChartScale&) const = default;
};
ChartScale chart_scale(std::uint64_t largest_bucket);

// The label under a bucket; empty when it has none.
std::string bucket_label(const PlayReport& report, const std::vector<ChartBucket>& buckets, std::size_t index,
                         StatsRange range);
std::string tip_title(const PlayReport& report, const ChartBucket& bucket, StatsRange range);

// Keeps the entries whose app is among the first six of the report's ranking, in their order.
AppSeconds retain_by_name(const AppSeconds& list, const PlayReport& report);

ImU32 heat_colour(std::uint64_t seconds);
// Straight-alpha ImGui colour of a 0xRRGGBB value.
ImU32 rgb(std::uint32_t value);

void draw_chart(const launcher::CoreView& core, const PlayReport& report, const toolkit::Context& ctx);
void draw_heat_map(const PlayReport& report, int weeks, const toolkit::Context& ctx);

} // namespace stats
