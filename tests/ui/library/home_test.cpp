#include <gtest/gtest.h>

#include <fmt/format.h>

#include "page_support.hpp"
#include "ui/library/home.hpp"
#include "ui/style/style.hpp"

namespace {

using test::pushed;

// Tall enough for two sections of cards.
toolkit::Headless::Options tall()
{
    toolkit::Headless::Options options;
    options.display = ImVec2(1180, 1600);
    return options;
}

struct HomePage : ::testing::Test {
    toolkit::Headless ui{tall()};
    test::AppFixture fx{ui.ctx()};
    test::PageFrames page{ui, fx, library::recently_played_list};

    void play(const std::string& id, std::int64_t ago)
    {
        auto& entry = fx.app().state.playtime[id];
        entry.total_secs = 600;
        entry.last_played = playtime::now_secs() - ago;
    }
};

TEST_F(HomePage, NewUserGetsTheInvitationCard)
{
    fx.set_apps({test::sample_app("alpha", "Alpha")});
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
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta Paint"),
                 test::sample_app("gamma", "Gamma")});
    auto& app = fx.app();
    EXPECT_EQ(library::ids_to_indices({"gamma", "gone", "alpha"}, app), (std::vector<std::size_t>{2, 0}));
    app.search = "PAINT";
    EXPECT_EQ(library::ids_to_indices({"gamma", "beta", "alpha"}, app), (std::vector<std::size_t>{1}));
}

TEST_F(HomePage, PlayedAppsTheSearchHidesSaySo)
{
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    play("alpha", 60);
    fx.app().search = "zzz";
    page.frame();
    EXPECT_TRUE(ui.find_text("Nothing you've played matches."));
    EXPECT_FALSE(ui.find_text("Nothing played yet"));

    // Played, but no longer in the library.
    fx.app().search.clear();
    fx.set_apps({test::sample_app("beta", "Beta")});
    page.frame();
    EXPECT_TRUE(ui.find_text("Nothing you've played matches."));
}

TEST_F(HomePage, RecentAndPreviousSections)
{
    std::vector<CatalogApp> apps;
    for (int i = 0; i < 7; ++i) apps.push_back(test::sample_app(fmt::format("app{}", i), fmt::format("App {}", i)));
    fx.set_apps(apps);
    play("app0", 60);
    page.frame();
    EXPECT_TRUE(ui.find_text("Recently Played"));
    EXPECT_FALSE(ui.find_text("Previously Played"));

    // Six within the last day and a seventh three weeks ago: beyond the five most recent only
    // the last 14 days count as recent.
    for (int i = 0; i < 6; ++i) play(fmt::format("app{}", i), 600 * (i + 1));
    play("app6", 21 * 24 * 3600);
    page.frame();
    auto recent = ui.text_rect("Recently Played");
    auto previous = ui.text_rect("Previously Played");
    ASSERT_TRUE(recent && previous);
    EXPECT_LT(recent->min.y, previous->min.y);
    EXPECT_FALSE(ui.find_text("Nothing played yet"));
}

} // namespace
