/*
 * Checks the store page and its toolbar: filter chips, count line, sort menu, sections, carousel
 * and the layout of a long library. Tests set the search text, the filters and the core's records
 * directly, draw a headless frame, and then read the drawn text or click it. A click is judged by
 * the actions it pushes; nothing here carries them out, so the filters and the order stay as the
 * test set them. Section order and caching are tested by calling the library functions on the same
 * records. The Toolbar fixture adds a second set of frames over those records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "page_support.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/store.hpp"
#include "ui/style/style.hpp"

namespace {

using test::pushed;
using test::SampleApp;

// Three apps without fresh builds (no carousel), one of each category.
const std::vector<SampleApp> mixed = {
    {"alpha", "Alpha Rally", "game", {platform::Os::Linux}},
    {"beta", "Beta Paint", "software", {platform::Os::Windows}},
    {"gamma", "Gamma Tools", "", {platform::Os::MacOs, platform::Os::Linux}},
};

// The page's callback reads `search` and `store_filters` through `this` at every draw, so a test
// only assigns them and draws again.
struct StorePage : ::testing::Test {
    // The body runs after all members are built, so the temporary directory already has its path.
    StorePage() { core.install_dir = programs.path(); }

    toolkit::Headless ui{ui::install_fonts};
    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    std::string search; // the window's search text and store filters
    library::StoreFilters store_filters;
    test::PageFrames page{ui, core, stores,
                          [this](library::PagesState& own, const test::PageViews&, const toolkit::Context& ctx,
                                 ui::Actions& actions) {
                              // The views passed in carry no choices; these have the fixture's
                              // search and filters.
                              const test::PageViews views(core, stores, {.search = search, .filters = store_filters});
                              library::apps_page(own, views.library, ctx, actions);
                          }};
    // The store's sections for the window's search and filters and the core's order, as the page
    // makes them.
    std::vector<library::AppSection> store_sections()
    {
        // Takes a new view on each call, so the result follows the latest change. The sections
        // hold indices into the core's apps.
        return library::store_sections(core.view(), search, store_filters);
    }
};

TEST(StoreCount, WordsAndFilteredForm)
{
    struct Case {
        std::size_t shown, total;
        bool active;
        std::string text;
    };
    // `active` alone picks the "of" form, even when nothing is left out, as in "1 of 1 app". The
    // plural follows the total: one app is "app", while none and twelve are "apps".
    const Case cases[] = {
        {12, 12, false, "12 apps"}, {3, 12, true, "3 of 12 apps"}, {1, 1, false, "1 app"},
        {1, 1, true, "1 of 1 app"}, {0, 4, true, "0 of 4 apps"},   {0, 0, false, "0 apps"},
    };
    for (const Case& c : cases) EXPECT_EQ(library::count_text(c.shown, c.total, c.active), c.text);
}

TEST_F(StorePage, ChipsPushTheFilterRecordTheyAskFor)
{
    test::set_library(core, mixed);
    // Windows is chosen beforehand so that the cases can show a choice being kept, taken out and
    // added to.
    store_filters.platforms = {platform::Os::Windows};
    page.frame();
    for (const char* chip : {"All", "Installed", "Updates", "macOS", "Windows", "Linux", "Games", "Software", "Other"})
        EXPECT_TRUE(ui.find_text(chip)) << chip;

    struct Case {
        const char* chip;
        library::StoreFilters want;
    };
    // A record lists platforms, kinds and the show filter. Each case starts from Windows alone, as
    // the click before it only pushed a record: "Linux" therefore asks for Windows and Linux,
    // whatever was clicked earlier.
    const Case cases[] = {
        {"Installed", {{platform::Os::Windows}, {}, library::ShowFilter::Installed}},
        {"Updates", {{platform::Os::Windows}, {}, library::ShowFilter::Updates}},
        // A chosen platform is taken out; another is added after it.
        {"Windows", {{}, {}, library::ShowFilter::All}},
        {"Linux", {{platform::Os::Windows, platform::Os::Linux}, {}, library::ShowFilter::All}},
        {"Other", {{platform::Os::Windows}, {AppKind::Uncategorized}, library::ShowFilter::All}},
    };
    for (const Case& c : cases) {
        page.frame();
        page.click_text(c.chip);
        auto filters = pushed<ui::UiAction::SetFilters>(page.actions);
        ASSERT_EQ(filters.size(), 1u) << c.chip;
        EXPECT_EQ(filters[0].filters, c.want) << c.chip;
        // The filter record must be the only action, so a chip may not set off anything else.
        EXPECT_EQ(page.actions.size(), 1u) << c.chip;
    }
}

TEST_F(StorePage, CategoryChipsFollowTheLibrary)
{
    // Two categories and no uncategorized app: there is something to choose between, but nothing
    // for "Other" to show.
    test::set_library(core, {{"a", "A", "game"}, {"b", "B", "software"}});
    page.frame();
    EXPECT_TRUE(ui.find_text("Games"));
    EXPECT_FALSE(ui.find_text("Other"));

    // When every app falls into the same category, a category chip could not narrow the list, so
    // none is drawn.
    test::set_library(core, {{"a", "A", ""}, {"b", "B", ""}});
    page.frame();
    EXPECT_FALSE(ui.find_text("Games"));
    EXPECT_FALSE(ui.find_text("Software"));
    EXPECT_FALSE(ui.find_text("Other"));
}

TEST_F(StorePage, CountLineAndClearFiltersLink)
{
    test::set_library(core, mixed);
    page.frame();
    EXPECT_TRUE(ui.find_text("3 apps"));
    EXPECT_FALSE(ui.find_text("Clear filters"));

    // Only Alpha Rally is a game, which makes one of three.
    store_filters.kinds = {AppKind::Game};
    page.frame();
    EXPECT_TRUE(ui.find_text("1 of 3 apps"));
    const auto* link = ui.find_text("Clear filters");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->color, ui::style::text_secondary);
    EXPECT_FALSE(ui.find_text("No apps match"));
    page.click_text("Clear filters");
    EXPECT_EQ(pushed<ui::UiAction::ClearFilters>(page.actions).size(), 1u);
    EXPECT_EQ(page.actions.size(), 1u);

    // The search text alone is a filter too.
    store_filters = {};
    // The filters were reset just before, so the one match, "Alpha Rally", comes from the search
    // alone, which ignores case.
    search = "rally";
    page.frame();
    EXPECT_TRUE(ui.find_text("1 of 3 apps"));
}

TEST_F(StorePage, NothingShownGivesTheNoMatchBlock)
{
    test::set_library(core, mixed);
    // Nothing is installed, so no app can have an update and the filter leaves none.
    store_filters.show = library::ShowFilter::Updates;
    page.frame();
    EXPECT_TRUE(ui.find_text("0 of 3 apps"));
    EXPECT_TRUE(ui.find_text("No apps match"));
    EXPECT_TRUE(ui.find_text("Try another platform or type, or clear the filters."));
    // Only the block's button says "Clear filters"; the count line has no link.
    int clear = 0;
    // Every drawn text is looked at, since finding one "Clear filters" would not show that there
    // is no second.
    for (const auto& t : ui.texts()) clear += t.text == "Clear filters";
    EXPECT_EQ(clear, 1);
    // With a single such text on the page, this click can only reach the block's button.
    page.click_text("Clear filters");
    EXPECT_EQ(pushed<ui::UiAction::ClearFilters>(page.actions).size(), 1u);
}

TEST(StoreChips, OneRowWithSeparatorsOrWrappedWithout)
{
    // The separators have no text to look for, so they are found by their colour.
    constexpr ImU32 separator = IM_COL32(105, 105, 115, 89);
    // The display size is fixed when the toolkit is built, so each width gets its own toolkit,
    // records and frames.
    for (float width : {1180.f, 520.f}) {
        toolkit::Headless::Options options;
        options.display = ImVec2(width, 900);
        options.setup = ui::install_fonts;
        toolkit::Headless ui(options);
        test::CoreParts core;
        const test::PageStores stores;
        test::set_library(core, mixed);
        // Passing the page function itself picks the constructor that draws with plain views,
        // without search or filters.
        test::PageFrames page(ui, core, stores, library::apps_page);
        page.frame();
        auto all = ui.text_rect("All");
        auto games = ui.text_rect("Games");
        ASSERT_TRUE(all && games);
        if (width > 1000) {
            // Equal tops mean that the first chip and the category chips share one row.
            EXPECT_FLOAT_EQ(all->min.y, games->min.y);
            EXPECT_TRUE(ui.color_bounds(separator));
        } else {
            // Wrapped, the category chips start below the bottom of the first row.
            EXPECT_GT(games->min.y, all->max.y);
            EXPECT_FALSE(ui.color_bounds(separator));
        }
    }
}

TEST_F(StorePage, SearchHidesTheCarousel)
{
    // A copy, because `mixed` is shared by the other tests and must stay without fresh builds.
    auto fresh = mixed;
    // One build published an hour ago is enough to bring up the carousel.
    fresh[0].age = 3600;
    test::set_library(core, fresh);
    page.frame();
    EXPECT_TRUE(ui.find_text("NEW & UPDATED"));
    search = "zzz";
    page.frame();
    EXPECT_FALSE(ui.find_text("NEW & UPDATED"));
    EXPECT_TRUE(ui.find_text("No apps match"));
    EXPECT_TRUE(ui.find_text("0 of 3 apps"));
}

TEST_F(StorePage, RankedOrdersAreOneAppsSection)
{
    // The library order is charlie 0, Alpha 1, bravo 2; the expected indices below refer to it.
    test::set_library(core, {{"c", "charlie", "game"}, {"a", "Alpha", "software"}, {"b", "bravo", "game"}});
    core.state.store_sort = discover::StoreSort::Name;
    auto sections = store_sections();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Apps");
    // By name that is Alpha, bravo, charlie, hence 1, 2, 0.
    EXPECT_EQ(sections[0].apps, (std::vector<std::size_t>{1, 2, 0}));

    core.state.store_sort = discover::StoreSort::MostPlayed;
    core.state.playtime["b"].total_secs = 50;
    core.state.playtime["c"].total_secs = 900;
    sections = store_sections();
    // charlie has 900 seconds and bravo 50; Alpha has no playtime record and comes last, hence 0,
    // 2, 1.
    EXPECT_EQ(sections[0].apps, (std::vector<std::size_t>{0, 2, 1}));

    core.state.store_sort = discover::StoreSort::Featured;
    sections = store_sections();
    // The featured order groups by category. No app is uncategorized, so there are two sections
    // and no third.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Games");
    EXPECT_EQ(sections[1].title, "Software");
}

TEST_F(StorePage, SortPillOpensTheMenuAndRowsPushTheOrder)
{
    test::set_library(core, mixed);
    page.frame();
    // While the menu is shut, the pill's label is what names the current order, and the other
    // orders are not drawn.
    const auto* current = ui.find_text("Featured");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->color, ui::style::text);
    EXPECT_FALSE(ui.find_text("Top rated"));

    page.click_text("Sort");
    // The menu opened by the click is drawn in a further frame before its rows are looked up.
    page.frame();
    for (const char* label : {"Featured", "Top rated", "Most played", "Recently updated", "Name A\u2013Z"})
        EXPECT_TRUE(ui.find_text(label)) << label;
    // Featured is the current order, so this row has the quieter colour of those not chosen.
    EXPECT_EQ(ui.find_text("Top rated")->color, ui::style::text_secondary);

    page.click_text("Name A\u2013Z");
    auto sorts = pushed<ui::UiAction::SetStoreSort>(page.actions);
    ASSERT_EQ(sorts.size(), 1u);
    EXPECT_EQ(sorts[0].sort, discover::StoreSort::Name);
    page.frame();
    EXPECT_FALSE(ui.find_text("Top rated")) << "a chosen row shuts the menu";
}

TEST_F(StorePage, ChoosingTheCurrentOrderOnlyShutsTheMenu)
{
    test::set_library(core, mixed);
    // Set before the first frame, so that both the pill and the menu name this order.
    core.state.store_sort = discover::StoreSort::TopRated;
    page.frame();
    page.click_text("Sort");
    page.frame();
    // The menu's row is the second "Top rated" (the first is the pill's label).
    const toolkit::DrawnText* row = nullptr;
    // There is no break, so the last match wins, and the menu's row is drawn after the pill.
    for (const auto& t : ui.texts())
        if (t.text == "Top rated") row = &t;
    ASSERT_TRUE(row);
    // The heavier font marks the current order and confirms that the row was found, not the pill.
    EXPECT_EQ(row->family, "semibold");
    // Clicked by position because the text occurs twice and a lookup by text could not tell the
    // row from the pill. A few pixels in from the text's corner is inside the row.
    page.click(ImVec2(row->pos.x + 4, row->pos.y + 6));
    EXPECT_TRUE(page.actions.empty());
    page.frame();
    EXPECT_FALSE(ui.find_text("Most played"));
}

TEST_F(StorePage, SecondClickOnThePillShutsTheMenu)
{
    test::set_library(core, mixed);
    page.frame();
    page.click_text("Sort");
    page.frame();
    ASSERT_TRUE(ui.find_text("Most played"));
    // The click lands on the pill while the menu is open: it has to shut the menu and must not
    // open it again in the same go.
    page.click_text("Sort");
    // Two frames, so that a menu opened again by that click would have time to show.
    page.frames(2);
    EXPECT_FALSE(ui.find_text("Most played"));
    EXPECT_TRUE(page.actions.empty());
}

// Five hundred apps: only the rows of cards in view (and the one beyond each edge) are laid out,
// scrolled or not, the page still scrolls to the last card, and a click on it opens that app.
TEST_F(StorePage, FiveHundredAppsLayOutOnlyTheCardsInView)
{
    std::vector<SampleApp> many;
    // Three digits keep the names equally long, so their alphabetical order is the same as their
    // numerical order.
    for (int i = 0; i < 500; ++i) many.push_back({fmt::format("app{:03}", i), fmt::format("App {:03}", i), ""});
    test::set_library(core, many);
    page.frames(2);
    const auto cards_drawn = [&] {
        const auto all = ui.text_strings();
        // The trailing space keeps the count line "500 apps" and a title such as "Apps" out of the
        // count.
        return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("App "); });
    };
    EXPECT_TRUE(ui.find_text("500 apps"));
    EXPECT_TRUE(ui.text_rect("App 000"));
    EXPECT_FALSE(ui.text_rect("App 499")) << "far below the view, so not laid out";
    // A 720-point page shows two or three rows of five 298-point cards.
    EXPECT_GE(cards_drawn(), 5);
    // At most three rows in view and one beyond each edge make five rows of five cards, 25.
    EXPECT_LE(cards_drawn(), 25);

    // The wheel scrolls what is under the mouse, so the pointer has to be over the cards first.
    ui.mouse_move(ImVec2(590, 600));
    // Scrolls until the last card is laid out. The limit of 60 rounds makes a page that never gets
    // there fail at the assertion below instead of looping forever.
    for (int i = 0; i < 60 && !ui.text_rect("App 499"); ++i) {
        ui.mouse_wheel(0, -20);
        page.frame();
    }
    page.frames(2);
    const auto last = ui.text_rect("App 499");
    ASSERT_TRUE(last) << "the page scrolls to its last card";
    // The end of the page has to bring the card's name wholly above the lower edge, not just into
    // the extra row that is laid out beyond it.
    EXPECT_LE(last->max.y, 720);
    EXPECT_FALSE(ui.text_rect("App 000"));
    EXPECT_GE(cards_drawn(), 5);
    EXPECT_LE(cards_drawn(), 25) << "scrolled to the end, still only the rows in view";

    // The action names the app by its id, which shows that a card far down the list still belongs
    // to the right app.
    page.click(last->center());
    const auto opened = pushed<ui::UiAction::OpenApp>(page.actions);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].app, "app499");
}

// The sections are made again when something they read changes, not on every frame. What the
// core itself changes (a job event, the drained actions) is in ../store_sections_core_test.cpp.
TEST_F(StorePage, SectionsAreMadeAgainOnlyWhenWhatTheyReadChanges)
{
    test::set_library(core, mixed);
    // The time is a plain variable, so it moves only when a case moves it and the real clock
    // cannot cause a remake.
    std::int64_t now = 1'700'000'000;
    library::SectionsCache cache;
    int made = 0;
    // Builds the key from the present state and returns whether the sections were made again;
    // `made` counts the calls of the function that makes them.
    const auto refresh = [&] {
        const launcher::CoreView view = core.view();
        const library::ListKey key = library::list_key(view, search, store_filters, now);
        return library::refresh_sections(cache, key, view, [&] {
            ++made;
            return store_sections();
        });
    };
    EXPECT_TRUE(refresh());
    EXPECT_FALSE(refresh()) << "nothing changed";
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cache.ids, (std::vector<std::string>{"alpha", "beta", "gamma"}));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes add up: each case runs on top of those before it, and has to alter the key from
    // whatever they left. Adding 60 seconds always reaches the next minute, whatever second the
    // time started on.
    const Case cases[] = {
        {"the search text", [&] { search = "rally"; }},
        {"a filter", [&] { store_filters.kinds = {AppKind::Game}; }},
        {"the order", [&] { core.state.store_sort = discover::StoreSort::Name; }},
        {"an install", [&] { test::install_program(core, "alpha", "1.0"); }},
        {"the minute", [&] { now += 60; }},
        {"another catalogue", [&] { test::set_library(core, {{"x", "Xylo", "game"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(refresh());
        // A second call without a change must find the new key stored; otherwise the sections
        // would be made on every frame.
        EXPECT_FALSE(refresh());
    }
    EXPECT_EQ(cache.sections, store_sections());

    // Frames of the page keep what they made while nothing changes.
    page.frames(3);
    const auto* kept = page.own.store.sections.data();
    ui.mouse_move(ImVec2(590, 600));
    ui.mouse_wheel(0, -2);
    page.frames(3);
    EXPECT_EQ(page.own.store.sections.data(), kept);
}

// `bar` draws the toolbar alone, in a strip 552 px wide and 40 px high, over the records of
// StorePage. It has an action list of its own, so its clicks are checked in `bar.actions` and not
// in `page.actions`.
struct Toolbar : StorePage {
    test::PageFrames bar{ui, core, stores,
                         [](const test::PageViews& views, const toolkit::Context& ctx, ui::Actions& actions) {
                             library::update_toolbar(views.core, ctx, {ImVec2(600, 24), ImVec2(1152, 64)}, actions);
                         }};
};

TEST_F(Toolbar, RefreshAloneUntilAppsHaveUpdates)
{
    test::set_library(core, mixed);
    bar.frame();
    // Nothing is installed yet, so there is nothing to update.
    EXPECT_FALSE(ui.find_text_containing("Update all"));
    auto icon = ui.text_rect("⟳");
    ASSERT_TRUE(icon);
    bar.click(icon->center());
    EXPECT_EQ(pushed<ui::UiAction::CheckForUpdates>(bar.actions).size(), 1u);

    // Beta has no build for this machine, so nothing to update it to.
    for (const char* id : {"alpha", "beta", "gamma"}) test::install_program(core, id, "0.9");
    bar.frame();
    // Alpha and Gamma are installed at 0.9 and have a 1.0 build for Linux, which makes two. Beta's
    // only build is for Windows, so set_library gave it no newest build.
    ASSERT_TRUE(ui.find_text("Update all  (2)"));
    bar.click_text("Update all  (2)");
    EXPECT_EQ(pushed<ui::UiAction::UpdateAll>(bar.actions).size(), 1u);
    EXPECT_EQ(bar.actions.size(), 1u);

    // An update under way no longer counts; with none left to start the button goes.
    for (auto& entry : core.apps)
        if (entry.app.id == "alpha") entry.job.state = launcher::InstallJob::Downloading{};
    bar.frame();
    // Alpha is downloading, which leaves Gamma.
    EXPECT_TRUE(ui.find_text("Update all  (1)"));
    // Now Gamma is under way too, and the count falls to zero.
    for (auto& entry : core.apps) entry.job.state = launcher::InstallJob::Downloading{};
    bar.frame();
    EXPECT_FALSE(ui.find_text_containing("Update all"));
}

} // namespace
