// The page area: tiles and cards where the layout puts them, the focus animation, the scrolls
// that keep the focused item in view, hover and clicks.

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "draw_fixture.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/draw_parts.hpp"

namespace {

using namespace std::chrono_literals;
using bigpicture::Tab;
using test::BigPictureScreen;
namespace draw = bigpicture::draw;
namespace click = bigpicture::click;


std::vector<CatalogApp> apps(int n)
{
    std::vector<CatalogApp> out;
    for (int i = 0; i < n; ++i) out.push_back(test::sample_app(fmt::format("app{:02}", i), fmt::format("App {:02}", i)));
    return out;
}

TEST(BigPicturePage, GridTilesNamesAndTheirColours)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                   test::sample_app("gamma", "Gamma")});
    s.install("alpha", "1.0");
    s.install("beta", "1.0");
    s.record.tab = Tab::Library;
    for (int i = 0; i < 20; ++i) s.draw(); // the focus animation settles

    // At W = 1280 the pitch is 196.8; tiles from y 212, 224 high; names 14 below (+6 focused).
    const auto alpha = s.ui.find_text("Alpha");
    const auto beta = s.ui.find_text("Beta");
    ASSERT_TRUE(alpha && beta);
    EXPECT_NEAR(alpha->pos.x, 64, 0.5);
    EXPECT_NEAR(s.ui.text_rect("Alpha")->min.y, 212 + 224 + 14 + 6, 1.0);
    EXPECT_EQ(alpha->color, IM_COL32_WHITE); // focused
    EXPECT_NEAR(beta->pos.x, 64 + 196.8, 0.5);
    EXPECT_NEAR(s.ui.text_rect("Beta")->min.y, 212 + 224 + 14, 1.0);
    EXPECT_EQ(beta->color, draw::mix(ui::style::text_secondary, IM_COL32_WHITE, 0.6f)); // installed: 60 % of the way to white
    EXPECT_FALSE(s.ui.find_text("Gamma"));                     // not installed: not in the Library

    // The focused tile carries the highlight, grown with its zoom (6 %).
    ASSERT_TRUE(s.record.highlight);
    const auto& h = *s.record.highlight;
    EXPECT_NEAR(h.max_x - h.min_x, 168 * 1.06, 0.5);
    EXPECT_NEAR((h.min_y + h.max_y) / 2, 212 + 112, 0.5);

    // In the Store an uninstalled app's name is grey until focused.
    s.record.tab = Tab::Store;
    s.record.focus_in_page = false;
    for (int i = 0; i < 20; ++i) s.draw();
    EXPECT_EQ(s.ui.find_text("Gamma")->color, ui::style::text_secondary);
}

// A picture of one colour, w × h.
launcher::ArtImage picture(int w, int h, std::uint8_t grey)
{
    return std::make_shared<const util::RgbaImage>(
        util::RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), grey)});
}

// Tiles show the loaded cover (white when installed, grey when not), else the placeholder; the
// hero band shows the page's hero, else its cover under a shade.
TEST(BigPicturePage, TilesAndTheHeroBandShowTheLoadedArt)
{
    BigPictureScreen s(ImVec2(1280, 720), BigPictureScreen::Edges::Sharp);
    s.core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                   test::sample_app("gamma", "Gamma")});
    s.install("alpha", "1.0");
    auto& apps = s.core.apps;
    const auto cover = art::index(art::ArtKind::Cover), hero = art::index(art::ArtKind::Hero);
    apps[0].art_images[cover] = picture(60, 80, 200);
    apps[0].art_images[hero] = picture(160, 60, 120);
    apps[1].art_images[cover] = picture(60, 80, 90);
    const toolkit::Context& ctx = s.ui.ctx();
    auto texture = [&](std::size_t i, art::ArtKind kind) {
        const toolkit::Texture* t = ui::art_texture(ctx, apps[i], kind);
        return t ? t->id() : ImTextureID{};
    };
    // The colours of the vertices of a texture (an anti-aliased fringe at alpha 0 left out).
    auto tints = [&](ImTextureID id) {
        std::vector<ImU32> out;
        const ImDrawData* data = s.ui.draw_data();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.GetTexID() != id) continue;
                for (unsigned e = 0; e < cmd.ElemCount; ++e)
                    if (const ImU32 c = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + e] + cmd.VtxOffset].col;
                        c & IM_COL32_A_MASK)
                        out.push_back(c);
            }
        }
        return out;
    };

    s.record.tab = Tab::Store;
    s.record.focus_in_page = false; // tiles at their own size
    s.draw();
    ASSERT_NE(texture(0, art::ArtKind::Cover), ImTextureID{});
    const auto alpha = s.ui.texture_bounds(texture(0, art::ArtKind::Cover));
    ASSERT_TRUE(alpha);
    EXPECT_NEAR(alpha->min.x, 64, 0.01);
    EXPECT_NEAR(alpha->min.y, 212, 0.01);
    EXPECT_NEAR(alpha->max.x, 64 + 168, 0.01);
    EXPECT_NEAR(alpha->max.y, 212 + 224, 0.01);
    ASSERT_FALSE(tints(texture(0, art::ArtKind::Cover)).empty());
    for (ImU32 c : tints(texture(0, art::ArtKind::Cover))) EXPECT_EQ(c, IM_COL32_WHITE) << "installed";
    const auto beta = s.ui.texture_bounds(texture(1, art::ArtKind::Cover));
    ASSERT_TRUE(beta);
    EXPECT_NEAR(beta->min.x, 64 + 196.8, 0.01);
    ASSERT_FALSE(tints(texture(1, art::ArtKind::Cover)).empty());
    for (ImU32 c : tints(texture(1, art::ArtKind::Cover))) EXPECT_EQ(c, IM_COL32(175, 175, 175, 255)) << "not installed";
    // Gamma has no art: its placeholder fills the tile, its initial on it.
    const auto gamma = s.ui.texture_bounds(ui::placeholder_texture(ctx, apps[2]).id());
    ASSERT_TRUE(gamma);
    EXPECT_NEAR(gamma->min.x, 64 + 2 * 196.8, 0.01);
    EXPECT_TRUE(s.ui.find_text("G"));

    // Alpha's page: its hero across the band, through the cover painter (flat: the texture's
    // window is its middle 92 %).
    s.record.details = bigpicture::AppDetails{"alpha", {}};
    s.draw();
    const bigpicture::PageLayout layout = bigpicture::big_picture_pages(s.view(), s.record, 1280, 720);
    ASSERT_TRUE(layout.app);
    const auto band = s.ui.texture_bounds(texture(0, art::ArtKind::Hero));
    ASSERT_TRUE(band);
    EXPECT_NEAR(band->min.x, 0, 0.01);
    EXPECT_NEAR(band->max.x, 1280, 0.01);
    EXPECT_NEAR(band->min.y, 0, 0.01);
    EXPECT_NEAR(band->max.y, layout.hero_height + 40, 0.01);
    EXPECT_FALSE(s.colour_in(IM_COL32(0, 0, 0, 120), {ImVec2(0, 0), ImVec2(1280, 720)}));

    // Beta's page has only a cover: it fills the band under a shade.
    s.record.details = bigpicture::AppDetails{"beta", {}};
    s.draw();
    const auto covered = s.ui.texture_bounds(texture(1, art::ArtKind::Cover));
    ASSERT_TRUE(covered);
    EXPECT_NEAR(covered->width(), 1280, 0.01);
    EXPECT_TRUE(s.colour_in(IM_COL32(0, 0, 0, 120), {ImVec2(0, 0), ImVec2(1280, 720)}));
}

TEST(BigPicturePage, ADownloadShowsItsBarAndHidesTheUpdateBadge)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    s.install("alpha", "1.0");
    s.core.apps[0].newest = test::sample_build("alpha", "2.0");
    s.record.tab = Tab::Library;
    s.record.focus_in_page = false; // the tile stays at its own size
    s.draw();
    EXPECT_TRUE(s.ui.find_text("UPDATE"));
    const ImU32 blue = IM_COL32(0x00, 0x74, 0xe4, 255);
    const toolkit::Rect tile{ImVec2(64, 212), ImVec2(64 + 168, 212 + 224)};
    const auto badge = s.colour_in(blue, tile);
    ASSERT_TRUE(badge);
    EXPECT_NEAR(badge->min.x, 64 + 10, 1.0);
    EXPECT_NEAR(badge->min.y, 212 + 10, 1.0);

    s.core.apps[0].job.state = launcher::InstallJob::Downloading{0.5f};
    s.draw();
    EXPECT_FALSE(s.ui.find_text("UPDATE"));
    // The bar: a track 10 in from the tile's sides, filled over half its width.
    const auto fill = s.colour_in(blue, tile);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->min.x, 64 + 10, 1.0);
    EXPECT_NEAR(fill->width(), (168 - 20) * 0.5, 1.5);
    EXPECT_NEAR(fill->min.y, 212 + 224 - 16, 1.0);
    EXPECT_NEAR(fill->max.y, 212 + 224 - 10, 1.0);
}

TEST(BigPicturePage, ScrollingKeepsTheFocusInView)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps(apps(14));
    for (int i = 0; i < 14; ++i) s.core.apps[i].newest = test::sample_build(fmt::format("app{:02}", i), "1.0");
    auto settle = [&] {
        for (int i = 0; i < 80; ++i) s.draw();
    };
    // Home: the hero's row at the very top; New & updated (row 1 here) 94 below its top.
    auto layout = [&] { return bigpicture::big_picture_pages(s.view(), s.record, 1280, 720); };
    auto& grid = s.record.tab_focus[0];
    settle();
    EXPECT_EQ(s.record.page_scroll, 0);
    ASSERT_GE(layout().rows.size(), 2u);
    const auto shelf = layout().rows[1];
    ASSERT_TRUE(shelf.horizontal);
    grid.row = 1;
    grid.col = 0;
    settle();
    const float max_scroll = std::max(layout().content_height - 720, 0.0f);
    EXPECT_NEAR(s.record.page_scroll, std::clamp(shelf.top - 94, 0.0f, max_scroll), 0.01);

    // Sideways only once the item's right edge passes W − 154; column 0 scrolls fully back.
    grid.col = 2;
    settle();
    const float right2 = shelf.items[2].rect.max_x;
    EXPECT_EQ(s.record.row_scroll[1], right2 > 1280 - 154 ? right2 - (1280 - 154) : 0);
    grid.col = 6;
    settle();
    EXPECT_NEAR(s.record.row_scroll[1], shelf.items[6].rect.max_x - (1280 - 154), 0.01);
    grid.col = 0;
    settle();
    EXPECT_EQ(s.record.row_scroll[1], 0);

    // Onto the tab strip the page glides back to its top; a short page never scrolls.
    s.record.focus_in_page = false;
    settle();
    EXPECT_EQ(s.record.page_scroll, 0);
    s.record.tab = Tab::Library;
    s.install("app00", "1.0");
    s.record.focus_in_page = true;
    settle();
    EXPECT_EQ(s.record.page_scroll, 0);
}

TEST(BigPicturePage, TheNewPageKeyResetsTheScrolls)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps(apps(14));
    for (int i = 0; i < 14; ++i) s.core.apps[i].newest = test::sample_build(fmt::format("app{:02}", i), "1.0");
    s.record.tab_focus[0].row = 1;
    s.record.tab_focus[0].col = 8;
    for (int i = 0; i < 80; ++i) s.draw();
    ASSERT_GT(s.record.page_scroll, 0);
    ASSERT_GT(s.record.row_scroll[1], 0);
    s.record.tab = Tab::Store;
    s.draw();
    EXPECT_EQ(s.record.last_view->first, Tab::Store);
    EXPECT_LT(s.record.page_scroll, 1); // from 0, easing toward the Store's own target
    for (float v : s.record.row_scroll) EXPECT_EQ(v, 0);
}

TEST(BigPicturePage, HoverMovesTheFocusOnlyWhenThePointerMoves)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps(apps(3));
    s.record.tab = Tab::Store;
    auto& grid = s.record.tab_focus[2];
    // The pointer arrives (its first position has no motion yet), then moves over the second
    // tile (64 + 196.8 … + 168, 212 … 436).
    s.ui.mouse_move(ImVec2(640, 650));
    s.draw();
    s.ui.mouse_move(ImVec2(64 + 196.8f + 80, 300));
    s.draw();
    EXPECT_EQ(grid.col, 1u);
    // The keys move the focus away; the still pointer does not take it back.
    grid.col = 2;
    grid.last_col = 2;
    s.draw();
    s.draw();
    EXPECT_EQ(grid.col, 2u);
    // Moving over the first tile takes it.
    s.ui.mouse_move(ImVec2(64 + 80, 300));
    s.draw();
    EXPECT_EQ(grid.col, 0u);
    EXPECT_TRUE(s.record.focus_in_page);
}

TEST(BigPicturePage, ClicksOnItemsTabsAndMenuRows)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps(apps(3));
    s.record.tab = Tab::Store;
    s.draw();
    auto click_at = [&](ImVec2 at) {
        bigpicture::BigPictureClick got = click::Nothing{};
        s.ui.mouse_move(at);
        s.draw();
        s.ui.mouse_button(0, true);
        s.draw();
        s.ui.mouse_button(0, false);
        got = s.draw();
        return got;
    };
    EXPECT_EQ(click_at(ImVec2(64 + 2 * 196.8f + 20, 250)), (bigpicture::BigPictureClick{click::ItemClicked{0, 2}}));
    const auto library = s.ui.text_rect("Library");
    ASSERT_TRUE(library);
    EXPECT_EQ(click_at(library->center()), (bigpicture::BigPictureClick{click::TabClicked{1}}));

    // With the menu open, items and tabs take no clicks; its rows do.
    s.record.menu = bigpicture::big_picture_menu();
    EXPECT_EQ(click_at(library->center()), (bigpicture::BigPictureClick{click::Nothing{}}));
    const auto volume = s.ui.text_rect("Volume");
    ASSERT_TRUE(volume);
    EXPECT_EQ(click_at(volume->center()), (bigpicture::BigPictureClick{click::MenuRowClicked{2}}));
}

TEST(BigPicturePage, FriendAndLanCardsShowJoinOnlyWhenJoinable)
{
    BigPictureScreen s(ImVec2(1280, 720));
    s.core.set_apps({test::sample_app("alpha", "Alpha")});
    social::UserSummary online;
    online.id = 7;
    online.username = "ada";
    online.display_name = "Ada Lovelace";
    online.presence.online = true;
    online.presence.activity = social::Activity{};
    online.presence.activity->app = "alpha";
    social::UserSummary offline = online;
    offline.id = 8;
    offline.display_name = "Bob Offline";
    offline.presence = {};

    bigpicture::PageLayout layout;
    layout.rows.push_back({});
    layout.rows[0].items.push_back({bigpicture::item::FriendCard{online}, bigpicture::target::JoinFriend{7},
                                    bigpicture::Box{64, 212, 433, 308}});
    layout.rows[0].items.push_back({bigpicture::item::FriendCard{offline}, bigpicture::target::JoinFriend{8},
                                    bigpicture::Box{455, 212, 824, 308}});
    layout.rows[0].items.push_back({bigpicture::item::LanCard{"Carol", "Hosting on your network · Join", {}, true},
                                    bigpicture::target::JoinLan{"lan://x", 0}, bigpicture::Box{846, 212, 1226, 280}});
    layout.rows[0].top = 212;
    layout.rows[0].bottom = 308;
    layout.content_height = 400;
    s.record.focus_in_page = false;
    s.draw(layout);

    // Online without a join address: no JOIN; the name in main text, the offline one grey.
    EXPECT_EQ(s.ui.find_text("Ada Lovelace")->color, IM_COL32(0xf5, 0xf5, 0xf7, 255));
    EXPECT_EQ(s.ui.find_text("Bob Offline")->color, ui::style::text_secondary);
    const auto ada = s.ui.text_rect("Ada Lovelace");
    EXPECT_NEAR(ada->min.x, 64 + 48 + 30 + 18, 0.5);
    EXPECT_NEAR(ada->center().y, 260 - 12, 1.5);
    // The LAN card is joinable: one JOIN, its right edge 16 from the card's.
    int joins = 0;
    for (const auto& t : s.ui.texts()) joins += t.text == "JOIN";
    EXPECT_EQ(joins, 1);
    const auto join = s.ui.text_rect("JOIN");
    EXPECT_NEAR(join->max.x, 1226 - 16 - 11, 1.0);
    // Initials stand in for a person without a picture.
    EXPECT_TRUE(s.ui.find_text("C"));
}

} // namespace
