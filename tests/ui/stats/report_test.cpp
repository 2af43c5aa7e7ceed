/*
 * Checks how play sessions become day totals, rankings, streaks, chart buckets and labels. The
 * report tests fill a History with start and end times in Unix seconds, give it to build_report
 * with a chosen now, then read the result directly or through helpers such as chart_buckets and
 * day_total. The first two pass no offset function and so depend on the process's time zone, which
 * LocalZone sets; the later ones pass utc, which makes day arithmetic exact. Texts and month
 * ranges are checked without a report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "support/test_support.hpp"
#include "ui/stats/report.hpp"

namespace {

// The local zone for one test, given as POSIX TZ rules so no zone files are needed.
class LocalZone {
public:
    // env_ is initialised before the body runs, so tzset reads the new TZ value. Build this before
    // any call to local(), which converts in whatever zone is current.
    explicit LocalZone(const char* tz) : env_("TZ", tz) { ::tzset(); }
    ~LocalZone() { ::tzset(); }

private:
    test::ScopedEnv env_;
};

// POSIX offsets count westwards: EST5 is five hours behind UTC, CET-1 one hour ahead. M3.2.0 is
// the second Sunday of March, and a trailing /3 moves the change from the default 02:00 to 03:00.
constexpr const char* new_york = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Unix seconds of a local wall-clock time in the current zone.
std::int64_t local(int y, int mo, int d, int h, int mi)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // -1 makes mktime work out from the zone rules whether summer time applies. A fixed 0 would
    // put the June times below one hour off.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::int64_t day_number(int y, int mo, int d) { return stats::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)); }

TEST(PlayReport, SessionsAreCutAtLocalMidnightInEveryZone)
{
    for (const char* zone : {new_york, berlin}) {
        LocalZone tz(zone);
        // The session runs from 23:30 to 00:45, 75 minutes in all: 1800 seconds fall before
        // midnight and 2700 after it. The app's total stays whole at 4500, and its last-played
        // time is the session's end.
        launcher::History history{{"game", {{local(2024, 6, 10, 23, 30), local(2024, 6, 11, 0, 45)}}}};
        auto report = stats::build_report(history, {}, local(2024, 6, 11, 12, 0));
        EXPECT_EQ(report.today, day_number(2024, 6, 11)) << zone;
        EXPECT_EQ(report.days[day_number(2024, 6, 10)]["game"], 1800u) << zone;
        EXPECT_EQ(report.days[day_number(2024, 6, 11)]["game"], 2700u) << zone;
        EXPECT_EQ(report.apps, (std::vector<stats::AppTotal>{{"game", 4500, local(2024, 6, 11, 0, 45)}}));
    }
}

TEST(PlayReport, DaylightSavingDaysHaveTheirOwnLength)
{
    LocalZone tz(new_york);
    // From midnight before the spring change to midnight after the autumn one, in one session.
    struct Case { int mo, d; std::uint64_t secs; };
    // Clocks change on both dates, so the middle day lasts 82800 seconds in March and 90000 in
    // November. The session covers it from noon to noon, leaving 12 hours on each neighbour.
    // Cutting days at a fixed 86400 seconds would move an hour into the wrong day.
    const Case cases[] = {{3, 10, 23 * 3600u}, {11, 3, 25 * 3600u}};
    for (const auto& c : cases) {
        launcher::History history{{"g", {{local(2024, c.mo, c.d - 1, 12, 0), local(2024, c.mo, c.d + 1, 12, 0)}}}};
        auto report = stats::build_report(history, {}, local(2024, c.mo, c.d + 1, 13, 0));
        EXPECT_EQ(report.days[day_number(2024, c.mo, c.d - 1)]["g"], 12 * 3600u);
        EXPECT_EQ(report.days[day_number(2024, c.mo, c.d)]["g"], c.secs);
        EXPECT_EQ(report.days[day_number(2024, c.mo, c.d + 1)]["g"], 12 * 3600u);
    }
}

// A fixed zone for the arithmetic tests: UTC.
const stats::UtcOffset utc = [](std::int64_t) { return std::int64_t{0}; };

// Lands on the given day only when the report is built with utc; under another offset the same
// second could belong to a neighbouring day.
std::int64_t at(std::int64_t day, std::int64_t secs_into_day) { return day * 86400 + secs_into_day; }

TEST(PlayReport, TotalsRankingAndPlayTimeWithoutHistory)
{
    std::int64_t today = day_number(2025, 3, 1);
    launcher::History history{
        {"a", {{at(today, 0), at(today, 3000)}}},
        {"b", {{at(today - 40, 0), at(today - 40, 1000)}}},
    };
    // These totals overlap the history instead of adding to it, and the larger figure wins. "a"
    // has 3000 seconds of sessions against 2000 here and stays at 3000; "b" has 1000 against 9000
    // and becomes 9000. The later last-played time is kept too, so the 5 given for "a" gives way
    // to its session's end.
    std::unordered_map<std::string, launcher::PlayTime> playtime{
        {"a", {2000, 5}}, {"b", {9000, at(today - 40, 1000)}}, {"old", {3000, 7}}, {"c", {3000, 9}}};
    auto report = stats::build_report(history, playtime, at(today, 4000), utc);
    // Ranked by seconds, largest first. The three apps tied at 3000 are also in order of last
    // play, latest first.
    std::vector<stats::AppTotal> expected{
        {"b", 9000, at(today - 40, 1000)}, {"a", 3000, at(today, 3000)}, {"c", 3000, 9}, {"old", 3000, 7}};
    EXPECT_EQ(report.apps, expected);
    // 9000 + 3 * 3000. The month and week figures below count dated sessions only, so they see
    // just the 3000 seconds played today.
    EXPECT_EQ(report.all_time, 18000u);
    EXPECT_EQ(report.this_month, 3000u); // the first of the month is today alone
    EXPECT_EQ(report.last_7_days, 3000u);
    EXPECT_EQ(report.days.size(), 2u);   // "c" and "old" have totals but no days
    // Colours follow the place in report.apps: "b" is first and "old" fourth. An app that isn't in
    // the report gets the fallback colour.
    EXPECT_EQ(stats::app_colour(report, "b"), 0x4292ffu);
    EXPECT_EQ(stats::app_colour(report, "old"), 0xa078f5u);
    EXPECT_EQ(stats::app_colour(report, "nope"), 0x5c5c68u);
    // A range whose end lies before its start gives an empty list.
    EXPECT_TRUE(stats::app_totals_between(report, today, today - 1).empty());
}

TEST(PlayReport, Streaks)
{
    std::int64_t today = 20000;
    auto with_days = [&](std::vector<std::pair<std::int64_t, std::int64_t>> day_secs) {
        launcher::History history;
        // Each session starts 100 seconds into its day and is short enough to end there, so one
        // pair feeds exactly one day.
        for (auto [day, secs] : day_secs) history["g"].push_back({at(day, 100), at(day, 100 + secs)});
        return stats::build_report(history, {}, at(today, 80000), utc);
    };
    struct Case {
        std::vector<std::pair<std::int64_t, std::int64_t>> days;
        std::uint32_t streak, best;
    };
    // A day counts from 300 seconds. In the first row today has 299, which doesn't add to the
    // streak but doesn't break it either: the run ending yesterday still gives 2. One more second
    // in the second row makes it 3. A short or empty day before today does end a run, as the 10
    // seconds in the fifth row show.
    const Case cases[] = {
        {{{today - 2, 300}, {today - 1, 400}, {today, 299}}, 2, 2},
        {{{today - 2, 300}, {today - 1, 400}, {today, 300}}, 3, 3},
        {{{today - 9, 300}, {today - 8, 300}, {today - 7, 300}, {today - 5, 300}, {today - 4, 300}}, 0, 3},
        {{{today - 1, 300}, {today + 1, 300}, {today + 2, 300}}, 1, 1}, // days after today count for neither
        {{{today - 3, 300}, {today - 2, 10}, {today - 1, 300}}, 1, 1},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        auto report = with_days(c.days);
        EXPECT_EQ(report.streak, c.streak);
        EXPECT_EQ(report.best_streak, c.best);
    }
}

TEST(PlayReport, ChartBuckets)
{
    std::int64_t today = day_number(2025, 2, 14);
    // The newer session is listed first, so the buckets can't rely on the history being in time
    // order. The older one lies on the last day of the earliest month in the 12-month chart.
    launcher::History history{{"g", {{at(today - 1, 0), at(today - 1, 60)}, {at(day_number(2024, 3, 31), 0), at(day_number(2024, 3, 31), 120)}}}};
    auto report = stats::build_report(history, {}, at(today, 10), utc);
    auto week = stats::chart_buckets(report, stats::StatsRange::Days7);
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week.front().first_day, today - 6);
    // The week starts at today - 6, so index 5 is yesterday.
    EXPECT_EQ(week[5].apps, (stats::AppSeconds{{"g", 60}}));
    EXPECT_EQ(stats::chart_buckets(report, stats::StatsRange::Days30).size(), 30u);
    auto months = stats::chart_buckets(report, stats::StatsRange::Months12);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front().first_day, day_number(2024, 3, 1));
    EXPECT_EQ(months.front().last_day, day_number(2024, 3, 31));
    EXPECT_EQ(months.front().apps, (stats::AppSeconds{{"g", 120}}));
    EXPECT_EQ(months.back().first_day, day_number(2025, 2, 1));
    // The current month's bucket runs to the end of the month, although today is only the 14th.
    EXPECT_EQ(months.back().last_day, day_number(2025, 2, 28));
}

TEST(PlayReport, Texts)
{
    struct Case { std::uint64_t secs; const char* text; };
    // Rows sit on both sides of each change of format: seconds are cut off, not rounded, minutes
    // after an hour get two digits, and from 100 hours minutes are dropped, so 360060 (100 hours
    // and one minute) reads "100h".
    const Case cases[] = {{0, "0m"}, {59, "<1m"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {3660, "1h 01m"},
                          {359999, "99h 59m"}, {360060, "100h"}};
    for (const auto& c : cases) EXPECT_EQ(stats::duration_text(c.secs), c.text) << c.secs;
    EXPECT_EQ(stats::day_label(0), "Thu, Jan 1, 1970");
    EXPECT_EQ(stats::day_label(day_number(2024, 2, 29)), "Thu, Feb 29, 2024");
    // Days before 1970 are negative, where a plain remainder by 7 would be negative too and miss
    // the weekday.
    EXPECT_EQ(stats::day_label(-1), "Wed, Dec 31, 1969");
}

TEST(PlayReport, HugeTimesSaturateInsteadOfOverflowing)
{
    // The end is the largest int64, so adding anything to it, such as a step to the next midnight,
    // would overflow. The length, end minus start, is still 10.
    launcher::History history{{"g", {{std::numeric_limits<std::int64_t>::max() - 10, std::numeric_limits<std::int64_t>::max()}}}};
    auto report = stats::build_report(history, {}, 0, utc);
    EXPECT_EQ(report.all_time, 10u);
}

// Wild intervals (from a file written by another program, a clock gone wrong) cost no more than the
// days that have really passed: days after tomorrow and before 1970 are never walked.
TEST(PlayReport, WorkIsBoundedByTheTimeThatHasPassed)
{
    const std::int64_t now = day_number(2026, 3, 18) * 86'400 + 12 * 3600;
    launcher::History history{
        {"far", {{now - 3600, now + 1'000'000'000'000}}},
        {"old", {{std::numeric_limits<std::int64_t>::min() / 2, now - 86'400 * 400}}},
    };
    // Walking the wild intervals day by day would take far longer (the second never ends).
    const auto started = std::chrono::steady_clock::now();
    auto report = stats::build_report(history, {}, now, utc);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Days 0 to today + 2 are today + 3 entries, the most the bounds below allow.
    EXPECT_LE(report.days.size(), static_cast<std::size_t>(day_number(2026, 3, 18) + 3));
    EXPECT_GE(report.days.begin()->first, 0);
    EXPECT_LE(report.days.rbegin()->first, report.today + 2);
    // The "far" session covers 11:00 to midnight today: one hour before now and the twelve after
    // it.
    EXPECT_EQ(stats::day_total(report, report.today), 12u * 3600 + 3600);
    EXPECT_EQ(stats::day_total(report, report.today - 500), 86'400u);
    // "old" fills each day from day 0 to today - 400, both included, hence the + 1. Its last day
    // has only 12 hours, still enough to count.
    EXPECT_EQ(report.best_streak, static_cast<std::uint32_t>(day_number(2026, 3, 18) - 400 + 1));
}

} // namespace

namespace {

TEST(MonthRanges, CalendarMonthsAroundTheBaseDay)
{
    // 2024-03-15 is day 19797.
    const auto year = stats::month_ranges(19797, -11, 0);
    ASSERT_EQ(year.size(), 12u);
    EXPECT_EQ(year.front(), std::make_pair(std::int64_t{19448}, std::int64_t{19477})); // April 2023
    EXPECT_EQ(year[8], std::make_pair(std::int64_t{19692}, std::int64_t{19722}));      // December 2023
    EXPECT_EQ(year[9].first, 19723);                                                   // January 2024
    EXPECT_EQ(year[10], std::make_pair(std::int64_t{19754}, std::int64_t{19782}));     // February, a leap month
    EXPECT_EQ(year.back(), std::make_pair(std::int64_t{19783}, std::int64_t{19813}));  // March 2024
    EXPECT_EQ(stats::month_ranges(0, 0, 0), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 30}}));
    // The month before January 1970 lies wholly in negative days, and the step back crosses a
    // year.
    EXPECT_EQ(stats::month_ranges(0, -1, -1).front(), std::make_pair(std::int64_t{-31}, std::int64_t{-1}));
}

} // namespace
