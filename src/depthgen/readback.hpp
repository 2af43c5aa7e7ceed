#pragma once
// Reading a depth run's outputs back: the layers manifest, the hero's layers cut out of the
// stacked layers picture, and a depth PNG as a depth map for the painters.

#include <optional>
#include <string_view>

#include "art/records.hpp"
#include "util/error.hpp"

namespace depthgen {

// {"version": 1, "bands": [[low, high], …]}: "bands" is required, each band a pair of numbers;
// "version" and other keys are ignored.
util::Result<art::LayersManifest> parse_manifest(std::string_view bytes);

// One full-width strip per band of the manifest, top to bottom; none when the manifest doesn't
// parse, the picture doesn't decode, there are no bands, or the picture's height is not a
// multiple of the band count.
std::optional<art::HeroLayers> split_layers(std::string_view image, std::string_view manifest);

// The picture scaled (enlarged or shrunk, aspect kept) to fit a side × side square, as
// luminance in 0–1 blurred with a Gaussian of sigma 1 (5 taps each way); none when it doesn't
// decode.
std::optional<art::DepthMap> decode_depth_map(std::string_view bytes, int side);

} // namespace depthgen
