// The Stats page and its charts on the core records they read, at a fixed time in UTC.

#include "ui/stats/page.hpp"

#include <chrono>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "ui/stats/charts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/fingerprint.hpp"

namespace stats_page {
namespace {

using ui::UiAction;

constexpr std::int64_t day_secs = 86'400;
// Wednesday 18 March 2026, 12:00 UTC.
const std::int64_t noon = stats::days_from_civil(2026, 3, 18) * day_secs + 12 * 3600;
// Passed along wherever a day is worked out, so the results do not depend on the time zone of the
// machine.
const stats::UtcOffset utc = [](std::int64_t) -> std::int64_t { return 0; };

// A month of play over three apps, more on weekends, a gap now and then.
launcher::History month_of_history(std::int64_t now)
{
    launcher::History history;
    const std::int64_t today = stats::day_of(now, utc);
    for (std::int64_t back = 0; back < 30; ++back) {
        std::int64_t day = today - back;
        // No play 4, 13 and 22 days back, which leaves 27 days with some.
        if (back % 9 == 4) continue;
        std::int64_t evening = day * day_secs + 18 * 3600;
        bool weekend = stats::weekday(day) >= 5;
        // A minute more for each day back, so that days differ in length: seven days back, a
        // Wednesday, gives 2400 + 7 * 60 = 2820 s.
        history["alpha"].push_back({evening, evening + (weekend ? 7200 : 2400) + back * 60});
        if (back % 2 == 0) history["beta"].push_back({evening - 7200, evening - 7200 + 1500});
        if (back % 5 == 1) history["gamma"].push_back({day * day_secs + 3600, day * day_secs + 3600 + 900});
    }
    // The loop goes back from today and fills each list newest first. month() takes back() as the
    // last session, so the lists have to be in time order.
    for (auto& [id, intervals] : history) std::sort(intervals.begin(), intervals.end());
    return history;
}

// Holds three apps with no play at first; a test adds what it needs, draws the page at a chosen
// width and reads the drawn text. The display is taller than the 2900 px window, so the whole
// window lies on it and the mouse can reach any part.
class StatsPage : public ::testing::Test {
protected:
    StatsPage() : ui(toolkit::Headless::Options{.display = {1400, 3000}, .setup = ui::install_fonts})
    {
        core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                     test::sample_app("gamma", "Gamma")});
    }

    // Gives the sessions and the totals that belong to them, so that both sources of the report
    // agree. The sums are added to what is there: a second call in the same test would double
    // them.
    void month()
    {
        core.state.history = month_of_history(noon);
        for (const auto& [id, intervals] : core.state.history) {
            auto& total = core.state.playtime[id];
            for (const auto& [start, end] : intervals) total.total_secs += static_cast<std::uint64_t>(end - start);
            total.last_played = intervals.back().second;
        }
    }


    // The page in a central area whose content is `width` wide.
    toolkit::Headless::Draw at_width(float width)
    {
        // The time and the records are read through `this` in each frame, so a test may change
        // them between frames without asking for a new function.
        return [this, width](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width + 72, 2900));
            // Begin reads the padding, so it is set before and taken back straight after, which
            // keeps it from windows opened inside the page.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("central", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus);
            ImGui::PopStyleVar();
            // Unlike draw_page, this takes the time and the UTC offset from the caller, so dates
            // such as Mar 18 can be expected as fixed text.
            stats::draw_page_at(core.view(), ctx, actions, now, utc);
            ImGui::End();
        };
    }

    void draw(float width = 1000) { ui.frames(3, at_width(width)); }

    // Gives -1 for a text that is not drawn. Two missing texts would then compare as equal, but
    // the EXPECT has already failed the test; ASSERT cannot stand here, as it needs a function
    // that returns void.
    float top_of(std::string_view text)
    {
        auto rect = ui.text_rect(text);
        EXPECT_TRUE(rect) << text;
        return rect ? rect->min.y : -1;
    }

    toolkit::Headless ui;
    test::CoreParts core;
    // Grows from frame to frame: drawing adds to it and nothing here applies the actions, so a
    // click leaves the page as it was and a test clears the list itself.
    ui::Actions actions;
    std::int64_t now = noon;
};

// A state.json whose history holds "<now>+1000000000000": the page opens at once on the real clock.
TEST_F(StatsPage, AHugeHistoryIntervalOpensAtOnce)
{
    // The page is drawn by draw_page on the real clock here, so the session has to start relative
    // to it: two hours ago, with a length of 1,000,000,000,000 s.
    const auto real_now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    const test::TempDir dir;
    const auto file = dir / "state.json";
    // The doubled braces are fmt's way to write single ones; the one plain pair takes the start
    // time.
    test::write_text(file, fmt::format(R"({{"installed": {{}}, "history": {{"alpha": "{}+1000000000000"}}}})",
                                       real_now - 7200));
    const auto page = [this](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1072, 2900));
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        stats::draw_page(core.view(), ctx, actions);
        ImGui::End();
    };
    // Drawn while the core has no play yet, so the long session is met for the first time inside
    // the measured frames.
    ui.frames(2, page); // the fonts baked for the page before the clock starts
    // Keeps whatever the loading writes to standard error out of the test's output.
    testing::internal::CaptureStderr();
    core.state = launcher::State::load_from(file);
    (void)testing::internal::GetCapturedStderr();
    // Had loading dropped the session, the page would be quick for the wrong reason and the timing
    // below would show nothing.
    ASSERT_TRUE(core.state.history.contains("alpha"));

    // Three frames take milliseconds (a second or two on a loaded machine); walking the
    // interval's eleven million days would take far longer.
    const auto started = std::chrono::steady_clock::now();
    ui.frames(3, page);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(ui.find_text("LAST 7 DAYS"));
    EXPECT_TRUE(ui.find_text("Alpha"));
}

TEST_F(StatsPage, EmptyStateOffersTheStore)
{
    draw();
    EXPECT_TRUE(ui.find_text("Stats"));
    EXPECT_TRUE(ui.find_text("Your play time in apps started from the launcher"));
    EXPECT_TRUE(ui.find_text("No play time yet"));
    EXPECT_FALSE(ui.find_text("LAST 7 DAYS"));
    auto button = ui.text_rect("Browse the Store");
    ASSERT_TRUE(button);
    // The same drawing function as before, so the button is still at the place just looked up when
    // the click arrives.
    ui.click(button->center(), at_width(1000));
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].get<UiAction::ShowPage>());
    EXPECT_EQ(actions[0].get<UiAction::ShowPage>()->page, ::ui::Page::Store);
}

TEST_F(StatsPage, TotalsWithoutHistoryShowCardsButNoDailyCharts)
{
    // 7200 s in all, last played 100 days ago: the total card says 2h while the week, the month
    // and the streak stay empty. Without sessions there is nothing to spread over days, hence the
    // line in place of the charts.
    core.state.playtime["alpha"] = {7200, noon - 100 * day_secs};
    draw();
    EXPECT_TRUE(ui.find_text("LAST 7 DAYS"));
    EXPECT_TRUE(ui.find_text("Nothing this week yet"));
    EXPECT_TRUE(ui.find_text("2h"));
    EXPECT_TRUE(ui.find_text("Across 1 app"));
    EXPECT_TRUE(ui.find_text("0 days"));
    EXPECT_TRUE(ui.find_text("Play 5 min a day to start one"));
    EXPECT_TRUE(ui.find_text("In March"));
    EXPECT_TRUE(ui.find_text("Daily charts start with your next session"));
}

TEST_F(StatsPage, MonthOfHistoryWideLayout)
{
    month();
    draw(1000);
    for (const char* text : {"LAST 7 DAYS", "THIS MONTH", "ALL TIME", "DAILY STREAK", "Across 3 apps", "Play time",
                             "7 days", "30 days", "12 months", "Today", "Mon", "Most played", "Activity",
                             "Last 26 weeks", "Less", "More", "Alpha", "Beta", "Gamma"}) {
        EXPECT_TRUE(ui.find_text(text)) << text;
    }
    EXPECT_TRUE(ui.find_text_containing("Best "));
    // Cards in one row of four; the heat map beside the most-played card.
    EXPECT_FLOAT_EQ(top_of("LAST 7 DAYS"), top_of("ALL TIME"));
    EXPECT_FLOAT_EQ(top_of("Most played"), top_of("Activity"));
    // The selected range chip is drawn dark on light.
    EXPECT_EQ(ui.find_text("7 days")->color, ::ui::style::dark_text);

    // A most-played row opens its app.
    auto beta = ui.texts();
    const toolkit::DrawnText* row = nullptr;
    // The name alone does not single out the row, so its font and size are compared as well.
    for (const auto& t : ui.texts()) {
        if (t.text == "Beta" && t.font && t.family == "semibold" && t.size == 14) row = &t;
    }
    ASSERT_TRUE(row);
    // Copied out before the click, because the click draws new frames and with them a new set of
    // texts.
    ImVec2 at(row->pos.x + 5, row->pos.y + 5);
    actions.clear();
    ui.click(at, at_width(1000));
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].get<UiAction::OpenApp>());
    EXPECT_EQ(actions[0].get<UiAction::OpenApp>()->app, std::optional<std::string>("beta"));
}

TEST_F(StatsPage, LayoutThresholds)
{
    month();
    struct Case {
        float width;
        bool four_cards;
        bool wide;
    };
    // Each limit is tried from both sides: four cards in a row from 728 px on, the two larger
    // cards side by side from 809 px on. In between the cards share a row while the larger ones
    // are stacked.
    for (const Case c : {Case{727, false, false}, Case{728, true, false}, Case{808, true, false},
                         Case{809, true, true}}) {
        draw(c.width);
        EXPECT_EQ(top_of("LAST 7 DAYS") == top_of("ALL TIME"), c.four_cards) << c.width;
        EXPECT_EQ(top_of("Most played") == top_of("Activity"), c.wide) << c.width;
    }
    // Narrow: as many weeks as fit, at least 4.
    draw(400);
    EXPECT_TRUE(ui.find_text("Last 22 weeks"));
    draw(100);
    EXPECT_TRUE(ui.find_text("Last 4 weeks"));
}

TEST_F(StatsPage, ChartTooltipFollowsTheHoveredColumnAndDimsTheOthers)
{
    month();
    draw(1000);
    auto today = ui.text_rect("Today");
    ASSERT_TRUE(today);
    // Forty pixels above its label the mouse is inside today's column. The frames that follow let
    // the page see the new position before the tooltip is looked for.
    ui.mouse_move(ImVec2(today->center().x, today->min.y - 40));
    ui.frames(2, at_width(1000));
    EXPECT_TRUE(ui.find_text("Today, Mar 18, 2026"));
    // Today: alpha and beta played; each gets a tooltip row with its time.
    auto report = stats::build_report(core.state.history, core.state.playtime, now, utc);
    EXPECT_TRUE(ui.find_text(stats::duration_text(stats::day_total(report, report.today))));
    // The other columns' first colour is dimmed (alpha 191 in straight alpha).
    ImU32 first = stats::rgb(stats::app_colour(report, "alpha"));
    // Keeps the red, green and blue of the app's colour and puts 191 in the alpha byte, about
    // three quarters of 255. The exact colour tells a dimmed bar from the full one.
    EXPECT_TRUE(ui.color_bounds((first & ~IM_COL32_A_MASK) | (191u << IM_COL32_A_SHIFT)));

    // The 30-day chip changes the range for the rest of the run.
    auto chip = ui.text_rect("30 days");
    ASSERT_TRUE(chip);
    ui.click(chip->center(), at_width(1000));
    ui.frames(2, at_width(1000));
    // The choice is looked up through the context, not the fixture, which is how it lasts from one
    // frame to the next.
    EXPECT_EQ(stats::chosen_range(ui.ctx()), stats::StatsRange::Days30);
    // Labels stand five days apart, counted back from today: Mar 13 is the first before it and Feb
    // 21, 25 days back, the earliest. Mar 14 falls between two labels.
    EXPECT_TRUE(ui.find_text("Mar 13"));
    EXPECT_TRUE(ui.find_text("Feb 21"));
    EXPECT_FALSE(ui.find_text("Mar 14"));
}

TEST_F(StatsPage, HeatMapCellsEndTodayAndShowTheirDay)
{
    month();

    auto report = stats::build_report(core.state.history, core.state.playtime, now, utc);
    // Draws the map alone with four weeks, so the cells can be worked out from one label. `report`
    // is held by reference and has to outlive the frames.
    auto heat = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("heat", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        stats::draw_heat_map(report, 4, ctx);
        ImGui::End();
    };
    ui.frames(3, heat);
    EXPECT_TRUE(ui.find_text("Last 4 weeks"));
    auto mon = ui.text_rect("Mon");
    ASSERT_TRUE(mon);
    // Columns are 15 px apart and start 30 px right of the label's left edge; with four weeks the
    // current one has index 3, hence 3 * 15.
    const float x0 = mon->min.x + 30 + 3 * 15;        // the current week's column
    const float y0 = mon->center().y - 6;              // Monday's row
    ui.mouse_move(ImVec2(x0 + 6, y0 + 2 * 15 + 6));    // Wednesday: today
    ui.frames(2, heat);
    EXPECT_TRUE(ui.find_text("Wed, Mar 18, 2026"));
    // Thursday lies after today: the mouse is over the place where its cell would be, and no
    // tooltip may appear. The same row one column to the left does have a day, Mar 12.
    ui.mouse_move(ImVec2(x0 + 6, y0 + 3 * 15 + 6));    // Thursday: not drawn
    ui.frames(2, heat);
    EXPECT_FALSE(ui.find_text_containing("Mar 19"));
    ui.mouse_move(ImVec2(x0 - 15 + 6, y0 + 3 * 15 + 6)); // last week's Thursday
    ui.frames(2, heat);
    EXPECT_TRUE(ui.find_text("Thu, Mar 12, 2026"));
}

TEST_F(StatsPage, ReportIsRebuiltOnlyWhenItsInputsChange)
{
    month();
    // The comparisons here are between the returned handles, not the contents: equal means that no
    // new report was built.
    auto first = stats::cached_report(ui.ctx(), core.state, noon, utc);
    // An hour after noon is still the same day, so the time of day does not count as a change.
    EXPECT_EQ(stats::cached_report(ui.ctx(), core.state, noon + 3600, utc), first);
    // Passing midnight starts another report day.
    auto next_day = stats::cached_report(ui.ctx(), core.state, noon + day_secs, utc);
    EXPECT_NE(next_day, first);
    EXPECT_EQ(next_day->today, first->today + 1);
    // A recorded session.
    core.state.history["gamma"].push_back({noon + day_secs, noon + day_secs + 600});
    EXPECT_NE(stats::cached_report(ui.ctx(), core.state, noon + day_secs, utc), next_day);
    // Play totals.
    auto again = stats::cached_report(ui.ctx(), core.state, noon + day_secs, utc);
    // A single second is enough: the totals are compared as they are, not as the rounded text on
    // the cards.
    core.state.playtime["alpha"].total_secs += 1;
    EXPECT_NE(stats::cached_report(ui.ctx(), core.state, noon + day_secs, utc), again);
}

TEST(StatsWeekChange, PercentagesAndTexts)
{
    struct Case {
        std::uint64_t previous;
        std::uint64_t last;
        bool shown;
        bool up;
        const char* text;
    };
    // The change is measured against the earlier week: 3600 to 5400 s is 1800 / 3600 = 50% up,
    // 5400 to 3600 s is 1800 / 5400 = 33% down, and 60 to 36,000 s is capped at 999+%. No change
    // counts as up. With nothing in the earlier week there is nothing to divide by, so a sentence
    // takes the place of the percentage.
    for (const Case c : {Case{3600, 5400, true, true, "50%"}, Case{5400, 3600, true, false, "33%"},
                         Case{60, 36000, true, true, "999+%"}, Case{3600, 3600, true, true, "0%"},
                         Case{0, 60, false, true, "Nothing the week before"},
                         Case{0, 0, false, true, "Nothing this week yet"}}) {
        stats::PlayReport report;
        report.previous_7_days = c.previous;
        report.last_7_days = c.last;
        auto change = stats::week_change(report);
        EXPECT_EQ(change.shown, c.shown) << c.text;
        if (c.shown) {
            EXPECT_EQ(change.up, c.up) << c.text;
            EXPECT_EQ(change.percent, c.text);
            EXPECT_EQ(change.text, "vs the 7 days before");
        } else {
            EXPECT_EQ(change.text, c.text);
        }
    }
}

TEST(StatsWeekChange, DrawnInGreenOrRed)
{
    toolkit::Headless ui{ui::install_fonts};
    stats::PlayReport report;
    // From 5400 to 3600 s is a third less, drawn in red; 8100 s further down is half as much
    // again, drawn in green.
    report.previous_7_days = 5400;
    report.last_7_days = 3600;
    report.all_time = 9000;
    ui.frame_in_window([&](const toolkit::Context& ctx) { stats::draw_summary_cards(report, ctx); });
    ASSERT_TRUE(ui.find_text("33%"));
    EXPECT_EQ(ui.find_text("33%")->color, IM_COL32(0xF0, 0x60, 0x58, 255));
    report.last_7_days = 8100;
    ui.frame_in_window([&](const toolkit::Context& ctx) { stats::draw_summary_cards(report, ctx); });
    ASSERT_TRUE(ui.find_text("50%"));
    EXPECT_EQ(ui.find_text("50%")->color, IM_COL32(0x6E, 0xC8, 0x5A, 255));
    EXPECT_TRUE(ui.find_text("vs the 7 days before"));
}

TEST(StatsChart, ScaleSteps)
{
    struct Case {
        std::uint64_t largest;
        stats::ChartScale want;
    };
    // The last number is the step times the count and is at least the largest value: 18,000 s gets
    // 3 * 7200 = 21,600. It may equal the largest value, as in 4 * 720,000 = 2,880,000. A chart
    // with no play still gets the 600 s steps.
    for (const Case c : {Case{0, {600, 3, 1800}}, Case{1200, {600, 3, 1800}}, Case{18000, {7200, 3, 21600}},
                         Case{3'600'000, {1'440'000, 3, 4'320'000}}, Case{2'880'000, {720000, 4, 2'880'000}}}) {
        EXPECT_EQ(stats::chart_scale(c.largest), c.want) << c.largest;
    }
}

TEST(StatsChart, LabelsTitlesAndHeatColours)
{
    stats::PlayReport report;
    // Labels and titles need no play, just the day that counts as today.
    report.today = stats::days_from_civil(2026, 3, 18);
    auto days30 = stats::chart_buckets(report, stats::StatsRange::Days30);
    std::vector<std::string> labels;
    // Columns without a label give an empty text and are left out, so six remain of the 30.
    for (std::size_t i = 0; i < days30.size(); ++i) {
        auto label = stats::bucket_label(report, days30, i, stats::StatsRange::Days30);
        if (!label.empty()) labels.push_back(label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Feb 21", "Feb 26", "Mar 3", "Mar 8", "Mar 13", "Today"}));
    auto days7 = stats::chart_buckets(report, stats::StatsRange::Days7);
    // Seven days that end on Wednesday start on the Thursday before; in the same way, twelve
    // months that end in March start with April.
    EXPECT_EQ(stats::bucket_label(report, days7, 0, stats::StatsRange::Days7), "Thu");
    EXPECT_EQ(stats::tip_title(report, days7.back(), stats::StatsRange::Days7), "Today, Mar 18, 2026");
    EXPECT_EQ(stats::tip_title(report, days7.front(), stats::StatsRange::Days7), "Thu, Mar 12, 2026");
    auto months = stats::chart_buckets(report, stats::StatsRange::Months12);
    EXPECT_EQ(stats::bucket_label(report, months, 0, stats::StatsRange::Months12), "Apr");
    EXPECT_EQ(stats::tip_title(report, months.back(), stats::StatsRange::Months12), "March 2026");

    // The shades change at 1, 1200, 3600 and 7200 s; the values on both sides of each limit are
    // listed, so a limit moved by one second fails.
    const std::pair<std::uint64_t, std::uint32_t> heat[] = {{0, 0x202025},    {1, 0x163a68},    {1199, 0x163a68},
                                                            {1200, 0x1c5caa}, {3599, 0x1c5caa}, {3600, 0x2e80e6},
                                                            {7199, 0x2e80e6}, {7200, 0x6eb0ff}};
    for (const auto& [secs, colour] : heat) EXPECT_EQ(stats::heat_colour(secs), stats::rgb(colour)) << secs;
}

TEST(StatsChart, RetainByNameKeepsTheTopSixInListOrder)
{
    stats::PlayReport report;
    // Seconds fall from 100 for a0 to 93 for a7, so a0 to a5 are the top six.
    for (int i = 0; i < 8; ++i) report.apps.push_back({fmt::format("a{}", i), 100u - i, 0});
    stats::AppSeconds list{{"a7", 1}, {"a2", 5}, {"a0", 3}, {"zz", 9}, {"a5", 2}, {"a6", 4}};
    // a6 and a7 rank too low and zz is not in the report, so they go, although zz has the most
    // seconds in the list. The rest stay in the list's order, not by rank.
    EXPECT_EQ(stats::retain_by_name(list, report), (stats::AppSeconds{{"a2", 5}, {"a0", 3}, {"a5", 2}}));
}

TEST(StatsFingerprint, CoversTodayHistoryAndTotals)
{
    launcher::History history{{"a", {{10, 20}, {30, 40}}}};
    std::unordered_map<std::string, launcher::PlayTime> playtime{{"a", {20, 40}}};
    const auto base = stats::report_fingerprint(5, history, playtime);
    EXPECT_EQ(stats::report_fingerprint(5, history, playtime), base);
    EXPECT_NE(stats::report_fingerprint(6, history, playtime), base);
    auto longer = history;
    // The number of sessions stays the same and one end moves by a second, so the fingerprint has
    // to cover the times themselves.
    longer["a"].back().second = 41;
    EXPECT_NE(stats::report_fingerprint(5, longer, playtime), base);
    auto more = playtime;
    more["b"] = {1, 1};
    EXPECT_NE(stats::report_fingerprint(5, history, more), base);
    EXPECT_NE(util::siphash13("a"), util::siphash13("b"));
    EXPECT_NE(util::siphash13(""), util::siphash13(std::string(1, '\0')));
}

TEST(SessionsLine, CountsTheRecordedIntervalsAndTheirAverage)
{
    // The averages come out as 600 s, then (600 + 1200) / 2 = 900 s, then (10,800 + 3600) / 2 =
    // 7200 s. The two sessions of "long" overlap and both count in full. An app with an empty list
    // is treated like one that is not in the history: no line.
    launcher::History history{
        {"solo", {{1000, 1600}}},
        {"pair", {{0, 600}, {5000, 6200}}},
        {"long", {{0, 3 * 3600}, {10000, 10000 + 3600}}},
        {"empty", {}},
    };
    struct Case {
        const char* app;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"solo", "1 session · 10 min avg"},
        {"pair", "2 sessions · 15 min avg"},
        {"long", "2 sessions · 2 hrs avg"},
        {"empty", std::nullopt},
        {"never", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(stats::sessions_line(history, c.app), c.line) << c.app;
}

} // namespace

namespace {

// Series keep their input order; the colour follows the app's rank, with the grey of the rest
// from the seventh app on and for apps not ranked at all; names come from the catalogue.
TEST(StatsSeriesColors, RankPicksTheColourNamesComeFromTheCatalogue)
{
    toolkit::Headless ui;
    test::CoreParts core;
    core.set_apps({test::sample_app("a", "Alpha"), test::sample_app("g", "Gamma")});
    // The place in this list picks the colour: g is first, b second and f sixth, while a is
    // seventh and gets the grey despite its place at the head of the entries.
    const std::vector<std::string> ranked = {"g", "b", "c", "d", "e", "f", "a"};
    // "gone", "f" and "b" are not in the catalogue, so their ids stand in for names; "gone" is not
    // ranked either and gets the grey too.
    const stats::AppSeconds entries = {{"a", 10}, {"g", 20}, {"gone", 30}, {"f", 40}, {"b", 50}};
    const std::vector<stats::SeriesEntry> want = {
        {"Alpha", 10, 0x5c5c68}, {"Gamma", 20, 0x4292ff}, {"gone", 30, 0x5c5c68},
        {"f", 40, 0x84c848},     {"b", 50, 0x26c4a6},
    };
    EXPECT_EQ(stats::series_colors(core.view(), entries, ranked), want);
    EXPECT_TRUE(stats::series_colors(core.view(), {}, ranked).empty());
}

} // namespace
} // namespace stats_page
