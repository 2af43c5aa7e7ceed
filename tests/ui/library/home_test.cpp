/*
 * Draws the home page's recently played list on a headless toolkit and checks the text it shows,
 * where that text lands and which actions a click pushes. A test fills the core's apps and
 * playtime, draws, then reads the drawn text back from `ui`. HomePage draws through PageFrames in
 * a window as large as the display. HomeWithActivity opens its own window of an exact width
 * instead, but still uses the page record and the action list that PageFrames owns. Both build
 * their views inside the draw callback, so a change to the core or the search text takes effect
 * with the next draw.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "page_support.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/home.hpp"
#include "ui/style/style.hpp"

namespace {

using test::pushed;

// Tall enough for two sections of cards.
toolkit::Headless::Options tall()
{
    toolkit::Headless::Options options;
    // The width also has to hold the widest window drawn below, 1100 + 72 = 1172 px.
    options.display = ImVec2(1180, 1600);
    options.setup = ui::install_fonts;
    return options;
}

// `page` keeps references to `ui`, `core` and `stores`, and its callback captures `this`, so those
// members are declared before it and go after it.
struct HomePage : ::testing::Test {
    toolkit::Headless ui{tall()};
    test::CoreParts core;
    test::PageStores stores;
    std::string search; // the window's search text
    test::PageFrames page{ui, core, stores,
                          [this](library::PagesState& own, const test::PageViews&, const toolkit::Context& ctx,
                                 ui::Actions& actions) {
                              // The views PageFrames hands over carry no search text, so they are
                              // ignored and new ones are made with the present value of `search`.
                              const test::PageViews views(core, stores, {.search = search});
                              library::recently_played_list(own, views.library, ctx, actions);
                          }};

    void play(const std::string& id, std::int64_t ago)
    {
        // Makes the entry on first use and overwrites it afterwards, so a second call for the same
        // id moves its last play. `ago` is in seconds; the id need not be in the library.
        auto& entry = core.state.playtime[id];
        entry.total_secs = 600;
        entry.last_played = playtime::now_secs() - ago;
    }
};

TEST_F(HomePage, NewUserGetsTheInvitationCard)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    page.frame();
    EXPECT_TRUE(ui.find_text("Home"));
    EXPECT_TRUE(ui.find_text("Nothing played yet"));
    EXPECT_TRUE(ui.find_text_containing("Games and apps you play show up here."));
    page.click_text("Browse the Store");
    auto shown = pushed<ui::UiAction::ShowPage>(page.actions);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].page, ui::Page::Store);
}

TEST_F(HomePage, IdsBecomeIndicesInOrderSkippingGoneAndHiddenApps)
{
    core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta Paint"),
                 test::sample_app("gamma", "Gamma")});
    const launcher::CoreView view = core.view();
    // "gone" has no app and is dropped. The rest keep the order of the ids, not of the library:
    // gamma is app 2 and alpha app 0, which gives {2, 0}.
    EXPECT_EQ(library::ids_to_indices({"gamma", "gone", "alpha"}, view, ""), (std::vector<std::size_t>{2, 0}));
    // The search ignores case: "PAINT" leaves only "Beta Paint", app 1.
    EXPECT_EQ(library::ids_to_indices({"gamma", "beta", "alpha"}, view, "PAINT"), (std::vector<std::size_t>{1}));
}

TEST_F(HomePage, PlayedAppsTheSearchHidesSaySo)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    play("alpha", 60);
    // Something has been played but nothing is left to show, which must not be taken for a new
    // user.
    search = "zzz";
    page.frame();
    EXPECT_TRUE(ui.find_text("Nothing you've played matches."));
    EXPECT_FALSE(ui.find_text("Nothing played yet"));

    // Played, but no longer in the library.
    search.clear();
    core.set_apps({test::sample_app("beta", "Beta")});
    page.frame();
    EXPECT_TRUE(ui.find_text("Nothing you've played matches."));
}

TEST_F(HomePage, RecentAndPreviousSections)
{
    std::vector<CatalogApp> apps;
    for (int i = 0; i < 7; ++i) apps.push_back(test::sample_app(fmt::format("app{}", i), fmt::format("App {}", i)));
    core.set_apps(apps);
    play("app0", 60);
    page.frame();
    EXPECT_TRUE(ui.find_text("Recently Played"));
    EXPECT_FALSE(ui.find_text("Previously Played"));

    // Six within the last day and a seventh three weeks ago: beyond the five most recent only
    // the last 14 days count as recent.
    for (int i = 0; i < 6; ++i) play(fmt::format("app{}", i), 600 * (i + 1));
    // app0 to app5 now lie 10 to 60 minutes back, app0 having moved from its first 60 seconds. All
    // six are recent although they are more than five; app6, at 21 days, is past both limits and
    // opens the second section.
    play("app6", 21 * 24 * 3600);
    page.frame();
    auto recent = ui.text_rect("Recently Played");
    auto previous = ui.text_rect("Previously Played");
    ASSERT_TRUE(recent && previous);
    EXPECT_LT(recent->min.y, previous->min.y);
    EXPECT_FALSE(ui.find_text("Nothing played yet"));
}

// The page in a window without padding of its own, so the page's content is `width` − 72 wide
// (its own margins are 36 px), over a hub whose feed holds an event.
struct HomeWithActivity : HomePage {
    void SetUp() override
    {
        core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); },
                             "http://127.0.0.1:9", util::Repaint{});
        // The state is written by hand so that the panel finds a loaded feed with one event
        // without any reply from a server.
        core.hub->shared()->with([](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.review_summaries.loading = true; // no summaries fetch to a server that isn't there
            social::FeedEvent e;
            e.id = 1;
            e.at = 1000;
            e.user.id = 101;
            e.user.display_name = "Ada";
            e.kind = social::FeedHosting{"moon-base"};
            s.feed.edit().push_back(e);
            s.feed_loaded = true;
        });
    }
    // Draws two frames in a window `width` px wide; the checks read what they left behind.
    void draw(float width)
    {
        ui.frames(2, [&](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, ImGui::GetIO().DisplaySize.y));
            // Begin reads the padding, so it is pushed before and popped right after. Popped
            // later, it would also reach the windows the page opens inside.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleVar();
            const test::PageViews views(core, stores, {.search = search});
            library::recently_played_list(page.own, views.library, ctx, page.actions);
            ImGui::End();
        });
    }
};

TEST_F(HomeWithActivity, APanelBesideTheListFrom932PxElseAfterTheFirstSection)
{
    // Five recent apps and a sixth three weeks ago: two sections.
    std::vector<CatalogApp> apps;
    for (int i = 0; i < 6; ++i) apps.push_back(test::sample_app(fmt::format("app{}", i), fmt::format("App {}", i)));
    core.set_apps(apps);
    for (int i = 0; i < 5; ++i) play(fmt::format("app{}", i), 600 * (i + 1));
    play("app5", 21 * 24 * 3600);
    // 932 is the narrowest content with the panel at the side. There the panel starts 932 - 300 =
    // 632 px right of "Home", and the list keeps 632 - 36 = 596 px.
    for (float content : {932.f, 1100.f}) {
        SCOPED_TRACE(content);
        draw(content + 72);
        const auto home = ui.text_rect("Home");
        const auto panel = ui.text_rect("Friends activity");
        const auto recent = ui.text_rect("Recently Played");
        ASSERT_TRUE(home && panel && recent);
        // A 300 px column at the right edge, 36 px past the list's column, level with the list.
        EXPECT_NEAR(panel->min.x, home->min.x + content - 300, 0.5);
        EXPECT_NEAR(panel->min.y, recent->min.y, 0.5);
        EXPECT_TRUE(ui.find_text("Ada"));
    }

    // One pixel less and the panel moves into the list's column, at the same left edge as "Home".
    draw(931 + 72);
    const auto home = ui.text_rect("Home");
    const auto panel = ui.text_rect("Friends activity");
    // App 4 was played longest ago of the five recent apps, so its text stands for the end of the
    // first section.
    const auto last_recent = ui.text_rect("App 4");
    const auto previous = ui.text_rect("Previously Played");
    ASSERT_TRUE(home && panel && last_recent && previous);
    EXPECT_NEAR(panel->min.x, home->min.x, 0.5);
    EXPECT_GT(panel->min.y, last_recent->max.y) << "after the first section";
    EXPECT_LT(ui.text_rect("Ada")->max.y, previous->min.y) << "before the second";

    // A search text hides the panel.
    search = "App";
    // This width has room for the panel and "App" matches all six names, so only the presence of a
    // search text can account for the missing panel.
    draw(1100 + 72);
    EXPECT_FALSE(ui.find_text("Friends activity"));
}

TEST_F(HomeWithActivity, ANewUserGetsThePanelAfterOrBesideTheInvitation)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    draw(931 + 72);
    // The button's label stands for the lower part of the card; the panel has to start more than
    // 30 px below it.
    auto card = ui.text_rect("Browse the Store");
    auto panel = ui.text_rect("Friends activity");
    ASSERT_TRUE(card && panel);
    EXPECT_GT(panel->min.y, card->max.y + 30);

    draw(932 + 72);
    // This heading sits a little below the card's top edge, so a panel title level with that edge
    // comes out above it.
    card = ui.text_rect("Nothing played yet");
    panel = ui.text_rect("Friends activity");
    ASSERT_TRUE(card && panel);
    EXPECT_LT(panel->min.y, card->min.y) << "beside the card, level with its top";
    EXPECT_NEAR(panel->min.x, ui.text_rect("Home")->min.x + 932 - 300, 0.5);
}

} // namespace
