#include <gtest/gtest.h>

#include <filesystem>

#include "support/app_fixture.hpp"
#include "main/drain.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using ui::UiAction;

class Drain : public ::testing::Test {
protected:
    Drain()
    {
        fx_.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                      test::sample_app("gamma", "Gamma"), test::sample_app("delta", "Delta")});
    }
    launcher::LauncherApp& app() { return fx_.app(); }
    void apply(ui::Actions actions) { launcher::apply_actions(app(), std::move(actions)); }
    std::filesystem::path state_file() const { return fx_.data_dir() / "state.json"; }

    toolkit::Headless ui_;
    test::AppFixture fx_{ui_.ctx()};
};

TEST_F(Drain, ShowPageQueuesClosingTheAppPageRightBehindIt)
{
    struct Case {
        const char* name;
        ui::Actions actions;
        ui::Page page;
        std::optional<std::size_t> selected;
    };
    Case cases[] = {
        {"page then app", {UiAction::ShowPage{ui::Page::Store}, UiAction::OpenApp{3}}, ui::Page::Store, 3},
        {"app then page", {UiAction::OpenApp{3}, UiAction::ShowPage{ui::Page::Home}}, ui::Page::Home, std::nullopt},
    };
    for (auto& c : cases) {
        app().selected.reset();
        apply(c.actions);
        EXPECT_EQ(app().page, c.page) << c.name;
        EXPECT_EQ(app().selected, c.selected) << c.name;
    }
}

TEST_F(Drain, OpeningAnAppClearsItsNewMarkAndClosesItsDialogs)
{
    app().unseen_updates = {"beta", "gamma"};
    app().uninstall_prompt = "alpha";
    app().app_settings = "alpha";
    apply({UiAction::OpenApp{1}});
    EXPECT_EQ(app().unseen_updates, (std::set<std::string>{"gamma"}));
    EXPECT_FALSE(app().uninstall_prompt);
    EXPECT_FALSE(app().app_settings);
}

TEST_F(Drain, FavouritesAndSortAreSaved)
{
    apply({UiAction::SetFavorite{2, true}, UiAction::SetFavorite{0, true}, UiAction::SetFavorite{2, false},
           UiAction::SetStoreSort{discover::StoreSort::Name}});
    EXPECT_EQ(app().state.favorites, (std::set<std::string>{"alpha"}));
    auto saved = launcher::State::load_from(state_file());
    EXPECT_EQ(saved.favorites, (std::set<std::string>{"alpha"}));
    EXPECT_EQ(saved.store_sort, discover::StoreSort::Name);
}

TEST_F(Drain, UnpinningAnAppThatIsNotPinnedStillWritesTheState)
{
    ASSERT_FALSE(std::filesystem::exists(state_file()));
    apply({UiAction::UnpinVersion{0}});
    EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(Drain, ClearFiltersAlsoEmptiesTheSearch)
{
    app().search = "sta";
    apply({UiAction::SetFilters{library::StoreFilters{{platform::Os::Linux}, {AppKind::Game}, library::ShowFilter::Updates}}});
    EXPECT_EQ(app().filters.show, library::ShowFilter::Updates);
    apply({UiAction::ClearFilters{}});
    EXPECT_EQ(app().filters, library::StoreFilters{});
    EXPECT_EQ(app().search, "");
}

TEST_F(Drain, CancelSignInShowsTheWelcomePageFromAnyState)
{
    apply({UiAction::CancelSignIn{}});
    auto* signed_out = app().library.get<ui::LibraryState::SignedOut>();
    ASSERT_TRUE(signed_out);
    EXPECT_FALSE(signed_out->message);

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    app().library.state = ui::LibraryState::SigningIn{std::nullopt, cancel};
    apply({UiAction::CancelSignIn{}});
    EXPECT_TRUE(cancel->load());
    EXPECT_TRUE(app().library.is<ui::LibraryState::SignedOut>());
}

TEST_F(Drain, InstallAndJoinKeepsTheJoinOnlyForAnAppWithABuild)
{
    app().apps[1].newest = test::sample_build("beta", "1.0");
    apply({UiAction::InstallAndJoin{0, "10.0.0.5:7777"}, UiAction::InstallAndJoin{1, "10.0.0.5:7777"},
           UiAction::InstallAndJoin{1, "10.0.0.6:7777"}});
    EXPECT_EQ(app().pending_joins, (std::map<std::string, std::string>{{"beta", "10.0.0.6:7777"}}));
}

TEST_F(Drain, ShowAppSettingsResetsAFinishedMaintainerStatus)
{
    app().apps[2].publish.state = launcher::PublishStatus::Done{"Build published."};
    app().app_settings = "gamma";
    apply({UiAction::ShowAppSettings{2}});
    EXPECT_TRUE(app().apps[2].publish.is<launcher::PublishStatus::Idle>());
    EXPECT_EQ(app().app_settings, "gamma");
    apply({UiAction::ShowAppSettings{std::nullopt}});
    EXPECT_FALSE(app().app_settings);
}

TEST_F(Drain, CancelInstallStopsTheDownloadButKeepsTheAppBusyUntilTheJobEnds)
{
    auto handle = launcher::new_install_handle();
    app().apps[0].job_handle = handle;
    app().apps[0].job.state = launcher::InstallJob::Downloading{0.4f};
    apply({UiAction::CancelInstall{0}, UiAction::CancelInstall{1}});
    EXPECT_TRUE(handle->load());
    // The worker still runs: no second download may start beside it.
    EXPECT_EQ(app().apps[0].job_handle, handle);
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::Downloading>());
    app().apply_job_event(launcher::JobEvent::InstallCancelled{app().apps[0].app.id, launcher::new_install_handle()});
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::Downloading>()) << "another job's end changes nothing";
    app().apply_job_event(launcher::JobEvent::InstallCancelled{app().apps[0].app.id, handle});
    EXPECT_FALSE(app().apps[0].job_handle);
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::None>());
}

TEST_F(Drain, ActionsPushedAgainstTheOldListAreDroppedAfterAReload)
{
    // The reload empties the list; an index pushed in the same frame names an app of the old one.
    app().apps[0].newest = test::sample_build("alpha", "1.0");
    apply({UiAction::ReloadConfig{}, UiAction::SetFavorite{0, true}, UiAction::OpenApp{0}});
    EXPECT_TRUE(app().apps.empty());
    EXPECT_TRUE(app().state.favorites.empty());
    EXPECT_FALSE(app().selected);
}

TEST_F(Drain, SharingAndFriendPopupsAreStoredInverted)
{
    apply({UiAction::SetSharePlaying{false}, UiAction::SetFriendPopups{false}});
    EXPECT_TRUE(app().state.hide_presence);
    EXPECT_TRUE(app().state.hide_friend_popups);
    EXPECT_FALSE(app().presence.is_sharing());
    apply({UiAction::SetSharePlaying{true}});
    EXPECT_FALSE(launcher::State::load_from(state_file()).hide_presence);
}

TEST_F(Drain, DoNotDisturbChangesAreSaved)
{
    apply({UiAction::SetDoNotDisturb{dnd::DndChange::on(std::nullopt)}});
    EXPECT_TRUE(dnd::is_on(launcher::State::load_from(state_file()).dnd, false, 0));
    apply({UiAction::SetDoNotDisturb{dnd::DndChange::off()}});
    EXPECT_FALSE(dnd::is_on(launcher::State::load_from(state_file()).dnd, false, 0));
}

} // namespace
