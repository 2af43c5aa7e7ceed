/*
 * Turns recorded play intervals and stored totals into a report by local calendar day, and derives
 * the chart buckets, colours and labels from it. build_report does the main work: it cuts
 * intervals at local midnights into `days`, merges and ranks the totals per app, then reads the
 * windows and streaks back from the filled days. Figures by day come from the history alone, while
 * all_time also takes in the stored totals, so the two need not agree. The range functions rely on
 * the day map being ordered and include both end days.
 */
#include "ui/stats/report.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace stats {

namespace {

constexpr std::int64_t day_secs = 86400;
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// Signed overflow is undefined in C++, so sums stop at the ends of the range. A sum overflows only
// when both operands have the same sign, so the sign of `b` tells which end was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b)
{
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? i64_max : i64_min;
    return out;
}

// Here the sign works the other way round: taking away a negative number is what overflows
// upwards.
std::int64_t sat_sub(std::int64_t a, std::int64_t b)
{
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? i64_max : i64_min;
    return out;
}

std::int64_t sat_mul_day(std::int64_t day)
{
    std::int64_t out;
    if (__builtin_mul_overflow(day, day_secs, &out)) return day > 0 ? i64_max : i64_min;
    return out;
}

// The threshold applies to the day as a whole: 200 s in one app and 100 s in another make a day
// that counts.
bool counts(const std::map<std::string, std::uint64_t>& apps)
{
    std::uint64_t sum = 0;
    for (const auto& [app, secs] : apps) sum += secs;
    return sum >= streak_day_secs;
}

// The map hands the entries over in id order and the stable sort keeps it among equal times, so
// ties come out the same each time.
AppSeconds sorted(std::map<std::string, std::uint64_t> totals)
{
    AppSeconds out(totals.begin(), totals.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

} // namespace

std::int64_t utc_offset(std::int64_t instant)
{
    // Checked before the cast, which would otherwise cut the value off where time_t is narrower
    // than 64 bits.
    if (instant < std::numeric_limits<std::time_t>::min() || instant > std::numeric_limits<std::time_t>::max())
        return 0;
    std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

// The division rounds down, not towards zero: at offset 0 the instant -1 belongs to day -1, not to
// day 0.
std::int64_t day_of(std::int64_t instant, const UtcOffset& offset)
{
    return util::floor_div(sat_add(instant, offset(instant)), day_secs);
}

// Day 0 was a Thursday, hence the 3. For negative days C++ gives a negative remainder: day -4
// yields -1, which becomes 6, a Sunday.
unsigned weekday(std::int64_t day)
{
    std::int64_t r = (day + 3) % 7;
    if (r < 0) r += 7;
    return static_cast<unsigned>(r);
}

PlayReport build_report(const launcher::History& history,
                        const std::unordered_map<std::string, launcher::PlayTime>& playtime, std::int64_t now,
                        const UtcOffset& offset)
{
    PlayReport report;
    report.today = day_of(now, offset);
    std::map<std::string, AppTotal> totals;

    for (const auto& [app, intervals] : history) {
        for (const auto& [start, end] : intervals) {
            // The entry is made before the interval is checked, so an app whose intervals are all
            // empty or reversed is still listed, with 0 s.
            auto [entry, created] = totals.try_emplace(app, AppTotal{app, 0, 0});
            if (end > start) {
                // Days are only walked over time that has passed (from 1970, or `now` when that
                // is earlier, until the day after today): days outside it are never shown, and a
                // wild interval must not cost one entry per day of it.
                const std::int64_t walk_from = std::max(start, std::min<std::int64_t>(0, now));
                const std::int64_t walk_to = std::min(end, sat_add(now, 2 * day_secs));
                // Cut at local midnights; a day of 23 or 25 hours gets that many seconds.
                std::int64_t day = day_of(walk_from, offset);
                std::int64_t s = walk_from;
                std::int64_t b = 0;
                while (s < walk_to) {
                    // `next` is the coming midnight written as if local time were UTC. The offset
                    // found there gives a first estimate of the real instant, and the offset at
                    // that estimate gives the result, which matters when the clocks change in
                    // between. At a constant +3600, day 0 ends at 86400 - 3600 = 82800.
                    std::int64_t next = sat_mul_day(sat_add(day, 1));
                    b = sat_sub(next, offset(sat_sub(next, offset(next))));
                    // Moves on by at least one second, so the loop ends whatever the offset
                    // function returns.
                    b = std::max(b, sat_add(s, 1));
                    std::int64_t e = std::min(b, walk_to);
                    // Play from 23:30 to 00:45 puts 1800 s on the first day and 2700 s on the
                    // next.
                    report.days[day][app] += static_cast<std::uint64_t>(e - s);
                    s = e;
                    day = sat_add(day, 1);
                }
                // The total takes the interval's full length, including any part outside the
                // walked days.
                entry->second.total_secs += static_cast<std::uint64_t>(end - start);
            }
            entry->second.last_played = std::max(entry->second.last_played, end);
        }
    }
    for (const auto& [app, pt] : playtime) {
        auto [entry, created] = totals.try_emplace(app, AppTotal{app, 0, 0});
        // Taking the larger figure instead of the sum keeps play found in both sources from
        // counting twice.
        entry->second.total_secs = std::max(entry->second.total_secs, pt.total_secs);
        entry->second.last_played = std::max(entry->second.last_played, pt.last_played);
    }

    for (auto& [app, total] : totals) report.apps.push_back(std::move(total));
    // The map gave id order; a stable sort by total keeps it for ties.
    std::stable_sort(report.apps.begin(), report.apps.end(),
                     [](const AppTotal& a, const AppTotal& b) { return a.total_secs > b.total_secs; });
    for (const auto& a : report.apps) report.all_time += a.total_secs;

    // Both windows are seven days long with today in the first, and they meet without overlapping.
    // Ending at today matters because `days` can hold later ones.
    report.last_7_days = walk_days(report, report.today - 6, report.today);
    report.previous_7_days = walk_days(report, report.today - 13, report.today - 7);
    Civil c = civil_from_days(report.today);
    report.this_month = walk_days(report, days_from_civil(c.year, c.month, 1), report.today);

    std::uint32_t run = 0;
    std::optional<std::int64_t> previous;
    for (const auto& [day, apps] : report.days) {
        if (day > report.today) break;
        if (!counts(apps)) continue;
        // The days come in ascending order, so a run goes on only if the last counted day was
        // yesterday's number. Counted days 10, 11 and 13 give runs of 1, 2 and 1, and a best of 2.
        run = (previous && *previous == day - 1) ? run + 1 : 1;
        previous = day;
        report.best_streak = std::max(report.best_streak, run);
    }

    auto day_counts = [&](std::int64_t day) {
        auto it = report.days.find(day);
        return it != report.days.end() && counts(it->second);
    };
    // A today still short of the threshold does not end the streak; counting then starts from
    // yesterday. If that day does not count either, the streak stays 0.
    std::int64_t from = day_counts(report.today) ? report.today : report.today - 1;
    while (day_counts(from)) {
        ++report.streak;
        --from;
    }
    return report;
}

std::uint64_t day_total(const PlayReport& report, std::int64_t day)
{
    auto it = report.days.find(day);
    if (it == report.days.end()) return 0;
    std::uint64_t sum = 0;
    for (const auto& [app, secs] : it->second) sum += secs;
    return sum;
}

std::uint64_t walk_days(const PlayReport& report, std::int64_t first, std::int64_t last)
{
    if (first > last) return 0;
    std::uint64_t sum = 0;
    for (auto it = report.days.lower_bound(first); it != report.days.end() && it->first <= last; ++it)
        for (const auto& [app, secs] : it->second) sum += secs;
    return sum;
}

// Ranks the apps by their time within these days, so the order can differ from report.apps.
AppSeconds app_totals_between(const PlayReport& report, std::int64_t first_day, std::int64_t last_day)
{
    std::map<std::string, std::uint64_t> totals;
    if (first_day <= last_day)
        for (auto it = report.days.lower_bound(first_day); it != report.days.end() && it->first <= last_day; ++it)
            for (const auto& [app, secs] : it->second) totals[app] += secs;
    return sorted(std::move(totals));
}

std::vector<std::pair<std::int64_t, std::int64_t>> month_ranges(std::int64_t base_day, std::int64_t first_offset,
                                                                std::int64_t last_offset)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const Civil c = civil_from_days(base_day);
    for (std::int64_t e = first_offset; e <= last_offset; ++e) {
        // One running month number makes crossing a year plain arithmetic. From January 2024 with
        // e = -1 it is 2024 * 12 - 1 = 24287, which splits into year 2023 and month 12.
        const std::int64_t index = c.year * 12 + (c.month - 1) + e; // months since year 0
        const std::int64_t y = util::floor_div(index, 12);
        const auto m = static_cast<unsigned>(index - y * 12 + 1);
        // A month ends the day before the next one begins, so no table of month lengths or leap
        // years is needed.
        const std::int64_t next = m == 12 ? days_from_civil(y + 1, 1, 1) : days_from_civil(y, m + 1, 1);
        out.emplace_back(days_from_civil(y, m, 1), next - 1);
    }
    return out;
}

// Periods without play keep a bucket with no apps, so a range yields 7, 30 or 12 buckets, oldest
// first. The last month runs to its calendar end, which can lie after today.
std::vector<ChartBucket> chart_buckets(const PlayReport& report, StatsRange range)
{
    std::vector<ChartBucket> out;
    auto add = [&](std::int64_t first, std::int64_t last) {
        out.push_back({app_totals_between(report, first, last), first, last});
    };
    switch (range) {
    case StatsRange::Days7:
        for (std::int64_t d = report.today - 6; d <= report.today; ++d) add(d, d);
        break;
    case StatsRange::Days30:
        for (std::int64_t d = report.today - 29; d <= report.today; ++d) add(d, d);
        break;
    case StatsRange::Months12:
        for (const auto& [first, last] : month_ranges(report.today, -11, 0)) add(first, last);
        break;
    }
    return out;
}

std::uint32_t rank_colour(std::size_t rank)
{
    static constexpr std::array<std::uint32_t, 6> palette{0x4292ff, 0x26c4a6, 0xf2ae40, 0xa078f5, 0xee6880, 0x84c848};
    return rank < palette.size() ? palette[rank] : 0x5c5c68;
}

std::uint32_t app_colour(const PlayReport& report, std::string_view app)
{
    for (std::size_t p = 0; p < report.apps.size(); ++p)
        if (report.apps[p].app == app) return rank_colour(p);
    return rank_colour(SIZE_MAX); // not in the list: the grey of the rest
}

// 0 gives "0m", 59 gives "<1m", 3660 gives "1h 01m" and 7200 gives "2h". Minutes are dropped from
// 100 hours on: 361800 s is "100h".
std::string duration_text(std::uint64_t s)
{
    std::uint64_t h = s / 3600, m = (s / 60) % 60;
    if (s < 3600) {
        if (s > 0 && m == 0) return "<1m";
        return fmt::format("{}m", m);
    }
    if (s <= 359999 && m != 0) return fmt::format("{}h {:02}m", h, m);
    return fmt::format("{}h", h);
}

std::string day_label(std::int64_t day)
{
    Civil c = civil_from_days(day);
    return fmt::format("{}, {} {}, {}", util::weekday_abbrev(weekday(day)), util::month_abbrev(c.month), c.day, c.year);
}

} // namespace stats
