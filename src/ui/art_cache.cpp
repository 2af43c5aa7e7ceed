/*
 * Turns the decoded images of library entries into textures on first use and lends them out as
 * pointers and references into its own per-app map, so callers own nothing. Each slot remembers
 * its source by a weak reference, which tells whether the texture still matches without keeping
 * the image alive. A failed texture is stored as an empty handle, so it is not tried again on
 * every paint. Pruning drops what has gone stale, which ends the life of the pointers lent from
 * those slots.
 */
#include "ui/art_cache.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "ui/style/placeholder.hpp"
#include "ui/toolkit/memory.hpp"

namespace ui {

const toolkit::Texture* ArtCache::art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                                      art::ArtKind kind)
{
    const launcher::ArtImage& image = entry.art_images[art::index(kind)];
    if (!image) return nullptr;
    std::optional<Slot>& slot = apps_[entry.app.id].kinds[art::index(kind)];
    // Images are compared by identity, not content. An expired reference locks to null, which
    // cannot equal the non-null image checked above, so a stale slot is remade.
    if (!slot || slot->image.lock() != image) {
        // One try per image: a texture that cannot be made is told once, not every frame.
        slot = Slot{image, {}};
        const std::string name = fmt::format("{}-art", entry.app.id);
        if (auto texture = ctx.create_texture(name, *image)) slot->texture = std::move(*texture);
        else fmt::print(stderr, "couldn't show the image {}: {}\n", name, texture.error().to_string());
    }
    return slot->texture && slot->texture.width() > 0 ? &slot->texture : nullptr;
}

// The result has one entry per layer in the same order, null where there is nothing to paint. The
// pointers hold until their set is evicted here or pruned.
std::vector<const toolkit::Texture*> ArtCache::layers(const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                                                     const std::shared_ptr<const art::HeroLayers>& layers)
{
    std::vector<const toolkit::Texture*> out;
    if (!layers) return out;
    std::vector<LayerSlot>& slots = apps_[entry.app.id].layers;
    auto found = std::find_if(slots.begin(), slots.end(), [&](const LayerSlot& s) { return s.layers.lock() == layers; });
    if (found == slots.end()) {
        // Dead sets go first so that they cannot push out a live one. With A and B both alive, a
        // new C then evicts A, the one made earliest.
        std::erase_if(slots, [](const LayerSlot& s) { return s.layers.expired(); });
        if (slots.size() >= 2) slots.erase(slots.begin());
        LayerSlot slot{layers, {}};
        const std::string name = fmt::format("{}-layers", entry.app.id);
        for (const util::RgbaImage& image : layers->layers) {
            auto texture = ctx.create_texture(name, image);
            if (!texture) fmt::print(stderr, "couldn't show the image {}: {}\n", name, texture.error().to_string());
            slot.textures.push_back(texture ? std::move(*texture) : toolkit::Texture{});
        }
        slots.push_back(std::move(slot));
        found = slots.end() - 1;
    }
    for (const toolkit::Texture& texture : found->textures) out.push_back(texture && texture.width() > 0 ? &texture : nullptr);
    return out;
}

const toolkit::Texture& ArtCache::placeholder(const toolkit::Context& ctx, const launcher::LibraryEntry& entry)
{
    std::optional<toolkit::Texture>& slot = apps_[entry.app.id].placeholder;
    if (!slot) {
        auto [top, bottom] = placeholder_colors(entry.app.id);
        auto texture = art_placeholder(ctx, entry.app.id, top, bottom);
        slot = texture ? std::move(*texture) : toolkit::Texture{};
    }
    return *slot;
}

PlatformIcons& ArtCache::platform_icons(const toolkit::Context& ctx)
{
    if (!icons_) icons_ = load_platform_icons(ctx);
    return *icons_;
}

void ArtCache::prune(const std::vector<launcher::LibraryEntry>& apps)
{
    std::unordered_map<std::string, const launcher::LibraryEntry*> listed;
    for (const launcher::LibraryEntry& entry : apps) listed.emplace(entry.app.id, &entry);
    for (auto it = apps_.begin(); it != apps_.end();) {
        auto found = listed.find(it->first);
        if (found == listed.end()) {
            it = apps_.erase(it);
            continue;
        }
        for (art::ArtKind kind : art::art_kinds) {
            std::optional<Slot>& slot = it->second.kinds[art::index(kind)];
            if (!slot) continue;
            // An image the core let go (expired) or replaced: its texture goes with it.
            const launcher::ArtImage held = slot->image.lock();
            // The null check is needed: an expired slot and an entry without an image would
            // otherwise compare equal, and the old texture would stay.
            if (!held || held != found->second->art_images[art::index(kind)]) slot.reset();
        }
        // Layers go only by expiry, since a preview's set need not be the one the entry holds.
        std::erase_if(it->second.layers, [](const LayerSlot& s) { return s.layers.expired(); });
        ++it;
    }
}

ArtCache& art_cache(const toolkit::Context& ctx)
{
    static const toolkit::Id id = toolkit::make_id("art-cache");
    return ctx.memory().temp_or<ArtCache>(id);
}

} // namespace ui
