// The frame's entry point lives apart from the rest of the application object so that tests of the
// object link without the whole interface.
#include "main/app.hpp"
#include "ui/frame.hpp"

namespace launcher {

void LauncherApp::update(const toolkit::Context& gui)
{
    frame_step(gui.now());
    ui::ui_frame(*this, gui);
}

} // namespace launcher
