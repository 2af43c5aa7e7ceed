#pragma once
// Where an app's art lives and how big it may get: the repository folder ".ovra" on the app's
// branch, the local depth folder OVRA_DEPTH_DIR, and the per-kind size limits of loading,
// previews, uploads and depth maps.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "art/records.hpp"

namespace assets {

using art::ArtKind;

// Extensions of art files, in the order they are tried.
inline constexpr std::array<std::string_view, 3> art_extensions = {"png", "jpg", "jpeg"};

// Longer side of loaded art and of staged previews.
inline int art_limit(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cover: return 600;
    case ArtKind::Hero: return 1600;
    case ArtKind::Icon: return 256;
    }
    return 256;
}

// Longer side of a committed image; PNG and JPEG files within it go up byte for byte.
inline int upload_limit(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cover: return 1200;
    case ArtKind::Hero: return 2400;
    case ArtKind::Icon: return 512;
    }
    return 512;
}

// Longer side of a kept depth map: 96 for a cover (and any other kind), 512 for a hero.
inline int depth_side(ArtKind kind) { return kind == ArtKind::Hero ? 512 : 96; }

// ".ovra/{kind}.{ext}"
inline std::string repo_art_path(ArtKind kind, std::string_view ext)
{
    return ".ovra/" + std::string(art::kind_word(kind)) + "." + std::string(ext);
}
// ".ovra/{name}"
inline std::string repo_path(std::string_view name) { return ".ovra/" + std::string(name); }

// The files a kind's depth run leaves in the repository (none for an icon).
inline std::span<const std::string_view> depth_file_names(ArtKind kind)
{
    static constexpr std::array<std::string_view, 1> cover = {"cover-depth.png"};
    static constexpr std::array<std::string_view, 3> hero = {"hero-depth.png", "hero-layers.png", "hero-layers.json"};
    switch (kind) {
    case ArtKind::Cover: return cover;
    case ArtKind::Hero: return hero;
    case ArtKind::Icon: break;
    }
    return {};
}

} // namespace assets
