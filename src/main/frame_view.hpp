#pragma once
// What the window's frame reads of the core: the core's view (launcher::CoreView) and the stores
// the frame hands to its pages and dialogs beside it (the sizes, the storage jobs, the depth tools,
// the sounds, the notices, the dropped builds, what's new, the patch notes, the versions, the
// changelog, the server's own information, the launcher's update) and what the core knows of the
// window's choices. The core builds one per frame (frame_view); the frame reads it, draws, and
// hands back the actions it pushed.
//
// Everything here is borrowed: a view lives for the frame that built it, and the drain that
// follows the frame changes what it points to.

#include <cstddef>
#include <optional>
#include <string>

#include "main/core_view.hpp"

namespace changelog {
class ChangelogCache;
}
namespace depthgen {
class DepthTools;
}
namespace disk {
class SizeCache;
}
namespace patchnotes {
struct PatchNotes;
}
namespace sound {
class SoundThread;
}
namespace storage {
template <class Action>
struct StorageState;
}
namespace toasts {
struct NoticeStack;
}
namespace versions {
class VersionsState;
}
namespace whatsnew {
struct WhatsNewState;
}

namespace launcher {

struct UiAction;
struct PublishPanel;
struct LauncherUpdate;
struct ServerInfo;

struct FrameView {
    CoreView core;
    const disk::SizeCache& sizes;
    const storage::StorageState<UiAction>& storage;
    const depthgen::DepthTools& depth_tools;
    const sound::SoundThread* sounds = nullptr; // none: no sound is ever asked for
    const toasts::NoticeStack& notices;
    const std::optional<PublishPanel>& publish_panel; // the dropped builds waiting to be published
    const whatsnew::WhatsNewState& whats_new;
    const patchnotes::PatchNotes& patch_notes;
    const versions::VersionsState& versions;
    const changelog::ChangelogCache& changelog;
    const ServerInfo& server_info;
    const LauncherUpdate& launcher_update;
    std::size_t dnd_held = 0; // notices held back while do-not-disturb is on
    // What the core knows of the window's choices: the open app page, the open settings window.
    const std::optional<std::string>& open_app;
    const std::optional<std::string>& settings_app;
};

// The view of the application's core and stores for this frame.
FrameView frame_view(const LauncherApp& app);

} // namespace launcher
