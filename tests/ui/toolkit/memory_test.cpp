/*
 * Drives the store that keeps animation progress and temporary values per id, mostly with no
 * window and under a clock set by hand. begin_frame gives the frame's time, and the animate calls
 * after it measure progress against that time, so a call made before the clock moves returns an
 * unchanged value. One test goes through a headless interface instead, to show that unfinished
 * motion asks for frames and finished motion stops asking. Ids are the keys throughout, so the
 * last test pins down what makes two of them equal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/memory.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = toolkit::Memory::Clock;

// Frame times are offsets from this fixed point, so no expected value depends on when or how fast
// the test runs.
const Clock::time_point t0 = Clock::time_point(100h);

// The fade moves at a fixed rate, the whole range in 0.1 s, whichever way it goes. Switched on
// again at 175 ms from 0.75, it gains 0.15 in the 15 ms to 190 ms. Steps that share a time show
// that a switch alone never makes the value jump.
TEST(Animation, BoolRunsLinearlyAndReversesFromWhereItIs)
{
    toolkit::Memory m;
    const toolkit::Id id = toolkit::make_id("button");
    struct Step {
        Clock::duration at;
        bool on;
        float expected;
    };
    // A 0.1 s fade: first sight starts at the target; a reversal half-way takes half the time.
    const Step steps[] = {
        {0ms, false, 0.f},   {0ms, true, 0.f},    {50ms, true, 0.5f},  {100ms, true, 1.f},
        {150ms, true, 1.f},  {150ms, false, 1.f}, {175ms, false, 0.75f}, {175ms, true, 0.75f},
        {190ms, true, 0.9f}, {200ms, true, 1.f},
    };
    for (const auto& s : steps) {
        m.begin_frame(t0 + s.at);
        EXPECT_NEAR(m.animate_bool(id, s.on, 0.1f), s.expected, 1e-4)
            << "at " << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count() << " ms";
    }
}

TEST(Animation, ValueMovesToEachNewTargetOverTheFullTime)
{
    toolkit::Memory m;
    const toolkit::Id id = toolkit::make_id(toolkit::make_id("card"), "tilt-x");
    m.begin_frame(t0);
    EXPECT_FLOAT_EQ(m.animate_value(id, 0.4f, 0.15f), 0.4f); // first sight: no animation
    EXPECT_FALSE(m.animating());
    m.begin_frame(t0 + 10ms);
    // The clock of a move starts at the call that first names the new target, here at 10 ms, so
    // this call still returns the old value.
    EXPECT_FLOAT_EQ(m.animate_value(id, 1.f, 0.15f), 0.4f);
    EXPECT_TRUE(m.animating());
    m.begin_frame(t0 + 85ms);
    // 75 ms of 150 ms have passed, so the value is half-way from 0.4 to 1.
    EXPECT_NEAR(m.animate_value(id, 1.f, 0.15f), 0.7f, 1e-4);
    // A new target on the way: from the current value, the whole 0.15 s again.
    EXPECT_NEAR(m.animate_value(id, -1.f, 0.15f), 0.7f, 1e-4);
    m.begin_frame(t0 + 160ms);
    // Half-way again, now from 0.7 to -1: 0.7 - 1.7 / 2 = -0.15.
    EXPECT_NEAR(m.animate_value(id, -1.f, 0.15f), -0.15f, 1e-4);
    m.begin_frame(t0 + 235ms);
    EXPECT_FLOAT_EQ(m.animate_value(id, -1.f, 0.15f), -1.f);
    EXPECT_FALSE(m.animating());
}

TEST(Animation, IdsOfBoolsAndValuesAreApartAndForgottenWhenUnused)
{
    toolkit::Memory m;
    const toolkit::Id id = toolkit::make_id("shared");
    m.begin_frame(t0);
    m.animate_bool(id, true, 0.1f);
    EXPECT_FLOAT_EQ(m.animate_value(id, 5.f, 1.f), 5.f);
    EXPECT_EQ(m.animation_count(), 2u);
    // Neither animation was asked for in these two minutes, and begin_frame alone drops both: the
    // count is read before another animate call.
    m.begin_frame(t0 + 2min);
    EXPECT_EQ(m.animation_count(), 0u);
    EXPECT_FLOAT_EQ(m.animate_bool(id, false, 0.1f), 0.f); // starts afresh at its target
}

TEST(Animation, AMovingValueAsksForTheNextFrameAndStopsAsking)
{
    toolkit::Headless ui;
    const toolkit::Id id = toolkit::make_id("fade");
    bool on = false;
    float seen = -1;
    auto draw = [&](const toolkit::Context& ctx) { seen = ctx.animate_bool(id, on, 0.1f); };
    ui.frame(draw);
    EXPECT_FALSE(ui.ctx().repaint_deadline());
    on = true;
    int frames = 0;
    do {
        ui.frame(draw);
        ++frames;
        // The frame that reaches 1 has nothing left to animate, so a request is required only
        // below it.
        if (seen < 1.f) {
            ASSERT_TRUE(ui.ctx().repaint_deadline()) << "no repaint asked at " << seen;
            EXPECT_LE(*ui.ctx().repaint_deadline(), ui.now());
        }
        // Drops the request just checked, so the next round passes only if its own frame asks
        // again.
        ui.ctx().clear_repaint_deadline(ui.now());
    } while (seen < 1.f && frames < 100);
    // The seventh frame comes 6 × 16 = 96 ms after the first, still short of 1; the eighth comes
    // at 112 ms.
    EXPECT_EQ(frames, 8); // 16 ms frames from the one that turned it on: 0.1 s is past in the eighth
    ui.frame(draw);
    EXPECT_FALSE(ui.ctx().repaint_deadline());
}

TEST(TempMemory, OneSlotPerIdAndType)
{
    toolkit::Memory m;
    const toolkit::Id pad = toolkit::make_id("pad-content");
    EXPECT_EQ(m.temp<int>(pad), nullptr);
    m.set_temp(pad, 7);
    // The value's type is part of the key: this string joins the 7 under the same id and does not
    // replace it.
    m.set_temp(pad, std::string("seven"));
    ASSERT_NE(m.temp<int>(pad), nullptr);
    EXPECT_EQ(*m.temp<int>(pad), 7);
    EXPECT_EQ(*m.temp<std::string>(pad), "seven");
    EXPECT_EQ(m.temp<float>(pad), nullptr);

    // temp_or hands out a reference into the store, so the addition changes the kept value. The
    // second call finds 42 and ignores its default of 0.
    int& counter = m.temp_or<int>(toolkit::make_id("counter"), 40);
    counter += 2;
    EXPECT_EQ(m.temp_or<int>(toolkit::make_id("counter"), 0), 42);

    m.remove_temp<int>(pad);
    EXPECT_EQ(m.temp<int>(pad), nullptr);
    EXPECT_EQ(*m.temp<std::string>(pad), "seven");
}

TEST(TempMemory, IdsDependOnNamesAndSeedsOnly)
{
    EXPECT_EQ(toolkit::make_id("pad-menu-button"), toolkit::make_id("pad-menu-button"));
    EXPECT_NE(toolkit::make_id("pad-sections"), toolkit::make_id("pad-sections-on"));
    auto notice = toolkit::make_id("notice");
    EXPECT_NE(toolkit::make_id(notice, std::uint64_t{1}), toolkit::make_id(notice, std::uint64_t{2}));
    EXPECT_NE(toolkit::make_id(notice, "x"), toolkit::make_id(toolkit::make_id("other"), "x"));
}

} // namespace
