/*
 * Gathers the core's view and references to the application's stores into one FrameView, copying
 * no store.
 */
#include "main/frame_view.hpp"

#include "main/app.hpp"

namespace launcher {

FrameView frame_view(const LauncherApp& app)
{
    // The initializers must keep the order in which FrameView declares its members. `versions` is
    // dereferenced and so must exist by now, while `sounds` may be null; dnd_held is a count taken
    // now and does not follow later changes.
    return FrameView{.core = core_view(app),
                     .sizes = app.sizes,
                     .storage = app.storage,
                     .depth_tools = app.depth_tools,
                     .sounds = app.sounds.get(),
                     .notices = app.notices,
                     .publish_panel = app.publish_panel,
                     .whats_new = app.whats_new,
                     .patch_notes = app.patch_notes,
                     .versions = *app.versions,
                     .changelog = app.changelog,
                     .server_info = app.server_info,
                     .launcher_update = app.launcher_update,
                     .dnd_held = app.dnd_state.held.size(),
                     .open_app = app.open_app,
                     .settings_app = app.settings_app};
}

} // namespace launcher
