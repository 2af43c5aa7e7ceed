/*
 * Checks the cache that turns the core's images into textures. A lookup by entry and kind of art
 * returns a texture or null, and makes a new texture when the entry holds another image. Texture
 * ids and the context's count of live textures show whether something was made, kept or freed.
 * Pruning against the current list of apps drops whatever that list no longer backs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "records/jobs.hpp"
#include "ui/art_cache.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/image.hpp"

namespace {

launcher::ArtImage solid(int w, int h, std::uint8_t value)
{
    // Each call allocates a new shared image, so assigning one to an entry replaces the image
    // object and not just its pixels.
    return std::make_shared<const util::RgbaImage>(
        util::RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, value)});
}

launcher::LibraryEntry entry_of(const char* id)
{
    CatalogApp app;
    app.id = id;
    app.name = id;
    return launcher::LibraryEntry(app);
}

TEST(ArtCache, TexturesFollowTheCoreImages)
{
    toolkit::Headless ui;
    const toolkit::Context& ctx = ui.ctx();
    ui::ArtCache cache;
    launcher::LibraryEntry alpha = entry_of("alpha");
    EXPECT_EQ(cache.art(ctx, alpha, art::ArtKind::Cover), nullptr); // nothing loaded yet

    alpha.art_images[art::index(art::ArtKind::Cover)] = solid(4, 6, 200);
    const toolkit::Texture* cover = cache.art(ctx, alpha, art::ArtKind::Cover);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->name(), "alpha-art");
    EXPECT_EQ(cover->width(), 4);
    EXPECT_EQ(cover->height(), 6);
    // Kept as a value, because the texture behind the pointer may be gone once the image is
    // replaced.
    const ImTextureID first = cover->id();
    EXPECT_EQ(cache.art(ctx, alpha, art::ArtKind::Cover)->id(), first); // made once, not every frame
    EXPECT_EQ(cache.art(ctx, alpha, art::ArtKind::Hero), nullptr);      // kinds apart

    // The core holds a new image: a new texture of it.
    alpha.art_images[art::index(art::ArtKind::Cover)] = solid(8, 2, 10);
    cover = cache.art(ctx, alpha, art::ArtKind::Cover);
    ASSERT_NE(cover, nullptr);
    EXPECT_NE(cover->id(), first);
    EXPECT_EQ(cover->width(), 8);

    // An image no texture can be made of paints as no art.
    alpha.art_images[art::index(art::ArtKind::Icon)] = solid(0, 0, 0);
    EXPECT_EQ(cache.art(ctx, alpha, art::ArtKind::Icon), nullptr);
    // Asking again after the failure must still give null, not a half-made texture.
    EXPECT_EQ(cache.art(ctx, alpha, art::ArtKind::Icon), nullptr);

    // The placeholder is the app's own gradient, made once.
    const toolkit::Texture& placeholder = cache.placeholder(ctx, alpha);
    EXPECT_EQ(placeholder.name(), "alpha-placeholder");
    EXPECT_EQ(cache.placeholder(ctx, alpha).id(), placeholder.id());
}

TEST(ArtCache, PruneDropsGoneAppsAndReplacedImages)
{
    toolkit::Headless ui;
    const toolkit::Context& ctx = ui.ctx();
    ui::ArtCache cache;
    std::vector<launcher::LibraryEntry> apps;
    apps.push_back(entry_of("alpha"));
    apps.push_back(entry_of("beta"));
    for (auto& entry : apps) entry.art_images[art::index(art::ArtKind::Hero)] = solid(2, 2, 50);
    // Counted from here, since the context may already hold textures of its own.
    const std::size_t before = ctx.textures().live();
    for (auto& entry : apps) {
        ASSERT_TRUE(cache.art(ctx, entry, art::ArtKind::Hero));
        (void)cache.placeholder(ctx, entry);
    }
    // Two apps, each with a hero and a placeholder, make four.
    EXPECT_EQ(ctx.textures().live(), before + 4);
    cache.prune(apps);
    EXPECT_EQ(cache.apps(), 2u);
    EXPECT_EQ(ctx.textures().live(), before + 4); // nothing changed: everything kept

    // The core lets beta's hero go and the list loses alpha.
    apps[1].art_images[art::index(art::ArtKind::Hero)].reset();
    // After this beta is at index 0. Of the four textures, alpha's two and beta's hero have lost
    // their backing, which leaves one.
    apps.erase(apps.begin());
    cache.prune(apps);
    EXPECT_EQ(cache.apps(), 1u);
    EXPECT_EQ(ctx.textures().live(), before + 1); // beta's placeholder
    EXPECT_EQ(cache.art(ctx, apps[0], art::ArtKind::Hero), nullptr);
}

TEST(ArtCache, OnePerContext)
{
    toolkit::Headless one;
    const toolkit::Context two;
    // Compared by address: the same context must return the same cache object, and another context
    // a different one.
    EXPECT_EQ(&ui::art_cache(one.ctx()), &ui::art_cache(one.ctx()));
    EXPECT_NE(&ui::art_cache(one.ctx()), &ui::art_cache(two));
    const ui::PlatformIcons& icons = ui::platform_icon_textures(one.ctx());
    EXPECT_EQ(icons.linux.name(), "platform-linux");
    EXPECT_EQ(&ui::platform_icon_textures(one.ctx()), &icons);
}

} // namespace
