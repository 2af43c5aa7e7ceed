// What the achievement pages show and in which order: display order, the grid's fold, the
// percent, progress and rarity texts, and the unlock notice.

#include <gtest/gtest.h>

#include "support/core_parts.hpp"
#include "social/achievements.hpp"
#include "main/unlock_notice.hpp"
#include "ui/achievements/texts.hpp"

namespace {

// Each test builds achievements in memory, passes them to the text and layout functions and
// compares the results with literal values. The helper gives a bare record that the tests then
// adjust: its id doubles as its name, and fields left alone keep the type's defaults. Table cases
// run in loops under SCOPED_TRACE, so a failed expectation reports its row. No drawing context or
// application is needed, as the functions are called directly.
social::Achievement make(std::string id, bool unlocked = false)
{
    social::Achievement a;
    a.id = id;
    a.name = id;
    a.unlocked = unlocked;
    return a;
}

TEST(AchievementTexts, DisplayOrderGroupsThenSortsWithinGroups)
{
    social::AppAchievements list;
    auto hidden = make("hidden");
    hidden.hidden = true;
    auto plain = make("plain");
    auto half = make("half");
    half.target = 10;
    half.progress = 5;
    auto most = make("most");
    most.target = 4;
    most.progress = 3;
    auto zero = make("zero-progress");
    zero.target = 10;
    auto old_unlock = make("old", true);
    old_unlock.unlocked_at = 100;
    auto new_unlock = make("new", true);
    new_unlock.unlocked_at = 200;
    auto undated = make("undated", true);
    auto hidden_unlocked = make("hidden-unlocked", true);
    hidden_unlocked.hidden = true;
    hidden_unlocked.unlocked_at = 150;
    list.achievements = {hidden, plain, half, undated, zero, old_unlock, most, new_unlock, hidden_unlocked};
    std::vector<std::string> ids;
    for (auto& a : achievements::display_order(list)) ids.push_back(a.id);
    // Unlocked ones lead by date, 200, 150, 100, with the undated one after them. Started ones
    // follow by fraction, so 3 of 4 comes before 5 of 10 although 5 is the larger count. The two
    // without progress stay in the order given, and only a hidden one that is still locked goes
    // last.
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "hidden-unlocked", "old", "undated", "most", "half", "plain",
                                             "zero-progress", "hidden"}));
}

TEST(AchievementTexts, TheGridFoldsOnlyWhenTwoWouldHide)
{
    struct Case {
        std::size_t count;
        float width;
        std::size_t shown;
        bool button;
    };
    // Folded, the grid shows 4 cards at one or two columns and 6 at three. Five cards against a
    // limit of 4 would hide a single one, so all five show and there is no button; six would hide
    // two, so 4 show with the button.
    const Case cases[] = {
        {5, 236, 5, false},  // 1 column
        {5, 480, 5, false},  // 2 columns
        {6, 236, 4, true},
        {6, 480, 4, true},
        {7, 724, 7, false},  // 3 columns
        {8, 724, 6, true},
        {40, 2000, 6, true}, // never more than 3 columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.width);
        const int columns = achievements::grid_columns(c.width);
        EXPECT_EQ(achievements::shown_count(c.count, columns, false), c.shown);
        EXPECT_EQ(achievements::has_fold_button(c.count, columns), c.button);
        // Once unfolded, the full count shows whatever the width.
        EXPECT_EQ(achievements::shown_count(c.count, columns, true), c.count);
    }
    // Zero width still gives one column, not none.
    EXPECT_EQ(achievements::grid_columns(0), 1);
    EXPECT_EQ(achievements::grid_columns(480), 2);
}

TEST(AchievementTexts, PercentProgressAndRateTexts)
{
    struct Case {
        double p;
        const char* text;
    };
    // Below 10 one decimal is kept and a trailing .0 dropped: 3.04 gives 3%, 2.5 stays 2.5%, and
    // 9.96 rounds up to 10%. From 10 on the text is whole, so 42.5 gives 43%. Negative input reads
    // as 0%.
    const Case cases[] = {{0.05, "<0.1%"}, {3.04, "3%"}, {9.96, "10%"}, {42.5, "43%"}, {100, "100%"},
                          {0, "0%"},       {-1, "0%"},   {2.5, "2.5%"}, {12.4, "12%"}, {0.1, "0.1%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(achievements::percent_text(c.p), c.text);
    }

    EXPECT_EQ(achievements::group_digits(1234567), "1,234,567");
    EXPECT_EQ(achievements::group_digits(-1234), "-1,234");
    EXPECT_EQ(achievements::group_digits(999), "999");
    // The magnitude of the smallest value does not fit in int64, so negating it before grouping
    // would overflow.
    EXPECT_EQ(achievements::group_digits(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");

    auto counted = make("c");
    counted.target = 1000;
    // Progress past the target is capped in both the text and the fraction.
    counted.progress = 1500;
    EXPECT_EQ(achievements::progress_text(counted), "1,000 / 1,000");
    EXPECT_EQ(achievements::fraction(counted), 1.0);
    counted.unlocked = true;
    EXPECT_FALSE(achievements::progress_text(counted)) << "unlocked ones have no progress";

    auto rate = make("r");
    EXPECT_EQ(achievements::unlock_rate_text(rate), "No one has unlocked this yet");
    rate.unlocked = true;
    EXPECT_EQ(achievements::unlock_rate_text(rate), "You're the first to unlock this");
    // A known percent takes over from the two texts used without one.
    rate.percent = 4.9;
    EXPECT_EQ(achievements::unlock_rate_text(rate), "Unlocked by 4.9% of players");
}

TEST(AchievementTexts, UnlockNoticeNamesTheApp)
{
    std::vector<launcher::LibraryEntry> apps;
    // Only starfall is in the library, so moon-base has no name to look up and its id appears in
    // the notice instead.
    apps.emplace_back(test::sample_app("starfall", "Starfall"));
    auto a = make("first-flight", true);
    a.name = "First Flight";
    a.description = "Glide for 10 s";
    struct Case {
        std::optional<std::string> app;
        std::string description;
        const char* body;
    };
    const Case cases[] = {
        {"starfall", "Glide for 10 s", "Starfall: Glide for 10 s"},
        {"starfall", "", "Unlocked in Starfall."},
        {"moon-base", "Glide for 10 s", "moon-base: Glide for 10 s"},
        {std::nullopt, "Glide for 10 s", "Glide for 10 s"},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        a.app = c.app;
        a.description = c.description;
        const notices::DesktopItem item = achievements::unlock_notice_text(apps, a);
        EXPECT_EQ(item.title, "Achievement unlocked: First Flight");
        EXPECT_EQ(item.body, c.body);
        EXPECT_EQ(item.kind, notices::DesktopKind::Achievement); // never counted as an invite
    }
}

} // namespace
