#pragma once
// The play report: the play history and totals in local calendar days, as the Stats page shows
// them. Pure computation over a snapshot of the state: nothing is written or locked here.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/state.hpp"
#include "util/time.hpp"

namespace stats {

// Local time's offset from UTC in seconds (east positive) at a UTC instant.
using UtcOffset = std::function<std::int64_t(std::int64_t)>;
// The platform's time-zone rules (TZ and the zone database); 0 for unrepresentable dates.
std::int64_t utc_offset(std::int64_t instant);

struct AppTotal {
    std::string app;
    std::uint64_t total_secs = 0;
    std::int64_t last_played = 0;
    bool operator==(const AppTotal&) const = default;
};

struct PlayReport {
    std::vector<AppTotal> apps;                                            // most played first
    std::int64_t today = 0;                                                // day number
    std::map<std::int64_t, std::map<std::string, std::uint64_t>> days;     // day → app → seconds
    std::uint64_t last_7_days = 0;
    std::uint64_t previous_7_days = 0;
    std::uint64_t this_month = 0;
    std::uint64_t all_time = 0;
    std::uint32_t streak = 0;
    std::uint32_t best_streak = 0;
};

enum class StatsRange : std::uint8_t { Days7 = 0, Days30 = 1, Months12 = 2 };

using AppSeconds = std::vector<std::pair<std::string, std::uint64_t>>;

struct ChartBucket {
    AppSeconds apps;
    std::int64_t first_day = 0;
    std::int64_t last_day = 0;
};

// A day counts for a streak from this many seconds of play.
inline constexpr std::uint64_t streak_day_secs = 300;

PlayReport build_report(const launcher::History& history,
                        const std::unordered_map<std::string, launcher::PlayTime>& playtime, std::int64_t now,
                        const UtcOffset& offset = utc_offset);

std::uint64_t day_total(const PlayReport& report, std::int64_t day);
std::uint64_t walk_days(const PlayReport& report, std::int64_t first, std::int64_t last);
AppSeconds app_totals_between(const PlayReport& report, std::int64_t first_day, std::int64_t last_day);
// For each month offset e from first to last: (first day, last day) of the calendar month e months
// after the base day's month. The chart's year is (today, -11, 0): oldest month first.
std::vector<std::pair<std::int64_t, std::int64_t>> month_ranges(std::int64_t base_day, std::int64_t first_offset,
                                                                std::int64_t last_offset);
std::vector<ChartBucket> chart_buckets(const PlayReport& report, StatsRange range);

// 0xRRGGBB: the colour of the app ranked `rank` (0 the most played) in the charts; one grey past
// the sixth.
std::uint32_t rank_colour(std::size_t rank);
// rank_colour of the app's place in the report's list.
std::uint32_t app_colour(const PlayReport& report, std::string_view app);

std::string duration_text(std::uint64_t seconds);
// "Thu, Jan 1, 1970", in English whatever the locale.
std::string day_label(std::int64_t day);

// Proleptic Gregorian calendar on day numbers (days since 1970-01-01).
using util::civil_from_days;
using util::days_from_civil;
using Civil = util::CivilDate;
// 0 Monday … 6 Sunday.
unsigned weekday(std::int64_t day);
// The day number of a UTC instant in local time.
std::int64_t day_of(std::int64_t instant, const UtcOffset& offset = utc_offset);

} // namespace stats
