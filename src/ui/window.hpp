#pragma once
// The interface as the core runs it each frame (launcher::Interface): the frame drawn from the
// core's view with what the window keeps of its own (FrameUi), the window's part of each action
// the core drains, and the actions the window performs itself once the drain is through. It holds
// no application: the program's source joins the two with launcher::run_frame, and tests of the
// whole window drive it the same way.

#include "main/interface.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct WindowLink;
}

namespace ui {

struct FrameUi;
class Tour;

class Window final : public launcher::Interface {
public:
    // `own` and `tour` outlive the window's frames; `tour`, when given, walks the pages (its
    // actions come before those the pages push).
    Window(FrameUi& own, const toolkit::Context& ctx, Tour* tour = nullptr);

    Actions draw(const launcher::FrameView& view) override;
    void step(const launcher::CoreView& now, const UiAction& action, const launcher::WindowLink& window) override;
    void drained(const launcher::CoreView& now) override;

    // The pads' events of this frame (and the tour's pointer), before the toolkit reads the
    // frame's input.
    void input(const launcher::FrameView& view);

private:
    FrameUi& own_;
    toolkit::Context ctx_;
    Tour* tour_;
    Actions window_own_; // the actions of the frame drawn last that the window performs itself
};

// The interface's start, once the window and Dear ImGui's context exist: the fonts installed and
// the bundled pictures loaded (a broken bundled icon stops the start-up here).
void start_interface(const toolkit::Context& ctx);

// The link the application keeps to the window of `ctx`: its repaints, clock, focus and title.
// It may be made, and used, before the window opens (see toolkit::Starter).
launcher::WindowLink window_link(const toolkit::Context& ctx);

} // namespace ui
