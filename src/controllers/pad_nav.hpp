#pragma once
// Pad input turned into small navigation events: buttons, the d-pad, the left stick (with
// hysteresis and repeat), the right stick and triggers (scrolling), the back-and-start
// combination and its hold, and the detection of a pad's family. Pure logic over one PadNavState
// and the monotonic time the caller passes in; the joystick reader thread runs it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pad {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

enum class NavCode : std::uint8_t {
    Move = 0,          // first: direction
    Activate = 1,
    Back = 2,
    Details = 3,
    Favourite = 4,
    PrevSection = 5,
    NextSection = 6,
    Menu = 7,          // start released after being pressed alone
    View = 8,          // back released after being pressed alone
    BackStart = 9,     // the second of back and start pressed while the other is held
    Guide = 10,
    BackStartHeld = 11, // back and start held together for 1 s
    Scroll = 12,       // first: x, second: y, signed, −100..100 in steps of 10 (y positive downward)
};

// Three bytes: a code and two argument bytes (signed for a scroll).
struct NavEvent {
    NavCode code = NavCode::Move;
    std::int8_t first = 0;
    std::int8_t second = 0;
    bool operator==(const NavEvent&) const = default;
};

enum class Dir : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, None = 4 };

// Button ids as the reader passes them.
namespace button {
inline constexpr int A = 0, B = 1, X = 2, Y = 3, LeftBumper = 4, RightBumper = 5, Back = 6, Start = 7, Guide = 8,
                     DpadUp = 9, DpadDown = 10, DpadLeft = 11, DpadRight = 12;
}

enum class PadFamily : std::uint8_t { Xbox, PlayStation, Nintendo };
// "xbox", "playstation", "nintendo".
std::string_view family_word(PadFamily family);

// One state serves every pad of the reader.
struct PadNavState {
    std::vector<Dir> held;            // d-pad directions held, oldest first
    std::optional<Time> hold_since;   // back and start pressed together
    Dir repeat_dir = Dir::None;
    std::optional<Time> repeat_next;  // unset: no repeat running
    float stick_x = 0, stick_y = 0;   // left stick, y positive upward
    float scroll_x = 0, scroll_y = 0; // right stick, unclamped, y positive upward
    float left_trigger = 0, right_trigger = 0;
    std::int8_t last_scroll_x = 0, last_scroll_y = 0;
    bool start_down = false, back_down = false;
    bool combo = false;
    Dir stick_dir = Dir::None;

    // The last held d-pad direction, else the stick's.
    Dir effective() const { return held.empty() ? stick_dir : held.back(); }
};

inline constexpr auto kRepeatDelay = std::chrono::milliseconds(380);
inline constexpr auto kRepeatEvery = std::chrono::milliseconds(95);
inline constexpr auto kComboHold = std::chrono::seconds(1);

std::vector<NavEvent> button_events(PadNavState& state, int id, bool pressed, Time now);
// x and y are the left stick's unclamped values, y positive upward.
std::vector<NavEvent> stick_direction(PadNavState& state, Time now, float x, float y);
// Once per reader pass, after all input was handled.
std::vector<NavEvent> repeat_events(PadNavState& state, Time now);
// After the right stick or a trigger changed.
std::vector<NavEvent> stick_scroll(PadNavState& state);

// The soonest of the next repeat and the end of the back-and-start hold; none when neither runs.
std::optional<Time> next_deadline(const PadNavState& state);

PadFamily pad_family_from_name(std::optional<std::uint16_t> vendor, std::string_view name);

} // namespace pad
