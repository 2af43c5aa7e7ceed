#pragma once
// The controllers window: a modal over the main window with the connected pads, their saved
// layouts and a live test figure beside (or, in a narrow window, above) the options; the setup
// wizard in their place while it runs. Open for the global settings or for one game's.

#include "ui/actions.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
}

namespace controllers {

struct ControllersUi;

// The content width W and the scroll area's height budget H for a screen size.
struct WindowSize {
    float width = 0;
    float height = 0;
};
WindowSize window_size(float screen_width, float screen_height);

// Every frame while big picture mode is off; nothing while the window is closed. The wizard's
// keys act at once; everything else is pushed as actions.
void controllers_window(ControllersUi& own, const launcher::CoreView& core, const toolkit::Context& ctx,
                        ui::Actions& actions);

} // namespace controllers
