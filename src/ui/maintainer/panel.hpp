#pragma once
// The maintainer panel: the content of an app's settings dialog. From top to bottom its header,
// the library category, the art slots and their hints, the 3D depth section, the staged summary,
// "Publish a build" with the upload notes and the drop zone, and the line of the app's
// maintainer job. It reads the view and pushes actions; it changes nothing itself.

#include <cstdint>
#include <optional>
#include <string>

#include "depthgen/tools.hpp"
#include "ui/actions.hpp"

namespace launcher {
struct LibraryEntry;
}

namespace maintainer {

struct PanelView {
    const launcher::LibraryEntry& entry;
    bool busy = false;               // the app's maintainer job runs
    bool publishing_allowed = false; // the app's builds come from its package registry
    bool files_hovering = false;     // files are held over the window
    bool drop_accepted = false;      // dropped builds would be taken now
    depthgen::DepthStatus depth;     // the depth tools' status
    std::optional<std::uint64_t> disk_use; // the depth tools' size on disk, once measured
    std::string upload_notes;        // the app's upload notes as the store holds them
};

void maintainer_tools_panel(const PanelView& view, const toolkit::Context& ctx, launcher::Actions& actions);

// The number of changes a publish of the app's art commits: staged images and ready depth maps.
int staged_changes(const launcher::LibraryEntry& entry);

} // namespace maintainer
