/*
 * Checks what happens to the actions a frame produces: each one changes the window's own records
 * first and then the core, before the next is taken. Drain holds both sides, own_ for the window
 * and app() for the core, and its apply sends a list of actions through the whole path. Tests then
 * look at either side or at the saved state file. RunningGame adds installed apps with newer
 * builds waiting and marks some as running, to check which downloads start and what the notice
 * says. The first test replaces the window with a recorder to pin the order of calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/app_fixture.hpp"
#include "main/core_view.hpp"
#include "main/drain.hpp"
#include "main/frame_view.hpp"
#include "main/interface.hpp"
#include "social/hub/hub.hpp"
#include "toasts/stack.hpp"
#include "ui/actions.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using ui::UiAction;

class Drain : public ::testing::Test {
protected:
    Drain()
    {
        // The order gives the indices the tests use: alpha 0, beta 1, gamma 2, delta 3.
        fx_.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                      test::sample_app("gamma", "Gamma"), test::sample_app("delta", "Delta")});
    }
    launcher::LauncherApp& app() { return fx_.app(); }
    // The whole drain: each action's step in the window's records, then the core's part.
    void apply(ui::Actions actions) { test::apply_actions(app(), own_, std::move(actions)); }
    std::filesystem::path state_file() const { return fx_.data_dir() / "state.json"; }

    // Members are built top to bottom: the app fixture takes the headless toolkit's context, so
    // ui_ must stay above fx_, which also makes it outlive the fixture.
    toolkit::Headless ui_;
    test::AppFixture fx_{ui_.ctx()};
    ui::FrameUi own_;
};

// The core's frame over an interface: drawn from the view, each pushed action's interface part
// seeing the core as the actions before it left it, then the word that the drain is through.
TEST_F(Drain, AFrameDrawsThenDrainsWithTheInterfacesStepThenSaysItIsThrough)
{
    // Writes down each call with the favourites the core had at that moment, which makes the order
    // of window and core visible.
    struct Recording final : launcher::Interface {
        std::vector<std::string> heard;
        static std::string favourites(const launcher::CoreView& core)
        {
            // Favourites are a sorted set, so the text doesn't depend on the order in which they
            // were marked.
            std::string names;
            for (const std::string& id : core.state.favorites) names += " " + id;
            return names.empty() ? " none" : names;
        }
        ui::Actions draw(const launcher::FrameView& view) override
        {
            heard.push_back("draw" + favourites(view.core));
            return {UiAction::SetFavorite{"beta", true}, UiAction::SetFavorite{"gamma", true}};
        }
        void step(const launcher::CoreView& now, const UiAction& action, const launcher::WindowLink&) override
        {
            heard.push_back("step " + action.get<UiAction::SetFavorite>()->app + " over" + favourites(now));
        }
        void drained(const launcher::CoreView& now) override { heard.push_back("drained" + favourites(now)); }
    };
    Recording interface;
    launcher::run_frame(app(), interface);
    // Beta's step runs before the core marks beta, so it still sees none; gamma's step sees beta;
    // drained sees both.
    EXPECT_EQ(interface.heard, (std::vector<std::string>{"draw none", "step beta over none", "step gamma over beta",
                                                         "drained beta gamma"}));
}

// ShowPage queues a close of the app page directly behind itself, not at the end of the list. With
// page then app, the order becomes page, close, open delta, and delta (index 3) stays open; a
// close at the end would shut it again.
TEST_F(Drain, ShowPageQueuesClosingTheAppPageRightBehindIt)
{
    struct Case {
        const char* name;
        ui::Actions actions;
        ui::Page page;
        std::optional<std::size_t> selected;
    };
    Case cases[] = {
        {"page then app", {UiAction::ShowPage{ui::Page::Store}, UiAction::OpenApp{"delta"}}, ui::Page::Store, 3},
        {"app then page", {UiAction::OpenApp{"delta"}, UiAction::ShowPage{ui::Page::Home}}, ui::Page::Home, std::nullopt},
    };
    for (auto& c : cases) {
        // Closes the app page first, so a selection from the case before can't pass for this
        // one's.
        apply({UiAction::OpenApp{std::nullopt}});
        apply(c.actions);
        EXPECT_EQ(own_.page, c.page) << c.name;
        EXPECT_EQ(own_.selected, c.selected) << c.name;
        EXPECT_EQ(app().storage_page, false) << c.name;
    }
}

// Opening beta clears its own mark and leaves gamma's. The dialogs close in both records: own_
// loses its prompt and settings, the core its settings_app.
TEST_F(Drain, OpeningAnAppClearsItsNewMarkAndClosesItsDialogs)
{
    app().unseen_updates = {"beta", "gamma"};
    apply({UiAction::ShowUninstall{"alpha"}, UiAction::ShowAppSettings{"alpha"}});
    ASSERT_EQ(own_.uninstall_prompt, "alpha");
    apply({UiAction::OpenApp{"beta"}});
    EXPECT_EQ(app().unseen_updates, (std::set<std::string>{"gamma"}));
    EXPECT_EQ(app().open_app, "beta");
    EXPECT_FALSE(own_.uninstall_prompt);
    EXPECT_FALSE(own_.app_settings);
    EXPECT_FALSE(app().settings_app);
}

TEST_F(Drain, FavouritesAndSortAreSaved)
{
    // Marking gamma and unmarking it in the same drain cancels out, leaving alpha.
    apply({UiAction::SetFavorite{"gamma", true}, UiAction::SetFavorite{"alpha", true}, UiAction::SetFavorite{"gamma", false},
           UiAction::SetStoreSort{discover::StoreSort::Name}});
    EXPECT_EQ(app().state.favorites, (std::set<std::string>{"alpha"}));
    // Reads the file afresh, since the value in memory wouldn't show that it was saved.
    auto saved = launcher::State::load_from(state_file());
    EXPECT_EQ(saved.favorites, (std::set<std::string>{"alpha"}));
    EXPECT_EQ(saved.store_sort, discover::StoreSort::Name);
}

TEST_F(Drain, UnpinningAnAppThatIsNotPinnedStillWritesTheState)
{
    // The file must be absent first, or its presence afterwards would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(state_file()));
    apply({UiAction::UnpinVersion{"alpha"}});
    EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(Drain, ClearFiltersAlsoEmptiesTheSearch)
{
    apply({UiAction::SetSearch{"sta"}});
    apply({UiAction::SetFilters{library::StoreFilters{{platform::Os::Linux}, {AppKind::Game}, library::ShowFilter::Updates}}});
    EXPECT_EQ(own_.filters.show, library::ShowFilter::Updates);
    EXPECT_EQ(own_.search, "sta");
    apply({UiAction::ClearFilters{}});
    EXPECT_EQ(own_.filters, library::StoreFilters{});
    EXPECT_EQ(own_.search, "");
}

TEST_F(Drain, CancelSignInShowsTheWelcomePageFromAnyState)
{
    apply({UiAction::CancelSignIn{}});
    auto* signed_out = app().library.get<ui::LibraryState::SignedOut>();
    ASSERT_TRUE(signed_out);
    EXPECT_FALSE(signed_out->message);

    // The test keeps its own share of the flag, because cancelling replaces the state that held
    // the other one.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    app().library.state = ui::LibraryState::SigningIn{std::nullopt, cancel};
    apply({UiAction::CancelSignIn{}});
    EXPECT_TRUE(cancel->load());
    EXPECT_TRUE(app().library.is<ui::LibraryState::SignedOut>());
}

TEST_F(Drain, InstallAndJoinKeepsTheJoinOnlyForAnAppWithABuild)
{
    app().apps[1].newest = test::sample_build("beta", "1.0");
    apply({UiAction::InstallAndJoin{"alpha", "10.0.0.5:7777"}, UiAction::InstallAndJoin{"beta", "10.0.0.5:7777"},
           UiAction::InstallAndJoin{"beta", "10.0.0.6:7777"}});
    EXPECT_EQ(app().pending_joins, (std::map<std::string, std::string>{{"beta", "10.0.0.6:7777"}}));
}

TEST_F(Drain, ShowAppSettingsResetsAFinishedMaintainerStatus)
{
    // Stands for a publish that finished earlier; asking for the settings again, even with the
    // window open, puts it back to Idle.
    app().apps[2].publish.state = launcher::PublishStatus::Done{"Build published."};
    app().settings_app = "gamma"; // its window is open
    apply({UiAction::ShowAppSettings{"gamma"}});
    EXPECT_TRUE(app().apps[2].publish.is<launcher::PublishStatus::Idle>());
    EXPECT_EQ(own_.app_settings, "gamma");
    EXPECT_EQ(app().settings_app, "gamma");
    apply({UiAction::ShowAppSettings{std::nullopt}});
    EXPECT_FALSE(own_.app_settings);
    EXPECT_FALSE(app().settings_app);
}

TEST_F(Drain, CancelInstallStopsTheDownloadButKeepsTheAppBusyUntilTheJobEnds)
{
    auto handle = launcher::new_install_handle();
    app().apps[0].job_handle = handle;
    app().apps[0].job.state = launcher::InstallJob::Downloading{0.4f};
    // Cancelling raises the flag shared with the worker and leaves the job's state and handle in
    // place. Beta has no job to cancel.
    apply({UiAction::CancelInstall{"alpha"}, UiAction::CancelInstall{"beta"}});
    EXPECT_TRUE(handle->load());
    // The worker still runs: no second download may start beside it.
    EXPECT_EQ(app().apps[0].job_handle, handle);
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::Downloading>());
    // Job ends are matched by handle: an event with a fresh handle belongs to some other job and
    // is ignored, while the one with the job's own handle clears it.
    app().apply_job_event(launcher::JobEvent::InstallCancelled{app().apps[0].app.id, launcher::new_install_handle()});
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::Downloading>()) << "another job's end changes nothing";
    app().apply_job_event(launcher::JobEvent::InstallCancelled{app().apps[0].app.id, handle});
    EXPECT_FALSE(app().apps[0].job_handle);
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::None>());
}

TEST_F(Drain, ActionsPushedAgainstTheOldListAreDroppedAfterAReload)
{
    // The reload empties the list; the apps named in the same frame are no longer in it.
    app().apps[0].newest = test::sample_build("alpha", "1.0");
    // The three actions go through one drain. The later two name alpha by id, so after the reload
    // the lookup fails and nothing is marked or opened.
    apply({UiAction::ReloadConfig{}, UiAction::SetFavorite{"alpha", true}, UiAction::OpenApp{"alpha"}});
    EXPECT_TRUE(app().apps.empty());
    EXPECT_TRUE(app().state.favorites.empty());
    EXPECT_FALSE(own_.selected);
    EXPECT_FALSE(app().open_app);
}

TEST_F(Drain, EachStepOfTheWindowSeesTheCoreAsTheActionsBeforeItLeftIt)
{
    // A leaderboard's choices are the window's while a hub is there; the reload before them drops
    // the hub (the social server is off here), so the window keeps nothing of them.
    app().hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>(); }, "", util::Repaint{});
    games::BoardView view;
    apply({UiAction::Social{launcher::SocialAction::SetBoardView{"alpha", view}}});
    ASSERT_EQ(own_.game_page.board_views.count("alpha"), 1u) << "with the hub the window keeps the choices";
    // Emptied so that the first half's entry can't spoil the last check.
    own_.game_page.board_views.clear();
    apply({UiAction::ReloadConfig{}, UiAction::Social{launcher::SocialAction::SetBoardView{"alpha", view}}});
    EXPECT_FALSE(app().hub);
    EXPECT_TRUE(own_.game_page.board_views.empty());
}

TEST_F(Drain, ActionsFindTheirAppWhereverTheNewListPutsItAndDropAppsItLacks)
{
    // Pushed against the four-app list, carried out after the list changed under them.
    ui::Actions actions{UiAction::SetFavorite{"gamma", true}, UiAction::SetFavorite{"delta", true},
                        UiAction::ShowAppSettings{"gamma"}, UiAction::OpenApp{"delta"}};
    // Moves delta from index 3 to 0 and takes gamma out. Actions carry ids rather than indices, so
    // delta is opened at its new place and gamma's two actions fall away.
    fx_.set_apps({test::sample_app("delta", "Delta"), test::sample_app("alpha", "Alpha")});
    apply(std::move(actions));
    EXPECT_EQ(app().state.favorites, (std::set<std::string>{"delta"}));
    EXPECT_FALSE(own_.app_settings);
    EXPECT_EQ(own_.selected, std::optional<std::size_t>(0));

    apply({UiAction::OpenApp{"gone"}});
    EXPECT_EQ(own_.selected, std::optional<std::size_t>(0)) << "an unknown app leaves the page as it is";
    EXPECT_EQ(app().open_app, "delta");
}

TEST_F(Drain, SharingAndFriendPopupsAreStoredInverted)
{
    // State keeps hide flags while the actions say share and show, so false here is stored as
    // true. The presence side stops sharing in the same drain.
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

// ---- Installs left out while a game runs ----------------------------------------------------------
// A running game's files must not change under it: "Update all" updates the other apps and the
// chosen version waits, and a notice says which and what to do.

class RunningGame : public Drain {
protected:
    // Alpha, beta and gamma have 1.0 installed and 2.0 as newest build, so each has an update due;
    // delta is given neither.
    RunningGame()
    {
        app().gitlab.emplace(std::string("http://127.0.0.1:9")); // downloads fail; the job's events wait unread
        for (const char* id : {"alpha", "beta", "gamma"}) {
            fx_.install(id, "1.0");
            app().apps[*app().index_of(id)].newest = test::sample_build(id, "2.0");
        }
    }
    // Runs before the fixture in the base class goes away, while the jobs still have an app to
    // report to.
    ~RunningGame() override { stop_installs(); }
    // The downloads started are cancelled and their jobs waited for.
    void stop_installs()
    {
        // Cancelling just asks a job to stop; it stays busy until its end event is handled, hence
        // the pumping.
        for (std::size_t i = 0; i < app().apps.size(); ++i) app().cancel_install(i);
        fx_.pump_until([&] {
            return std::none_of(app().apps.begin(), app().apps.end(), [](const auto& e) { return e.job.busy(); });
        });
    }
    // Adds to what is running and clears nothing, so a caller must empty the record between cases.
    void run(std::vector<std::string> ids)
    {
        app().presence.with_record([&](presence::PresenceRecord& r) {
            for (const auto& id : ids) r.running[id] = 1;
        });
    }
    // The id must be in the list, as the index is used unchecked.
    bool downloading(const std::string& id) { return app().apps[*app().index_of(id)].job.is<launcher::InstallJob::Downloading>(); }
    // Gives the first Refused notice, or null when there is none. It points into the cards, so it
    // mustn't be used after they are cleared.
    const toasts::Notice* refusal()
    {
        for (const auto& card : app().notices.cards)
            if (card.notice.kind == toasts::Notice::Kind::Refused) return &card.notice;
        return nullptr;
    }
};

TEST_F(RunningGame, UpdateAllUpdatesTheOthersAndSaysWhichItLeftOut)
{
    struct Case {
        const char* name;
        std::vector<std::string> running;
        std::vector<std::string> updating;
        std::string title, body, sentence; // the notice; none when the title is empty
    };
    // The title names one or two apps but gives a count for three, while the sentence names them
    // in each case. The words about the other updates go with at least one started download, so
    // they are missing when all three are running.
    const std::vector<Case> cases = {
        {"one running", {"alpha"}, {"beta", "gamma"}, "Alpha is running", "Quit it to update it.",
         "Alpha is running, so it wasn't updated; the other updates have started. Quit Alpha to update it."},
        {"two running", {"alpha", "gamma"}, {"beta"}, "Alpha and Gamma are running", "Quit them to update them.",
         "Alpha and Gamma are running, so they weren't updated; the other updates have started. Quit them to update "
         "them."},
        {"all running", {"alpha", "beta", "gamma"}, {}, "3 apps are running", "Quit them to update them.",
         "Alpha, Beta and Gamma are running, so they weren't updated. Quit them to update them."},
        {"none running", {}, {"alpha", "beta", "gamma"}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.running);
        apply({UiAction::UpdateAll{}});
        for (const char* id : {"alpha", "beta", "gamma"}) {
            const bool updating = std::ranges::find(c.updating, id) != c.updating.end();
            EXPECT_EQ(downloading(id), updating) << id;
        }
        const toasts::Notice* notice = refusal();
        if (c.title.empty()) {
            EXPECT_EQ(notice, nullptr);
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->label, c.title);
            EXPECT_EQ(notice->description, c.body);
            EXPECT_EQ(notice->name, c.sentence);
        }
        // Back to rest for the next case.
        stop_installs();
        // Without this, refusal would find the notice of the case before.
        app().notices.cards.clear();
        app().presence.with_record([](presence::PresenceRecord& r) { r.running.clear(); });
        // Each case must start from idle jobs, or downloading could report on the case before.
        for (auto& entry : app().apps) entry.job.state = launcher::InstallJob::None{};
    }
}

TEST_F(RunningGame, AnotherVersionWaitsForTheGameToEnd)
{
    run({"beta"});
    gitlab::Build older = test::sample_build("beta", "1.5");
    apply({UiAction::InstallVersion{"beta", older}});
    EXPECT_FALSE(downloading("beta"));
    const toasts::Notice* notice = refusal();
    ASSERT_NE(notice, nullptr);
    // The texts name the version that was asked for, 1.5, not the newest, 2.0, and the notice
    // carries the app's id beside them.
    EXPECT_EQ(notice->label, "Beta is running");
    EXPECT_EQ(notice->description, "Quit it to install 1.5.");
    EXPECT_EQ(notice->name, "Beta is running, so version 1.5 wasn't installed. Quit Beta to install it.");
    EXPECT_EQ(notice->app, "beta");

    // Once the game has ended the same choice installs.
    app().presence.with_record([](presence::PresenceRecord& r) { r.running.clear(); });
    app().notices.cards.clear();
    apply({UiAction::InstallVersion{"beta", older}});
    EXPECT_TRUE(downloading("beta"));
    EXPECT_EQ(refusal(), nullptr);
}

} // namespace
