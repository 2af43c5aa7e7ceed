/*
 * Drives the side panel without a window and checks what it draws and which actions it pushes.
 * Most tests go through Panel: they put apps, favourites, a search or an open app into its state,
 * run frames, then look up the drawn text and colours. A click or typed text makes the panel push
 * actions; Panel keeps a copy and applies them once the frame is drawn, so the next frame shows
 * their effect. Positions come from the last frame drawn, so frames have to run before the first
 * click.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "main/app.hpp"
#include "main/drain.hpp"
#include "ui/frame.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_vertices.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/side_panel.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using Draw = std::function<void(const toolkit::Context&)>;

CatalogApp panel_app(std::string id, std::string name, std::vector<std::string> topics)
{
    CatalogApp a = test::sample_app(std::move(id), std::move(name));
    a.topics = std::move(topics);
    return a;
}

// The panel in a 264 px column at the display's left edge, as the frame places it, its shapes
// drawn without fringes; what it pushes is kept in `actions` and applied by the drain after each
// frame, as the frame does. The window's choices (the search, the page, the open app page) are
// in `frame`.
struct Panel {
    // Stands before fx, which is built from ui.ctx(): members are initialised in the order of
    // their declaration and destroyed in reverse, so the context exists for as long as fx does.
    toolkit::Headless ui{test::sharp_edges(ui::install_fonts)};
    test::AppFixture fx{ui.ctx()};
    ui::FrameUi frame;
    ui::Actions actions;

    ui::SidePanelView view(const launcher::CoreView& core) const
    {
        return {core, frame.search, frame.selected, frame.page};
    }

    // The returned function holds `this`, so it must not be called once the Panel is gone.
    Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(264, 720));
            ImGui::Begin("side", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // A new list for each frame, so an action is not applied a second time in the next
            // one; `actions` is the record that runs on until a test clears it.
            ui::Actions pushed;
            const launcher::CoreView core = launcher::core_view(fx.app());
            ui::side_panel(frame.side_panel, view(core), ctx, pushed);
            ImGui::End();
            actions.insert(actions.end(), pushed.begin(), pushed.end());
            // Comes after the copy into `actions`, because the list is moved away here, and after
            // ImGui::End, so the state does not change while the panel is drawn from it.
            test::apply_actions(fx.app(), frame, std::move(pushed));
        };
    }
    void frames(int n = 2) { ui.frames(n, draw()); }
    // Clicks the middle of the text as last drawn; `button` counts as in ImGui, 0 left and 1
    // right. The record is emptied first, so it then holds what this click pushed. A missing text
    // ends this function but not the calling test, since ASSERT returns from the function it
    // stands in.
    void click(const std::string& text, int button = 0)
    {
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << text;
        actions.clear();
        ui.click(rect->center(), draw(), button);
    }
    std::vector<std::string> texts() const { return ui.text_strings(); }
    bool shows(const std::string& text) const { return ui.find_text(text) != nullptr; }
};

TEST(SidePanel, NavigationRowsShowTheirPages)
{
    struct Case {
        const char* row;
        ui::Page page;
    } cases[] = {{"Home", ui::Page::Home}, {"Store", ui::Page::Store}, {"Stats", ui::Page::Stats}};
    // One Panel serves all three rows: a click also changes the page, so the next one starts from
    // the page just opened.
    Panel p;
    p.fx.set_apps({test::sample_app("alpha", "Alpha")});
    p.frames();
    for (const auto& c : cases) {
        p.click(c.row);
        ASSERT_EQ(p.actions.size(), 1u) << c.row;
        const auto* show = p.actions[0].get<ui::UiAction::ShowPage>();
        ASSERT_TRUE(show) << c.row;
        EXPECT_EQ(show->page, c.page);
        const auto* label = p.ui.find_text(c.row);
        EXPECT_EQ(label->family, ui::semibold);
        EXPECT_EQ(label->size, 14);
        EXPECT_EQ(label->color, ui::style::text);
    }
    EXPECT_FALSE(p.shows("Ovra HQ")); // needs the social hub
}

TEST(SidePanel, HighlightFollowsThePageUnlessAnAppIsOpen)
{
    Panel p;
    p.fx.set_apps({test::sample_app("alpha", "Alpha")});
    p.fx.app().state.favorites = {"alpha"};
    p.frame.page = ui::Page::Store;
    p.frames();
    // The bounds take in everything drawn in the accent colour, so a size of 3 by 22 also shows
    // that nothing outside the bar has that colour.
    auto bar = p.ui.color_bounds(ui::style::accent);
    ASSERT_TRUE(bar);
    auto store = p.ui.text_rect("Store");
    EXPECT_NEAR(bar->center().y, store->center().y, 1.5);
    EXPECT_NEAR(bar->width(), 3, 0.01);
    EXPECT_NEAR(bar->height(), 22, 0.01);

    // An open app page: its starred row carries the bar, no navigation row does.
    p.frame.selected = 0;
    p.frames();
    // Had the Store row kept its bar as well, the bounds would span both bars and their middle
    // would miss the starred row.
    bar = p.ui.color_bounds(ui::style::accent);
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->center().y, p.ui.text_rect("Alpha")->center().y, 1.5);
    EXPECT_EQ(ui::highlighted_page(p.view(launcher::core_view(p.fx.app()))), std::nullopt);
}

TEST(SidePanel, SearchUsesFullUnicodeCasing)
{
    // Both sides are folded: σοφ finds ΣΟΦΙΑ and ŁÓDŹ finds Łódź, where lowering ASCII letters
    // alone would find neither. LPH shows that a match may start inside the name.
    struct Case {
        const char* name;
        const char* search;
        bool match;
    } cases[] = {
        {"Ærø Quest", "ÆRØ", true},  {"Łódź Racer", "ŁÓDŹ", true}, {"ΣΟΦΙΑ", "σοφ", true},
        {"Alpha", "", true},         {"Alpha", "LPH", true},         {"Alpha", "beta", false},
        {"Çığ", "ÇIĞ", false}, // dotless ı lower-cases to itself; I lower-cases to i
    };
    for (const auto& c : cases) {
        const launcher::LibraryEntry entry(test::sample_app("x", c.name));
        EXPECT_EQ(ui::matches_search(entry, c.search), c.match) << c.name << " / " << c.search;
    }
}

TEST(SidePanel, SearchFiltersTheStarredList)
{
    Panel p;
    p.fx.set_apps({test::sample_app("a", "Ærø Quest"), test::sample_app("b", "Night Drive"),
                   test::sample_app("c", "Łódź Racer")});
    p.fx.app().state.favorites = {"a", "b", "c"};
    p.frames();
    EXPECT_TRUE(p.shows("Ærø Quest"));
    EXPECT_TRUE(p.shows("Night Drive"));
    EXPECT_TRUE(p.shows("GAMES"));
    // The count beside the header follows the filter: 3 starred apps here, 1 once ÆRØ has left one
    // of them.
    EXPECT_TRUE(p.shows("3"));

    p.frame.search = "ÆRØ";
    p.frames();
    EXPECT_TRUE(p.shows("Ærø Quest"));
    EXPECT_FALSE(p.shows("Night Drive"));
    EXPECT_FALSE(p.shows("Łódź Racer"));
    EXPECT_TRUE(p.shows("1"));

    p.frame.search = "zzz";
    p.frames();
    EXPECT_TRUE(p.shows("No starred apps match"));
}

TEST(SidePanel, TypingEditsTheSearchText)
{
    Panel p;
    p.fx.set_apps({test::sample_app("a", "Alpha")});
    p.frames();
    auto hint = p.ui.text_rect("Search library");
    ASSERT_TRUE(hint);
    EXPECT_EQ(p.ui.find_text("Search library")->color, ui::style::text_dim);
    p.ui.click(hint->center(), p.draw());
    // Long enough for the buffer to grow past its first capacity.
    p.ui.type("Ærø and a rather long search text");
    p.frames();
    EXPECT_EQ(p.frame.search, "Ærø and a rather long search text");
    // Typing may push more than one SetSearch; the last is taken because it carries the whole
    // text, not just the letters added.
    const auto* set = p.actions.back().get<ui::UiAction::SetSearch>();
    ASSERT_TRUE(set) << "the text goes to the application as an action";
    EXPECT_EQ(set->text, "Ærø and a rather long search text");

    p.actions.clear();
    p.frames();
    EXPECT_TRUE(p.actions.empty()) << "an unchanged field pushes nothing";
}

TEST(SidePanel, EmptyListHints)
{
    // The hint depends first on whether the catalogue still has a starred app: with none, a search
    // makes no difference, and the id "gone" counts as none. The other hint needs starred apps
    // that the search has filtered out.
    struct Case {
        const char* what;
        std::set<std::string> favorites;
        std::string search;
        const char* hint;
    } cases[] = {
        {"nothing starred", {}, "", "Star games to pin them here"},
        {"nothing starred, a search", {}, "zzz", "Star games to pin them here"},
        {"a starred id gone from the list", {"gone"}, "", "Star games to pin them here"},
        {"three starred, none matching", {"a", "b", "c"}, "zzz", "No starred apps match"},
    };
    for (const auto& c : cases) {
        Panel p;
        p.fx.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta"), test::sample_app("c", "Gamma")});
        p.fx.app().state.favorites = c.favorites;
        p.frame.search = c.search;
        p.frames();
        const auto* hint = p.ui.find_text(c.hint);
        ASSERT_TRUE(hint) << c.what;
        EXPECT_EQ(hint->size, 12.5f);
        EXPECT_EQ(hint->color, ui::style::text_dim);
        EXPECT_FALSE(p.shows("GAMES")) << c.what;
    }
}

TEST(SidePanel, SectionHeadersByCategory)
{
    // No app of the catalogue has a category: one APPS header.
    {
        Panel p;
        // The topic "tools" is not a category, so Beta does not bring in the split into sections.
        p.fx.set_apps({panel_app("a", "Alpha", {}), panel_app("b", "Beta", {"tools"})});
        p.fx.app().state.favorites = {"a", "b"};
        p.frames();
        EXPECT_TRUE(p.shows("APPS"));
        EXPECT_TRUE(p.shows("2"));
        EXPECT_EQ(p.ui.find_text("APPS")->family, ui::semibold);
        EXPECT_EQ(p.ui.find_text("APPS")->size, 11);
        EXPECT_EQ(p.ui.find_text("2")->family, toolkit::proportional);
    }
    // One unstarred app has a category: GAMES / SOFTWARE / OTHER, only the non-empty ones, in order.
    {
        Panel p;
        // Beta and Delta are software but not starred: they cause the split and still get no
        // SOFTWARE header. Alpha has no topics and falls under OTHER.
        p.fx.set_apps({panel_app("a", "Alpha", {}), panel_app("b", "Beta", {"software"}), panel_app("c", "Gamma", {"game"}),
                       panel_app("d", "Delta", {"software"})});
        p.fx.app().state.favorites = {"a", "c"};
        p.frames();
        EXPECT_FALSE(p.shows("APPS"));
        EXPECT_FALSE(p.shows("SOFTWARE"));
        auto games = p.ui.text_rect("GAMES");
        auto other = p.ui.text_rect("OTHER");
        ASSERT_TRUE(games && other);
        EXPECT_LT(games->min.y, p.ui.text_rect("Gamma")->min.y);
        EXPECT_LT(p.ui.text_rect("Gamma")->min.y, other->min.y);
        EXPECT_LT(other->min.y, p.ui.text_rect("Alpha")->min.y);
    }
}

TEST(SidePanel, RowMarkers)
{
    Panel p;
    auto& app = p.fx.app();
    p.fx.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta")});
    app.state.favorites = {"a"};
    // Index 1 is Beta, which is not starred and has no row, so an accent colour found below
    // belongs to a marker on Alpha's row.
    p.frame.selected = 1; // no navigation row carries the accent bar
    p.fx.install("a", "1.0");
    // A reference into app.apps: it holds while that vector is not replaced or resized, so no
    // set_apps may follow in this test.
    auto& entry = app.apps[0];

    // Downloading: the percentage, whatever else holds.
    app.unseen_updates = {"a"};
    // With 1.0 installed, 2.0 is an update, and it is marked unseen too; the running job still
    // takes the marker's place, hence no NEW below.
    entry.newest = test::sample_build("a", "2.0");
    entry.job.state = launcher::InstallJob::Downloading{0.426f};
    p.frames();
    // 0.426 is rounded, not cut: dropping the fraction would show 42%.
    const auto* percent = p.ui.find_text("43%");
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->color, ui::style::accent);
    EXPECT_EQ(percent->family, ui::semibold);
    EXPECT_FALSE(p.shows("NEW"));

    // Failed: the red dot, right-aligned 12 px from the row's right edge.
    entry.job.state = launcher::InstallJob::Failed{"disk full"};
    p.frames();
    auto dot = p.ui.color_bounds(ui::style::danger);
    ASSERT_TRUE(dot);
    // 264 - 8 - 12 - 3 = 241: in from the column's edge by the padding and the inset, then 3 px
    // more to the dot's middle.
    EXPECT_NEAR(dot->center().x, 264 - 8 - 12 - 3, 1.5); // the window's padding is 8
    EXPECT_FALSE(p.shows("43%"));

    entry.job.state = launcher::InstallJob::Installing{};
    p.frames();
    EXPECT_TRUE(p.shows("•••"));

    // No job, an update not looked at yet: the NEW pill; once seen: the blue dot.
    entry.job.state = launcher::InstallJob::None{};
    p.frames();
    const auto* fresh = p.ui.find_text("NEW");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->family, ui::bold);
    EXPECT_EQ(fresh->size, 9.5f);
    EXPECT_TRUE(p.ui.color_bounds(ui::style::success));
    // The newest build is still 2.0 against 1.0 installed; just the unseen mark goes, which turns
    // the pill into the dot.
    app.unseen_updates.clear();
    p.frames();
    EXPECT_FALSE(p.shows("NEW"));
    auto blue = p.ui.color_bounds(ui::style::accent);
    ASSERT_TRUE(blue);
    EXPECT_NEAR(blue->width(), 8, 1.5);

    // Up to date: no marker; the name in the installed colour.
    entry.newest = test::sample_build("a", "1.0");
    p.frames();
    EXPECT_FALSE(p.ui.color_bounds(ui::style::accent));
    EXPECT_EQ(p.ui.find_text("Alpha")->color, ui::style::text);

    // Not installed any more: the muted colour.
    std::filesystem::remove_all(p.fx.install_dir() / "a");
    p.fx.app().check_installed_programs();
    p.frames();
    EXPECT_EQ(p.ui.find_text("Alpha")->color, ui::style::text_secondary);
}

TEST(SidePanel, LongNamesAreCutToTheRow)
{
    Panel p;
    p.fx.set_apps({test::sample_app("a", "The Extraordinarily Long Adventures of Somebody")});
    p.fx.app().state.favorites = {"a"};
    p.frames();
    // Kept in a local because texts() returns a new vector on each call, and begin() and end()
    // have to come from the same one.
    const auto all = p.texts();
    auto it = std::find_if(all.begin(), all.end(), [](const std::string& s) { return s.starts_with("The Extra"); });
    ASSERT_NE(it, all.end());
    EXPECT_TRUE(it->ends_with("…")) << *it;
    EXPECT_LE(p.ui.text_rect(*it)->max.x, 264 - 8 - 12 - 10 + 0.5);
}

TEST(SidePanel, RowClicksOpenAndTheMenuUnstars)
{
    Panel p;
    p.fx.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta")});
    p.fx.app().state.favorites = {"b"};
    p.frames();
    p.click("Beta");
    ASSERT_EQ(p.actions.size(), 1u);
    const auto* open = p.actions[0].get<ui::UiAction::OpenApp>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->app, std::optional<std::string>("b"));

    // The right button opens the row's menu; the frames after it draw the entries, so that the
    // next click can find where they are.
    p.click("Beta", 1);
    p.frames();
    ASSERT_TRUE(p.shows("Unstar"));
    ASSERT_TRUE(p.shows("Open"));
    p.click("Unstar");
    ASSERT_EQ(p.actions.size(), 1u);
    const auto* unstar = p.actions[0].get<ui::UiAction::SetFavorite>();
    ASSERT_TRUE(unstar);
    EXPECT_EQ(unstar->app, "b");
    EXPECT_FALSE(unstar->starred);
}

TEST(SidePanel, ArcOfTheStoreHandle)
{
    // Twelve steps over a half turn of radius 4 give 13 points with both ends: x starts at 10 - 4
    // = 6, y reaches 20 - 4 = 16 at step 6, and x ends at 10 + 4 = 14. A first step past the last
    // gives no points.
    auto points = ui::arc_points(ImVec2(10, 20), 0, 12);
    ASSERT_EQ(points.size(), 13u);
    EXPECT_NEAR(points[0].x, 6, 1e-4);  // a = π: the left end
    EXPECT_NEAR(points[6].y, 16, 1e-4); // a = 3π/2: the top (y grows downward)
    EXPECT_NEAR(points[12].x, 14, 1e-4);
    EXPECT_TRUE(ui::arc_points(ImVec2(0, 0), 3, 2).empty());
}

} // namespace

namespace {

TEST(SidePanel, FadesWhereTheListRunsOn)
{
    Panel p;
    std::vector<CatalogApp> apps;
    // Thirty rows do not fit into 720 px, so the list runs on below the window's edge while it is
    // still at its top.
    for (int i = 0; i < 30; ++i) apps.push_back(test::sample_app(fmt::format("app{}", i), fmt::format("Game {}", i)));
    p.fx.set_apps(apps);
    for (const auto& a : apps) p.fx.app().state.favorites.insert(a.id);
    p.frames();
    // Only the band at the bottom: its lower corners carry the panel shade.
    auto shade = p.ui.color_bounds(ui::style::card);
    ASSERT_TRUE(shade);
    // The shaded corners lie on one line at the window's inner edge, 720 - 8 = 712, so their
    // bounds have next to no height.
    EXPECT_NEAR(shade->max.y, 720 - 8, 1.01);
    EXPECT_LT(shade->height(), 1.01);

    // The wheel acts on what is under the mouse, so the mouse goes over the list first; a negative
    // amount scrolls down.
    p.ui.mouse_move(p.ui.text_rect("Game 3")->center());
    p.ui.mouse_wheel(0, -3);
    p.frames();
    shade = p.ui.color_bounds(ui::style::card);
    ASSERT_TRUE(shade);
    EXPECT_GT(shade->height(), 100); // the top band's upper corners too
}

} // namespace
