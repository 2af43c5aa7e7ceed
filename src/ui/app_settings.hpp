#pragma once
// The maintainer's settings dialog over an app's page, where build files dropped on the window
// become a new published version, and the "draft" dialog that holds dropped builds whose system
// could not be told from the file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/actions.hpp"

#include "ui/forward.hpp"

namespace ui {

// Splits dropped paths into picture files (".png", ".jpg", ".jpeg", any case) and the rest, each in
// drop order. Pictures are the art tools' business; the rest may be builds.
struct DroppedFiles {
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> others;
};
DroppedFiles split_dropped_files(const std::vector<std::string>& paths);

// The dialog of the app at `index`; pushes ShowAppSettings without an app when it asks to close.
void app_settings_window(launcher::LauncherApp& app, std::size_t index, const toolkit::Context& ctx,
                         Actions& actions);
// Called instead while no settings dialog is shown, so a closed one lets go of the window.
void forget_app_settings_window();

// The "draft" dialog of the dropped builds waiting in the application object (when there are).
void draft_dialog(launcher::LauncherApp& app, const toolkit::Context& ctx, Actions& actions);

} // namespace ui
