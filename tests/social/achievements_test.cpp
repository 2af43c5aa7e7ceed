/*
 * Feeds JSON text to the social readers and checks either the bare verdict, whether the text
 * reads, or the whole decoded struct. Most checks walk a table of texts with EXPECT, so one
 * failing row still lets the later rows run. Where a decoded value is dereferenced on several
 * lines, an ASSERT on the result comes first, because a failed read holds an error instead of a
 * value. The same achievement also goes through json::any and read_buffered, which ties the
 * buffered path to the direct one.
 */
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "social/achievements.hpp"

namespace {

using social::Achievement;

// Holds only a verdict, so the app and user reply tables can share it although they call reading
// functions instead of passing a reader.
struct AchievementsCase {
    const char* text;
    bool reads;
};

TEST(AchievementRead, Presences)
{
    // Leaving a key out and giving it null are different: description, hidden, progress, unlocked
    // and percent may be absent but refuse null, while icon, target, unlocked_at and app take
    // null. Integers must be written as integers, so 2.0 fails like 2.5, and unlocked_at stops at
    // 9223372036854775807, the largest signed 64-bit value. A repeated known key fails, a repeated
    // unknown one is skipped, and an array is read by position.
    const AchievementsCase cases[] = {
        {R"({"id": "a", "name": "A"})", true},
        {R"({"name": "A"})", false},
        {R"({"id": "a"})", false},
        {R"({"id": "a", "name": "A", "description": null})", false},
        {R"({"id": "a", "name": "A", "hidden": null})", false},
        {R"({"id": "a", "name": "A", "progress": null})", false},
        {R"({"id": "a", "name": "A", "unlocked": null})", false},
        {R"({"id": "a", "name": "A", "percent": null})", false},
        {R"({"id": "a", "name": "A", "icon": null, "target": null, "unlocked_at": null, "app": null})", true},
        {R"({"id": "a", "name": "A", "progress": 2.5})", false},
        {R"({"id": "a", "name": "A", "progress": 2.0})", false},
        {R"({"id": "a", "name": "A", "target": 1e3})", false},
        {R"({"id": "a", "name": "A", "unlocked_at": 9223372036854775808})", false},
        {R"({"id": "a", "name": "A", "unlocked_at": 9223372036854775807})", true},
        {R"({"id": 1, "name": "A"})", false},
        {R"({"id": "a", "name": "A", "hidden": "false"})", false},
        {R"({"id": "a", "name": "A", "name": "A"})", false},
        {R"({"id": "a", "name": "A", "extra": [1, {"x": null}], "extra": true})", true},
        {R"({"Id": "a", "name": "A"})", false},
        {R"(["a", "A"])", true},
        {R"(["a"])", false},
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::achievement_reader());
        // error() is asked for only when the read failed; a text that reads against expectation is
        // reported by its text alone.
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
}

TEST(AchievementRead, DefaultsAndValues)
{
    // The keys stand in reverse order to show that only their names matter in an object.
    auto bare = json::read(R"({"name": "First steps", "id": "first"})", social::achievement_reader());
    ASSERT_TRUE(bare);
    // Members not named here keep their defaults, so this also checks what each absent key leaves
    // behind.
    EXPECT_EQ(*bare, (Achievement{.id = "first", .name = "First steps"}));

    auto full = json::read(R"({"id": "w", "name": "Wins", "description": "Win 10", "icon": "w.png",
        "hidden": true, "target": 10, "progress": -3, "unlocked": true, "unlocked_at": 1700000000,
        "percent": 12, "app": "cosmo"})",
                           social::achievement_reader());
    ASSERT_TRUE(full) << full.error().to_string();
    // A negative progress is kept as it is, not clamped to zero, and the integer 12 is accepted
    // for percent and compares equal to 12.0.
    EXPECT_EQ(*full, (Achievement{"w", "Wins", "Win 10", "w.png", true, 10, -3, true, 1700000000, 12.0, "cosmo"}));

    // A pushed achievement reads the same from its buffered value.
    auto buffered = json::read(R"({"achievement": {"id": "w", "name": "Wins", "description": "Win 10",
        "icon": "w.png", "hidden": true, "target": 10, "progress": -3, "unlocked": true,
        "unlocked_at": 1700000000, "percent": 12, "app": "cosmo"}})",
                               json::any);
    ASSERT_TRUE(buffered);
    auto pushed = json::read_buffered(*buffered->find("achievement"), social::achievement_reader());
    ASSERT_TRUE(pushed) << pushed.error().to_string();
    EXPECT_EQ(*pushed, *full);
    // Built by hand with a number for the name: a wrong type must be refused from a buffered value
    // as well as from text.
    auto bad_push = json::read_buffered(json::Value(json::Value::Object{{"id", "w"}, {"name", 3}}),
                                        social::achievement_reader());
    EXPECT_FALSE(bad_push);

    // Identity is looser than ==: a different name still matches, but the same id under another
    // app does not.
    EXPECT_TRUE((Achievement{.id = "a"}).same_as(Achievement{.id = "a", .name = "x"}));
    EXPECT_FALSE((Achievement{.id = "a", .app = "x"}).same_as(Achievement{.id = "a"}));
}

TEST(AchievementRead, RepliesAndCounts)
{
    // One bad element fails the whole reply: the entry with id "b" lacks a name, so the good entry
    // before it is not returned either.
    const AchievementsCase apps[] = {
        {"{}", true},
        {R"({"achievements": null})", false},
        {R"({"unlocked": null})", false},
        {R"({"achievements": [{"id": "a", "name": "A"}, {"id": "b"}]})", false},
        {R"({"players": 1.5})", false},
    };
    for (const auto& c : apps) EXPECT_EQ(bool(social::read_app_achievements(c.text)), c.reads) << c.text;
    auto app = social::read_app_achievements(
        R"({"achievements": [{"id": "b", "name": "B"}, {"id": "a", "name": "A"}], "unlocked": 2, "total": 2,
            "players": 40})");
    ASSERT_TRUE(app);
    ASSERT_EQ(app->achievements.size(), 2u);
    // The list keeps the order of the reply; sorting by id would put "a" first.
    EXPECT_EQ(app->achievements[0].id, "b");
    EXPECT_TRUE(app->complete());
    EXPECT_EQ(app->players, 40);
    EXPECT_EQ(*social::read_app_achievements("{}"), social::AppAchievements{});
    // Having no counts is not completion: 2 of 2 is complete, while an empty reply and 1 of 2 are
    // not.
    EXPECT_FALSE(social::AppAchievements{}.complete());
    EXPECT_FALSE((social::AppAchievements{.unlocked = 1, .total = 2}).complete());

    const AchievementsCase users[] = {
        {"{}", true},
        {R"({"recent": []})", true},
        {R"({"apps": [{"app": "g"}]})", true},
        {R"({"apps": [{"app": "g"}, {"unlocked": 1}]})", false},
        {R"({"apps": null})", false},
        {R"({"recent": [{"id": "a"}]})", false},
    };
    for (const auto& c : users) EXPECT_EQ(bool(social::read_user_achievements(c.text)), c.reads) << c.text;
    auto user = social::read_user_achievements(
        R"({"recent": [], "apps": [{"app": "g", "unlocked": 3, "total": 5}, {"app": "h", "unlocked": 4}]})");
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->recent.empty());
    // The second app gives no total, which reads as 0 and leaves its 4 unlocked untouched.
    EXPECT_EQ(user->apps[1], (social::AppCount{"h", 4, 0}));
    // Summed over the apps, 3 + 4; the recent list is empty here.
    EXPECT_EQ(user->unlocked_count(), 7);
}

TEST(AchievementRead, Unlocks)
{
    // An empty optional means the text must be refused, which differs from an Unlock whose tier is
    // empty.
    struct UnlockCase {
        const char* text;
        std::optional<social::Unlock> unlock;
    };
    // An absent tier and a null tier both read as no tier, but an unknown word, a capital letter
    // or a number fails the read instead of being dropped.
    const UnlockCase cases[] = {
        {R"({"badge": "host"})", social::Unlock{"host", std::nullopt}},
        {R"({"badge": "host", "tier": null})", social::Unlock{"host", std::nullopt}},
        {R"({"badge": "host", "tier": "silver"})", social::Unlock{"host", social::BadgeTier::Silver}},
        {R"(["host", "gold"])", social::Unlock{"host", social::BadgeTier::Gold}},
        {R"({"badge": "host", "tier": "platinum"})", std::nullopt},
        {R"({"badge": "host", "tier": "Gold"})", std::nullopt},
        {R"({"badge": "host", "tier": 2})", std::nullopt},
        {R"({"tier": "gold"})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::unlock_reader());
        // A failed read is turned into an empty optional, so one comparison covers both the
        // refusals and the decoded values.
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.unlock) << c.text;
    }
}

} // namespace
