/*
 * Checks how the library page groups catalog apps into titled sections, filters them, and draws
 * them as cards. The first two tests call the library functions directly on a core view and
 * compare indices into the catalog. The others draw through a headless toolkit, then read back the
 * texts, rectangles and colours of the last frame, so frames must run before a measurement is
 * taken. Clicks are aimed from those measurements, and their outcome is read from the pushed
 * actions, which nothing here applies to the core.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "support/page_views.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/sections.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using library::AppSection;

// Starts from the shared sample app and replaces just the topics, which are what these tests vary
// to move an app from one kind to another.
CatalogApp app_of(std::string id, std::string name, std::vector<std::string> topics)
{
    CatalogApp a = test::sample_app(std::move(id), std::move(name));
    a.topics = std::move(topics);
    return a;
}

// The views copy no text, so they are compared while the sections still exist. A temporary passed
// straight in, as in the filter check below, lives until the end of the whole expression.
std::vector<std::string_view> titles(const std::vector<AppSection>& sections)
{
    std::vector<std::string_view> out;
    for (const auto& s : sections) out.push_back(s.title);
    return out;
}

TEST(Sections, OneAppsSectionWithoutCategoriesElseByKind)
{
    test::CoreParts core;
    // "tools" names no category, so Beta counts as uncategorized just like Alpha, and both land in
    // the single "Apps" section by catalog index.
    core.set_apps({app_of("a", "Alpha", {}), app_of("b", "Beta", {"tools"})});
    auto plain = library::sections(core.view(), "", {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], (AppSection{"Apps", {0, 1}}));
    // The one section stays even when the filters leave it empty.
    EXPECT_EQ(library::sections(core.view(), "zzz", {}), (std::vector<AppSection>{{"Apps", {}}}));

    // Topics match in any case: "GAME" puts Delta beside Gamma, giving Games the indices 2 and 3.
    // The sections come out in the fixed order Games, Software, Other, although the catalog starts
    // with the uncategorized app.
    core.set_apps({app_of("a", "Alpha", {}), app_of("b", "Beta", {"software"}), app_of("c", "Gamma", {"game"}),
                   app_of("d", "Delta", {"GAME"})});
    auto kinds = library::sections(core.view(), "", {});
    EXPECT_EQ(titles(kinds), (std::vector<std::string_view>{"Games", "Software", "Other"}));
    EXPECT_EQ(kinds[0].apps, (std::vector<std::size_t>{2, 3}));
    // The order of the given indices is kept rather than sorted: {3, 0, 2} loses 0, which is no
    // game, and stays {3, 2}.
    EXPECT_EQ(library::apps_in_category(core.view(), {3, 0, 2}, AppKind::Game), (std::vector<std::size_t>{3, 2}));

    // Empty sections are dropped.
    library::StoreFilters only_games;
    only_games.kinds = {AppKind::Game};
    EXPECT_EQ(titles(library::sections(core.view(), "", only_games)), (std::vector<std::string_view>{"Games"}));
}

TEST(Sections, StoreFilterTest)
{
    // Declared before the parts that point at its path, so the directory object is destroyed after
    // them.
    const test::TempDir programs;
    test::CoreParts parts;
    parts.install_dir = programs.path();
    parts.set_apps({app_of("a", "Alpha", {"game"}), app_of("b", "Beta", {"software"}), app_of("c", "Gamma", {})});
    test::install_program(parts, "a", "1.0");
    // Version 1.0 installed against a newest build of 2.0 makes Alpha the one app the Updates
    // filter lets through. Its build list is replaced with that same build, which the Linux case
    // below accepts.
    parts.apps[0].newest = test::sample_build("a", "2.0"); // an update
    parts.apps[0].builds = {*parts.apps[0].newest};
    test::install_program(parts, "b", "1.0");
    // Beta is installed, yet its one build is for Windows. That keeps the two questions apart:
    // Beta passes Installed but fails the Linux filter.
    gitlab::Build windows = test::sample_build("b", "1.0");
    windows.os = platform::Os::Windows;
    parts.apps[1].builds = {windows};

    using library::ShowFilter;
    // An empty search, platform list or kind list restricts nothing. Values inside one list are
    // alternatives, while the separate filters must hold together. In the last case Beta matches
    // the search and is installed, but has no Linux build, so even Beta is rejected.
    struct Case {
        const char* what;
        std::string search;
        ShowFilter show;
        std::vector<platform::Os> platforms;
        std::vector<AppKind> kinds;
        std::vector<bool> want;
    } cases[] = {
        {"everything", "", ShowFilter::All, {}, {}, {true, true, true}},
        {"search, any case", "ALPH", ShowFilter::All, {}, {}, {true, false, false}},
        {"installed only", "", ShowFilter::Installed, {}, {}, {true, true, false}},
        {"updates only", "", ShowFilter::Updates, {}, {}, {true, false, false}},
        {"Windows or macOS", "", ShowFilter::All, {platform::Os::MacOs, platform::Os::Windows}, {}, {false, true, false}},
        {"Linux", "", ShowFilter::All, {platform::Os::Linux}, {}, {true, false, false}},
        {"other and software", "", ShowFilter::All, {}, {AppKind::Uncategorized, AppKind::Software}, {false, true, true}},
        {"all must hold", "beta", ShowFilter::Installed, {platform::Os::Linux}, {}, {false, false, false}},
    };
    const launcher::CoreView core = parts.view();
    for (const auto& c : cases) {
        library::StoreFilters filters;
        filters.show = c.show;
        filters.platforms = c.platforms;
        filters.kinds = c.kinds;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(library::passes_store_filters(core, c.search, filters, i), c.want[i]) << c.what << " app " << i;
    }
    // The per-app facts for Beta: installed at 1.0, the version of its one build, so no update is
    // reported, and its kind comes from the "software" topic.
    auto state = library::app_state(core, parts.apps[1]);
    EXPECT_EQ(state.platforms, (std::vector<platform::Os>{platform::Os::Windows}));
    EXPECT_TRUE(state.installed);
    EXPECT_FALSE(state.update_available);
    EXPECT_EQ(state.kind, AppKind::Software);
}

// draw_sections in a page-sized window.
struct Page {
    // Declared first, so it is built before the state drawn through it and destroyed after it.
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    test::PageStores stores;
    ui::Actions actions;
    std::vector<AppSection> sections;

    // The callback holds a pointer to this page, so the page must outlive it and stay in place.
    // Sections and core are read anew on each frame, so changes between frames show up. Actions
    // pile up across frames, which is why tests clear them before the click they examine.
    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            // Position and size must be set before Begin to apply to this window. Pinning them at
            // a width of 916 with no decoration makes the card columns predictable, and
            // NoSavedSettings keeps ImGui from restoring another placement.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(916, 720));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const test::PageViews views(core, stores);
            library::draw_sections(views.library, ctx, sections, false, actions);
            ImGui::End();
        };
    }
};

TEST(Sections, HeadingsOnlyBesideTheDefaultSingleSection)
{
    struct Case {
        const char* what;
        std::vector<AppSection> sections;
        std::vector<const char*> headings;
        std::vector<const char*> absent;
    } cases[] = {
        {"the default section", {{"Apps", {0, 1}}}, {}, {"Apps"}},
        {"one other section", {{"Games", {0, 1}}}, {"Games"}, {}},
        {"two sections", {{"Games", {0}}, {"Software", {1}}}, {"Games", "Software"}, {}},
        {"two, one titled Apps", {{"Apps", {0}}, {"Other", {1}}}, {"Apps", "Other"}, {}},
        {"an empty section keeps its heading", {{"Games", {}}, {"Software", {1}}}, {"Games", "Software"}, {}},
        {"nothing", {}, {}, {"Apps", "Alpha"}},
    };
    // Headings are left out when the single section is titled "Apps". The same title beside a
    // second section does get its heading. Drawing does not drop empty sections, so "Games"
    // without apps still shows its title, while an empty list draws no card even though the core
    // has two apps.
    for (const auto& c : cases) {
        // A new page per case, so no window or pointer state carries over from the previous one.
        Page p;
        p.core.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta")});
        p.sections = c.sections;
        // Two frames, because ImGui settles some sizes from what the frame before measured.
        p.ui.frames(2, p.draw());
        for (const char* h : c.headings) {
            const auto* text = p.ui.find_text(h);
            ASSERT_TRUE(text) << c.what << ": " << h;
            EXPECT_EQ(text->family, ui::bold);
            EXPECT_EQ(text->size, 20);
            EXPECT_EQ(text->color, ui::style::text);
        }
        for (const char* h : c.absent) EXPECT_FALSE(p.ui.find_text(h)) << c.what << ": " << h;
        // The predicate must agree with what was drawn: it is true exactly for the cases that
        // expect a heading.
        EXPECT_EQ(library::shows_headings(c.sections), !c.headings.empty()) << c.what;
    }
}

TEST(Sections, CardsWrapAndSectionsStack)
{
    Page p;
    std::vector<CatalogApp> apps;
    for (int i = 0; i < 6; ++i) apps.push_back(test::sample_app(fmt::format("app{}", i), fmt::format("Card {}", i)));
    p.core.set_apps(apps);
    // 916 − 16 px of padding: four cards of 184 with 22 between fit (802), five (1008) do not.
    p.sections = {{"Games", {0, 1, 2, 3, 4}}, {"Software", {5}}};
    p.ui.frames(2, p.draw());
    // A card is located by the rectangle of its name text, which must have been drawn, since the
    // optional is dereferenced unchecked.
    auto card = [&](int i) { return *p.ui.text_rect(fmt::format("Card {}", i)); };
    // One column to the next is the card width plus the gap: 184 + 22 = 206.
    EXPECT_NEAR(card(1).min.x - card(0).min.x, 206, 0.5);
    EXPECT_NEAR(card(3).min.y, card(0).min.y, 0.5);
    // The fifth card no longer fits and starts the second row, under the first card.
    EXPECT_NEAR(card(4).min.x, card(0).min.x, 0.5);
    // One row to the next is a card height of 298 plus a gap of 28.
    EXPECT_NEAR(card(4).min.y - card(0).min.y, 298 + 28, 0.5);
    // Heading 20 px bold, 14 px, the grid, 30 px, the next heading.
    auto games = *p.ui.text_rect("Games");
    auto software = *p.ui.text_rect("Software");
    // A name sits 258 px below the top of its card, so subtracting 258 gives the card's top. With
    // a grid starting at y 100, the first name is at 358 and the fifth at 684. The second row then
    // ends at 684 − 258 + 298 = 724, and the next heading starts at 754.
    EXPECT_NEAR(software.min.y, card(4).min.y - 258 + 298 + 30, 1.0);
    EXPECT_NEAR(card(0).min.y - 258, games.min.y + p.ui.text_rect("Games")->height() + 14, 2.0);
}

TEST(Sections, CardClicksOpenTheAppOrToggleTheStar)
{
    Page p;
    p.core.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta")});
    p.core.state.favorites = {"b"};
    p.sections = {{"Games", {0, 1}}};
    p.ui.frames(2, p.draw());
    auto beta = *p.ui.text_rect("Beta");
    // The star of a starred app shows without hover: 22 × 22 centred 9 px inside the card's right edge.
    auto gold = p.ui.color_bounds(IM_COL32(255, 196, 64, 255));
    ASSERT_TRUE(gold);
    float card_left = beta.min.x;
    // The name starts at the card's left edge, so the star is reached from the name: 184 px across
    // to the right edge, 9 back, and 9 down from the top of the text.
    ImVec2 star(card_left + 184 - 9, beta.min.y + 9);
    EXPECT_NEAR(gold->center().x, star.x, 1.0);

    p.actions.clear();
    p.ui.click(star, p.draw());
    ASSERT_EQ(p.actions.size(), 1u);
    const auto* fav = p.actions[0].get<ui::UiAction::SetFavorite>();
    ASSERT_TRUE(fav);
    EXPECT_EQ(fav->app, "b");
    // The star asks for the opposite of the current state. The action is not applied, so Beta
    // stays starred in the core for the rest of the test.
    EXPECT_FALSE(fav->starred);

    // One pixel left of the star rectangle opens the app.
    p.actions.clear();
    // The star reaches 11 px to either side of its centre, so 12 px to the left is already the
    // card itself.
    p.ui.click(ImVec2(star.x - 12, star.y), p.draw());
    ASSERT_EQ(p.actions.size(), 1u);
    EXPECT_TRUE(p.actions[0].get<ui::UiAction::OpenApp>());

    // Unstarred: no star until hovered, then one that stars the app.
    auto alpha = *p.ui.text_rect("Alpha");
    ImVec2 over_cover(alpha.min.x + 90, alpha.min.y - 120);
    p.ui.mouse_move(over_cover);
    // The pointer rests on the cover for twenty frames, so the card has taken the hover and shows
    // its star before the click lands there.
    p.ui.frames(20, p.draw());
    p.actions.clear();
    p.ui.click(ImVec2(alpha.min.x + 184 - 9, alpha.min.y + 9), p.draw());
    ASSERT_EQ(p.actions.size(), 1u);
    // The earlier pointer referred to an element of the cleared list, so it has to be fetched
    // again.
    fav = p.actions[0].get<ui::UiAction::SetFavorite>();
    ASSERT_TRUE(fav);
    EXPECT_EQ(fav->app, "a");
    EXPECT_TRUE(fav->starred);
}

TEST(Sections, CardMenuOpensAndStars)
{
    Page p;
    p.core.set_apps({test::sample_app("a", "Alpha")});
    p.sections = {{"Games", {0}}};
    p.ui.frames(2, p.draw());
    auto alpha = *p.ui.text_rect("Alpha");
    // Button 1 is ImGui's right button. The point lies on the cover, 100 px above the name, and
    // the two frames that follow let the menu open and lay itself out.
    p.ui.click(ImVec2(alpha.min.x + 60, alpha.min.y - 100), p.draw(), 1);
    p.ui.frames(2, p.draw());
    ASSERT_TRUE(p.ui.find_text("Star"));
    ASSERT_TRUE(p.ui.find_text("Open"));
    p.actions.clear();
    p.ui.click(p.ui.text_rect("Star")->center(), p.draw());
    ASSERT_EQ(p.actions.size(), 1u);
    const auto* fav = p.actions[0].get<ui::UiAction::SetFavorite>();
    ASSERT_TRUE(fav);
    EXPECT_TRUE(fav->starred);
}

// A hub whose feed holds one event, as a reachable server left it.
void give_feed(test::CoreParts& core)
{
    // The hub needs an address and a token source to exist, but the panel's content does not
    // depend on a reply: the state is written directly below.
    core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                     util::Repaint{});
    core.hub->shared()->with([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        social::FeedEvent e;
        e.id = 1;
        e.at = 1000;
        e.user.id = 101;
        e.user.display_name = "Ada";
        e.kind = social::FeedHosting{"moon-base"};
        s.feed.edit().push_back(e);
        // Set together with the status and the event, so the state reads as a feed that has
        // finished loading.
        s.feed_loaded = true;
    });
}

TEST(Sections, TheFriendsActivityFollowsTheFirstSectionWhenAsked)
{
    struct Case {
        const char* what;
        std::vector<AppSection> sections;
        bool with_activity;
        const char* before; // the heading the panel stands above, if any
    } cases[] = {
        {"one section", {{"Games", {0}}}, true, nullptr},
        {"two sections", {{"Games", {0}}, {"Software", {1}}}, true, "Software"},
        {"three sections", {{"Games", {0}}, {"Software", {1}}, {"Other", {2}}}, true, "Software"},
        {"not asked", {{"Games", {0}}, {"Software", {1}}}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A display 1600 px high gives the stacked sections and the panel more room than the 720
        // px page above, so texts further down can be found and compared.
        toolkit::Headless ui{toolkit::Headless::Options{.display = {916, 1600}, .setup = ui::install_fonts}};
        test::CoreParts core;
        const test::PageStores stores;
        core.set_apps({test::sample_app("a", "Alpha"), test::sample_app("b", "Beta"), test::sample_app("c", "Gamma")});
        give_feed(core);
        ui::Actions actions;
        ui.frames(2, [&](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const test::PageViews views(core, stores);
            library::draw_sections(views.library, ctx, c.sections, c.with_activity, actions);
            ImGui::End();
        });
        const auto panel = ui.text_rect("Friends activity");
        // The hub holds an event in this case too, so the missing panel is due to the flag and not
        // to an empty feed. The position checks are skipped because there is no rectangle to
        // compare.
        if (!c.with_activity) {
            EXPECT_FALSE(panel);
            continue;
        }
        ASSERT_TRUE(panel);
        EXPECT_TRUE(ui.find_text("Ada")) << "the feed's row";
        // Alpha is in the first section of each case, so the bottom of its name marks how far down
        // the panel must at least start.
        EXPECT_GT(panel->min.y, ui.text_rect("Alpha")->max.y) << "after the first section's cards";
        // With a single section there is no later heading to compare with. With three, the panel
        // must still stand above "Software", the second one, not merely above the last.
        if (c.before) {
            EXPECT_LT(ui.text_rect("Ada")->max.y, ui.text_rect(c.before)->min.y) << "before the second section";
        }
    }
}

} // namespace
