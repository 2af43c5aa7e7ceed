/*
 * Checks the geometry and textures that art painting puts into ImGui draw lists. The cover window
 * test fixes which part of a picture is shown, and the painting tests build on it: they paint a
 * headless frame, collect the new vertices and compare their texture coordinates with that window
 * plus a shift. The shift comes from the tilt, the parallax margin and the depth, limited to a
 * layer's band where there are layers. The tilt tests follow a card's vertices through depth,
 * rotation and projection. The last test hovers a real library card and tells its mesh by the
 * number of indices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <imgui.h>

#include "ui/art/paint.hpp"
#include "art_support.hpp"
#include "records/jobs.hpp"
#include "support/app_fixture.hpp"
#include "support/page_views.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using art::ArtKind;
using toolkit::Rect;

// The expected window values are written to four decimals, for example 0.1160 for 0.11603, so a
// tighter tolerance would fail on their rounding.
constexpr float eps = 1e-4f;

launcher::ArtImage picture(int w, int h)
{
    return std::make_shared<const util::RgbaImage>(arttest::image(w, h, arttest::solid(0xFF336699)));
}

// The picture sizes matter: the tests pass the same 100 × 200 and 310 × 100 to cover_window to
// work out what they expect.
launcher::LibraryEntry entry()
{
    CatalogApp app = arttest::repo_app();
    launcher::LibraryEntry e(app);
    e.art_images[art::index(ArtKind::Cover)] = picture(100, 200);
    e.art_images[art::index(ArtKind::Hero)] = picture(310, 100);
    return e;
}

// What one paint call added to the window's draw list.
struct Painted {
    std::vector<ImDrawVert> vertices;
    std::vector<ImTextureID> textures; // per draw command, in order
};

struct Painter {
    toolkit::Headless ui;
    launcher::LibraryEntry e = entry();

    const toolkit::Texture& texture(ArtKind kind) { return *ui::art_texture(ui.ctx(), e, kind); }

    // Notes the state of the draw list, paints once and keeps what was added. Passing another
    // texture paints it with this entry's depth data still in place.
    Painted paint(Rect rect, ArtKind kind, float tx, float ty, float focus = 0.5f, const toolkit::Texture* other = nullptr)
    {
        Painted out;
        ui.frame_in_window([&](const toolkit::Context& ctx) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const toolkit::Texture& tex = other ? *other : *ui::art_texture(ctx, e, kind);
            // Positions are kept as counts and not pointers, since painting may grow the buffers
            // and move them.
            const int v0 = list->VtxBuffer.Size;
            const int c0 = list->CmdBuffer.Size - 1;
            // The open command may already hold indices from the window itself; a higher count
            // afterwards shows that painting added to it.
            const unsigned e0 = list->CmdBuffer[c0].ElemCount;
            art::paint_cover(list, ctx, rect, e, tex, tx, ty, focus);
            out.vertices.assign(list->VtxBuffer.Data + v0, list->VtxBuffer.Data + list->VtxBuffer.Size);
            // The command that was open gets the first mesh only when its texture was the same.
            if (list->CmdBuffer[c0].ElemCount > e0) out.textures.push_back(list->CmdBuffer[c0].TextureId);
            // Commands without indices are skipped: changing the texture can leave an empty one
            // behind, which draws nothing.
            for (int i = c0 + 1; i < list->CmdBuffer.Size; ++i)
                if (list->CmdBuffer[i].ElemCount > 0) out.textures.push_back(list->CmdBuffer[i].TextureId);
        });
        return out;
    }
};

// 1000 × 2000 in 184 × 246 uses the full width and 0.5 / 0.748 = 0.6685 of the height. The focus
// divides the rest, so the top is 0.35 × 0.3315 = 0.1160. A margin of 4% of the window is then
// taken off each side: 0.1160 + 0.0267 = 0.1428.
TEST(CoverWindow, CropsToTheRectangleAroundTheFocusAndKeepsAParallaxMargin)
{
    const art::CoverWindow w = art::cover_window(ImVec2(1000, 2000), ImVec2(184, 246), 0.35f);
    EXPECT_NEAR(w.min.x, 0.04f, eps);
    EXPECT_NEAR(w.max.x, 0.96f, eps);
    EXPECT_NEAR(w.min.y, 0.1428f, eps);
    EXPECT_NEAR(w.max.y, 0.7578f, eps);
    EXPECT_NEAR(w.margin.x, 0.04f, eps);
    EXPECT_NEAR(w.margin.y, 0.0267f, eps);
    const art::CoverWindow crop = art::cover_window(ImVec2(1000, 2000), ImVec2(184, 246), 0.35f, false);
    EXPECT_NEAR(crop.min.y, 0.1160f, eps);
    EXPECT_NEAR(crop.max.y, 0.7845f, eps);
    EXPECT_EQ(crop.margin.x, 0.f);

    // A wide hero in a square is centred horizontally whatever the focus.
    for (float focus : {0.f, 0.35f, 1.f}) {
        const art::CoverWindow hero = art::cover_window(ImVec2(1920, 620), ImVec2(400, 400), focus, false);
        // The part of the width that a square shows: 620 / 1920 = 0.323, so the window runs from
        // 0.339 to 0.661.
        const float s = 1.f / (1920.f / 620.f);
        EXPECT_NEAR(hero.min.x, (1 - s) / 2, eps);
        EXPECT_NEAR(hero.max.x, (1 + s) / 2, eps);
        EXPECT_EQ(hero.min.y, 0.f);
        EXPECT_EQ(hero.max.y, 1.f);
    }
    // Focus 0 keeps the top, 1 the bottom; not a number is the middle; an unknown size is all of it.
    EXPECT_NEAR(art::cover_window(ImVec2(100, 400), ImVec2(100, 100), 0.f, false).min.y, 0.f, eps);
    EXPECT_NEAR(art::cover_window(ImVec2(100, 400), ImVec2(100, 100), 1.f, false).max.y, 1.f, eps);
    // The window is a quarter of the height, so 0.75 is left over and the middle starts at 0.375.
    // A focus of 7 is held to 1 and ends at the bottom.
    EXPECT_NEAR(art::cover_window(ImVec2(100, 400), ImVec2(100, 100), NAN, false).min.y, 0.375f, eps);
    EXPECT_NEAR(art::cover_window(ImVec2(100, 400), ImVec2(100, 100), 7.f, false).max.y, 1.f, eps);
    const art::CoverWindow unknown = art::cover_window(ImVec2(0, 0), ImVec2(100, 100), 0.5f);
    // With no size there is no ratio to crop by; the whole picture is taken and just the 4% margin
    // comes off.
    EXPECT_NEAR(unknown.min.x, 0.04f, eps);
    EXPECT_NEAR(unknown.max.y, 0.96f, eps);
}

TEST(PaintCover, WithoutTiltOneQuadFromTheShrunkWindow)
{
    Painter p;
    // A depth map is present on purpose: with zero tilt there is nothing to shift, so it must not
    // cause a grid.
    p.e.depth[art::index(ArtKind::Cover)] = art::DepthMap{1, 1, {1.f}};
    const Rect rect{{10, 20}, {194, 266}};
    const Painted out = p.paint(rect, ArtKind::Cover, 0, 0);
    ASSERT_EQ(out.vertices.size(), 4u);
    EXPECT_EQ(out.vertices[0].pos.x, 10.f);
    EXPECT_EQ(out.vertices[0].pos.y, 20.f);
    // Vertices run row by row as in the larger grids, so the last of the four is the bottom right
    // corner.
    EXPECT_EQ(out.vertices[3].pos.x, 194.f);
    EXPECT_EQ(out.vertices[3].pos.y, 266.f);
    const art::CoverWindow w = art::cover_window(ImVec2(100, 200), ImVec2(184, 246), 0.5f);
    EXPECT_NEAR(out.vertices[0].uv.x, w.min.x, eps); // no shift
    EXPECT_NEAR(out.vertices[0].uv.y, w.min.y, eps);
    EXPECT_NEAR(out.vertices[3].uv.x, w.max.x, eps);
    EXPECT_NEAR(out.vertices[3].uv.y, w.max.y, eps);
    // White leaves the texture's own colours unchanged.
    EXPECT_EQ(out.vertices[0].col, IM_COL32_WHITE);
}

TEST(PaintCover, UnderTiltNearPartsShiftByTheFullMarginAndFarPartsNotAtAll)
{
    Painter p;
    // White (near) on the left half, black (far) on the right.
    art::DepthMap map{100, 1, std::vector<float>(100, 0.f)};
    // The change from white to black lies in the middle, far from both borders, so the outer
    // columns of the grid read pure 1 and pure 0.
    for (int x = 0; x < 50; ++x) map.values[static_cast<std::size_t>(x)] = 1.f;
    p.e.depth[art::index(ArtKind::Cover)] = map;
    const Rect rect{{0, 0}, {120, 60}}; // 20 × 10 cells of 6 px
    const Painted out = p.paint(rect, ArtKind::Cover, 1, 0);
    // 20 × 10 cells need one more vertex than cells in each direction, and row j starts at index j
    // × 21.
    ASSERT_EQ(out.vertices.size(), 21u * 11u);
    const art::CoverWindow w = art::cover_window(ImVec2(100, 200), ImVec2(120, 60), 0.5f);
    for (int j = 0; j <= 10; ++j) {
        const ImDrawVert& left = out.vertices[static_cast<std::size_t>(j) * 21];
        const ImDrawVert& right = out.vertices[static_cast<std::size_t>(j) * 21 + 20];
        // The shift is tilt × depth × margin. Here the margin is 0.04, so the near edge moves from
        // 0.04 to 0.08 and the far edge stays at 0.96. A full shift still ends inside the picture,
        // which is what the margin is kept for.
        EXPECT_NEAR(left.uv.x, w.min.x + w.margin.x, eps);
        EXPECT_NEAR(right.uv.x, w.max.x, eps);
        // Tilt moves the texture coordinates and leaves the positions on their regular grid, so
        // the card's edges stay put.
        EXPECT_NEAR(left.pos.y, 6.f * j, eps);
    }
    EXPECT_NEAR(out.vertices[1].pos.x, 6.f, eps);
}

// Each layer is painted as its own grid with its own texture, the farthest first so that nearer
// ones cover it. The depth is clamped to the layer's band before it is used as the shift.
TEST(PaintCover, LayersSlideEachWithinItsBandBackToFront)
{
    Painter p;
    p.e.depth[art::index(ArtKind::Hero)] = art::DepthMap{1, 1, {0.9f}};
    const util::RgbaImage strip = arttest::image(31, 10, arttest::solid(0xFFFFFFFF));
    p.e.layers = std::make_shared<const art::HeroLayers>(
        art::HeroLayers{{strip, strip, strip}, {{0.f, 0.3f}, {0.3f, 0.6f}, {0.6f, 1.f}}});
    const Rect rect{{0, 0}, {60, 30}}; // 10 × 5 cells
    const Painted out = p.paint(rect, ArtKind::Hero, 1, 0);
    // Three grids of 11 × 6 = 66 vertices, so layer i starts at vertex i × 66.
    ASSERT_EQ(out.vertices.size(), 3u * 11u * 6u);
    const std::vector<const toolkit::Texture*> layers = ui::art_cache(p.ui.ctx()).layers(p.ui.ctx(), p.e, p.e.layers);
    ASSERT_EQ(layers.size(), 3u);
    ASSERT_EQ(out.textures.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out.textures[i], layers[i]->id());
    const art::CoverWindow w = art::cover_window(ImVec2(310, 100), ImVec2(60, 30), 0.5f);
    // The depth of 0.9 held to [0, 0.3], [0.3, 0.6] and [0.6, 1] gives 0.3, 0.6 and 0.9.
    const float moved[] = {0.3f, 0.6f, 0.9f};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(out.vertices[i * 66].uv.x, w.min.x + moved[i] * w.margin.x, eps) << "layer " << i;

    // Without tilt, or while a staged hero has no preview layers: the hero texture alone.
    const Painted still = p.paint(rect, ArtKind::Hero, 0, 0);
    EXPECT_EQ(still.vertices.size(), 4u);
    // The stored layers belong to the old hero, so they must not be painted over a staged one.
    p.e.staged[art::index(ArtKind::Hero)] = art::StagedArt{};
    const Painted staged = p.paint(rect, ArtKind::Hero, 1, 0);
    EXPECT_EQ(staged.vertices.size(), 11u * 6u);
    ASSERT_EQ(staged.textures.size(), 1u);
    EXPECT_EQ(staged.textures[0], p.texture(ArtKind::Hero).id());

    // A ready preview's layers (and depth) are painted for the staged hero.
    art::DepthArt preview;
    preview.depth = art::DepthMap{1, 1, {0.1f}};
    // The preview replaces both depth and layers. With the stored depth of 0.9 the first shift
    // would be 0.5 of the margin and not 0.1.
    p.e.previews[art::index(ArtKind::Hero)].state = launcher::DepthPreviewState::Ready{
        preview, std::make_shared<const art::HeroLayers>(art::HeroLayers{{strip, strip}, {{0.f, 0.5f}, {0.5f, 1.f}}})};
    const Painted previewed = p.paint(rect, ArtKind::Hero, 1, 0);
    ASSERT_EQ(previewed.vertices.size(), 2u * 66u);
    EXPECT_NEAR(previewed.vertices[0].uv.x, w.min.x + 0.1f * w.margin.x, eps);
    EXPECT_NEAR(previewed.vertices[66].uv.x, w.min.x + 0.5f * w.margin.x, eps); // clamped up into [0.5, 1]
}

// The depth map describes the cover, so it says nothing about another texture. The flat shift is
// half the margin, as for a depth of 0.5; using the map's 1 would shift by the whole margin.
TEST(PaintCover, OtherTexturesGetTheFlatShiftOnly)
{
    Painter p;
    p.e.depth[art::index(ArtKind::Cover)] = art::DepthMap{1, 1, {1.f}};
    const auto banner = p.ui.ctx().create_texture("banner", arttest::image(100, 200, arttest::solid(0xFF000000)));
    ASSERT_TRUE(banner);
    const Painted out = p.paint(Rect{{0, 0}, {60, 60}}, ArtKind::Cover, 1, 0, 0.5f, &*banner);
    ASSERT_EQ(out.vertices.size(), 11u * 11u);
    const art::CoverWindow w = art::cover_window(ImVec2(100, 200), ImVec2(60, 60), 0.5f);
    EXPECT_NEAR(out.vertices[0].uv.x, w.min.x + 0.5f * w.margin.x, eps);
    // The cover itself, with no depth map loaded: the same flat shift.
    p.e.depth[art::index(ArtKind::Cover)].reset();
    EXPECT_NEAR(p.paint(Rect{{0, 0}, {60, 60}}, ArtKind::Cover, 1, 0).vertices[0].uv.x, w.min.x + 0.5f * w.margin.x, eps);
}

// One grid would need 1001 × 101 = 101,101 vertices, while 16-bit indices reach 65,536. The count
// is higher than that because meshes that meet repeat the vertices along their seam.
TEST(PaintCover, AWideBannerIsCutIntoMeshesOneDrawCallCanHold)
{
    Painter p;
    const Rect rect{{0, 0}, {6000, 600}}; // 1000 × 100 cells: more vertices than one call takes
    const Painted out = p.paint(rect, ArtKind::Hero, 0.5f, 0.5f);
    ASSERT_GT(out.vertices.size(), 1001u * 101u);
    float bottom = 0, right = 0;
    for (const ImDrawVert& v : out.vertices) {
        bottom = std::max(bottom, v.pos.y);
        right = std::max(right, v.pos.x);
    }
    // The far edges are compared exactly, so a strip lost at the end of the cutting would show.
    EXPECT_EQ(bottom, 600.f);
    EXPECT_EQ(right, 6000.f);
}

// A vertex is pushed by up to 24 towards or away from a viewer at 900, turned, and projected about
// the card's centre. White gives 900 / 876, so 50 px from the centre becomes 51.4; black gives 900
// / 924. The push fades out over the last fifth of the way to the outline, so at 0.9 half of it,
// 12, is left.
TEST(TiltVertex, PushesOutByDepthRotatesAndProjects)
{
    const art::DepthMap white{1, 1, {1.f}};
    const art::DepthMap black{1, 1, {0.f}};
    const Rect card{{0, 0}, {184, 246}};
    const ImVec2 c = card.center();
    struct Case {
        const char* what;
        const art::DepthMap* depth;
        float t, strength, a, b, k;
        ImVec2 point;
        ImVec2 want;
    } cases[] = {
        {"near the centre over white", &white, 0.5f, 1, 0, 0, 1, {c.x + 50, c.y - 20},
         {c.x + 50 * 900.f / 876.f, c.y - 20 * 900.f / 876.f}},
        {"near the centre over black", &black, 0.5f, 1, 0, 0, 1, {c.x + 50, c.y}, {c.x + 50 * 900.f / 924.f, c.y}},
        {"on the outline the depth fades out", &white, 1, 1, 0, 0, 1.03f, {c.x + 92, c.y}, {c.x + 92 * 1.03f, c.y}},
        {"in the outer fifth, half way", &white, 0.9f, 1, 0, 0, 1, {c.x + 60, c.y},
         {c.x + 60 * 900.f / (900.f - 12.f), c.y}},
        {"no strength, no depth", &white, 0, 0, 0, 0, 1, {c.x + 30, c.y + 30}, {c.x + 30, c.y + 30}},
        {"turned about the vertical axis", &white, 1, 1, 0.1f, 0, 1, {c.x + 100, c.y},
         {c.x + 100 * std::cos(0.1f) * 900.f / (900.f - 100 * std::sin(0.1f)), c.y}},
        {"turned about the horizontal axis", &white, 1, 1, 0, 0.1f, 1, {c.x, c.y + 100},
         {c.x, c.y + 100 * std::cos(0.1f) * 900.f / (900.f - 100 * std::sin(0.1f))}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        art::TiltInputs in;
        in.image = card;
        in.uv = Rect{{0.1f, 0.2f}, {0.9f, 0.8f}};
        in.depth = cs.depth;
        in.strength = cs.strength;
        in.card = card;
        in.angle_a = cs.a;
        in.angle_b = cs.b;
        in.scale = cs.k;
        std::vector<toolkit::Vertex> mesh;
        // The third argument is how far out the vertex lies, 0 at the centre and 1 on the outline;
        // it controls the fading and is not worked out from the point.
        art::tilt_vertex(mesh, cs.point.x, cs.point.y, cs.t, in);
        ASSERT_EQ(mesh.size(), 1u);
        EXPECT_NEAR(mesh[0].pos.x, cs.want.x, 1e-3);
        EXPECT_NEAR(mesh[0].pos.y, cs.want.y, 1e-3);
        // Texture coordinates follow the point before it is moved, and they aren't clamped: x =
        // 192 on a card 184 wide gives 0.935, past the 0.9 of the uv rectangle.
        EXPECT_NEAR(mesh[0].uv.x, 0.1f + 0.8f * cs.point.x / 184.f, eps);
        EXPECT_NEAR(mesh[0].uv.y, 0.2f + 0.6f * cs.point.y / 246.f, eps);
        EXPECT_EQ(mesh[0].color, IM_COL32_WHITE);
    }
}

TEST(TiltVertex, TheCardMeshHas28RingsOutToAFixedOutline)
{
    const Rect card{{0, 0}, {184, 246}};
    std::vector<ImVec2> outline;
    for (int i = 0; i < 28; ++i) {
        const double a = 2 * std::numbers::pi * i / 28;
        // An ellipse inside the card, with one point for each of the 28 directions of the mesh.
        outline.emplace_back(92 + 80 * static_cast<float>(std::cos(a)), 123 + 100 * static_cast<float>(std::sin(a)));
    }
    const art::DepthMap white{1, 1, {1.f}};
    art::TiltInputs in;
    in.image = card;
    in.depth = &white;
    in.strength = 1;
    in.card = card;
    const art::CardMesh mesh = art::card_depth_mesh(outline, in);
    // One centre and 28 rings of 28 points make 785 vertices. The centre joins the first ring with
    // 28 triangles, and the 27 gaps between rings take 28 quads of 6 indices each, 4620 indices in
    // all.
    ASSERT_EQ(mesh.vertices.size(), 1u + 28u * 28u);
    EXPECT_EQ(mesh.indices.size(), 3u * 28u + 6u * 28u * 27u);
    for (std::uint32_t i : mesh.indices) EXPECT_LT(i, mesh.vertices.size());
    // The outermost ring is the outline itself; the centre does not move.
    for (std::size_t i = 0; i < 28; ++i) {
        // The last ring starts at 1 + 27 × 28 = 757. It stays in place under full strength and a
        // white map because the depth has faded to nothing there, so the card keeps its shape.
        EXPECT_NEAR(mesh.vertices[1 + 27 * 28 + i].pos.x, outline[i].x, 1e-3);
        EXPECT_NEAR(mesh.vertices[1 + 27 * 28 + i].pos.y, outline[i].y, 1e-3);
    }
    EXPECT_NEAR(mesh.vertices[0].pos.x, 92.f, 1e-4);
}

// The rows are 0, 1 above and 0.5, 0.5 below. Halfway along the top gives 0.5, and the middle of
// all four is (0 + 1 + 0.5 + 0.5) / 4 = 0.5.
TEST(SampleDepth, IsBilinearBetweenSamples)
{
    const art::DepthMap map{2, 2, {0.f, 1.f, 0.5f, 0.5f}};
    EXPECT_NEAR(art::sample_depth(map, 0.f, 0.f), 0.f, eps);
    EXPECT_NEAR(art::sample_depth(map, 1.f, 0.f), 1.f, eps);
    EXPECT_NEAR(art::sample_depth(map, 0.5f, 0.f), 0.5f, eps);
    EXPECT_NEAR(art::sample_depth(map, 0.5f, 0.5f), 0.5f, eps);
    EXPECT_NEAR(art::sample_depth(map, 0.f, 1.f), 0.5f, eps);
    // An empty map reads as the middle depth, the value at which a vertex is pushed neither in nor
    // out.
    EXPECT_NEAR(art::sample_depth(art::DepthMap{}, 0.3f, 0.3f), 0.5f, eps);
}

} // namespace

namespace {

// The indices drawn with this texture in the last frame.
unsigned indices_with(const toolkit::Headless& ui, ImTextureID texture)
{
    // Adds up over all draw lists and commands, so the total doesn't depend on how ImGui groups
    // them; it is 0 when the texture wasn't drawn.
    unsigned total = 0;
    const ImDrawData* data = ui.draw_data();
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (cmd.TextureId == texture) total += cmd.ElemCount;
    return total;
}

// Checks the choice of mesh in the real card: the dense one needs both a hover and a depth map,
// and the sparse one serves otherwise.
TEST(CoverCard, AHoveredCoverWithADepthMapIsDrawnAsTheDepthMesh)
{
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx()};
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    auto& entry = fx.app().apps[0];
    entry.art_images[art::index(ArtKind::Cover)] = picture(60, 90);
    auto draw = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        const test::PageViews views(fx.app());
        (void)ui::library_cover_card(views.cards, ctx, 0, std::nullopt);
        ImGui::End();
    };
    // 4620 indices here against 588 for the flat mesh, so the count alone tells which one was
    // drawn.
    constexpr unsigned depth_mesh = 3 * 28 + 6 * 28 * 27; // a centre and 28 rings
    constexpr unsigned flat_mesh = 3 * 28 + 6 * 28 * 3;   // a centre and 4 rings
    ui.frames(2, draw);
    const ImTextureID cover = ui::art_texture(ui.ctx(), entry, ArtKind::Cover)->id();
    EXPECT_EQ(indices_with(ui, cover), flat_mesh); // not hovered
    ui.mouse_move(ImVec2(150, 80));
    // Enough frames for the hover to build up, so the flat mesh seen next is due to the missing
    // depth map and not to a hover that has hardly begun.
    ui.frames(20, draw);
    EXPECT_EQ(indices_with(ui, cover), flat_mesh); // hovered, no depth map: it pans
    // Nothing but the depth map changes while the pointer rests, so the switch to the dense mesh
    // comes from it alone.
    entry.depth[art::index(ArtKind::Cover)] = art::DepthMap{1, 1, {1.f}};
    ui.frames(2, draw);
    EXPECT_EQ(indices_with(ui, cover), depth_mesh);
    // Still inside the window but away from the card. The hover fades over several frames, and the
    // count is taken after it has ended.
    ui.mouse_move(ImVec2(390, 390));
    ui.frames(60, draw);
    EXPECT_EQ(indices_with(ui, cover), flat_mesh); // the hover has faded out
}

} // namespace
