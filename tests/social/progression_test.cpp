/*
 * Checks how track progress is read from JSON and what is worked out from it: the share of the way
 * to the next level, the main track and the order of the mastery tracks. read_progress turns a
 * whole text into a record or an error, and main_track() and mastery_tracks() then pick from the
 * tracks in that record. fraction() depends on one track alone, so its table builds TrackProgress
 * values directly.
 */
#include <gtest/gtest.h>

#include "social/progression.hpp"

namespace {

using social::TrackProgress;

TEST(ProgressionRead, Presences)
{
    struct Case {
        const char* text;
        bool reads;
    };
    // Only track is required, and one entry without it fails the whole list. key, level_name and
    // next_xp accept null, the other numbers do not. Integers must be written as integers: 1.0 and
    // 1e3 fail, as does 9223372036854775808, one past the 64-bit signed maximum. In the array
    // form, ["m", null, 150, 2] gives track, key, xp and level.
    const Case cases[] = {
        {"{}", true},
        {R"({"tracks": []})", true},
        {R"({"tracks": null})", false},
        {R"({"tracks": {}})", false},
        {R"({"tracks": [{"track": "main"}]})", true},
        {R"({"tracks": [{"track": "main"}, {"key": "sword"}]})", false},
        {R"({"tracks": [{"track": "m", "key": null, "level_name": null, "next_xp": null}]})", true},
        {R"({"tracks": [{"track": "m", "xp": null}]})", false},
        {R"({"tracks": [{"track": "m", "level": null}]})", false},
        {R"({"tracks": [{"track": "m", "level_xp": null}]})", false},
        {R"({"tracks": [{"track": "m", "max_level": null}]})", false},
        {R"({"tracks": [{"track": "m", "xp": 1.0}]})", false},
        {R"({"tracks": [{"track": "m", "next_xp": 1e3}]})", false},
        {R"({"tracks": [{"track": "m", "level": 9223372036854775808}]})", false},
        {R"({"tracks": [{"track": "m", "xp": "5"}]})", false},
        {R"({"tracks": [{"track": "m", "track": "m"}]})", false},
        {R"({"tracks": [{"track": "m", "extra": {"deep": [[{}]]}}]})", true},
        {R"({"tracks": [["m", null, 150, 2]]})", true},
        {R"({"tracks": [[]]})", false},
    };
    for (const auto& c : cases) {
        auto read = social::read_progress(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
}

TEST(ProgressionRead, DefaultsAndValues)
{
    auto bare = social::read_progress(R"({"tracks": [{"track": "main"}]})");
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->tracks.size(), 1u);
    EXPECT_EQ(bare->tracks[0], TrackProgress{.track = "main"});
    EXPECT_EQ(bare->tracks[0].fraction(), 1.0); // the top level: full

    auto full = social::read_progress(R"({"tracks": [{"track": "t", "key": "sword", "xp": 150, "level": 2,
        "level_name": "Squire", "level_xp": 100, "next_xp": 300, "max_level": 10}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->tracks[0], (TrackProgress{"t", "sword", 150, 2, "Squire", 100, 300, 10}));

    auto empty = social::read_progress("{}");
    ASSERT_TRUE(empty);
    // Without tracks the main track is a null pointer, so callers must check it before use.
    EXPECT_EQ(empty->main_track(), nullptr);
    EXPECT_TRUE(empty->mastery_tracks().empty());
}

TEST(Progression, FractionOfTheWayToTheNextLevel)
{
    struct Case {
        std::int64_t xp, level_xp;
        std::optional<std::int64_t> next_xp;
        double fraction;
    };
    // The result is (xp - level_xp) / (next_xp - level_xp), held between 0 and 1: 50 / 200 = 0.25
    // in the first row. In the last row the differences exceed the 64-bit signed range, so plain
    // std::int64_t subtraction would overflow.
    const Case cases[] = {
        {150, 100, 300, 0.25},
        {100, 100, 300, 0.0},
        {50, 100, 300, 0.0},   // below the level's start
        {400, 100, 300, 1.0},  // past the next level
        {150, 100, 100, 1.0},  // no room between the levels: full, no division by zero
        {150, 100, 90, 1.0},
        {150, 100, std::nullopt, 1.0},
        {INT64_MAX, INT64_MIN, INT64_MAX, 1.0},
    };
    for (const auto& c : cases) {
        TrackProgress t{.track = "m", .xp = c.xp, .level_xp = c.level_xp, .next_xp = c.next_xp};
        EXPECT_DOUBLE_EQ(t.fraction(), c.fraction) << c.xp << " " << c.level_xp;
    }
}

TEST(Progression, MainTrackAndMasteryOrder)
{
    // Tracks with a key are mastery tracks, sorted by level and then by xp, both descending: b
    // leads with level 3 despite its 10 xp, then c with 90 xp comes before a with 50. Of the two
    // tracks without a key, main is chosen and late appears in neither result.
    auto read = social::read_progress(R"({"tracks": [
        {"track": "a", "key": "bow", "level": 2, "xp": 50},
        {"track": "main", "level": 7},
        {"track": "b", "key": "sword", "level": 3, "xp": 10},
        {"track": "c", "key": "axe", "level": 2, "xp": 90},
        {"track": "late", "level": 1}
    ]})");
    ASSERT_TRUE(read) << read.error().to_string();
    ASSERT_NE(read->main_track(), nullptr);
    EXPECT_EQ(read->main_track()->track, "main");
    std::vector<std::string> order;
    for (const auto& t : read->mastery_tracks()) order.push_back(t.track);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
}

} // namespace
