/*
 * Puts one app into test core parts, draws its library card in a headless toolkit and checks the
 * recorded texts, colours and texture bounds. The tests change the core, the favourite or the
 * pointer, run some frames, and only then read the result and the drawn shapes, because these
 * describe the latest frames. Pixel values are written as sums that start at the card's corner
 * (20, 20), so each term can be followed. The status line test skips drawing and asks for the text
 * and colour directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "support/core_parts.hpp"
#include "support/drawn_vertices.hpp"
#include "support/page_views.hpp"
#include "support/test_support.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::InstallJob;

// One card of the app at index 0 at (20, 20) of a page window, its shapes drawn without fringes.
struct Card {
    // Members are built before this body runs, so the temporary directory already exists when the
    // core is pointed at it.
    Card() { core.install_dir = programs.path(); }

    // Edges without fringes keep the measured bounds equal to the nominal sizes, which the tight
    // tolerances such as 0.01 px below depend on.
    toolkit::Headless ui{test::sharp_edges(ui::install_fonts)};
    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    // Three states matter: empty means the card offers no star, false means a star that shows on
    // hover, true means a star that shows at rest too.
    std::optional<bool> favorite;
    ui::CardResult result;

    // The returned function captures this card by pointer, so it must not outlive the card.
    toolkit::Headless::Draw draw()
    {
        // The views are rebuilt from the core and the stores on each frame, so a test can edit the
        // core between two calls of frames() and see the change in the next one.
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            const test::PageViews views(core, stores);
            result = ui::library_cover_card(views.cards, ctx, 0, favorite);
            ImGui::End();
        };
    }
    // Two frames are enough for states without animation; tests that wait for a hover effect to
    // finish pass 20.
    void frames(int n = 2) { ui.frames(n, draw()); }
};

TEST(AppStatusLine, ReadsTheEntryTheStateAndTheGames)
{
    // Each setup edits a new core whose app "a" is already at index 0; the expected value holds
    // both the text and its colour.
    struct Case {
        const char* what;
        std::function<void(test::CoreParts&)> setup;
        ui::StatusLine want;
    } cases[] = {
        {"builds not fetched", [](test::CoreParts&) {}, {"Not installed", ui::style::text_secondary}},
        {"fetched, none at all",
         [](test::CoreParts& core) { core.apps[0].builds_loaded = true; },
         {"No builds yet", ui::style::text_dim}},
        {"fetched, none for this machine",
         [](test::CoreParts& core) {
             // The build list is not empty but newest stays unset, which separates "Not on Linux"
             // from "No builds yet".
             auto& e = core.apps[0];
             e.builds_loaded = true;
             gitlab::Build b = test::sample_build("a", "1.0");
             b.os = platform::Os::Windows;
             e.builds = {b};
         },
         {"Not on Linux", ui::style::text_dim}},
        {"fetched, one for this machine",
         [](test::CoreParts& core) {
             // Here newest is set along with the list, so the app counts as available on this
             // machine but not installed.
             auto& e = core.apps[0];
             e.builds_loaded = true;
             e.newest = test::sample_build("a", "1.0");
             e.builds = {*e.newest};
         },
         {"Not installed", ui::style::text_secondary}},
        {"installed", [](test::CoreParts& core) { test::install_program(core, "a", "1.4.2"); }, {"1.4.2", ui::style::text_secondary}},
        {"installed, update",
         [](test::CoreParts& core) {
             test::install_program(core, "a", "1.0");
             core.apps[0].newest = test::sample_build("a", "2.0");
         },
         {"Update available", ui::style::accent}},
        {"installed, folder removed by hand",
         [](test::CoreParts& core) {
             // The install record stays in place; listing the id as missing is what turns the line
             // back to "Not installed" instead of "1.0".
             test::install_program(core, "a", "1.0");
             core.missing_programs.insert("a"); // as the core's last look at the disk found it
         },
         {"Not installed", ui::style::text_secondary}},
        {"downloading",
         [](test::CoreParts& core) {
             // 0.375 is 37.5 %, which must round up to 38; cutting off the fraction would give 37.
             // The job also wins over the installed version.
             test::install_program(core, "a", "1.0");
             core.apps[0].job.state = InstallJob::Downloading{0.375f};
         },
         {"Downloading 38%", ui::style::accent}},
        {"failed, message not shown",
         [](test::CoreParts& core) { core.apps[0].job.state = InstallJob::Failed{"disk full"}; },
         {"Something went wrong", ui::style::danger}},
    };
    for (const auto& c : cases) {
        // A new directory and core for each case keep installs and jobs of one row from reaching
        // the next.
        const test::TempDir programs;
        test::CoreParts core;
        core.install_dir = programs.path();
        // This has to come before the setup, which indexes apps[0].
        core.set_apps({test::sample_app("a", "Alpha")});
        c.setup(core);
        EXPECT_EQ(ui::app_status_line(core.view(), 0), c.want) << c.what;
    }
}

TEST(CoverCard, FavoriteAbsentShowsNoStarAndTheWholeName)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "A Name Far Too Long To Fit Under One Card")});
    c.frames();
    EXPECT_FALSE(c.result.star_shown);
    // Of the 298 px, 246 are the cover and 12 the gap below it, which leaves 40 for the name and
    // the status.
    EXPECT_EQ(c.result.response.rect.height(), 298);
    EXPECT_EQ(c.result.response.rect.width(), 184);
    // The search is for the whole string, so finding it proves that nothing was cut.
    const auto* name = c.ui.find_text("A Name Far Too Long To Fit Under One Card");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->family, ui::semibold);
    EXPECT_EQ(name->size, 15);
    // The name's top is at y 278: the card's top at 20, then the cover and the gap.
    EXPECT_EQ(name->pos.y, 20 + 246 + 12);

    // With a favourite the name is cut to 158 px with "…".
    c.favorite = false;
    // False instead of empty is enough to reserve the star's room: the name gets 184 - 26 = 158 px
    // even while no star is visible.
    c.frames();
    EXPECT_FALSE(c.ui.find_text("A Name Far Too Long To Fit Under One Card"));
    const auto* cut = c.ui.find_text_containing("…");
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->text.starts_with("A Name"));
    EXPECT_LE(c.ui.text_rect(cut->text)->width(), 158);
}

TEST(CoverCard, StarShowsWhenStarredOrHovered)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "Alpha")});
    c.favorite = true;
    // This point is inside the 400 px window but outside the card, which ends at (204, 318), so
    // only the favourite can cause the star.
    c.ui.mouse_move(ImVec2(390, 390));
    c.frames();
    EXPECT_TRUE(c.result.star_shown);
    EXPECT_TRUE(c.ui.color_bounds(IM_COL32(255, 196, 64, 255)));
    // The centre is at x 195, so the 22 px box runs from 184 to 206, 2 px past the card's right
    // edge.
    EXPECT_NEAR(c.result.star_rect.center().x, 20 + 184 - 9, 1e-3);
    EXPECT_NEAR(c.result.star_rect.width(), 22, 1e-3);

    c.favorite = false;
    c.frames();
    EXPECT_FALSE(c.result.star_shown);
    c.ui.mouse_move(ImVec2(100, 100));
    // The star fades in, and its final colour can be found only once the fade has ended.
    c.frames(20);
    EXPECT_TRUE(c.result.star_shown);
    EXPECT_TRUE(c.ui.color_bounds(ui::style::text_secondary)); // fully faded in
}

TEST(CoverCard, UpdateBadgesAndTheDownloadBar)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "Alpha")});
    test::install_program(c.core, "a", "1.0");
    auto& entry = c.core.apps[0];
    entry.newest = test::sample_build("a", "2.0");
    // This set adds the "NEW" badge; "UPDATE" comes from newest 2.0 differing from the installed
    // 1.0.
    c.core.unseen_updates = {"a"};
    c.frames();
    const auto* update = c.ui.find_text("UPDATE");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->family, ui::bold);
    EXPECT_EQ(update->size, 10.5f);
    EXPECT_NEAR(update->pos.x, 20 + 10 + 7, 0.5);
    EXPECT_TRUE(c.ui.find_text("NEW"));
    EXPECT_TRUE(c.ui.find_text("Update available"));

    // Marking the update as seen removes "NEW" alone, since the newer build is still there.
    c.core.unseen_updates.clear();
    c.frames();
    EXPECT_TRUE(c.ui.find_text("UPDATE"));
    EXPECT_FALSE(c.ui.find_text("NEW"));

    // Downloading: a 4 px bar instead of the status text, and no badges.
    entry.job.state = InstallJob::Downloading{0.5f};
    c.frames();
    EXPECT_FALSE(c.ui.find_text("UPDATE"));
    EXPECT_FALSE(c.ui.find_text_containing("Downloading"));
    auto fill = c.ui.color_bounds(ui::style::accent);
    ASSERT_TRUE(fill);
    // Half of the 184 px card width is filled.
    EXPECT_NEAR(fill->width(), 92, 0.01);
    EXPECT_NEAR(fill->height(), 4, 0.01);
    // The bar's top is at y 304, 26 px below the top of the name, in the place of the status line.
    EXPECT_NEAR(fill->min.y, 20 + 246 + 12 + 26, 0.01);

    // A failed download shows the badge again.
    entry.job.state = InstallJob::Failed{"network"};
    c.frames();
    EXPECT_TRUE(c.ui.find_text("UPDATE"));
    EXPECT_TRUE(c.ui.find_text("Something went wrong"));
}

TEST(CoverCard, PlaceholderWithInitialsAsWritten)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "star rally deluxe")});
    c.frames();
    // The initials come from the first two words, in their own lower case; "deluxe" adds nothing.
    // A single word, as in "Tetra" below, gives one letter.
    const auto* initials = c.ui.find_text("sr");
    ASSERT_TRUE(initials);
    EXPECT_EQ(initials->family, ui::bold);
    EXPECT_EQ(initials->size, 58);
    EXPECT_NEAR(c.ui.text_rect("sr")->center().x, 20 + 92, 0.5);
    // Asking again for the same entry must give the texture the card drew, otherwise its id would
    // not be found.
    EXPECT_TRUE(c.ui.texture_bounds(ui::placeholder_texture(c.ui.ctx(), c.core.apps[0]).id()));

    c.core.set_apps({test::sample_app("a", "Tetra")});
    c.frames();
    EXPECT_TRUE(c.ui.find_text("T"));
}

TEST(CoverCard, HoverLiftsTiltsAndLightsTheCard)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "Alpha")});
    // The id is taken once and used to find the cover at rest, lifted and back at rest.
    const auto placeholder = ui::placeholder_texture(c.ui.ctx(), c.core.apps[0]).id();
    c.ui.mouse_move(ImVec2(390, 390));
    c.frames();
    auto rest = c.ui.texture_bounds(placeholder);
    ASSERT_TRUE(rest);
    EXPECT_NEAR(rest->min.y, 20, 0.01);
    EXPECT_NEAR(rest->width(), 184, 0.01);
    EXPECT_FALSE(c.ui.color_bounds(IM_COL32(255, 255, 255, 80)));

    // Pointer at the cover's centre: no tilt, full lift, 3 % larger, glare brightest at the centre.
    c.ui.mouse_move(ImVec2(20 + 92, 20 + 123));
    c.frames(20);
    auto lifted = c.ui.texture_bounds(placeholder);
    ASSERT_TRUE(lifted);
    // 184 × 1.03 is 189.52 px. The centre moves from y 143 to 135, which is the lift of 8 px.
    EXPECT_NEAR(lifted->width(), 184 * 1.03, 0.05);
    EXPECT_NEAR(lifted->center().y, 20 + 123 - 8, 0.05);
    EXPECT_TRUE(c.ui.color_bounds(IM_COL32(255, 255, 255, 80)));

    // The pointer leaves: everything eases back within 0.15 s.
    c.ui.mouse_move(ImVec2(390, 390));
    c.frames(20);
    auto back = c.ui.texture_bounds(placeholder);
    EXPECT_NEAR(back->min.y, 20, 0.01);
    EXPECT_FALSE(c.ui.color_bounds(IM_COL32(255, 255, 255, 80)));
}

TEST(CoverCard, PlatformIconsOfFetchedBuildsFromTheRight)
{
    Card c;
    c.core.set_apps({test::sample_app("a", "Alpha")});
    auto& entry = c.core.apps[0];
    // This is a reference into the cache the card reads, so the assignments below replace the
    // icons it draws. Each 2 × 2 image needs 2 × 2 × 4 = 16 bytes.
    auto& icons = ui::art_cache(c.ui.ctx()).platform_icons(c.ui.ctx());
    icons.linux = c.ui.ctx().create_texture("linux", util::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}).value();
    icons.windows = c.ui.ctx().create_texture("win", util::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}).value();
    icons.macos = c.ui.ctx().create_texture("mac", util::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}).value();
    gitlab::Build windows = test::sample_build("a", "1.0");
    windows.os = platform::Os::Windows;
    // Windows comes first in the list, yet the Linux icon is expected at the far right, so the
    // order on the card does not follow the build order.
    entry.builds = {windows, test::sample_build("a", "1.0")};
    c.frames();
    EXPECT_FALSE(c.ui.texture_bounds(icons.linux.id())); // not fetched yet
    entry.builds_loaded = true;
    c.frames();
    auto lin = c.ui.texture_bounds(icons.linux.id());
    auto win = c.ui.texture_bounds(icons.windows.id());
    ASSERT_TRUE(lin && win);
    EXPECT_FALSE(c.ui.texture_bounds(icons.macos.id()));
    // A 12 px icon centred at x 198 ends exactly at the card's right edge, 204. The next one is 18
    // px further left, which leaves a 6 px gap.
    EXPECT_NEAR(lin->center().x, 20 + 184 - 6, 1e-3);
    EXPECT_NEAR(win->center().x, 20 + 184 - 6 - 18, 1e-3);
    EXPECT_NEAR(lin->width(), 12, 1e-3);
}

} // namespace
