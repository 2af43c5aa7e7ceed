/*
 * Turns button, stick and trigger changes into lists of navigation events, keeping all memory
 * between calls in the PadNavState that the caller passes. The d-pad and the left stick both end
 * in start_move, which weighs the effective direction against the running repeat; repeat_events
 * later adds the timed moves and the one-second hold. next_deadline tells the caller how long it
 * may sleep before repeat_events has work. No lock is taken, so two threads must not use one state
 * at once.
 */
#include "controllers/pad_nav.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pad {

std::string_view family_word(PadFamily family)
{
    switch (family) {
    case PadFamily::Xbox: return "xbox";
    case PadFamily::PlayStation: return "playstation";
    case PadFamily::Nintendo: return "nintendo";
    }
    return "xbox";
}

namespace {

NavEvent event(NavCode code) { return NavEvent{code, 0, 0}; }
NavEvent move(Dir dir) { return NavEvent{NavCode::Move, static_cast<std::int8_t>(dir), 0}; }

// Called whenever the effective direction may have changed.
void start_move(PadNavState& state, Time now, std::vector<NavEvent>& out)
{
    const Dir e = state.effective();
    // A running repeat in the same direction keeps its schedule, so stick and d-pad pointing the
    // same way do not move twice. A changed direction falls through, moves at once and waits the
    // full 380 ms again.
    if (state.repeat_next) {
        if (e != Dir::None && e == state.repeat_dir) return;
        if (e == Dir::None) {
            state.repeat_dir = Dir::None;
            state.repeat_next.reset();
            return;
        }
    } else if (e == Dir::None) {
        return;
    }
    state.repeat_dir = e;
    state.repeat_next = now + kRepeatDelay;
    out.push_back(move(e));
}

void back_or_start(PadNavState& state, bool is_start, bool pressed, Time now, std::vector<NavEvent>& out)
{
    bool& mine = is_start ? state.start_down : state.back_down;
    const bool other = is_start ? state.back_down : state.start_down;
    if (pressed) {
        // With Back held, pressing Start sends BackStart and starts the hold timer. combo stays
        // set until both are up, so releasing them in either order sends neither Menu nor View.
        if (other && !mine) {
            mine = true;
            state.combo = true;
            state.hold_since = now;
            out.push_back(event(NavCode::BackStart));
        } else {
            mine = true;
            if (!other) state.hold_since.reset();
        }
        return;
    }
    if (mine) {
        mine = false;
        if (!state.combo) out.push_back(event(is_start ? NavCode::Menu : NavCode::View));
        state.hold_since.reset();
        if (!other) state.combo = false;
    } else {
        state.hold_since.reset();
        if (!other) state.combo = false;
    }
}

// Past the dead band of 0.22, scaled back to 0..1.
float scroll_axis(float v)
{
    const float a = std::fabs(v);
    // The negated comparison makes NaN yield 0 as well. Past the band, 0.61 becomes 0.39 / 0.78 =
    // 0.5, so scrolling grows from zero without a jump.
    if (!(a > 0.22f)) return 0.0f;
    return std::copysign((a - 0.22f) / 0.78f, v);
}

float trigger_axis(float t)
{
    if (!(t > 0.08f)) return 0.0f;
    return (t - 0.08f) / 0.92f;
}

std::int8_t scroll_argument(float v)
{
    // Stick and triggers together can leave −1..1, so the sum is clamped before rounding to tens:
    // 0.47 gives 4.7, then 5, then 50.
    v = std::clamp(v, -1.0f, 1.0f);
    const float r = std::round(v * 10.0f) * 10.0f;
    return static_cast<std::int8_t>(std::clamp(r, -128.0f, 127.0f));
}

bool contains_word(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

} // namespace

std::vector<NavEvent> button_events(PadNavState& state, int id, bool pressed, Time now)
{
    std::vector<NavEvent> out;
    switch (id) {
    case button::A: case button::B: case button::X: case button::Y:
    case button::LeftBumper: case button::RightBumper:
        // Ids 0–5 and NavCode 1–6 run in the same order, so A (0) gives Activate (1); renumbering
        // either breaks this cast.
        if (pressed) out.push_back(event(static_cast<NavCode>(id + 1)));
        break;
    case button::Guide:
        if (pressed) out.push_back(event(NavCode::Guide));
        break;
    case button::DpadUp: case button::DpadDown: case button::DpadLeft: case button::DpadRight: {
        const Dir dir = static_cast<Dir>(id - button::DpadUp);
        // Erasing first keeps a direction from being listed twice and makes the latest press the
        // newest. Releasing Right while Up is still held makes Up effective again and moves up at
        // once.
        std::erase(state.held, dir);
        if (pressed) state.held.push_back(dir);
        start_move(state, now, out);
        break;
    }
    case button::Back: back_or_start(state, false, pressed, now, out); break;
    case button::Start: back_or_start(state, true, pressed, now, out); break;
    default: break;
    }
    return out;
}

std::vector<NavEvent> stick_direction(PadNavState& state, Time now, float x, float y)
{
    std::vector<NavEvent> out;
    state.stick_x = x;
    state.stick_y = y;
    const Dir old = state.stick_dir;
    // Entering a direction takes 0.55 but keeping it just over 0.35, so at Up a y of 0.40 stays Up
    // even when x is larger, and jitter near the threshold sends no extra moves.
    if ((old == Dir::Up && y > 0.35f) || (old == Dir::Down && -y > 0.35f) || (old == Dir::Left && -x > 0.35f) ||
        (old == Dir::Right && x > 0.35f))
        return out;
    const float ax = std::fabs(x), ay = std::fabs(y);
    Dir dir = Dir::None;
    if (std::max(ax, ay) >= 0.55f) {
        if (ax < ay) dir = y > 0 ? Dir::Up : Dir::Down;
        else dir = x > 0 ? Dir::Right : Dir::Left;
    }
    if (dir == old) return out;
    state.stick_dir = dir;
    start_move(state, now, out);
    return out;
}

std::vector<NavEvent> repeat_events(PadNavState& state, Time now)
{
    std::vector<NavEvent> out;
    int moves = 0;
    while (state.repeat_next && *state.repeat_next <= now) {
        // Missed deadlines are all stepped over, but at most two moves are sent. With a repeat due
        // at 380 ms and a call at 760 ms, five deadlines pass, two moves go out and the next is
        // due at 855 ms.
        if (moves < 2) out.push_back(move(state.repeat_dir));
        ++moves;
        *state.repeat_next += kRepeatEvery;
    }
    // The cast drops fractions, so 999 ms counts as 0. Clearing hold_since makes the hold report
    // once per combination.
    if (state.hold_since && std::chrono::duration_cast<std::chrono::seconds>(now - *state.hold_since).count() >= 1) {
        state.hold_since.reset();
        out.push_back(event(NavCode::BackStartHeld));
    }
    return out;
}

std::vector<NavEvent> stick_scroll(PadNavState& state)
{
    const float sx = scroll_axis(state.scroll_x);
    const float sy = scroll_axis(state.scroll_y);
    const float lt = trigger_axis(std::max(state.left_trigger, 0.0f));
    const float rt = trigger_axis(std::max(state.right_trigger, 0.0f));
    const std::int8_t x = scroll_argument(sx);
    // Stick y is positive upward and the event's y downward, hence the minus; the right trigger
    // scrolls down, the left one up.
    const std::int8_t y = scroll_argument(rt - sy - lt);
    if (x == state.last_scroll_x && y == state.last_scroll_y) return {};
    state.last_scroll_x = x;
    state.last_scroll_y = y;
    return {NavEvent{NavCode::Scroll, x, y}};
}

std::optional<Time> next_deadline(const PadNavState& state)
{
    std::optional<Time> soonest = state.repeat_next;
    if (state.hold_since) {
        const Time hold_end = *state.hold_since + kComboHold;
        if (!soonest || hold_end < *soonest) soonest = hold_end;
    }
    return soonest;
}

PadFamily pad_family_from_name(std::optional<std::uint16_t> vendor, std::string_view name)
{
    if (vendor) {
        if (*vendor == 0x045E) return PadFamily::Xbox;
        if (*vendor == 0x054C) return PadFamily::PlayStation;
        if (*vendor == 0x057E) return PadFamily::Nintendo;
    }
    // An unlisted vendor id also falls back to the name. PlayStation words are tested first, so a
    // name with both "ps4" and "pro controller" is PlayStation.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view word : {"playstation", "dualsense", "dualshock", "ps4", "ps5", "sony"})
        if (contains_word(lower, word)) return PadFamily::PlayStation;
    for (std::string_view word : {"nintendo", "switch", "pro controller", "joy-con"})
        if (contains_word(lower, word)) return PadFamily::Nintendo;
    return PadFamily::Xbox;
}

} // namespace pad
