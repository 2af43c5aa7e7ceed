#pragma once
// The textures the interface paints apps' art with. The core keeps the decoded images (a library
// entry's art, per kind); this cache makes a texture of each on the UI thread the first time it
// is painted and again once the core holds a different image, keyed by app id and art kind. Each
// frame, before drawing, the window prunes what belongs to apps no longer listed or to images the
// core has let go. The cache also holds each app's placeholder gradient and the platform icons.
//
// One cache lives with each GUI context (the window's, or a test's headless one).

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "art/records.hpp"
#include "records/jobs.hpp"
#include "ui/style/platform_icons.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"

namespace ui {

class ArtCache {
public:
    // The entry's art of this kind; null while none is loaded (or its texture could not be made).
    const toolkit::Texture* art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry, art::ArtKind kind);
    // One texture per layer of these hero layers (the loaded ones or a depth preview's), made
    // the first time they are painted; a layer whose texture could not be made is null.
    std::vector<const toolkit::Texture*> layers(const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                                                const std::shared_ptr<const art::HeroLayers>& layers);
    // The gradient "<app id>-placeholder" painted while the art loads (an empty handle when it
    // could not be made).
    const toolkit::Texture& placeholder(const toolkit::Context& ctx, const launcher::LibraryEntry& entry);
    // The operating-system icons, made once (a broken bundled icon throws; see load_platform_icons).
    // Tests may put others in their place.
    PlatformIcons& platform_icons(const toolkit::Context& ctx);

    // Drops the textures of apps no longer in the list and of images the entries no longer hold.
    void prune(const std::vector<launcher::LibraryEntry>& apps);
    // The number of apps with something cached.
    std::size_t apps() const { return apps_.size(); }

private:
    struct Slot {
        std::weak_ptr<const util::RgbaImage> image; // the image the texture was made from
        toolkit::Texture texture;                   // empty when it could not be made
    };
    struct LayerSlot {
        std::weak_ptr<const art::HeroLayers> layers;
        std::vector<toolkit::Texture> textures; // empty handles where one could not be made
    };
    struct AppArt {
        std::optional<toolkit::Texture> placeholder;
        art::PerKind<std::optional<Slot>> kinds;
        std::vector<LayerSlot> layers; // the loaded layers and a preview's, at most two
    };
    std::unordered_map<std::string, AppArt> apps_;
    std::optional<PlatformIcons> icons_;
};

// The cache of this GUI context.
ArtCache& art_cache(const toolkit::Context& ctx);

// Shorthands for the pages.
inline const toolkit::Texture* art_texture(const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                                           art::ArtKind kind)
{
    return art_cache(ctx).art(ctx, entry, kind);
}
inline const toolkit::Texture& placeholder_texture(const toolkit::Context& ctx, const launcher::LibraryEntry& entry)
{
    return art_cache(ctx).placeholder(ctx, entry);
}
inline const PlatformIcons& platform_icon_textures(const toolkit::Context& ctx)
{
    return art_cache(ctx).platform_icons(ctx);
}

} // namespace ui
