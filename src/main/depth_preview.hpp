#pragma once
// Depth previews of a maintainer's staged or current art: started on the UI thread, made on a
// worker of their own, answered with JobEvent::DepthPreview.

#include <cstddef>

#include "art/records.hpp"

namespace launcher {

class LauncherApp;

// The picture is the kind's staged image, else the app's current art of that kind (fetched
// from its repository by the worker); with neither nothing starts. Otherwise the kind's preview
// becomes Pending; the answer carries the slot's generation at the start and is dropped when the
// slot's picture changed meanwhile or the preview no longer runs (the first answer wins).
void start_depth_preview(LauncherApp& app, std::size_t index, art::ArtKind kind);

} // namespace launcher
