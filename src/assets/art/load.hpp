#pragma once
// Loading an app's art: the cover, hero and icon from the repository folder ".ovra" (the icon
// falling back to the project avatar), the depth maps and the hero's depth layers from the local
// depth folder OVRA_DEPTH_DIR or the repository. Nothing here reports a failure: whatever cannot
// be found or decoded is left out, and the interface keeps its placeholder.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "art/records.hpp"
#include "records/catalogue.hpp"
#include "util/image.hpp"
#include "util/repaint.hpp"

namespace gitlab {
class GitlabClient;
}

namespace assets {

using art::ArtKind;

// Decoded (PNG, JPEG or WebP, told from the bytes) and shrunk with box scaling to fit a
// limit × limit square, never enlarged; none when it does not decode.
std::optional<util::RgbaImage> prepare_image(std::string_view bytes, int limit);

// A depth picture as a depth map: scaled (up or down) to fit side × side, luminance in 0–1,
// blurred with a Gaussian of sigma 1 (5 taps each way); none when it does not decode.
std::optional<art::DepthMap> decode_image(std::string_view bytes, int side);

// hero-layers.json: "bands" required (pairs of numbers), "version" and other keys ignored.
std::optional<art::LayersManifest> read_layers_manifest(std::string_view bytes);

// The layers picture cut into one full-width strip per band, the first band's strip on top;
// none when the manifest does not parse, the picture does not decode, there are no bands or the
// height does not divide by their count.
std::optional<art::HeroLayers> split_layers(std::string_view image, std::string_view manifest);

// The app's art in the order cover, hero, icon, each kind at most once.
std::vector<std::pair<ArtKind, util::RgbaImage>> fetch_art(const gitlab::GitlabClient& client, const CatalogApp& app);

// The local file when OVRA_DEPTH_DIR is set (an empty value counts: the working folder) and it can
// be read, else ".ovra/{repo_name}" from the repository; none on a 404 or an error.
std::optional<std::string> read_depth_file(const gitlab::GitlabClient& client, const CatalogApp& app,
                                           std::string_view repo_name, const std::string& local_name);

// The cover's ("{app}.png", cover-depth.png, side 96) or the hero's ("{app}-hero.png",
// hero-depth.png, side 512) depth map; none for an icon.
std::optional<art::DepthMap> load_depth_map(const gitlab::GitlabClient& client, const CatalogApp& app, ArtKind kind);

// The hero's layers from hero-layers.json and hero-layers.png (each looked up on its own).
std::optional<art::HeroLayers> load_hero_layers(const gitlab::GitlabClient& client, const CatalogApp& app);

} // namespace assets
