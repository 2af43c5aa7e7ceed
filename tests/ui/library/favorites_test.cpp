/*
 * Checks the starring controls of the library: the star outline's geometry, the round star button,
 * the menu entries and the hint text. The interface tests run headless: a page calls the control's
 * draw function in each frame, the test finds what was painted by colour or text, clicks it, and
 * reads the requests from the page's action list. Starring is checked as a request carrying the
 * wanted state, so a test that needs an app to be starred already sets that state itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "page_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/favorites.hpp"
#include "ui/style/style.hpp"

namespace {

using test::pushed;

TEST(StarShape, TenPointsFromStraightUpInnerAtFortyFivePercent)
{
    auto points = library::star_points(ImVec2(50, 50), 10);
    EXPECT_NEAR(points[0].x, 50, 1e-4);
    // Screen y grows downwards, so the tip straight above the centre lies at 50 - 10 = 40.
    EXPECT_NEAR(points[0].y, 40, 1e-4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        float r = std::hypot(points[i].x - 50, points[i].y - 50);
        // Tips and inner corners alternate: even points lie at the full radius 10, odd ones at 45%
        // of it, 4.5.
        EXPECT_NEAR(r, i % 2 == 0 ? 10.f : 4.5f, 1e-4) << i;
    }
    // Point 2 is the upper right tip: 72° clockwise from the top.
    EXPECT_GT(points[2].x, 50);
    EXPECT_LT(points[2].y, 50);
}

// The page is built from the other three members, so it must stay declared after them: members are
// constructed in declaration order.
struct StarButton : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    test::PageStores stores;
    test::PageFrames page{ui, core, stores,
                          [](const test::PageViews& views, const toolkit::Context& ctx, ui::Actions& actions) {
                              // Index 1 is the second app from SetUp, so the test expects "beta"
                              // and would notice a button that always took the first app.
                              library::star_button(views.core, ctx, 1, ImGui::GetWindowDrawList(), actions,
                                                   ImVec2(100, 200));
                          }};
    void SetUp() override { core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")}); }
};

TEST_F(StarButton, ClickTogglesThroughSetFavorite)
{
    page.frame();
    auto circle = ui.color_bounds(IM_COL32(0, 0, 0, 130));
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->width(), 36, 1.5);
    EXPECT_FALSE(ui.color_bounds(ui::style::favourite_star));

    // Hovering darkens the circle and brightens the outline; nothing is pushed.
    page.hover(circle->center());
    EXPECT_TRUE(ui.color_bounds(IM_COL32(0, 0, 0, 200)));
    EXPECT_TRUE(ui.color_bounds(ui::style::text));
    EXPECT_TRUE(page.actions.empty());

    page.click(circle->center());
    auto set = pushed<ui::UiAction::SetFavorite>(page.actions);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].app, "beta");
    EXPECT_TRUE(set[0].starred);

    // Put in by hand so that the next frame draws the starred look and the same click now asks for
    // the opposite.
    core.state.favorites.insert("beta");
    page.frame();
    EXPECT_TRUE(ui.color_bounds(ui::style::favourite_star));
    page.click(circle->center());
    set = pushed<ui::UiAction::SetFavorite>(page.actions);
    // Still one entry: the request from the first click is no longer in the list.
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FALSE(set[0].starred);
}

TEST(StarMenus, CardAndSidebarEntries)
{
    toolkit::Headless ui(ui::install_fonts);
    test::CoreParts core;
    const test::PageStores stores;
    core.set_apps({test::sample_app("alpha", "Alpha")});
    struct Case {
        std::function<void(const toolkit::Context&, ui::Actions&)> menu;
        const char* entry;
        bool starred; // what SetFavorite asks for
    };
    const Case cases[] = {
        {[](const toolkit::Context& c, ui::Actions& a) { library::card_menu(c, a, "alpha", false); }, "Star", true},
        {[](const toolkit::Context& c, ui::Actions& a) { library::card_menu(c, a, "alpha", true); }, "Unstar", false},
        {[](const toolkit::Context& c, ui::Actions& a) { library::sidebar_item_menu(c, a, "alpha"); }, "Unstar", false},
    };
    for (const Case& c : cases) {
        test::PageFrames page(ui, core, stores,
                              [&](const test::PageViews&, const toolkit::Context& ctx, ui::Actions& actions) {
                                  c.menu(ctx, actions);
                              });
        page.frame();
        EXPECT_TRUE(ui.find_text("Open"));
        page.click_text(c.entry);
        auto set = pushed<ui::UiAction::SetFavorite>(page.actions);
        ASSERT_EQ(set.size(), 1u) << c.entry;
        EXPECT_EQ(set[0].starred, c.starred);
        page.frame();
        page.click_text("Open");
        ASSERT_EQ(pushed<ui::UiAction::OpenApp>(page.actions).size(), 1u);
    }
}

TEST(StarHint, TextDependsOnWhetherAnythingIsStarred)
{
    EXPECT_EQ(library::star_hint(false), "Star games to pin them here");
    EXPECT_EQ(library::star_hint(true), "No starred apps match");
}

} // namespace
