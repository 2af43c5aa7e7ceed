#pragma once
// Where the window's loop puts the pointer at the start of each frame, from the window's own
// events. Dear ImGui's SDL backend also asks X for the global pointer while the window has
// focus, and that answer lags behind the events (seen without a window manager): it could move
// the pointer back to where it was before the last motion, and after the pointer had left the
// window it could still lie inside, so hover marks and tooltips stayed on screen until the
// pointer came back. The events are the last word: the last motion, or nowhere after a leave.

#include <imgui.h>

namespace toolkit {

class Context;

class WindowPointer {
public:
    // A motion event, in interface points.
    void moved(ImVec2 pos);
    // The pointer left the window: nothing is under it until it comes back. Asks for the frame
    // that takes the hover marks and tooltips away.
    void left(const Context& ctx);
    // It came back, where only its next motion tells.
    void entered();

    // At the frame's start, after the backend's own pointer step. `has_pointer`: the pointer is
    // over this window; `buttons_down`: a drag goes on, and keeps the place the backend captured.
    void apply(ImGuiIO& io, bool has_pointer, bool buttons_down) const;

private:
    enum class Where { Unknown, Inside, Outside };
    Where where_ = Where::Unknown;
    ImVec2 pos_{0, 0};
};

} // namespace toolkit
