#pragma once
// What the launcher keeps of a depth run: the files under the names they are committed as, the
// decoded depth map and, for a hero, the decoded layers.

#include <vector>

#include "art/records.hpp"
#include "util/error.hpp"

namespace depthgen {

// A hero gets "hero-depth.png", "hero-layers.png" and "hero-layers.json" with its layers; any
// other kind the one file "{kind}-depth.png". Errors of the run pass through unchanged.
util::Result<art::DepthArt> make_depth_layers(art::ArtKind kind, std::string_view image);

// The files alone, the decoded pictures dropped.
std::vector<art::DepthFile> take_depth_png(art::DepthArt art);

} // namespace depthgen
