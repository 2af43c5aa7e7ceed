#pragma once
// The art records that job events and library entries carry: the art kinds, depth maps, hero
// layers, staged images and the outputs of a depth run. Loading, staging and painting them
// live with the art code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/image.hpp"

namespace art {

enum class ArtKind : std::uint8_t { Cover, Hero, Icon };
inline constexpr std::size_t art_kind_count = 3;
inline constexpr std::array<ArtKind, art_kind_count> art_kinds = {ArtKind::Cover, ArtKind::Hero, ArtKind::Icon};

inline std::size_t index(ArtKind kind) { return static_cast<std::size_t>(kind); }
// "cover", "hero", "icon": in file names and messages.
inline std::string_view kind_word(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cover: return "cover";
    case ArtKind::Hero: return "hero";
    case ArtKind::Icon: return "icon";
    }
    return "cover";
}

// One value per art kind.
template <class T>
using PerKind = std::array<T, art_kind_count>;

// A depth map ready for painting: width × height luminances in 0–1, rows from the top.
struct DepthMap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> values;
    bool operator==(const DepthMap&) const = default;
};

// One [low, high] band of the hero's layers, back to front.
using Band = std::pair<float, float>;

// hero-layers.json: {"version": 1, "bands": [[lo, hi], …]}.
struct LayersManifest {
    std::uint32_t version = 1;
    std::vector<Band> bands;
    bool operator==(const LayersManifest&) const = default;
};

// The hero's depth layers as decoded: one RGBA image per band.
struct HeroLayers {
    std::vector<util::RgbaImage> layers;
    std::vector<Band> bands;
};

// One file a depth run made, under the name it is committed as ("hero-depth.png").
struct DepthFile {
    std::string name;
    std::string bytes;
    bool operator==(const DepthFile&) const = default;
};

// What is kept of one depth run: its files, the decoded depth map and, for a hero, its layers.
struct DepthArt {
    std::vector<DepthFile> files;
    DepthMap depth;
    std::optional<HeroLayers> layers;
};

// One image a maintainer staged to replace an app's art.
struct StagedArt {
    util::RgbaImage preview; // the staged image as decoded, for the interface to show
    std::string source_name;
    std::string source_bytes;
    std::string upload_bytes;
    std::string extension; // "png" or "jpg"
    std::pair<int, int> upload_size;
    std::vector<std::string> hints;
    std::pair<int, int> source_size;
};

// The art a commit writes: the staged images and the depth outputs, per kind.
struct ArtPayload {
    std::vector<std::pair<ArtKind, StagedArt>> staged;
    std::vector<std::pair<ArtKind, std::vector<DepthFile>>> depth;
};

} // namespace art
