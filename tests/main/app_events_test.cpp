/*
 * Feeds job events to a launcher app object and checks what each one leaves in memory, in
 * state.json and in the programs it starts. The first test lets a fake GitLab answer and pumps the
 * app until the results land; the others hand events straight to apply_job_event and check right
 * after the call. Most share the Events fixture, which puts alpha at index 0 in mid-download under
 * a known handle and beta at index 1. The recurring question is which late, repeated or quiet
 * results may still change an entry, and which part of them must be kept regardless.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "main/app.hpp"
#include "main/app_test_helpers.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::InstallJob;
using launcher::JobEvent;
using launcher::LauncherUpdate;
using launcher::PublishStatus;

// T appears only in the return type, so it can't be deduced and callers must name it, as in
// failed<void>("..."). The std::unexpected converts into the JobResult of that T, which lets one
// helper build the error side of every event used here.
template <class T>
launcher::JobResult<T> failed(std::string message)
{
    return std::unexpected(std::move(message));
}

// ---- the catalogue road over a fake GitLab --------------------------------------------------

TEST(CatalogueEvent, LoadsReadyWithEntriesMaintainersAndPlaceholders)
{
    fakes::FakeGitlab gitlab;
    // The two projects differ in their last argument so that both outcomes show up: 40 makes alpha
    // come out as maintained, 30 leaves beta not maintained.
    gitlab.add_project(gitlab.make_project("ovra/alpha", {{"name", "Alpha"}}), 40);
    gitlab.add_project(gitlab.make_project("ovra/beta", {{"name", "Beta"}}), 30);
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url()));
    auto& app = fx.app();
    // Read before the first pump, while the catalogue is still on its way.
    ASSERT_TRUE(app.library.is<ui::LibraryState::Loading>());

    // These are ASSERTs because the lines below index apps[0] and apps[1], which would be out of
    // range if the load had not finished with two entries.
    ASSERT_TRUE(fx.pump_until([&] { return app.library.is<ui::LibraryState::Ready>(); }));
    ASSERT_EQ(app.apps.size(), 2u);
    EXPECT_EQ(app.apps[0].app.id, "alpha");
    EXPECT_TRUE(app.apps[0].maintainer);
    EXPECT_EQ(app.apps[1].app.id, "beta");
    EXPECT_FALSE(app.apps[1].maintainer);
    // The load checks every app at once; the answers put each back to idle with its builds.
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::Checking>());
    // Waits for both flags, so the test doesn't depend on which app is answered first. The fake
    // projects were given no builds, so builds_loaded turns true while newest stays empty: the
    // flag means "answered", not "found something".
    ASSERT_TRUE(fx.pump_until([&] { return app.apps[0].builds_loaded && app.apps[1].builds_loaded; }));
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::None>());
    EXPECT_FALSE(app.apps[0].newest.has_value());
}

TEST(CatalogueEvent, FailureAndWholesaleReplacement)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto& app = fx.app();
    // A failed load must carry its message through unchanged, since the Failed state is compared
    // with the exact text.
    app.apply_job_event(JobEvent::Catalogue{failed<JobEvent::CatalogueLoaded>("GET x: 500 Internal Server Error")});
    ASSERT_TRUE(app.library.is<ui::LibraryState::Failed>());
    EXPECT_EQ(app.library.get<ui::LibraryState::Failed>()->message, "GET x: 500 Internal Server Error");

    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    // The failed job and the maintainer flag are marks on the old beta entry. If the reload reused
    // that entry instead of building a new one, they would show up again at beta's new place.
    app.apps[1].job.state = InstallJob::Failed{"old"};
    app.apps[1].maintainer = true;
    app.open_app = "beta"; // beta's page is open
    // Beta moves from index 1 to index 0 here. open_app holds an id and not an index, so the page
    // stays on beta without any adjustment; an index would now point at gamma.
    app.apply_job_event(JobEvent::Catalogue{JobEvent::CatalogueLoaded{
        {test::sample_app("beta", "Beta"), test::sample_app("gamma", "Gamma")}, {}}});
    ASSERT_EQ(app.apps.size(), 2u);
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::None>()) << "nothing carried over";
    EXPECT_FALSE(app.apps[0].maintainer) << "an empty maintained set makes nobody a maintainer";
    EXPECT_EQ(app.open_app, "beta") << "the open page follows its app";
    EXPECT_EQ(app.index_of("beta"), 0u);
    EXPECT_TRUE(app.library.is<ui::LibraryState::Ready>());
}

// The pages read whether an app is installed from the core, which looks at the disk when the list
// loads and learns the rest from the install and uninstall events.
TEST(CatalogueEvent, ListLoadLooksAgainAtEveryInstalledProgram)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto& app = fx.app();
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    fx.install("alpha", "1.0");
    fx.install("beta", "2.0");
    // Deletes the program behind the app's back. No event reports it, so installed_version goes on
    // answering "1.0" until the next list load.
    fs::remove_all(fx.install_dir() / "alpha");
    EXPECT_EQ(app.installed_version("alpha"), "1.0") << "nothing looked yet";

    app.apply_job_event(JobEvent::Catalogue{JobEvent::CatalogueLoaded{
        {test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")}, {}}});
    // Two sources now disagree on purpose: installed_version says nothing is there, while
    // state.installed keeps its record of alpha.
    EXPECT_EQ(app.installed_version("alpha"), std::nullopt);
    EXPECT_EQ(app.installed_version("beta"), "2.0");
    EXPECT_TRUE(app.state.installed.contains("alpha")) << "the record stays for a reinstall";
    // The newest build has the same version as the kept record, 1.0, so needs_install can't be
    // true because of a version difference. It has to come from the missing program.
    app.apps[0].newest = test::sample_build("alpha", "1.0");
    EXPECT_TRUE(launcher::needs_install(app, app.apps[0]));

    // A finished install puts the program back; an uninstall forgets the app.
    const launcher::Installed again{"1.1", fx.install_dir() / "alpha" / "game"};
    // Alpha's folder was removed above and isn't created again, so the version 1.1 comes from the
    // event and not from a look at the disk. The null handle doesn't stop the record from being
    // updated.
    app.apply_job_event(JobEvent::InstallFinished{std::nullopt, "alpha", again, nullptr});
    EXPECT_EQ(app.installed_version("alpha"), "1.1");
    EXPECT_FALSE(launcher::needs_install(app, app.apps[0]));
    // The empty braces are a JobResult<void> holding success. After it, alpha must also leave
    // missing_programs, or the app would stay marked as missing although nothing is recorded for
    // it.
    app.apply_job_event(JobEvent::Uninstalled{"alpha", {}});
    EXPECT_EQ(app.installed_version("alpha"), std::nullopt);
    EXPECT_TRUE(app.missing_programs.empty());
}

// ---- installs: superseded events ------------------------------------------------------------

struct Events : ::testing::Test {
    // The order of these members matters: they are initialised from top to bottom, fx needs the
    // context of ui, and app refers into fx. Destruction runs the other way, so ui outlives the
    // fixture that uses it.
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    launcher::LauncherApp& app = fx.app();
    // The handle of the install that alpha's entry belongs to. Events carrying it count as
    // current; a handle from another new_install_handle call stands for an older install.
    launcher::InstallHandle current = launcher::new_install_handle();

    // The fraction 0.5 serves as a marker: progress that should have been dropped would overwrite
    // it with its own value.
    Events()
    {
        fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
        app.apps[0].job.state = InstallJob::Downloading{0.5f};
        app.apps[0].job_handle = current;
    }
    // Reads state.json afresh on each call, so a check on saved() proves that the event handler
    // wrote the file and didn't just change app.state in memory.
    launcher::State saved() const { return launcher::State::load_from(fx.data_dir() / "state.json"); }
    // Only names a path under alpha's install folder; no file is created there. Tests that really
    // start the game must write it themselves.
    launcher::Installed program(const std::string& version)
    {
        return launcher::Installed{version, fx.install_dir() / "alpha" / "game"};
    }
};

TEST_F(Events, ProgressOfAnotherInstallIsDropped)
{
    struct Case {
        const char* name;
        launcher::InstallHandle handle;
    };
    auto older = launcher::new_install_handle(); // same flag value, other identity
    const std::vector<Case> cases = {{"an older install", older}, {"no handle", nullptr}};
    for (const Case& c : cases) {
        // Neither event may touch the entry: 0.9 must not replace 0.5, and Installing must not
        // replace Downloading. The case with a null handle shows that having no handle doesn't
        // match the current install.
        app.apply_job_event(JobEvent::DownloadProgress{"alpha", c.handle, 0.9f});
        app.apply_job_event(JobEvent::Installing{"alpha", c.handle});
        ASSERT_TRUE(app.apps[0].job.is<InstallJob::Downloading>()) << c.name;
        EXPECT_FLOAT_EQ(std::get<InstallJob::Downloading>(app.apps[0].job.state).fraction, 0.5f) << c.name;
    }
    // The same two events with the current handle do land, which shows that the drops above were
    // due to the handle and not to the entry's state.
    app.apply_job_event(JobEvent::DownloadProgress{"alpha", current, 0.75f});
    EXPECT_FLOAT_EQ(std::get<InstallJob::Downloading>(app.apps[0].job.state).fraction, 0.75f);
    app.apply_job_event(JobEvent::Installing{"alpha", current});
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::Installing>());
}

TEST_F(Events, StaleInstallFinishedStillRecordsTheInstall)
{
    auto older = launcher::new_install_handle();
    app.state.pinned["alpha"] = "0.9";
    // A finished install has two effects, and a stale handle blocks just one. The files on disk
    // did change, so the version is recorded; the entry's job and handle stay with the running
    // install. Version 2.0 is not the newest, 2.1, so the pin moves from 0.9 to 2.0.
    app.apply_job_event(JobEvent::InstallFinished{test::sample_build("alpha", "2.1"), "alpha", program("2.0"), older});
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::Downloading>()) << "the entry belongs to the current install";
    EXPECT_EQ(app.apps[0].job_handle, current);
    ASSERT_TRUE(saved().installed.contains("alpha"));
    EXPECT_EQ(saved().installed.at("alpha").version, "2.0");
    EXPECT_EQ(saved().pinned.at("alpha"), "2.0") << "an older version than the newest stays pinned";

    // Now the handle matches, so the entry is released too: its job goes to None and its handle to
    // null. The installed version equals the newest, 2.1, so the pin is removed.
    app.apply_job_event(JobEvent::InstallFinished{test::sample_build("alpha", "2.1"), "alpha", program("2.1"), current});
    EXPECT_TRUE(app.apps[0].job.is<InstallJob::None>());
    EXPECT_EQ(app.apps[0].job_handle, nullptr);
    EXPECT_FALSE(saved().pinned.contains("alpha")) << "the newest version unpins";
}

TEST_F(Events, FailedInstallShowsItsErrorAndDropsTheWaitingJoin)
{
    // The join would start the game once the install is done. With a failed install there is
    // nothing to start, so it must be removed, or a later install would act on an old address.
    app.pending_joins["alpha"] = "192.168.1.9:4000";
    app.apply_job_event(JobEvent::InstallFinished{std::nullopt, "alpha",
                                                  failed<launcher::Installed>("checksum mismatch"), current});
    ASSERT_TRUE(app.apps[0].job.is<InstallJob::Failed>());
    EXPECT_EQ(std::get<InstallJob::Failed>(app.apps[0].job.state).message, "checksum mismatch");
    EXPECT_TRUE(app.pending_joins.empty());
    // A Failed job doesn't count as busy, though the entry still shows its message.
    EXPECT_FALSE(app.is_busy("alpha"));
    EXPECT_FALSE(app.state.installed.contains("alpha"));
}

TEST_F(Events, InstallOfAnAppNoLongerListedAppliesItsStatePart)
{
    // No entry in apps has the id "gone", so there is no job to update. The record must still be
    // written, and the uninstall below must still remove it, without relying on an entry being
    // found.
    app.apply_job_event(JobEvent::InstallFinished{std::nullopt, "gone", launcher::Installed{"1.0", "/x/gone"}, current});
    EXPECT_EQ(saved().installed.at("gone").version, "1.0");
    app.apply_job_event(JobEvent::Uninstalled{"gone", {}});
    EXPECT_FALSE(saved().installed.contains("gone"));
}

TEST_F(Events, FinishedInstallStartsTheGameAWaitingJoinWaitedFor)
{
    test::TempDir dir;
    app_test::FakePrograms fakes(dir / "log");
    const fs::path game = fx.install_dir() / "alpha" / "game";
    fs::create_directories(game.parent_path());
    // The app starts a real file here, so the game is a small script that execs the recording fake
    // program. The quoted "$@" passes each argument on unchanged, and the permissions call below
    // gives the script its execute bit.
    test::write_text(game, "#!/bin/sh\nexec " + (test::fake_bin_dir() / "fake-program").string() + " \"$@\"\n");
    fs::permissions(game, fs::perms::owner_all);
    app.pending_joins["alpha"] = "192.168.1.9:4000";

    // Success takes the join from the queue at once and starts the game with "--join" and the
    // address as two separate arguments.
    app.apply_job_event(JobEvent::InstallFinished{std::nullopt, "alpha", launcher::Installed{"1.0", game}, current});
    EXPECT_TRUE(app.pending_joins.empty());
    // The start happens in another process, so its record has to be waited for and can't be read
    // right after the event.
    auto starts = fakes.wait_for(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"--join", "192.168.1.9:4000"}));
}

TEST_F(Events, UninstalledClearsTheAppsMarksOrShowsTheError)
{
    // Sets one mark for beta in each place that keeps something per app, so that a store forgotten
    // by the uninstall handler shows up below.
    fx.install("beta", "1.0");
    app.state.pinned["beta"] = "1.0";
    app.state.announced["beta"] = "1.1";
    app.state.patch_notes_seen["beta"] = "1.0";
    app.unseen_updates.insert("beta");
    app.apps[1].job.state = InstallJob::Uninstalling{};
    // A failed uninstall must keep the installed record, because the program may still be on disk.
    // The entry leaves Uninstalling and shows the error instead.
    app.apply_job_event(JobEvent::Uninstalled{"beta", failed<void>("deleting x: Permission denied")});
    EXPECT_EQ(std::get<InstallJob::Failed>(app.apps[1].job.state).message, "deleting x: Permission denied");
    EXPECT_TRUE(app.state.installed.contains("beta"));

    app.apply_job_event(JobEvent::Uninstalled{"beta", {}});
    EXPECT_TRUE(app.apps[1].job.is<InstallJob::None>());
    // One read of the saved file covers the four persistent marks. unseen_updates lives outside
    // app.state, so it is checked on the app itself.
    const launcher::State s = saved();
    EXPECT_FALSE(s.installed.contains("beta"));
    EXPECT_FALSE(s.pinned.contains("beta"));
    EXPECT_FALSE(s.announced.contains("beta"));
    EXPECT_FALSE(s.patch_notes_seen.contains("beta"));
    EXPECT_FALSE(app.unseen_updates.contains("beta"));
}

// ---- builds and the update notice -----------------------------------------------------------

TEST_F(Events, BuildsErrorsShowOnlyWhenNotQuiet)
{
    app.apps[1].job.state = InstallJob::None{};
    // The last argument marks a quiet check. The same error leaves the entry at None when it is
    // true and becomes a Failed job when it is false.
    app.apply_job_event(JobEvent::Builds{failed<std::vector<gitlab::Build>>("GET y: 404 Not Found"), "beta", true});
    EXPECT_TRUE(app.apps[1].job.is<InstallJob::None>());
    app.apply_job_event(JobEvent::Builds{failed<std::vector<gitlab::Build>>("GET y: 404 Not Found"), "beta", false});
    EXPECT_EQ(std::get<InstallJob::Failed>(app.apps[1].job.state).message, "GET y: 404 Not Found");

    // The server is back: the next quiet periodic check that succeeds ends the failed look-up's card.
    const std::vector<gitlab::Build> found{test::sample_build("beta", "1.0")};
    app.apply_job_event(JobEvent::Builds{found, "beta", true});
    EXPECT_TRUE(app.apps[1].job.is<InstallJob::None>());
    EXPECT_EQ(app.apps[1].newest->version, "1.0");

    // A failed install is not the look-up's to end: its card stays until the user acts.
    app.apps[1].job.state = InstallJob::Failed{"The download stopped halfway."};
    app.apply_job_event(JobEvent::Builds{found, "beta", true});
    EXPECT_EQ(std::get<InstallJob::Failed>(app.apps[1].job.state).message, "The download stopped halfway.");
}

TEST_F(Events, UpdateNoticeOncePerVersionAndOnlyWhileUnfocused)
{
    test::TempDir dir;
    app_test::FakePrograms fakes(dir / "log");
    // With 1.0 installed, each of the later versions 1.5, 2.0 and 3.0 counts as an update.
    fx.install("beta", "1.0");
    app.apps[1].job.state = InstallJob::Checking{};
    auto builds = [](const std::string& version) {
        return std::vector<gitlab::Build>{test::sample_build("beta", version)};
    };

    ui.ctx().set_focus(true);
    // While the window has focus the version is recorded as announced and marked unseen, but no
    // notice is sent. Without that record, 1.5 could still be announced later.
    app.apply_job_event(JobEvent::Builds{builds("1.5"), "beta", false});
    EXPECT_TRUE(app.apps[1].job.is<InstallJob::None>());
    EXPECT_EQ(app.apps[1].newest->version, "1.5");
    EXPECT_EQ(saved().announced.at("beta"), "1.5") << "recorded as announced while focused";
    EXPECT_TRUE(app.unseen_updates.contains("beta"));

    ui.ctx().set_focus(false);
    app.apply_job_event(JobEvent::Builds{builds("2.0"), "beta", true});
    app.apply_job_event(JobEvent::Builds{builds("2.0"), "beta", true}); // already announced
    app.open_app = "beta";
    // The earlier events left beta marked as unseen. Clearing it makes the check after 3.0 show
    // what that event did, with beta's page open.
    app.unseen_updates.clear();
    app.apply_job_event(JobEvent::Builds{builds("3.0"), "beta", true});
    EXPECT_FALSE(app.unseen_updates.contains("beta")) << "the open page counts as seen";

    // Two notices are expected from four events: the first 2.0 and 3.0. An open page keeps 3.0 out
    // of unseen_updates but doesn't hold back its notice while the window is unfocused.
    auto starts = fakes.wait_for(2);
    // A set, because the two notices are separate processes and the order of their records
    // shouldn't matter. In each, argument 2 is the title and argument 3 the body.
    std::set<std::string> bodies;
    for (const auto& s : starts) {
        ASSERT_EQ(s.args.size(), 4u);
        EXPECT_EQ(s.args[2], "Beta: update available");
        bodies.insert(s.args[3]);
    }
    EXPECT_EQ(bodies, (std::set<std::string>{"Version 2.0 is ready to install in Ovra Launcher.",
                                              "Version 3.0 is ready to install in Ovra Launcher."}));
    EXPECT_EQ(starts.size(), 2u) << "1.5 while focused and the second 2.0 send nothing";
}

TEST_F(Events, QuietLauncherUpdateFinds)
{
    // A dropped find must leave no trace: the controls keep their state and the version isn't
    // recorded as announced. This holds even in the ready case, where the found 2099.02.02 is
    // newer than the waiting 2099.01.01.
    struct Case {
        const char* name;
        LauncherUpdate before;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"idle", LauncherUpdate{LauncherUpdate::Idle{}}, false},
        {"downloading", LauncherUpdate{LauncherUpdate::Downloading{0.3f}}, true},
        {"ready", LauncherUpdate{LauncherUpdate::Ready{"2099.01.01-000000"}}, true},
    };
    for (const Case& c : cases) {
        // The cases share one app, and the idle case records "ovra-launcher" as announced. Without
        // clearing, the next case would find that entry and fail.
        app.state.announced.clear();
        app.launcher_update = c.before;
        app.apply_job_event(JobEvent::LauncherUpdateFound{test::sample_build("ovra-launcher", "2099.02.02-000000"), true});
        EXPECT_EQ(app.launcher_update.is<LauncherUpdate::Available>(), !c.dropped) << c.name;
        EXPECT_EQ(app.state.announced.contains("ovra-launcher"), !c.dropped) << c.name;
    }
}

// A check that reached the server ends a failure shown from before; what else the controls show stays.
TEST_F(Events, AnUpToDateCheckReturnsAFailedUpdateToIdle)
{
    struct Case {
        const char* name;
        LauncherUpdate before;
        bool idle_after;
    };
    const std::vector<Case> cases = {
        {"failed", LauncherUpdate{LauncherUpdate::Failed{"GET https://gitlab.example.com/x?y=1: 503 Service Unavailable"}},
         true},
        {"idle", LauncherUpdate{LauncherUpdate::Idle{}}, true},
        {"available", LauncherUpdate{LauncherUpdate::Available{test::sample_build("ovra-launcher", "2099.02.02-000000")}},
         false},
        {"downloading", LauncherUpdate{LauncherUpdate::Downloading{0.3f}}, false},
        {"ready", LauncherUpdate{LauncherUpdate::Ready{"2099.01.01-000000"}}, false},
    };
    for (const Case& c : cases) {
        app.launcher_update = c.before;
        app.apply_job_event(JobEvent::LauncherUpToDate{});
        EXPECT_EQ(app.launcher_update.is<LauncherUpdate::Idle>(), c.idle_after) << c.name;
        // The first check alone would accept a change from, say, Downloading to Ready, as neither
        // is Idle. Comparing the variant's index catches that; Idle is the alternative at index 0.
        EXPECT_EQ(app.launcher_update.state.index(), c.idle_after ? 0u : c.before.state.index()) << c.name;
    }
}

TEST_F(Events, SelfUpdateProgressOnlyWhileAnUpdateRuns)
{
    // Nothing is being updated yet, so progress arriving now must not bring up a download in the
    // controls.
    app.apply_job_event(JobEvent::SelfUpdateProgress{0.4f});
    EXPECT_TRUE(app.launcher_update.is<LauncherUpdate::Idle>());
    // A set build is what marks an update as running: with it the same progress event lands, and
    // the result event below clears it again.
    app.self_update = launcher::SelfUpdate{std::make_shared<std::atomic<bool>>(false), test::sample_build("l", "2")};
    app.apply_job_event(JobEvent::SelfUpdateProgress{0.4f});
    EXPECT_TRUE(app.launcher_update.is<LauncherUpdate::Downloading>());
    // Here a string is the success value, the version that is ready. In the sign-in events below a
    // string is the error message instead.
    app.apply_job_event(JobEvent::LauncherUpdateResult{std::string("2")});
    EXPECT_EQ(std::get<LauncherUpdate::Ready>(app.launcher_update.state).version, "2");
    EXPECT_FALSE(app.self_update.build);
}

// ---- sign-ins -------------------------------------------------------------------------------

TEST_F(Events, SignInResultsAfterACancelAreDropped)
{
    // SignedOut without a message is what a cancel leaves behind. Neither a late browser address
    // nor a late error may change it, or the user would see a failure for a sign-in they had given
    // up.
    app.library.state = ui::LibraryState::SignedOut{};
    app.apply_job_event(JobEvent::SignInBrowser{"http://127.0.0.1:9/authorize"});
    app.apply_job_event(JobEvent::SignInFinished{std::string("port 47613 is busy")});
    ASSERT_TRUE(app.library.is<ui::LibraryState::SignedOut>());
    EXPECT_EQ(app.library.get<ui::LibraryState::SignedOut>()->message, std::nullopt);

    // The address is empty at first because the browser event delivers it. The same two events
    // that were dropped above now apply, the second ending in SignedOut with its message.
    app.library.state = ui::LibraryState::SigningIn{std::nullopt, std::make_shared<std::atomic<bool>>(false)};
    app.apply_job_event(JobEvent::SignInBrowser{"http://127.0.0.1:9/authorize"});
    EXPECT_EQ(app.library.get<ui::LibraryState::SigningIn>()->url, "http://127.0.0.1:9/authorize");
    app.apply_job_event(JobEvent::SignInFinished{std::string("access_denied: no")});
    EXPECT_EQ(app.library.get<ui::LibraryState::SignedOut>()->message, "access_denied: no");
}

TEST_F(Events, PublishingSignInOutcomes)
{
    app.apps[0].maintainer = true;
    // Sets the three things that belong together while a publishing sign-in runs: its flag, the
    // queued request and the waiting entry. It is called before each outcome, since a result
    // clears the flag and the queue.
    auto queue_one = [&] {
        app.publish_sign_in = std::make_shared<std::atomic<bool>>(false);
        app.publish_queue = {launcher::PublishRequest{launcher::PublishRequest::SetCategory{"alpha", AppKind::Game}}};
        app.apps[0].publish.state = PublishStatus::WaitingForSignIn{};
    };
    auto failure = [&] { return std::get<PublishStatus::Failed>(app.apps[0].publish.state).message; };

    // No pending sign-in: a late result is dropped.
    app.apply_job_event(JobEvent::PublishSignInFinished{std::string("late")});
    EXPECT_TRUE(app.apps[0].publish.is<PublishStatus::Idle>());

    queue_one();
    // A failed sign-in ends the queued requests too. Their error goes to the entry of the app they
    // were for, so alpha doesn't stay at WaitingForSignIn.
    app.apply_job_event(JobEvent::PublishSignInFinished{std::string("sign-in timed out")});
    EXPECT_EQ(failure(), "sign-in timed out");
    EXPECT_TRUE(app.publish_queue.empty());
    EXPECT_FALSE(app.publish_sign_in);

    // Signed in, but no publishing sign-in was saved for this server.
    queue_one();
    // An empty result means the sign-in itself reported no error. It still counts as failed when
    // no session can be found afterwards, and publish_client must then stay empty.
    app.apply_job_event(JobEvent::PublishSignInFinished{std::nullopt});
    EXPECT_EQ(failure(), "sign-in didn't save a session");
    EXPECT_FALSE(app.publish_client);
}

// ---- maintainer jobs and art ----------------------------------------------------------------

TEST_F(Events, PublishedTopicsAndUploadTexts)
{
    struct Case {
        std::size_t count;
        const char* text;
    };
    // The count chooses the wording: 1 gives the singular text without a number, 3 gives "3 builds
    // published."
    for (const Case& c : {Case{1, "Build published."}, Case{3, "3 builds published."}}) {
        app.apply_job_event(JobEvent::Published{JobEvent::PublishedFiles{c.count, "2026.12.15-060000"}, "alpha"});
        EXPECT_EQ(std::get<PublishStatus::Done>(app.apps[0].publish.state).message, c.text);
    }
    app.apply_job_event(JobEvent::UploadProgress{"alpha", "alpha-linux-x64.zip", 0.25f});
    // This reference points into the variant's current alternative, so it may be read only until
    // the Published event below replaces the state.
    const auto& uploading = std::get<PublishStatus::Uploading>(app.apps[0].publish.state);
    EXPECT_EQ(uploading.label, "alpha-linux-x64.zip");
    EXPECT_FLOAT_EQ(uploading.fraction, 0.25f);
    app.apply_job_event(JobEvent::Published{failed<JobEvent::PublishedFiles>("PUT z: 403 Forbidden"), "alpha"});
    EXPECT_EQ(std::get<PublishStatus::Failed>(app.apps[0].publish.state).message, "PUT z: 403 Forbidden");

    // The entry still shows the failed upload at this point. Saved topics replace the app's list
    // as a whole and also return the publish state to Idle.
    app.apply_job_event(JobEvent::TopicsSaved{std::vector<std::string>{"tools", "software"}, "alpha"});
    EXPECT_EQ(app.apps[0].app.topics, (std::vector<std::string>{"tools", "software"}));
    EXPECT_TRUE(app.apps[0].publish.is<PublishStatus::Idle>());
}

TEST_F(Events, ArtCommittedCountsItsItems)
{
    auto& entry = app.apps[0];
    // A single staged picture without a depth preview gives the text "Art published"; the cover
    // below, staged together with a ready depth map, gives "Art changes published".
    entry.staged[art::index(art::ArtKind::Icon)] = art::StagedArt{};
    app.apply_job_event(JobEvent::ArtCommitted{std::string("abc1234"), "alpha"});
    EXPECT_EQ(std::get<PublishStatus::Done>(entry.publish.state).message, "Art published in commit abc1234.");
    EXPECT_FALSE(entry.staged[art::index(art::ArtKind::Icon)]);

    art::DepthArt preview;
    preview.depth = art::DepthMap{1, 1, {0.5f}};
    entry.staged[art::index(art::ArtKind::Cover)] = art::StagedArt{};
    // The slot is an optional inside an optional. This sets the outer one and leaves the inner one
    // empty, so something is waiting aside although it holds no image. The commit must clear the
    // outer one.
    entry.aside_images[art::index(art::ArtKind::Cover)] = std::optional<launcher::ArtImage>();
    entry.previews[art::index(art::ArtKind::Cover)].state = launcher::DepthPreviewState::Ready{preview};
    app.apply_job_event(JobEvent::ArtCommitted{std::string("def5678"), "alpha"});
    EXPECT_EQ(std::get<PublishStatus::Done>(entry.publish.state).message, "Art changes published in commit def5678.");
    // The commit turns the preview into the real thing: its depth map becomes the entry's own, and
    // the preview goes back to None so that it isn't taken for an unpublished change.
    EXPECT_EQ(entry.depth[art::index(art::ArtKind::Cover)], preview.depth);
    EXPECT_TRUE(entry.previews[art::index(art::ArtKind::Cover)].is<launcher::DepthPreviewState::None>());
    EXPECT_FALSE(entry.aside_images[art::index(art::ArtKind::Cover)]);
}

TEST_F(Events, ArtImagesAndDepthPreviews)
{
    auto& entry = app.apps[0];
    const util::RgbaImage pixel{1, 1, std::vector<std::uint8_t>{1, 2, 3, 255}};
    // Nothing is staged for the cover, so the loaded picture goes straight to art_images. The hero
    // below has a staged picture and takes the other way.
    app.apply_job_event(JobEvent::ArtLoaded{"alpha", pixel, art::ArtKind::Cover});
    ASSERT_TRUE(entry.art_images[art::index(art::ArtKind::Cover)]);
    EXPECT_EQ(entry.art_images[art::index(art::ArtKind::Cover)]->pixels, pixel.pixels);

    // While a staged hero shows, loaded hero art waits aside.
    entry.staged[art::index(art::ArtKind::Hero)] = art::StagedArt{};
    app.apply_job_event(JobEvent::ArtLoaded{"alpha", pixel, art::ArtKind::Hero});
    EXPECT_FALSE(entry.art_images[art::index(art::ArtKind::Hero)]);
    ASSERT_TRUE(entry.aside_images[art::index(art::ArtKind::Hero)]);
    // The first check asks whether anything waits aside, this one whether what waits is an actual
    // image.
    EXPECT_TRUE(*entry.aside_images[art::index(art::ArtKind::Hero)]);

    // Only the latest pending request's preview lands.
    const std::size_t hero = art::index(art::ArtKind::Hero);
    // The entry counts its requests per kind of art. With 2 as the latest, the answer numbered 1
    // is out of date and leaves the state at Pending; the answer numbered 2 makes it Ready.
    entry.preview_requests[hero] = 2;
    entry.previews[hero].state = launcher::DepthPreviewState::Pending{};
    art::DepthArt made;
    made.layers = art::HeroLayers{{pixel, pixel}, {{0.f, 0.5f}, {0.5f, 1.f}}};
    app.apply_job_event(JobEvent::DepthPreview{"alpha", made, 1, art::ArtKind::Hero});
    EXPECT_TRUE(entry.previews[hero].is<launcher::DepthPreviewState::Pending>());
    app.apply_job_event(JobEvent::DepthPreview{"alpha", made, 2, art::ArtKind::Hero});
    const auto& ready = std::get<launcher::DepthPreviewState::Ready>(entry.previews[hero].state);
    ASSERT_TRUE(ready.layers);
    EXPECT_EQ(ready.layers->layers.size(), 2u);

    // Layers loaded from the server go to entry.layers, apart from the preview above. The bands
    // are compared as well as the number of layers, since each band belongs to one layer.
    app.apply_job_event(JobEvent::HeroLayersLoaded{"alpha", *made.layers});
    ASSERT_TRUE(entry.layers);
    EXPECT_EQ(entry.layers->layers.size(), 2u);
    EXPECT_EQ(entry.layers->bands, made.layers->bands);
}

} // namespace
