#pragma once
// The maintainer's settings dialog over an app's page (the maintainer panel in a scroll area),
// where pictures dropped on the window are staged as art and build files become a new published
// version, and the "draft" dialog that holds dropped builds whose system could not be told from
// the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "depthgen/tools.hpp"
#include "ui/actions.hpp"

#include "ui/forward.hpp"

namespace launcher {
struct LibraryEntry;
struct PublishPanel;
} // namespace launcher
namespace patchnotes {
struct PatchNotes;
}

namespace ui {

// Splits dropped paths into picture files (".png", ".jpg", ".jpeg", any case) and the rest, each in
// drop order. Pictures are the art tools' business; the rest may be builds.
struct DroppedFiles {
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> others;
};
DroppedFiles split_dropped_files(const std::vector<std::string>& paths);

// What the dialogs read: the app's entry (its publish job, source, category and art), the
// dropped builds waiting for a platform (none: no draft dialog), the depth tools' state and the
// app's upload notes, copied out of their stores.
struct AppSettingsView {
    const launcher::LibraryEntry& entry;
    const launcher::PublishPanel* drafts = nullptr;
    depthgen::DepthStatus depth;
    std::optional<std::uint64_t> depth_disk_use;
    std::string upload_notes;
};
// The view of `entry`'s dialog, with the drafts waiting (waiting_drafts), the depth tools and the
// patch-notes store it reads.
AppSettingsView app_settings_view(const launcher::LibraryEntry& entry, const launcher::PublishPanel* drafts,
                                  const depthgen::DepthTools& depth_tools, const patchnotes::PatchNotes& notes);
// The maintainer's publish panel while it holds dropped builds: none without one.
const launcher::PublishPanel* waiting_drafts(const std::optional<launcher::PublishPanel>& publish_panel);

// The dialog of the view's app; pushes ShowAppSettings without an app when it asks to close.
void app_settings_window(const AppSettingsView& view, const toolkit::Context& ctx, Actions& actions);
// Called instead while no settings dialog is shown, so a closed one lets go of the window.
void forget_app_settings_window();

// The "draft" dialog of the dropped builds waiting for a platform (when there are); a choice
// pushes SetDraftTarget, the buttons PublishDrafts and ClearDroppedBuilds.
void draft_dialog(const launcher::PublishPanel* drafts, const toolkit::Context& ctx, Actions& actions);

} // namespace ui
