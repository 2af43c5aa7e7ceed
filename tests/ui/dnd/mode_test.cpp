/*
 * Checks the rules behind do-not-disturb without any drawing: which mode holds, which texts and
 * chip go with it, and when a choice ends. The functions take the settings, whether a game runs,
 * the current time and the zone offset as arguments, so fixed numbers can hit each boundary
 * exactly. Only the zone test changes process state, through TZ. The last test covers the shape of
 * the moon.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "support/test_support.hpp"
#include "dnd/mode.hpp"

using dnd::DndChange;
using dnd::DndMode;
using dnd::Manual;
using dnd::Settings;

namespace {

// Fields not named here keep their defaults; automatic is on unless a row turns it off.
Settings with(Manual manual, bool automatic = true)
{
    Settings s;
    s.manual = manual;
    s.automatic = automatic;
    return s;
}

TEST(DoNotDisturb, ModeTable)
{
    const std::int64_t now = 1'000'000;
    struct Case { Settings settings; bool playing; DndMode mode; const char* status; };
    // Remaining time rounds up to whole minutes: 61 s gives 2 and 60 s gives 1. From 3600 s on,
    // the clock time is shown. An end equal to now is already over, so the automatic rule decides
    // again, while an explicit off beats it even during a game.
    const Case cases[] = {
        {with(Manual::on(std::nullopt)), false, DndMode::Always, "On until you turn it off"},
        {with(Manual::on(now + 61)), false, DndMode::Timed, "On for 2 more min"},
        {with(Manual::on(now + 60)), false, DndMode::Timed, "On for 1 more min"},
        {with(Manual::on(now + 1)), false, DndMode::Timed, "On for 1 more min"},
        {with(Manual::on(now + 3599)), false, DndMode::Timed, "On for 60 more min"},
        {with(Manual::on(now + 3600)), false, DndMode::Timed, "On until 14:46"},
        {with(Manual::on(now)), true, DndMode::Automatic, "On while playing"},
        {with(Manual::on(now)), false, DndMode::Off, "Off"},
        {with(Manual::unset()), true, DndMode::Automatic, "On while playing"},
        {with(Manual::unset(), false), true, DndMode::Off, "Off"},
        {with(Manual::off()), true, DndMode::Off, "Off"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dnd::mode(c.settings, c.playing, now), c.mode);
        // 1,000,000 + 3600 s is 14:46:40 UTC.
        EXPECT_EQ(dnd::status_text(c.settings, c.playing, now, 0), c.status);
    }
}

TEST(DoNotDisturb, TomorrowMorningInTwoZones)
{
    // Local wall-clock seconds of a day, with the zone's offset; the instant is day * 86400 + t - offset.
    const std::int64_t day = 20000;
    struct Case { std::int64_t local_secs; std::int64_t target_day; };
    // Before 4:00 the night still belongs to the previous day: 23:30 leads to the next day, 3:59
    // to the same day, 4:00 to the next day again and 0:00 to the same day.
    const Case cases[] = {{23 * 3600 + 1800, day + 1}, {3 * 3600 + 3540, day}, {4 * 3600, day + 1}, {0, day}};
    for (std::int64_t offset : {std::int64_t{3600}, std::int64_t{-5 * 3600}}) {
        for (const auto& c : cases) {
            // For 23:30 at offset 3600 this is 1,728,081,000, and the morning is 1,728,111,600,
            // which is 8.5 hours later.
            std::int64_t now = day * 86400 + c.local_secs - offset;
            std::int64_t morning = dnd::tomorrow_morning(now, offset);
            EXPECT_EQ(morning, c.target_day * 86400 + 8 * 3600 - offset) << c.local_secs << " @ " << offset;
            EXPECT_EQ(dnd::clock_text(morning, offset), "8:00");
        }
    }
    // Minutes are padded to two digits; the hour is not, as "8:00" above shows.
    EXPECT_EQ(dnd::clock_text(14 * 3600 + 5 * 60, 0), "14:05");

    // The real zone rules: TZ decides the offset.
    {
        // The C library reads TZ when tzset runs, so it is called after the change and once more
        // after the block has restored the variable.
        test::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        ::tzset();
        EXPECT_EQ(dnd::local_offset(1'700'000'000), 3600); // November: CET
        EXPECT_EQ(dnd::local_offset(1'720'000'000), 7200); // July: CEST
    }
    ::tzset();
}

TEST(DoNotDisturb, TomorrowChipMovesToOneHourAtFourInTheMorning)
{
    const std::int64_t offset = 0, day = 20000;
    std::int64_t chosen_at = day * 86400 + 23 * 3600;
    Settings s;
    dnd::apply_change(s, dnd::chip_change(dnd::Chip::Tomorrow, chosen_at, offset), false);
    EXPECT_EQ(s.manual, Manual::on((day + 1) * 86400 + 8 * 3600));
    EXPECT_EQ(dnd::selected_chip(s, false, chosen_at, offset), dnd::Chip::Tomorrow);
    // The chip is derived from the end time, not stored. At 3:00 the next morning is still the
    // chosen 8:00; at 4:00 it moves a day on, so the same end shows as "1 hour". At 8:00 it has
    // passed.
    EXPECT_EQ(dnd::selected_chip(s, false, (day + 1) * 86400 + 3 * 3600, offset), dnd::Chip::Tomorrow);
    EXPECT_EQ(dnd::selected_chip(s, false, (day + 1) * 86400 + 4 * 3600, offset), dnd::Chip::OneHour);
    EXPECT_EQ(dnd::selected_chip(s, false, (day + 1) * 86400 + 8 * 3600, offset), dnd::Chip::Off);
    // A mode that is on only because a game runs belongs to no chip.
    EXPECT_EQ(dnd::selected_chip(Settings{}, true, chosen_at, offset), std::nullopt);
}

TEST(DoNotDisturb, ChangesAndExpiries)
{
    // Off while a game runs with auto on keeps it off for this game only.
    Settings s;
    dnd::apply_change(s, DndChange::off(), true);
    EXPECT_EQ(s.manual, Manual::off());
    // The return value tells whether the settings changed: off lasts while the game runs and is
    // cleared once it has ended.
    EXPECT_FALSE(dnd::expire(s, true, 0));
    EXPECT_TRUE(dnd::expire(s, false, 0));
    EXPECT_EQ(s.manual, Manual::unset());

    // With no game running there is nothing to suppress, so off simply clears the manual choice.
    dnd::apply_change(s, DndChange::off(), false);
    EXPECT_EQ(s.manual, Manual::unset());

    dnd::apply_change(s, DndChange::off(), true);
    // With the automatic rule gone, the off for this game has no purpose and is cleared too.
    dnd::apply_change(s, DndChange::automatic(false), true);
    EXPECT_EQ(s.manual, Manual::unset());
    EXPECT_FALSE(s.automatic);

    dnd::apply_change(s, DndChange::invites_through(false), false);
    EXPECT_FALSE(s.invites_through);

    Settings timed = with(Manual::on(500));
    // The end second itself counts as expired: 499 keeps the choice, 500 removes it.
    EXPECT_FALSE(dnd::expire(timed, false, 499));
    EXPECT_TRUE(dnd::expire(timed, false, 500));
    EXPECT_EQ(dnd::status_text(timed, false, 500, 0), "Off");
    Settings always = with(Manual::on(std::nullopt));
    EXPECT_FALSE(dnd::expire(always, false, 1'000'000'000));
}

TEST(DoNotDisturb, ButtonHoverTexts)
{
    Settings on = with(Manual::on(std::nullopt));
    EXPECT_EQ(dnd::button_hover_text(on, false, 0, 0, 1),
              "Do not disturb: on until you turn it off\n1 notification waiting\nClick to turn off · right-click for more");
    EXPECT_EQ(dnd::button_hover_text(on, false, 0, 0, 5),
              "Do not disturb: on until you turn it off\n5 notifications waiting\nClick to turn off · right-click for more");
    // With nothing waiting, the middle line is left out.
    EXPECT_EQ(dnd::button_hover_text(Settings{}, false, 0, 0, 0),
              "Do not disturb\nClick to turn on · right-click for how long");
}

TEST(DoNotDisturb, MoonMesh)
{
    auto mesh = dnd::moon_mesh({100, 100}, 10);
    // 48 triangles over 50 vertices is what a single closed outline of 50 points splits into.
    EXPECT_EQ(mesh.vertices.size(), 50u);
    EXPECT_EQ(mesh.indices.size(), 48u * 3);
    for (const auto& v : mesh.vertices) {
        EXPECT_LE(std::abs(v.x - 100), 13.1f);
        EXPECT_LE(std::abs(v.y - 100), 13.1f);
    }
}

} // namespace
