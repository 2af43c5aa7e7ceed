#pragma once
// The frame's input before the toolkit reads it, as a list that a hook may change: the window's
// events of this frame in arrival order, and whether the window has keyboard focus. Events the
// list does not describe (typed text, keys with modifiers, focus changes) pass through unchanged.

#include <cstdint>
#include <vector>

namespace toolkit {

class Context;

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

enum class Key : std::uint8_t { ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Tab, Enter, Space, Escape, Other };

struct InputEvent {
    enum class Kind : std::uint8_t { Key, PointerMoved, PointerButton, PointerGone, Wheel, Other };
    Kind kind = Kind::Other;
    Key key = Key::Other;   // Key
    bool pressed = false;   // Key, PointerButton
    int button = 0;         // PointerButton: 0 primary, 1 secondary, 2 middle
    Point pos;              // PointerMoved, PointerButton (where the pointer is)
    Point delta;            // Wheel, in interface points (positive: the content moves down or right)
    int source = -1;        // the window event this came from; -1: made by a hook

    static InputEvent key_event(Key key, bool pressed) { return {Kind::Key, key, pressed}; }
    static InputEvent pointer_moved(Point at) { return {.kind = Kind::PointerMoved, .pos = at}; }
    static InputEvent pointer_button(int button, bool pressed, Point at)
    {
        return {.kind = Kind::PointerButton, .pressed = pressed, .button = button, .pos = at};
    }
    static InputEvent pointer_gone() { return {.kind = Kind::PointerGone}; }
    static InputEvent wheel(Point delta) { return {.kind = Kind::Wheel, .delta = delta}; }
};

struct RawInput {
    std::vector<InputEvent> events;
    bool focused = true;
};

// Hands the input queued for the next frame to `hook` and queues what it leaves instead. UI
// thread, between frames (before ImGui::NewFrame).
template <class Hook>
void with_raw_input(const Context& ctx, Hook&& hook);

RawInput take_raw_input(const Context& ctx);
void put_raw_input(const RawInput& input);

template <class Hook>
void with_raw_input(const Context& ctx, Hook&& hook)
{
    RawInput input = take_raw_input(ctx);
    hook(input);
    put_raw_input(input);
}

} // namespace toolkit
