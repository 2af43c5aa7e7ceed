#pragma once
// The body of a depth preview worker: the picture is the staged one, or else the app's current
// art fetched from its repository, and the result is what make_depth_layers gives.

#include <functional>
#include <optional>
#include <string>

#include "art/records.hpp"
#include "util/error.hpp"

namespace depthgen {

// Fetches the kind's current art from the app's repository, undecoded.
using FetchArt = std::function<util::Result<std::string>()>;

util::Result<art::DepthArt> depth_preview(art::ArtKind kind, const std::optional<std::string>& staged,
                                          const FetchArt& fetch);

} // namespace depthgen
