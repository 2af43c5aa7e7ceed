#pragma once
// The interface as the core runs it. Each frame the core builds the frame's view, hands it to the
// interface, takes back the actions its pages pushed and drains them, giving the interface its
// part of each right before the core's own. The interface implements this class; it never holds
// the application, and the program's own source is the one place that joins the two.

#include "main/actions.hpp"

namespace launcher {

class LauncherApp;
struct CoreView;
struct FrameView;
struct WindowLink;

class Interface {
public:
    virtual ~Interface() = default;

    // Draws the frame from the view and returns the actions pushed, in push order; it changes
    // nothing of the core.
    virtual Actions draw(const FrameView& view) = 0;
    // Its part of one action, right before the core performs it, read against the core as the
    // action finds it (see InterfaceStep in main/drain.hpp). `window`: the core's link to the window.
    virtual void step(const CoreView& now, const UiAction& action, const WindowLink& window) = 0;
    // Once the drain of the frame's actions is through, against the core as the drain left it.
    virtual void drained(const CoreView& now) = 0;
};

// One frame of the interface over the application: the view built, the interface drawn from it,
// the actions it pushed drained with its part of each, then the interface told the drain is
// through. The application's own frame step (LauncherApp::frame_step) comes before it.
void run_frame(LauncherApp& app, Interface& interface);

} // namespace launcher
