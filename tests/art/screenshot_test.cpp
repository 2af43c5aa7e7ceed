/*
 * Draws launcher art that is computed in code instead of loaded: pictures and depth maps go
 * straight into the app entries, the UI's own functions paint them, and the tests count pixels of
 * known colours. poster and poster_depth put the same disc at the same relative spot, so picture
 * and depth agree at different resolutions. Each test builds its scene when the screenshot helper
 * hands over a context, and returns a closure that draws it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ui/art/paint.hpp"
#include "art_support.hpp"
#include "support/app_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui/art_cache.hpp"
#include "ui/cover_card.hpp"
#include "ui/games/page.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"

namespace {

using ArtScreenshot = test::DisplayTest;
using art::ArtKind;

// A poster: a vertical gradient sky between two colours and a round moon (near) low on it; a
// moon of colour 0 leaves the sky alone (the back layer of a layered hero).
util::RgbaImage poster(int w, int h, std::uint32_t top, std::uint32_t bottom, std::uint32_t moon)
{
    // Blends channel by channel and makes the result opaque. Red sits in the lowest byte, so
    // 0xFF40D0FF is the FF, D0, 40 that the pixel counts look for. A channel going from 0x40 to
    // 0xFF at t 0.4 gives 64 × 0.6 + 255 × 0.4 = 140.4, cut to 140.
    auto mix = [](std::uint32_t a, std::uint32_t b, float t) {
        std::uint32_t out = 0xFF000000;
        for (int s = 0; s < 24; s += 8) {
            const float v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
            out |= static_cast<std::uint32_t>(std::clamp(v, 0.f, 255.f)) << s;
        }
        return out;
    };
    // The disc scales with the picture: 300 by 450 gives the centre (186, 261) and radius 72.
    const float cx = w * 0.62f, cy = h * 0.58f, r = std::min(w, h) * 0.24f;
    return arttest::image(w, h, [&](int x, int y) {
        const float d = std::hypot(x - cx, y - cy);
        // Plain moon colour at the rim, up to 40% white at the centre, so counting this colour
        // needs a tolerance.
        if (d < r && moon != 0) return mix(moon, 0xFFFFFFFF, 0.4f * (1 - d / r));
        return mix(top, bottom, static_cast<float>(y) / h);
    });
}

// Its depth: the moon near (white), the sky far (dark), a ground strip in between.
art::DepthMap poster_depth(int w, int h)
{
    art::DepthMap map{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
    // These factors have to match those in poster, or the raised part of the mesh would slide off
    // the painted moon.
    const float cx = w * 0.62f, cy = h * 0.58f, r = std::min(w, h) * 0.24f;
    // Stored row by row from the top. Outside the moon the value climbs from 0.15 to just under
    // 0.45 at the bottom.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map.values.push_back(std::hypot(x - cx, y - cy) < r ? 1.f : 0.15f + 0.3f * y / h);
    return map;
}

launcher::ArtImage shared(util::RgbaImage image) { return std::make_shared<const util::RgbaImage>(std::move(image)); }

// Four entries with different art: two have 2:3 covers, one a 2:1 cover and one just an icon. The
// first also carries depth for cover and hero, plus the hero's layers.
struct Library {
    explicit Library(const toolkit::Context& ctx) : fx(ctx)
    {
        fx.set_apps({test::sample_app("night-drift", "Night Drift"), test::sample_app("orbit-garden", "Orbit Garden"),
                     test::sample_app("pixel-forge", "Pixel Forge"), test::sample_app("lumen", "Lumen")});
        auto& apps = fx.app().apps;
        apps[0].art_images[art::index(ArtKind::Cover)] = shared(poster(300, 450, 0xFF602810, 0xFFB03CDC, 0xFF40D0FF));
        apps[0].depth[art::index(ArtKind::Cover)] = poster_depth(64, 96);
        apps[1].art_images[art::index(ArtKind::Cover)] = shared(poster(600, 900, 0xFF504010, 0xFF60D0A0, 0xFFFFFFFF));
        // A wide picture as a cover: the card crops it around the middle.
        apps[2].art_images[art::index(ArtKind::Cover)] = shared(poster(800, 400, 0xFF202060, 0xFF2080F0, 0xFF30C0FF));
        apps[3].art_images[art::index(ArtKind::Icon)] = shared(poster(128, 128, 0xFF3030A0, 0xFF3030A0, 0xFFFFFFFF));
        // A hero with three depth layers for the banner panel.
        apps[0].art_images[art::index(ArtKind::Hero)] = shared(poster(1200, 400, 0xFF602810, 0xFFB03CDC, 0xFF40D0FF));
        apps[0].depth[art::index(ArtKind::Hero)] = poster_depth(192, 64);
        art::HeroLayers layers;
        const util::RgbaImage sky = poster(1200, 400, 0xFF602810, 0xFFB03CDC, 0);
        // One picture per band, back to front: opaque sky, a ground strip from row 301 down, then
        // the moon. 0u is fully transparent, so the layers behind show through.
        layers.layers = {sky, arttest::image(1200, 400, [](int, int y) { return y > 300 ? 0xFF205020u : 0u; }),
                         arttest::image(1200, 400, [&](int x, int y) {
                             // The same disc poster paints at this size: 0.62 × 1200 = 744, 0.58 ×
                             // 400 = 232, radius 0.24 × 400 = 96.
                             const float d = std::hypot(x - 744.f, y - 232.f);
                             return d < 96 ? 0xFF40D0FFu : 0u;
                         })};
        layers.bands = {{0.f, 0.3f}, {0.3f, 0.6f}, {0.6f, 1.f}};
        apps[0].layers = std::make_shared<const art::HeroLayers>(std::move(layers));
    }

    void draw(const toolkit::Context& ctx)
    {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 o = ImGui::GetWindowPos();
        list->AddRectFilled(o, ImVec2(o.x + 1180, o.y + 720), ui::style::background);
        for (std::size_t i = 0; i < 4; ++i) {
            ImGui::SetCursorScreenPos(ImVec2(o.x + 40 + 214.f * i, o.y + 40));
            ui::cover_card_with_menu(fx.app(), ctx, i, actions);
        }
        // The first card as its hover draws it: the depth mesh, tilted toward the top right.
        const auto& entry = fx.app().apps[0];
        const toolkit::Texture* cover = ui::art_texture(ctx, entry, ArtKind::Cover);
        const toolkit::Rect card{ImVec2(o.x + 40, o.y + 400), ImVec2(o.x + 224, o.y + 646)};
        if (cover) {
            // 184 by 246 has to equal the size of card, because this window becomes the mesh's
            // texture coordinates and another shape would stretch the picture.
            const art::CoverWindow crop = art::cover_window(cover->size(), ImVec2(184, 246), 0.5f, false);
            art::TiltInputs in;
            in.image = card;
            in.uv = toolkit::Rect{crop.min, crop.max};
            // The constructor filled this map. The pointer borrows it from the entry, which
            // outlives the mesh call.
            in.depth = &*entry.depth[art::index(ArtKind::Cover)];
            in.strength = 1;
            in.card = card;
            in.angle_a = 0.8f * 0.15707964f;
            in.angle_b = -0.5f * 0.15707964f;
            in.scale = 1.03f;
            const art::CardMesh mesh = art::card_depth_mesh(ui::rounded_rect_points(card, 8), in);
            toolkit::add_mesh(list, cover->id(), mesh.vertices, mesh.indices);
        }
        // The layered hero under a tilt, as the banner paints it with the pointer at its right.
        if (const toolkit::Texture* hero = ui::art_texture(ctx, entry, ArtKind::Hero)) {
            const toolkit::Rect banner{ImVec2(o.x + 270, o.y + 400), ImVec2(o.x + 1140, o.y + 646)};
            art::paint_cover(list, ctx, banner, entry, *hero, 1.f, 0.4f, 0.5f);
        }
        actions.clear();
    }

    test::AppFixture fx;
    ui::Actions actions;
};

TEST_F(ArtScreenshot, CoverCardsWithArtAndADepthLayeredCover)
{
    auto image = test::screenshot("Art", [](const toolkit::Context& ctx) {
        auto library = std::make_shared<Library>(ctx);
        return [library](const toolkit::Context& c) { library->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // The covers' moons (pale cyan and white), the layered banner's ground strip.
    EXPECT_GT(test::count_pixels_near(*image, 0xFF, 0xD0, 0x40, 40), 3000u);
    // Of the colours set up above, this green is used in the ground layer alone, so the count
    // fails if the banner is painted from the flat hero picture.
    EXPECT_GT(test::count_pixels_near(*image, 0x20, 0x50, 0x20, 6), 5000u);
}

struct Page {
    explicit Page(const toolkit::Context& ctx) : fx(ctx)
    {
        CatalogApp record = test::sample_app("night-drift", "Night Drift");
        record.description = "Arcade racing through a neon city after midnight.";
        fx.set_apps({record});
        auto& entry = fx.app().apps[0];
        entry.art_images[art::index(ArtKind::Hero)] = shared(poster(1920, 620, 0xFF602810, 0xFFB03CDC, 0xFF40D0FF));
        entry.depth[art::index(ArtKind::Hero)] = poster_depth(512, 165);
        // White moon and a different sky, so of the two pictures just the hero can supply the FF,
        // D0, 40 pixels the test counts.
        entry.art_images[art::index(ArtKind::Cover)] = shared(poster(600, 900, 0xFF504010, 0xFF60D0A0, 0xFFFFFFFF));
    }
    void draw(const toolkit::Context& ctx)
    {
        games::app_page(page_state, fx.app(), ctx, 0, std::nullopt, true, std::nullopt, actions);
        actions.clear();
    }
    test::AppFixture fx;
    ui::Actions actions;
    games::PageState page_state;
};

TEST_F(ArtScreenshot, GamePageWithItsHeroBanner)
{
    auto image = test::screenshot("Game page with art", [](const toolkit::Context& ctx) {
        auto page = std::make_shared<Page>(ctx);
        return [page](const toolkit::Context& c) { page->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // The banner's moon, not the placeholder.
    EXPECT_GT(test::count_pixels_near(*image, 0xFF, 0xD0, 0x40, 40), 3000u);
}

} // namespace
