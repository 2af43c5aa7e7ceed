/*
 * Runs one frame in a fixed order: draw, drain the actions, report the end.
 */
#include "main/interface.hpp"

#include <utility>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "main/drain.hpp"
#include "main/frame_view.hpp"

namespace launcher {

void run_frame(LauncherApp& app, Interface& interface)
{
    Actions actions = interface.draw(frame_view(app));
    apply_actions(app, std::move(actions), [&](const CoreView& now, const UiAction& action) {
        interface.step(now, action, app.window);
    });
    // Builds a new view, because the drain may have changed what the first one showed.
    interface.drained(core_view(app));
}

} // namespace launcher
