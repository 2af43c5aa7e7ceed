/*
 * Checks small pieces of the list and page code: heat map weeks, mastery labels, controller
 * mapping lines and the app page's body. The first three are plain functions fed with literal
 * data, with days counted from 1970-01-01. The last one needs a headless ImGui frame, because its
 * result is a position on the screen.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/fonts/fonts.hpp"
#include "ui/stats/lists.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// 2026-12-16 is a Wednesday.
constexpr std::int64_t wednesday = 20803;

// Books the seconds under one game per day; days left out of the map have no entry in the report
// at all.
stats::PlayReport report_with(std::int64_t today, std::map<std::int64_t, std::uint64_t> played)
{
    stats::PlayReport r;
    r.today = today;
    for (auto [day, secs] : played) r.days[day]["racer"] = secs;
    return r;
}

TEST(HeatMap, CurrentWeekIsFilledUpToToday)
{
    ASSERT_EQ(stats::weekday(wednesday), 2u) << "test date must be a Wednesday (Monday = 0)";
    std::int64_t monday = stats::monday_of(wednesday);
    EXPECT_EQ(monday, wednesday - 2);
    EXPECT_EQ(stats::monday_of(monday), monday);
    // Days before 1970 are negative: -1 is two days after its Monday, hence -3.
    EXPECT_EQ(stats::monday_of(-1), -3); // 1969-12-31 was a Wednesday too

    auto rows = stats::heat_map_weeks(report_with(wednesday, {{monday, 600}, {wednesday, 60}}), monday, 1);
    ASSERT_EQ(rows.size(), 1u);
    // Zero and empty differ: Tuesday has passed without play and holds 0, while Thursday to Sunday
    // are still to come and hold nothing.
    stats::WeekRow want{600, 0, 60, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(rows[0], want);

    // On a Monday only the first cell of the current row is filled; older rows are full.
    rows = stats::heat_map_weeks(report_with(monday, {{monday - 7, 30}, {monday - 1, 45}}), monday, 3);
    // Rows run from the oldest week to the current one, so monday - 7 is cell 0 of row 1 and
    // monday - 1, a Sunday, is cell 6 of that row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], std::optional<std::uint64_t>(30));
    EXPECT_EQ(rows[1][6], std::optional<std::uint64_t>(45));
    EXPECT_EQ(rows[2][0], std::optional<std::uint64_t>(0));
    for (int d = 1; d < 7; ++d) EXPECT_FALSE(rows[2][static_cast<std::size_t>(d)]) << d;
    for (const auto& cell : rows[0]) EXPECT_EQ(cell, std::optional<std::uint64_t>(0));
    EXPECT_TRUE(stats::heat_map_weeks(report_with(monday, {}), monday, 0).empty());
}

struct Track {
    std::string name;
    int level = 0;
};
struct UnnamedTrack {
    std::optional<std::string> name;
    int level = 0;
};

TEST(Mastery, ThreeTracksAboveLevelOneInPageOrder)
{
    std::vector<Track> tracks{{"racing", 1}, {"puzzles", 4}, {"éclair", 3}, {"x", 1}, {"shooting", 2}, {"more", 5}};
    // The level 1 tracks drop out and the first three left are taken in their given order, so
    // "more" is missing in spite of its level 5.
    EXPECT_EQ(profile::mastery_items(tracks), (std::vector<std::string>{"Puzzles 4", "Éclair 3", "Shooting 2"}));
    std::vector<Track> low{{"a", 1}, {"b", 0}};
    EXPECT_TRUE(profile::mastery_items(low).empty());
    // A missing name counts as empty, and the space before the level remains.
    std::vector<UnnamedTrack> unnamed{{std::nullopt, 3}, {"speed", 2}};
    EXPECT_EQ(profile::mastery_items(unnamed), (std::vector<std::string>{" 3", "Speed 2"}));
}

TEST(PadLines, RemovesOnlyThatPadsLines)
{
    const std::string pad = "03000000de280000ff11000001000000";
    // The part before the first comma has to equal the pad's id, whatever its case or leading
    // spaces; a longer id that merely begins with it belongs to another pad.
    struct Case {
        std::string line;
        bool kept;
    } cases[] = {
        {pad + ",Steam Pad,a:b0", false},
        {"  03000000DE280000FF11000001000000,Steam Pad,a:b0", false},
        {pad, false},
        {pad + "ff,Other,a:b0", true},
        {"05000000aaaa,Other,a:b1", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(controllers::line_is_other_pad(pad, c.line), c.kept) << c.line;
}

TEST(AppPageBody, BodySitsBelowTheHeaderInAChild)
{
    toolkit::Headless ui(ui::install_fonts);
    float header_bottom = 0, body_top = 0;
    bool in_child = false;
    ui.frame_in_window([&](const toolkit::Context&) {
        header_bottom = ImGui::GetCursorScreenPos().y;
        games::app_page_body([&] {
            body_top = ImGui::GetCursorScreenPos().y;
            // Inside the callback the current window is the child, so its position shows that the
            // gap lies above the child and not within it.
            in_child = ImGui::GetWindowPos().y > header_bottom; // the child starts below the space
            ImGui::TextUnformatted("About this game");
        });
    });
    EXPECT_TRUE(in_child);
    EXPECT_GE(body_top - header_bottom, 40.5f);
    EXPECT_TRUE(ui.find_text("About this game"));
}

} // namespace
