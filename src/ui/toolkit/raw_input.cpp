/*
 * Turns Dear ImGui's queued events into a list that a hook may change, then rebuilds the queue
 * from that list. take_raw_input leaves the queue alone, keeps a copy of it in taken() and gives
 * each InputEvent its index there. put_raw_input uses the index to queue the original again, and
 * makes a new event through ImGuiIO where there is none. The two calls belong together: the second
 * empties the copy, and another take replaces it.
 */
#include "ui/toolkit/raw_input.hpp"

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/toolkit/context.hpp"

namespace toolkit {

namespace {

// The window's events handed out by the last take_raw_input, to be put back as they were.
ImVector<ImGuiInputEvent>& taken()
{
    static ImVector<ImGuiInputEvent> events;
    return events;
}

Key key_of(ImGuiKey key)
{
    switch (key) {
    case ImGuiKey_UpArrow: return Key::ArrowUp;
    case ImGuiKey_DownArrow: return Key::ArrowDown;
    case ImGuiKey_LeftArrow: return Key::ArrowLeft;
    case ImGuiKey_RightArrow: return Key::ArrowRight;
    case ImGuiKey_Tab: return Key::Tab;
    case ImGuiKey_Enter: return Key::Enter;
    case ImGuiKey_Space: return Key::Space;
    case ImGuiKey_Escape: return Key::Escape;
    default: return Key::Other;
    }
}

ImGuiKey imgui_key(Key key)
{
    switch (key) {
    case Key::ArrowUp: return ImGuiKey_UpArrow;
    case Key::ArrowDown: return ImGuiKey_DownArrow;
    case Key::ArrowLeft: return ImGuiKey_LeftArrow;
    case Key::ArrowRight: return ImGuiKey_RightArrow;
    case Key::Tab: return ImGuiKey_Tab;
    case Key::Enter: return ImGuiKey_Enter;
    case Key::Space: return ImGuiKey_Space;
    case Key::Escape: return ImGuiKey_Escape;
    case Key::Other: break;
    }
    return ImGuiKey_None;
}

// How many points one step of the wheel scrolls (Dear ImGui scrolls by twice the font size).
float wheel_step()
{
    // The fallback also keeps the step above zero, which put_raw_input needs because it divides by
    // it.
    const float font = GImGui->FontBaseSize > 0 ? GImGui->FontBaseSize : 13.0f;
    return 2.0f * font;
}

} // namespace

RawInput take_raw_input(const Context& ctx)
{
    ImGuiContext& g = *GImGui;
    RawInput input;
    input.focused = ctx.has_focus();
    // ImVector's copy hands memcpy a null destination for an empty queue: copy only what is there.
    taken().resize(0);
    if (!g.InputEventsQueue.empty()) taken() = g.InputEventsQueue;
    for (int i = 0; i < g.InputEventsQueue.Size; ++i) {
        const ImGuiInputEvent& e = g.InputEventsQueue[i];
        InputEvent out;
        // While this index stays, put_raw_input queues the original and ignores the other fields,
        // so a hook that edits an event must set source to -1 for the edit to count.
        out.source = i;
        switch (e.Type) {
        case ImGuiInputEventType_MousePos:
            if (e.MousePos.PosX <= -FLT_MAX || e.MousePos.PosY <= -FLT_MAX) {
                out.kind = InputEvent::Kind::PointerGone;
            } else {
                out.kind = InputEvent::Kind::PointerMoved;
                out.pos = Point{e.MousePos.PosX, e.MousePos.PosY};
            }
            break;
        case ImGuiInputEventType_MouseButton:
            out.kind = InputEvent::Kind::PointerButton;
            out.button = e.MouseButton.Button;
            out.pressed = e.MouseButton.Down;
            // Dear ImGui's button events carry no position, so this is the one IO holds when the
            // queue is taken.
            out.pos = Point{g.IO.MousePos.x, g.IO.MousePos.y};
            break;
        case ImGuiInputEventType_MouseWheel:
            out.kind = InputEvent::Kind::Wheel;
            // With a font of 13 the step is 26, so a wheel value of 1.5 becomes 39 points.
            out.delta = Point{e.MouseWheel.WheelX * wheel_step(), e.MouseWheel.WheelY * wheel_step()};
            break;
        case ImGuiInputEventType_Key:
            out.key = key_of(e.Key.Key);
            out.kind = out.key == Key::Other ? InputEvent::Kind::Other : InputEvent::Kind::Key;
            out.pressed = e.Key.Down;
            break;
        // Text, focus and other events keep Kind::Other but are still listed, so their source
        // brings them back in their place.
        default:
            break;
        }
        input.events.push_back(out);
    }
    return input;
}

void put_raw_input(const RawInput& input)
{
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = g.IO;
    const ImVector<ImGuiInputEvent>& originals = taken();
    // The Add…Event calls below append to this same queue, so it must be empty first; list order
    // then becomes queue order, and an event the hook removed is gone.
    g.InputEventsQueue.resize(0);
    for (const InputEvent& e : input.events) {
        if (e.source >= 0 && e.source < originals.Size) {
            g.InputEventsQueue.push_back(originals[e.source]);
            continue;
        }
        switch (e.kind) {
        case InputEvent::Kind::Key:
            if (imgui_key(e.key) != ImGuiKey_None) io.AddKeyEvent(imgui_key(e.key), e.pressed);
            break;
        case InputEvent::Kind::PointerMoved: io.AddMousePosEvent(e.pos.x, e.pos.y); break;
        case InputEvent::Kind::PointerGone: io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); break;
        case InputEvent::Kind::PointerButton: io.AddMouseButtonEvent(e.button, e.pressed); break;
        case InputEvent::Kind::Wheel: io.AddMouseWheelEvent(e.delta.x / wheel_step(), e.delta.y / wheel_step()); break;
        case InputEvent::Kind::Other: break;
        }
    }
    // Emptied so that an index from this frame cannot find an event in a later one.
    taken().resize(0);
}

} // namespace toolkit
