/*
 * Checks the logic that turns pad state into navigation events, with no device and no real clock:
 * each time is t0 plus an offset. Most tests pass one PadNavState through a series of calls, so a
 * result depends on the calls before it. A new direction from the stick or d-pad emits a move at
 * once and schedules repeats, and repeat_events later emits what has come due by the time it is
 * given. The same function delivers the long hold of Back and Start. Scrolling reads its axes from
 * the state and reports changes only.
 */
#include "controllers/pad_nav.hpp"

#include <gtest/gtest.h>

namespace pad {
namespace {

using namespace std::chrono_literals;

const Time t0 = Time{} + 1000s;

NavEvent mv(Dir d) { return {NavCode::Move, static_cast<std::int8_t>(d), 0}; }
NavEvent ev(NavCode c) { return {c, 0, 0}; }
// Scroll amounts run from -100 to 100, which fits the signed 8-bit fields of the event.
NavEvent scroll(int x, int y) { return {NavCode::Scroll, static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)}; }

TEST(PadStick, DirectionWithHysteresisAndTies)
{
    struct Step {
        float x, y;
        Dir expect;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A direction engages at 0.55 and holds until its own axis falls to 0.35. In the turn, x at
    // 0.4 keeps Right although y is larger; at x 0.3 Right ends and y at 0.6 engages Up.
    const Case cases[] = {
        {"diagonal ties go horizontal", {{0.6f, 0.6f, Dir::Right}}},
        {"below the engage threshold", {{0.5f, 0.0f, Dir::None}}},
        {"left at the threshold", {{-0.55f, 0.1f, Dir::Left}}},
        {"down", {{0.1f, -0.9f, Dir::Down}}},
        {"held right through a turn", {{0.6f, 0.0f, Dir::Right}, {0.4f, 0.6f, Dir::Right}, {0.3f, 0.6f, Dir::Up}}},
        {"release at 0.35 ends it", {{0.0f, 0.8f, Dir::Up}, {0.0f, 0.36f, Dir::Up}, {0.0f, 0.35f, Dir::None}}},
    };
    for (const auto& c : cases) {
        // One state per case, kept across its steps, because hysteresis depends on the direction
        // held before.
        PadNavState state;
        for (const auto& s : c.steps) {
            stick_direction(state, t0, s.x, s.y);
            EXPECT_EQ(state.stick_dir, s.expect) << c.name << " at " << s.x << "," << s.y;
        }
    }
}

TEST(PadStick, RepeatTimingAndLatePass)
{
    PadNavState state;
    std::vector<std::chrono::milliseconds> at;
    EXPECT_EQ(stick_direction(state, t0, 1.0f, 0.0f), std::vector<NavEvent>{mv(Dir::Right)});
    at.push_back(0ms);
    // Passes 1 ms apart make each recorded time the exact moment a repeat fell due.
    for (auto ms = 1ms; ms <= 1000ms; ms += 1ms)
        for (const auto& e : repeat_events(state, t0 + ms)) {
            EXPECT_EQ(e, mv(Dir::Right));
            at.push_back(ms);
        }
    // The first repeat waits 380 ms and later ones 95 ms each: 380, 475, 570 and on to 950. The
    // next, at 1045, lies past the loop.
    const std::vector<std::chrono::milliseconds> want{0ms, 380ms, 475ms, 570ms, 665ms, 760ms, 855ms, 950ms};
    EXPECT_EQ(at, want);

    // A pass 500 ms late emits at most two moves, and the schedule moves past now.
    PadNavState late;
    stick_direction(late, t0, 0.0f, -1.0f);
    // By 880 ms six repeats have fallen due (380, 475, 570, 665, 760, 855), but only two come out.
    // The rest are dropped, not saved up, or the pass at 890 ms would emit more.
    EXPECT_EQ(repeat_events(late, t0 + 880ms), (std::vector<NavEvent>{mv(Dir::Down), mv(Dir::Down)}));
    EXPECT_GT(*late.repeat_next, t0 + 880ms);
    EXPECT_TRUE(repeat_events(late, t0 + 890ms).empty());

    // Letting go stops the repeat without an event.
    EXPECT_TRUE(stick_direction(late, t0 + 900ms, 0.0f, 0.0f).empty());
    EXPECT_FALSE(late.repeat_next);
    EXPECT_TRUE(repeat_events(late, t0 + 5s).empty());
}

TEST(PadDpad, NewestPressWinsOverStickAndOlderPresses)
{
    PadNavState state;
    EXPECT_EQ(button_events(state, button::DpadUp, true, t0), std::vector<NavEvent>{mv(Dir::Up)});
    EXPECT_EQ(button_events(state, button::DpadDown, true, t0 + 10ms), std::vector<NavEvent>{mv(Dir::Down)});
    // Releasing the newest press falls back to the older one still held, and that counts as a
    // fresh move.
    EXPECT_EQ(button_events(state, button::DpadDown, false, t0 + 20ms), std::vector<NavEvent>{mv(Dir::Up)});
    // The stick does not take over while the d-pad is held; it does once it is released.
    EXPECT_TRUE(stick_direction(state, t0 + 30ms, 1.0f, 0.0f).empty());
    // The state remembers the stick pushed right during the hold, so the release alone brings the
    // move, without another stick call.
    EXPECT_EQ(button_events(state, button::DpadUp, false, t0 + 40ms), std::vector<NavEvent>{mv(Dir::Right)});
    // The delay runs from the takeover at 40 ms, not from the stick's push at 30 ms.
    EXPECT_EQ(*state.repeat_next, t0 + 40ms + kRepeatDelay);
}

TEST(PadButtons, FaceButtonsOnPressOnly)
{
    const std::pair<int, NavCode> table[] = {
        {button::A, NavCode::Activate},        {button::B, NavCode::Back},
        {button::X, NavCode::Details},         {button::Y, NavCode::Favourite},
        {button::LeftBumper, NavCode::PrevSection}, {button::RightBumper, NavCode::NextSection},
        {button::Guide, NavCode::Guide},
    };
    for (const auto& [id, code] : table) {
        PadNavState state;
        EXPECT_EQ(button_events(state, id, true, t0), std::vector<NavEvent>{ev(code)}) << id;
        EXPECT_TRUE(button_events(state, id, false, t0).empty()) << id;
    }
    PadNavState state;
    EXPECT_TRUE(button_events(state, 13, true, t0).empty());
}

TEST(PadButtons, BackAndStartAloneCombinedAndHeld)
{
    {
        PadNavState state;
        // A press of Back or Start alone stays silent, since the other may follow; the release
        // decides that it was a single press.
        EXPECT_TRUE(button_events(state, button::Back, true, t0).empty());
        EXPECT_EQ(button_events(state, button::Back, false, t0 + 100ms), std::vector<NavEvent>{ev(NavCode::View)});
        EXPECT_TRUE(button_events(state, button::Start, true, t0).empty());
        EXPECT_EQ(button_events(state, button::Start, false, t0 + 100ms), std::vector<NavEvent>{ev(NavCode::Menu)});
    }
    {
        // Start, then back: the combination at once, the hold after one second, no menu or view.
        PadNavState state;
        EXPECT_TRUE(button_events(state, button::Start, true, t0).empty());
        EXPECT_EQ(button_events(state, button::Back, true, t0 + 50ms), std::vector<NavEvent>{ev(NavCode::BackStart)});
        // The hold is timed from the second press: 50 ms plus one second.
        EXPECT_EQ(next_deadline(state), t0 + 1050ms);
        EXPECT_TRUE(repeat_events(state, t0 + 1049ms).empty());
        EXPECT_EQ(repeat_events(state, t0 + 1050ms), std::vector<NavEvent>{ev(NavCode::BackStartHeld)});
        EXPECT_TRUE(repeat_events(state, t0 + 3s).empty()); // once per holding
        // Both buttons were used up by the combination, so their releases bring no View or Menu.
        EXPECT_TRUE(button_events(state, button::Back, false, t0 + 3s).empty());
        EXPECT_TRUE(button_events(state, button::Start, false, t0 + 3s).empty());
        // Afterwards a lone press counts again.
        button_events(state, button::Start, true, t0 + 4s);
        EXPECT_EQ(button_events(state, button::Start, false, t0 + 4s), std::vector<NavEvent>{ev(NavCode::Menu)});
    }
    {
        // Letting go of either before the second cancels the hold.
        PadNavState state;
        button_events(state, button::Back, true, t0);
        button_events(state, button::Start, true, t0 + 10ms);
        EXPECT_TRUE(button_events(state, button::Start, false, t0 + 500ms).empty());
        // The hold would have fallen due at 1010 ms; Start was let go at 500 ms, so nothing is
        // left to fire.
        EXPECT_TRUE(repeat_events(state, t0 + 2s).empty());
        EXPECT_TRUE(button_events(state, button::Back, false, t0 + 2s).empty());
    }
}

TEST(PadScroll, DeadBandsTriggersAndReturnToRest)
{
    PadNavState state;
    state.scroll_x = 0.61f;
    // A deflection of 0.61 gives 50 rather than 61, because the range beyond the dead band is
    // rescaled to start from zero.
    EXPECT_EQ(stick_scroll(state), std::vector<NavEvent>{scroll(50, 0)});
    EXPECT_TRUE(stick_scroll(state).empty()); // unchanged
    state.scroll_x = 0.0f;
    state.scroll_y = 1.0f; // stick up: negative y
    EXPECT_EQ(stick_scroll(state), std::vector<NavEvent>{scroll(0, -100)});
    state.scroll_y = 0.0f;
    state.right_trigger = 0.08f; // at the dead band: nothing
    // The one event is the return to rest after the stick's -100; the trigger adds nothing to it.
    EXPECT_EQ(stick_scroll(state), std::vector<NavEvent>{scroll(0, 0)});
    state.right_trigger = 1.0f;
    state.scroll_y = -1.0f; // down and right trigger: clamped to 100
    // Stick and trigger add up before the clamp, so full deflection of both still gives 100.
    EXPECT_EQ(stick_scroll(state), std::vector<NavEvent>{scroll(0, 100)});
    state.right_trigger = 0.0f;
    state.scroll_y = 0.0f;
    state.left_trigger = -0.5f; // negative triggers count as 0
    EXPECT_EQ(stick_scroll(state), std::vector<NavEvent>{scroll(0, 0)});
}

TEST(PadFamilyDetection, VendorFirstThenNameWords)
{
    struct Case {
        std::optional<std::uint16_t> vendor;
        const char* name;
        PadFamily want;
    };
    // A known vendor id settles the family whatever the name says, as with 0x045E and "sony
    // lookalike". An unknown or absent id leaves it to the name, matched without regard to case.
    // "Pro Controller" has to appear as a whole, so "Gamepad Pro" falls through to Xbox, the
    // default.
    const Case cases[] = {
        {0x054C, "Generic Pad", PadFamily::PlayStation},
        {0x045E, "sony lookalike", PadFamily::Xbox},
        {0x057E, "", PadFamily::Nintendo},
        {0x1234, "Wireless DualSense", PadFamily::PlayStation},
        {std::nullopt, "Nintendo Switch PRO CONTROLLER", PadFamily::Nintendo},
        {std::nullopt, "8BitDo Pro Controller", PadFamily::Nintendo},
        {std::nullopt, "Gamepad Pro", PadFamily::Xbox},
        {std::nullopt, "", PadFamily::Xbox},
    };
    for (const auto& c : cases) EXPECT_EQ(pad_family_from_name(c.vendor, c.name), c.want) << c.name;
}

} // namespace
} // namespace pad
