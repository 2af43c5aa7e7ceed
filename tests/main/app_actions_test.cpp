/*
 * Drives the launcher's app object through installing, cancelling, launching, publishing and
 * updating itself, and checks the state it shows, the files it leaves and the requests it sends.
 * Much of the work reports back while the fixture pumps, so a test calls an action, checks the
 * state set by the call itself, then waits with pump_until for the outcome. ActionRoad gives an
 * app whose fake GitLab already offers a build to install. The Actions fixture starts from two
 * sample apps, by default with offline settings, and mostly covers refusals. The PublishJob tests
 * call publish_files directly, without an app.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "install/archive_fixtures.hpp"
#include "install/layout.hpp"
#include "main/app.hpp"
#include "main/app_test_helpers.hpp"
#include "main/background_jobs.hpp"
#include "main/publish_job.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "toasts/stack.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/fs.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::InstallJob;
using launcher::PublishRequest;
using launcher::PublishStatus;

// ---- the install road over a fake GitLab ----------------------------------------------------

struct ActionRoad {
    test::TempDir dir;
    // Set before the app exists, so that the temporary folders of its jobs land where a test can
    // count them. Members are destroyed in reverse order: the app goes first, then the fake
    // server, and the folder last.
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    fakes::FakeGitlab gitlab;
    toolkit::Headless ui;
    std::unique_ptr<test::AppFixture> fx;

    // Fills the fake server before the app starts, so that the first library load already finds
    // the project and its 1.0 build. It waits until the builds are loaded, which lets a test use
    // alpha().newest right away.
    ActionRoad()
    {
        fs::create_directories(dir / "tmp");
        gitlab.add_project(gitlab.make_project("ovra/alpha", {{"name", "Alpha"}}), 40);
        fixture::write_archive(dir / "alpha.zip", fixture::Format::Zip, {fixture::Entry::exe("bin/game", "game 1.0")});
        gitlab.add_package_file("ovra/alpha", "alpha", "1.0", "alpha-linux-x64.zip",
                                util::read_file(dir / "alpha.zip").value());
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        EXPECT_TRUE(fx->pump_until([&] { return !app().apps.empty() && app().apps[0].builds_loaded; }));
    }
    launcher::LauncherApp& app() { return fx->app(); }
    // Looked up anew on each call, so no test holds a reference into the app list while pumping.
    // at() throws if the library came up empty.
    launcher::LibraryEntry& alpha() { return app().apps.at(0); }
};

TEST(InstallAction, DownloadsInstallsAndRecords)
{
    ActionRoad road;
    auto& app = road.app();
    ASSERT_TRUE(road.alpha().newest);
    EXPECT_TRUE(launcher::needs_install(app, road.alpha()));

    app.install(0, *road.alpha().newest);
    EXPECT_TRUE(road.alpha().job.is<InstallJob::Downloading>()) << "shown in the same frame";
    app.install(0, *road.alpha().newest); // a second click while it runs starts nothing
    // The entry's own handle is null again once the job is over, so this copy is what shows that
    // there was one while it ran.
    const launcher::InstallHandle first = road.alpha().job_handle;

    bool saw_installing = false;
    ASSERT_TRUE(road.fx->pump_until([&] {
        // Installing is a passing state. The predicate notes it on each poll and keeps the answer,
        // because after the wait only None is left to see.
        saw_installing = saw_installing || road.alpha().job.is<InstallJob::Installing>();
        return app.state.installed.contains("alpha");
    }));
    EXPECT_TRUE(saw_installing);
    EXPECT_TRUE(road.alpha().job.is<InstallJob::None>());
    EXPECT_EQ(road.alpha().job_handle, nullptr);
    EXPECT_NE(first, nullptr);
    // Read from disk and not from app.state, so that the save is covered as well as the change in
    // memory.
    const auto saved = launcher::State::load_from(road.fx->data_dir() / "state.json");
    ASSERT_TRUE(saved.installed.contains("alpha"));
    EXPECT_EQ(saved.installed.at("alpha").version, "1.0");
    EXPECT_EQ(test::read_text(saved.installed.at("alpha").path), "game 1.0");
    EXPECT_FALSE(launcher::needs_install(app, road.alpha()));
}

TEST(InstallAction, CancelledInstallLeavesNoTraceWhenAnotherTakesOver)
{
    ActionRoad road;
    auto& app = road.app();
    const std::string download = "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/1.0/alpha-linux-x64.zip";
    const auto held = std::make_shared<fakes::Hold>();
    // Holds back the answer to the first download only, so that the test decides when the
    // cancelled worker hears from the server.
    road.gitlab.script("GET", download, fakes::held_reply(held, {.times = 1, .passthrough = true}));

    app.install(0, *road.alpha().newest);
    // What the interface's Cancel does.
    road.alpha().job_handle->store(true);
    // Frees the entry at once, with the first worker still waiting for its answer. The install
    // below therefore starts a second worker beside it, which is the overlap this test needs.
    road.alpha().job.state = InstallJob::None{};

    app.install(0, *road.alpha().newest);
    held->release(); // the cancelled download's answer comes after the new install began
    ASSERT_TRUE(road.fx->pump_until([&] { return app.state.installed.contains("alpha"); }));
    // Let the cancelled worker end; whatever it still sends must not touch the entry.
    road.fx->pump_until([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_TRUE(road.alpha().job.is<InstallJob::None>());
    EXPECT_EQ(app.state.installed.at("alpha").version, "1.0");
}

TEST(InstallAction, CancelFreesTheAppOnlyOnceTheSlowDownloadHasStopped)
{
    ActionRoad road;
    auto& app = road.app();
    const std::string download = "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/1.0/alpha-linux-x64.zip";
    // Sends the archive one byte every 20 ms. Even a body of 100 bytes would take two seconds, so
    // stopping within the one second allowed below means that the transfer was broken off and not
    // merely finished.
    road.gitlab.script("GET", download, {.body = util::read_file(road.dir / "alpha.zip").value(),
                                         .content_type = "application/zip",
                                         .byte_interval = std::chrono::milliseconds(20)});
    // The job's temporary folder is the only one named after the app.
    auto temp_entries = [&] {
        int n = 0;
        // This is the folder that ActionRoad puts in TMPDIR, so temporary files of other processes
        // can't be counted.
        for (const auto& e : fs::directory_iterator(road.dir / "tmp"))
            n += e.path().filename().string().starts_with("ovra-launcher-alpha-");
        return n;
    };
    app.install(0, *road.alpha().newest);
    const launcher::InstallHandle handle = road.alpha().job_handle;
    // Waits for the folder so that the cancel meets a job that has begun and has something to
    // clean up.
    ASSERT_TRUE(road.fx->pump_until([&] { return temp_entries() > 0; }));
    // A predicate that is never true makes pump_until run for its whole 200 ms, which lets the
    // slow download get under way.
    road.fx->pump_until([] { return false; }, std::chrono::milliseconds(200));

    const auto asked = std::chrono::steady_clock::now();
    // Asks the worker to stop but leaves the entry busy until it has. An install asked for in
    // between is refused, which is why the handle stays the same one below.
    app.cancel_install(0);
    EXPECT_TRUE(road.alpha().job.is<InstallJob::Downloading>()) << "busy while the worker still runs";
    app.install(0, *road.alpha().newest); // installing again starts no second download
    EXPECT_EQ(road.alpha().job_handle, handle);
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().job.is<InstallJob::None>(); }));
    // The clock was read just before the cancel, so the limit covers only the time the worker
    // takes to notice and clean up.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(temp_entries(), 0) << "the temporary folder goes before the app is free";
    EXPECT_EQ(road.alpha().job_handle, nullptr);
    EXPECT_FALSE(app.state.installed.contains("alpha"));
    std::size_t downloads = 0;
    // Counted at the very end: a single download shows that the install asked for during the
    // cancel was dropped and not kept for later.
    for (const auto& r : road.gitlab.requests()) downloads += r.path == download;
    EXPECT_EQ(downloads, 1u);
}

// A game that keeps running: it sleeps in its own folder.
void publish_sleeping_game(ActionRoad& road, const std::string& version)
{
    const fs::path zip = road.dir / ("alpha-" + version + ".zip");
    // exec puts sleep in the place of the shell, so the launched process is the sleeping program
    // itself and no child is left over when it is stopped. The program is the same in each
    // version, so data/version is what tells a test which build is on disk.
    fixture::write_archive(zip, fixture::Format::Zip,
                           {fixture::Entry::exe("bin/game", "#!/bin/sh\nexec sleep 60\n"),
                            fixture::Entry::file("data/version", version)});
    road.gitlab.add_package_file("ovra/alpha", "alpha", version, "alpha-linux-x64.zip", util::read_file(zip).value());
}

TEST(InstallAction, ARunningGameIsNeverUpdatedUnderIt)
{
    ActionRoad road;
    auto& app = road.app();
    publish_sleeping_game(road, "1.5");
    app.check_app_update(0, false);
    // Both conditions matter: the new version has to be known, and the check has to be over, since
    // an install asked for while the entry is busy starts nothing.
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().newest && road.alpha().newest->version == "1.5" &&
                                                 !road.alpha().job.busy(); }));
    app.install(0, *road.alpha().newest);
    ASSERT_TRUE(road.fx->pump_until([&] { return app.state.installed.contains("alpha"); }));
    const fs::path folder = app.install_dir / "alpha";

    app.launch(0, std::nullopt);
    // Waits for both signs of a running game, the presence record and the folder being in use, so
    // that none of the refusals below is tested too early.
    ASSERT_TRUE(road.fx->pump_until([&] { return app.presence.is_running("alpha") && install::app_folder_in_use(app.install_dir, "alpha"); }));

    publish_sleeping_game(road, "2.0");
    app.check_app_update(0, false);
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().newest && road.alpha().newest->version == "2.0" &&
                                                 !road.alpha().job.busy(); }));
    // The action refuses while the game runs.
    app.install(0, *road.alpha().newest);
    // An accepted install shows Downloading as soon as the call returns, so None at this point
    // means that it was refused.
    EXPECT_TRUE(road.alpha().job.is<InstallJob::None>());

    // A job that gets through anyway (started before the game was) leaves the folder alone.
    launcher::JobChannel channel;
    // Calls the job itself and so goes round the refusal in install(). The loop below then empties
    // the channel without waiting and keeps the last event, which has to be InstallFinished.
    launcher::install_job(channel, app.window.repaint, *app.gitlab, {"alpha", *road.alpha().newest, road.alpha().newest, app.install_dir},
                          launcher::new_install_handle());
    std::optional<launcher::JobEvent> last;
    while (auto e = channel.try_recv()) last = std::move(e);
    ASSERT_TRUE(last);
    const auto* finished = std::get_if<launcher::JobEvent::InstallFinished>(&last->event);
    ASSERT_TRUE(finished);
    ASSERT_FALSE(finished->result);
    EXPECT_EQ(finished->result.error(), "alpha is running, so it wasn't updated. Quit it and try again.");
    // The file still reads 1.5, so the failed job has not put any of the new build in place.
    EXPECT_EQ(test::read_text(folder / "data/version"), "1.5");
    EXPECT_FALSE(fs::exists(app.install_dir / ".alpha-old"));

    // Once the game is stopped the very same build installs, so the refusals have left the entry
    // usable.
    app.presence.stop_app("alpha");
    ASSERT_TRUE(road.fx->pump_until([&] { return !app.presence.is_running("alpha"); }));
    app.install(0, *road.alpha().newest);
    ASSERT_TRUE(road.fx->pump_until([&] { return app.state.installed.at("alpha").version == "2.0"; }));
    EXPECT_EQ(test::read_text(folder / "data/version"), "2.0");
}

// The data folder on a full disk of its own, the install folder elsewhere: an update lands, its
// record can't be saved. The user is told once, the full folder keeps no temporary files, the swap
// note outlives the failed save, a start while the disk is still full learns the version from it,
// and once there is room again the retry writes it.
TEST(InstallAction, AnUpdateOnAFullDataFolderIsToldKeptAndSavedOnceThereIsRoom)
{
    // The test needs mounts of its own. Where the system doesn't allow them, here or when the disk
    // is made below, it is skipped with the reason and not failed.
    if (auto why = test::private_mounts()) GTEST_SKIP() << "no private tmpfs: " << *why;
    ActionRoad road;
    // Comes after the road because the data folder's path is the fixture's. Being declared later,
    // it is also destroyed earlier, before the fixture that owns the folder.
    test::PrivateTmpfs disk(road.fx->data_dir(), 1 << 20);
    if (!disk.why_not().empty()) GTEST_SKIP() << "no private tmpfs: " << disk.why_not();
    const fs::path data = road.fx->data_dir();
    const fs::path note = road.app().install_dir / ".alpha-swap";

    road.app().install(0, *road.alpha().newest);
    ASSERT_TRUE(road.fx->pump_until([&] { return road.app().state.installed.contains("alpha"); }));
    ASSERT_EQ(launcher::State::read_only_from(data / "state.json").installed.at("alpha").version, "1.0");
    EXPECT_FALSE(fs::exists(note)) << "a saved record needs no note";

    fixture::write_archive(road.dir / "alpha-2.zip", fixture::Format::Zip, {fixture::Entry::exe("bin/game", "game 2.0")});
    road.gitlab.add_package_file("ovra/alpha", "alpha", "2.0", "alpha-linux-x64.zip",
                                 util::read_file(road.dir / "alpha-2.zip").value());
    road.app().check_app_update(0, false);
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().newest && road.alpha().newest->version == "2.0" &&
                                                 !road.alpha().job.busy(); }));
    // Lets the size counting come to rest before the disk is filled. Its file, sizes.json, lies in
    // the same data folder, and a late write would compete for the space.
    ASSERT_TRUE(road.app().sizes.wait_idle_for(std::chrono::seconds(10)));

    disk.fill();
    road.app().install(0, *road.alpha().newest);
    // The record in memory moves on to 2.0 even though it can't be saved. From here until there is
    // room again, app.state and state.json disagree.
    ASSERT_TRUE(road.fx->pump_until([&] { return road.app().state.installed.at("alpha").version == "2.0"; }));
    ASSERT_TRUE(road.app().sizes.wait_idle_for(std::chrono::seconds(10)));
    const fs::path program = road.app().state.installed.at("alpha").path;
    EXPECT_EQ(test::read_text(program), "game 2.0");
    // The failed save leaves the old file whole and readable, still with the version from before
    // the update.
    EXPECT_EQ(launcher::State::read_only_from(data / "state.json").installed.at("alpha").version, "1.0");
    EXPECT_FALSE(fs::exists(data / "state.json.tmp"));
    EXPECT_FALSE(fs::exists(data / "sizes.json.tmp"));
    EXPECT_TRUE(fs::exists(note));

    // Collects the labels of the problem notices alone, so other cards don't disturb the
    // comparison. It takes the app as an argument because it is used both before and after the
    // restart.
    auto problems = [](const launcher::LauncherApp& app) {
        std::vector<std::string> shown;
        for (const toasts::NoticeCard& card : app.notices.cards)
            if (card.notice.kind == toasts::Notice::Kind::Problem) shown.push_back(card.notice.label);
        return shown;
    };
    const auto now = launcher::LauncherApp::Clock::now();
    road.app().frame_step(now);
    // A second frame with the save still failing: a notice raised on every frame would now be
    // there twice.
    road.app().frame_step(now + std::chrono::milliseconds(16));
    EXPECT_EQ(problems(road.app()), std::vector<std::string>{"Couldn't save the launcher state"}) << "told once";
    for (const toasts::NoticeCard& card : road.app().notices.cards) {
        if (card.notice.kind != toasts::Notice::Kind::Problem) continue;
        EXPECT_EQ(card.notice.description, "The disk is full: free some disk space") << "a sentence, not the system's";
        EXPECT_EQ(card.notice.name.find("No space left"), std::string::npos) << card.notice.name;
    }

    // The next start, the disk still full: the note tells the record what is on disk, and stays.
    road.fx->restart(road.ui.ctx());
    auto& again = road.app();
    // Compares the whole record, so the path has to survive along with the version that state.json
    // doesn't have yet.
    EXPECT_EQ(again.state.installed.at("alpha"), (launcher::Installed{"2.0", program}));
    EXPECT_TRUE(fs::exists(note));
    again.frame_step(now);
    EXPECT_EQ(problems(again), std::vector<std::string>{"Couldn't save the launcher state"});

    // Room again: the retry saves, with no further change, and the note goes.
    disk.free();
    // The time is an argument, so the retry interval passes without waiting. It is counted from
    // the same now as the frame before, and nothing in the state has changed since, so only the
    // retry can have written the file.
    again.frame_step(now + again.save_retry_interval);
    EXPECT_FALSE(again.state.saved.failure);
    EXPECT_EQ(launcher::State::read_only_from(data / "state.json").installed.at("alpha").version, "2.0");
    EXPECT_FALSE(fs::exists(note));
    EXPECT_FALSE(fs::exists(data / "state.json.tmp"));
}

TEST(PublishAction, DraftsGoUpAndTheNewBuildShows)
{
    ActionRoad road;
    auto& app = road.app();
    ASSERT_TRUE(road.alpha().maintainer);
    ASSERT_TRUE(app.publish_client);
    test::write_text(road.dir / "Alpha.zip", "zip bytes");
    launcher::BuildDraft draft{road.dir / "Alpha.zip", "Alpha.zip", platform::Os::Linux, platform::Cpu::X64,
                               platform::Os::Linux, platform::Cpu::X64};
    // This draft has a CPU but no OS, so it is one answer short of being ready to upload.
    launcher::BuildDraft unfinished{road.dir / "Alpha.zip", "Alpha.zip", std::nullopt, std::nullopt, std::nullopt,
                                    platform::Cpu::X64};
    // A draft without its OS holds the whole upload back, the drafts waiting for the choice.
    app.publish_drafts(launcher::PublishPanel{"alpha", {draft, unfinished}});
    ASSERT_TRUE(app.publish_panel);
    EXPECT_EQ(app.publish_panel->drafts.size(), 2u);
    EXPECT_TRUE(road.alpha().publish.is<PublishStatus::Idle>());

    app.publish_drafts(launcher::PublishPanel{"alpha", {draft}});
    EXPECT_FALSE(app.publish_panel);
    // The state changes within the call, before any pumping, so the interface can show the upload
    // straight away.
    EXPECT_TRUE(road.alpha().publish.is<PublishStatus::Uploading>());
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().publish.is<PublishStatus::Done>(); }));
    EXPECT_EQ(std::get<PublishStatus::Done>(road.alpha().publish.state).message, "Build published.");
    EXPECT_TRUE(road.alpha().job.is<InstallJob::Checking>()) << "the new build is looked for at once";
    std::size_t puts = 0;
    for (const auto& r : road.gitlab.requests()) puts += r.method == "PUT";
    // One upload in all also shows that the first call, with the unfinished draft, sent nothing,
    // not even the draft that was ready.
    EXPECT_EQ(puts, 1u);
}

// An x64 Linux AppImage: the launcher tells both its OS and CPU from the file.
std::string x64_elf()
{
    // 64 bytes is the length of a 64-bit ELF header. Only the magic, the class, the byte order and
    // the machine are filled in, and the rest stays zero.
    std::string bytes(64, '\0');
    // The literal is in two parts because a hex escape takes in every hex digit that follows:
    // written as one, the E of ELF would become part of the number.
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[4] = 2; // 64-bit
    bytes[5] = 1; // little-endian
    // The machine field is two bytes, low byte first. 62 fits in the first, and byte 19 stays
    // zero.
    bytes[18] = 62; // x86-64
    return bytes;
}

TEST(PublishAction, ABuildDroppedOnTheWindowIsAnnouncedInTheFeed)
{
    ActionRoad road;
    fakes::FakeSocial social;
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    test::ScopedEnv social_url{"OVRA_SOCIAL_URL", social.url()};
    auto& app = road.app();
    // The app was started before the social server and its variable existed, so it has to read its
    // settings again. That loads the library anew, hence the second wait for the builds.
    app.reload_config();
    ASSERT_TRUE(road.fx->pump_until([&] { return !app.apps.empty() && road.alpha().builds_loaded; }));
    ASSERT_TRUE(app.hub);
    // Marks the server as reachable by hand, so the test doesn't depend on when the hub finds that
    // out for itself.
    app.hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    ASSERT_TRUE(road.alpha().maintainer);
    test::write_text(road.dir / "Alpha.AppImage", x64_elf());

    app.publish_dropped_files(0, {road.dir / "Alpha.AppImage"});
    EXPECT_FALSE(app.publish_panel) << "nothing to ask: it goes up at once";
    ASSERT_TRUE(road.fx->pump_until([&] { return road.alpha().publish.is<PublishStatus::Done>(); }));
    // Done is about the upload. The announcement is a request of its own to another server and is
    // waited for separately before the logs are read.
    ASSERT_TRUE(social.wait_for_request("POST", "/v1/events"));

    std::string version;
    for (const auto& r : road.gitlab.requests())
        if (r.method == "PUT") {
            const std::string prefix = "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/";
            ASSERT_TRUE(r.path.starts_with(prefix)) << r.path;
            // Takes the part between the prefix and the next slash: from
            // .../generic/alpha/1.0/alpha-linux-x64.AppImage it would be 1.0. The drop names no
            // version, so the upload's path is where the test learns which one the announcement
            // has to carry.
            version = r.path.substr(prefix.size(), r.path.find('/', prefix.size()) - prefix.size());
        }
    ASSERT_FALSE(version.empty());
    std::vector<nlohmann::json> posted;
    for (const auto& r : social.requests())
        if (r.method == "POST" && r.path == "/v1/events") posted.push_back(nlohmann::json::parse(r.body));
    // Exactly one announcement, so the upload isn't told to the feed twice.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (nlohmann::json{{"kind", "published"}, {"app", "alpha"}, {"version", version}}));
    // The server's stored event joins the feed.
    ASSERT_TRUE(road.fx->pump_until([&] {
        const hub::FeedView view = app.hub->feed();
        const auto& feed = view.events();
        return std::any_of(feed.begin(), feed.end(), [](const social::FeedEvent& e) { return e.id == 5007; });
    }));
}

// ---- guards ---------------------------------------------------------------------------------

struct Actions : ::testing::Test {
    toolkit::Headless ui;
    // Null until start() has run, and app() dereferences it without a check, so every test calls
    // start() first.
    std::unique_ptr<test::AppFixture> fx;
    // Starts the app with the given settings and then sets the list by hand: alpha is index 0 and
    // beta index 1, the numbers the tests pass to the actions. A test that needs a maintainer sets
    // that flag itself.
    void start(const std::string& config = test::offline_config())
    {
        fx = std::make_unique<test::AppFixture>(ui.ctx(), config);
        fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    }
    launcher::LauncherApp& app() { return fx->app(); }
    // Installs "alpha" 1.0 as a game that writes its environment and the input file it was
    // handed to `dir`/record, then ends; returns that file's path.
    fs::path install_recording_game(const test::TempDir& dir)
    {
        fx->install("alpha", "1.0");
        const fs::path record = dir / "record";
        // The script writes to a .tmp file and renames it at the end, so a test that waits for the
        // record to exist can't read half of it. sed puts "env " before each environment line,
        // which keeps those lines apart from the input file printed after "input:" and lets a test
        // search for a whole line such as "env OVRA_FULLSCREEN=1".
        test::write_text(app().state.installed.at("alpha").path,
                         "#!/bin/sh\n{ env | sed 's/^/env /'; echo input:; cat \"$OVRA_INPUT\"; } > " +
                             record.string() + ".tmp\nmv " + record.string() + ".tmp " + record.string() + "\n");
        return record;
    }
};

TEST_F(Actions, WithoutAGitlabClientNothingIsChecked)
{
    start();
    ASSERT_FALSE(app().gitlab);
    // With no client these calls have to return before they touch any state. A job state set here
    // would have no worker behind it to clear it again.
    app().check_for_updates();
    app().check_app_update(0, false);
    app().install(0, test::sample_build("alpha", "1.0"));
    for (const auto& entry : app().apps) EXPECT_TRUE(entry.job.is<InstallJob::None>()) << entry.app.id;
    EXPECT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());
}

TEST_F(Actions, UninstallOfARunningAppDoesNothing)
{
    start();
    fx->install("alpha", "1.0");
    ui::FrameUi own; // the window's records: the confirmation is open
    own.uninstall_prompt = "alpha";
    // Marks alpha as running in the record alone, with no program started, which is enough for the
    // uninstall to be refused.
    app().presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
    test::apply_actions(app(), own, {launcher::UiAction::Uninstall{"alpha"}});
    EXPECT_EQ(own.uninstall_prompt, std::nullopt) << "the dialog closes in any case";
    EXPECT_TRUE(app().apps[0].job.is<InstallJob::None>());
    EXPECT_TRUE(app().state.installed.contains("alpha"));

    app().presence.with_record([](presence::PresenceRecord& r) { r.running.clear(); });
    // With the running record cleared the uninstall goes ahead, so that record is what held it
    // back above.
    app().uninstall(0);
    EXPECT_TRUE(app().apps[0].job.is<InstallJob::Uninstalling>());
    ASSERT_TRUE(fx->pump_until([&] { return !app().state.installed.contains("alpha"); }));
    EXPECT_FALSE(fs::exists(fx->install_dir() / "alpha"));
    EXPECT_TRUE(app().apps[0].job.is<InstallJob::None>());
}

TEST_F(Actions, LaunchGuards)
{
    start();
    test::TempDir dir;
    app_test::FakePrograms fakes(dir / "log");
    // None of the three launches in this test may start a program. The empty fakes.starts() at the
    // end covers them all, beta included, which the busy checks on alpha would miss.
    app().launch(1, std::nullopt); // beta is not installed
    fx->install("alpha", "1.0");
    // The string begins with a dash, so a program could take it for an option.
    app().launch(0, std::string("-rf")); // an unusable join string
    EXPECT_FALSE(app().is_busy("alpha"));

    fs::remove(fx->install_dir() / "alpha" / "game");
    // The newest build has the same version as the installed one, so comparing versions finds
    // nothing to do. needs_install has to say yes all the same, because the program file is
    // missing.
    app().apps[0].newest = test::sample_build("alpha", "1.0");
    app().launch(0, std::nullopt); // the program is gone
    EXPECT_FALSE(app().is_busy("alpha"));
    EXPECT_TRUE(launcher::needs_install(app(), app().apps[0]));
    EXPECT_TRUE(fakes.starts().empty());
}

TEST_F(Actions, SignInMessages)
{
    start("gitlab_url = \"http://127.0.0.1:9\"\noauth_client_id = \"\"\n");
    // Both messages are there as soon as the call returns, with no pumping in between, and the
    // second one replaces the first in the same SignedOut state.
    app().start_gitlab_sign_in();
    ASSERT_TRUE(app().library.is<ui::LibraryState::SignedOut>());
    EXPECT_EQ(app().library.get<ui::LibraryState::SignedOut>()->message,
              "No OAuth app configured: set `oauth_client_id` (or `token`) in the config.");

    app().start_server_sign_in(); // the social server is off in the fixture
    EXPECT_EQ(app().library.get<ui::LibraryState::SignedOut>()->message,
              "Discord sign-in goes through Ovra Server: set `social_url` in the config.");
}

TEST_F(Actions, PublishQueueWithoutAnOAuthApp)
{
    start("gitlab_url = \"http://127.0.0.1:9\"\noauth_client_id = \"\"\n");
    app().apps[0].maintainer = true;
    // Dropped without a word: beta stays Idle, whereas the same request for alpha, a maintainer's
    // app, fails below with a message.
    app().run_publish_job(PublishRequest{PublishRequest::SetCategory{"beta", AppKind::Game}}); // not a maintainer
    EXPECT_TRUE(app().apps[1].publish.is<PublishStatus::Idle>());

    app().run_publish_job(PublishRequest{PublishRequest::SetCategory{"alpha", AppKind::Game}});
    ASSERT_TRUE(app().apps[0].publish.is<PublishStatus::Failed>());
    EXPECT_EQ(std::get<PublishStatus::Failed>(app().apps[0].publish.state).message,
              "No OAuth app configured: set `token` in the config to publish.");
    // The refused request must not stay queued, since no sign-in was started that could ever take
    // it out again.
    EXPECT_TRUE(app().publish_queue.empty());
    EXPECT_FALSE(app().publish_sign_in);
}

TEST_F(Actions, RequestsWaitingForOnePublishingSignIn)
{
    start();
    app().apps[0].maintainer = true;
    app().apps[1].maintainer = true;
    // Plays the part of a running sign-in. The app holds the same flag, and the test keeps its own
    // copy so that it can still read it after the app has let go.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    app().publish_sign_in = pending; // a sign-in already runs
    app().run_publish_job(PublishRequest{PublishRequest::Upload{"alpha", {}}});
    app().run_publish_job(PublishRequest{PublishRequest::Upload{"beta", {}}});
    // Both requests join the queue behind the one sign-in, each app showing that it waits, and the
    // flag in the app is still the one set above.
    EXPECT_EQ(app().publish_queue.size(), 2u);
    EXPECT_EQ(app().publish_sign_in, pending) << "no second sign-in";
    EXPECT_TRUE(app().apps[1].publish.is<PublishStatus::WaitingForSignIn>());

    // One cancel covers everything that waited: it raises the flag for the sign-in, forgets it,
    // empties the queue and puts both apps back to Idle.
    app().cancel_publish_sign_in();
    EXPECT_TRUE(pending->load());
    EXPECT_FALSE(app().publish_sign_in);
    EXPECT_TRUE(app().publish_queue.empty());
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Idle>());
    EXPECT_TRUE(app().apps[1].publish.is<PublishStatus::Idle>());
}

TEST_F(Actions, DroppedFiles)
{
    start();
    test::TempDir dir;
    app().apps[0].maintainer = true;
    test::write_text(dir / "alpha.dmg", "not really a disk image");
    test::write_text(dir / "notes.txt", "hello");
    // Two bytes are enough for a file to count as a Windows build by its name, but they don't tell
    // the CPU, which stays open in the draft below.
    test::write_text(dir / "alpha.exe", "MZ");

    app().publish_dropped_files(1, {dir / "alpha.dmg"}); // beta: not a maintainer
    EXPECT_TRUE(app().apps[1].publish.is<PublishStatus::Idle>());

    // One file that isn't a build refuses the whole drop. The .dmg beside it is neither uploaded
    // nor offered in the panel.
    app().publish_dropped_files(0, {dir / "alpha.dmg", dir / "notes.txt"});
    ASSERT_TRUE(app().apps[0].publish.is<PublishStatus::Failed>());
    EXPECT_EQ(std::get<PublishStatus::Failed>(app().apps[0].publish.state).message,
              "notes.txt isn't a build the launcher can install. Drop a .dmg, .zip, .exe, .AppImage or .tar.gz.");
    EXPECT_FALSE(app().publish_panel);

    // Both files are accepted, but the .exe has no CPU yet, so the panel opens to ask. Compare the
    // AppImage dropped further up, where both answers came from the file and the upload began at
    // once.
    app().publish_dropped_files(0, {dir / "alpha.dmg", dir / "alpha.exe"});
    ASSERT_TRUE(app().publish_panel);
    EXPECT_EQ(app().publish_panel->app, "alpha");
    ASSERT_EQ(app().publish_panel->drafts.size(), 2u);
    const auto& mac = app().publish_panel->drafts[0];
    EXPECT_EQ(mac.os, platform::Os::MacOs);
    // The detected CPU stays empty even though one is preselected, so a suggestion can be told
    // from something read out of the file.
    EXPECT_EQ(mac.detected_cpu, std::nullopt);
    EXPECT_EQ(mac.cpu, platform::Cpu::Universal) << "preselected for a macOS build";
    EXPECT_EQ(app().publish_panel->drafts[1].os, platform::Os::Windows);
    EXPECT_EQ(app().publish_panel->drafts[1].cpu, std::nullopt);
}

TEST_F(Actions, CommittingArtRunsAsAMaintainerJob)
{
    // The token gives the app a publish client, so the request gets past the sign-in checks, and
    // the failure at the end comes from the job itself.
    start(test::token_config("http://127.0.0.1:9"));
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    app().apps[0].maintainer = true;
    ASSERT_TRUE(app().publish_client);
    app().run_publish_job(PublishRequest{PublishRequest::CommitArt{"alpha", {}}});
    EXPECT_TRUE(app().apps[0].publish.is<PublishStatus::Working>());
    // Nothing listens there: the listing fails and the job line says so.
    ASSERT_TRUE(fx->pump_until([&] { return app().apps[0].publish.is<PublishStatus::Failed>(); }));
}

TEST_F(Actions, SelfUpdateCancelGoesBackToAvailable)
{
    start();
    const auto build = test::sample_build("ovra-launcher", "2099.01.01-000000");
    app().start_self_update(build); // a development build: no program to replace
    EXPECT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Builds a running download by hand: the cancel flag and the build in self_update, the shown
    // progress in launcher_update. No worker exists, so what changes below is the work of
    // cancel_self_update alone.
    app().self_update = launcher::SelfUpdate{cancel, build};
    app().launcher_update.state = launcher::LauncherUpdate::Downloading{0.5f};
    app().cancel_self_update();
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(app().self_update.build);
    // The same build is offered again, so the update can be started once more without another
    // check.
    EXPECT_EQ(std::get<launcher::LauncherUpdate::Available>(app().launcher_update.state).build.version,
              "2099.01.01-000000");
}

TEST_F(Actions, FinishedAndRunningSessionsRecordedOnExit)
{
    start();
    app().on_exit(); // nothing to record: nothing saved
    EXPECT_FALSE(fs::exists(fx->data_dir() / "state.json"));
    app().presence.with_record([](presence::PresenceRecord& r) {
        // The two numbers are the start and end in seconds: 1'800'000'600 - 1'800'000'000 gives
        // the 600 seconds of playtime expected below. The session is also kept as pending in the
        // saved state.
        r.finished.push_back({"alpha", 1'800'000'000, 1'800'000'600});
    });
    app().on_exit();
    const auto saved = launcher::State::load_from(fx->data_dir() / "state.json");
    ASSERT_EQ(saved.pending_sessions.size(), 1u);
    EXPECT_EQ(saved.playtime.at("alpha").total_secs, 600u);
}

// ---- the upload job -------------------------------------------------------------------------

TEST(PublishJob, UploadsInOrderThenTheReleaseWithTheNotes)
{
    test::TempDir dir;
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha"), 40);
    test::write_text(dir / "Alpha.zip", "zip bytes");
    // The upper-case ending is accepted and kept as it is. The rest of the uploaded name is made
    // from the app, the OS and the CPU, which gives alpha-windows-arm64.EXE.
    test::write_text(dir / "Alpha.EXE", "exe bytes");
    launcher::PublishOrder order{test::sample_app("alpha", "Alpha"),
                                 {{dir / "Alpha.zip", platform::Os::Linux, platform::Cpu::X64},
                                  {dir / "Alpha.EXE", platform::Os::Windows, platform::Cpu::Arm64}},
                                 std::string("Faster loading."),
                                 nullptr,
                                 "2026.12.15-061500"};
    std::vector<std::pair<std::string, float>> progress;
    // Runs to its end in this thread, so the result and all the progress reports are there when it
    // returns and nothing has to be pumped.
    auto result = launcher::publish_files(gitlab::GitlabClient(gitlab.url(), gitlab::fixed_token("t")), order,
                                          [&](const std::string& label, float f) { progress.emplace_back(label, f); });
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->count, 2u);
    EXPECT_EQ(result->version, "2026.12.15-061500");
    ASSERT_FALSE(progress.empty());
    // The last report is for the last file and stands at 1.0, so progress follows the order of the
    // files and ends complete.
    EXPECT_EQ(progress.back().first, "alpha-windows-arm64.EXE");
    EXPECT_FLOAT_EQ(progress.back().second, 1.0f);

    std::vector<std::string> puts;
    std::string release;
    for (const auto& r : gitlab.requests()) {
        if (r.method == "PUT") puts.push_back(r.path);
        if (r.method == "POST" && r.path.ends_with("/releases")) release = r.body;
    }
    EXPECT_EQ(puts, (std::vector<std::string>{
                        "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/2026.12.15-061500/alpha-linux-x64.zip",
                        "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/2026.12.15-061500/alpha-windows-arm64.EXE"}));
    // If no release was posted, the text is still empty and parse throws, which fails the test as
    // well.
    const auto body = nlohmann::json::parse(release);
    EXPECT_EQ(body["tag_name"], "v2026.12.15-061500");
    EXPECT_EQ(body["description"], "Faster loading.");
    // One link for each uploaded file, so the release leads to both builds.
    EXPECT_EQ(body["assets"]["links"].size(), 2u);
}

TEST(PublishJob, FailedUploadStopsAndGivesTheNotesBack)
{
    test::TempDir dir;
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha"), 40);
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) test::write_text(dir / name, name);
    // Fails the second file, b.zip, which goes up under this name. One upload succeeds before it
    // and one file is left after it, so stopping can be told from carrying on.
    gitlab.script("PUT", "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/1.0/alpha-windows-x64.zip",
                  {.status = 500, .body = "{\"message\":\"disk full\"}"});
    // The order holds the same object, so publish_files can put the typed notes back under the
    // app's id when the upload fails and they aren't lost.
    auto drafts = std::make_shared<patchnotes::UploadNotes>();
    launcher::PublishOrder order{test::sample_app("alpha", "Alpha"),
                                 {{dir / "a.zip", platform::Os::Linux, platform::Cpu::X64},
                                  {dir / "b.zip", platform::Os::Windows, platform::Cpu::X64},
                                  {dir / "c.zip", platform::Os::MacOs, platform::Cpu::Universal}},
                                 std::string("Notes typed for this upload."),
                                 drafts,
                                 "1.0"};
    auto result = launcher::publish_files(gitlab::GitlabClient(gitlab.url(), gitlab::fixed_token("t")), order, {});
    ASSERT_FALSE(result);
    std::size_t puts = 0;
    for (const auto& r : gitlab.requests()) puts += r.method == "PUT";
    EXPECT_EQ(puts, 2u) << "the third file is not tried";
    EXPECT_EQ(drafts->by_app.at("alpha"), "Notes typed for this upload.");

    // No files and no notes: nothing is sent and it counts as done.
    gitlab.clear_log();
    launcher::PublishOrder empty{test::sample_app("alpha", "Alpha"), {}, std::nullopt, nullptr, "1.1"};
    auto none = launcher::publish_files(gitlab::GitlabClient(gitlab.url(), gitlab::fixed_token("t")), empty, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0u);
    EXPECT_TRUE(gitlab.requests().empty());
}

// A file that is not a build stops the upload before anything goes up; a release that fails
// leaves the files published and says so in one sentence.
TEST(PublishJob, NamesAreCheckedFirstAndAFailedReleaseSaysWhatIsPublished)
{
    test::TempDir dir;
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha"), 40);
    test::write_text(dir / "a.zip", "zip");
    test::write_text(dir / "readme.txt", "text");
    const gitlab::GitlabClient client(gitlab.url(), gitlab::fixed_token("t"));
    // The good file comes first. If names were checked one by one during the upload, a.zip would
    // have gone up before readme.txt was refused, and the empty request log below rules that out.
    launcher::PublishOrder mixed{test::sample_app("alpha", "Alpha"),
                                 {{dir / "a.zip", platform::Os::Linux, platform::Cpu::X64},
                                  {dir / "readme.txt", platform::Os::Linux, platform::Cpu::X64}},
                                 std::nullopt, nullptr, "1.0"};
    auto refused = launcher::publish_files(client, mixed, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), (dir / "readme.txt").string() +
                                               " isn't a build the launcher can install (.dmg, .zip, .exe, "
                                               ".AppImage, .tar.gz)");
    EXPECT_TRUE(gitlab.requests().empty());

    // The uploads work as usual here and only the release fails, which is the case where part of
    // the work is already public.
    gitlab.script("POST", "/api/v4/projects/ovra%2Falpha/releases", {.status = 422, .body = "{\"message\":\"bad\"}"});
    launcher::PublishOrder noted{test::sample_app("alpha", "Alpha"),
                                 {{dir / "a.zip", platform::Os::Linux, platform::Cpu::X64}},
                                 std::string("Notes."), nullptr, "1.0"};
    auto half = launcher::publish_files(client, noted, {});
    ASSERT_FALSE(half);
    EXPECT_TRUE(half.error().to_string().starts_with(
        "1.0 is published, but its release with the notes isn't: creating the release failed (422"))
        << half.error().to_string();
    // The server's answer is worked into the one message and not added as a cause of its own, so
    // the chain has a single link.
    EXPECT_EQ(half.error().chain().size(), 1u);
}

} // namespace

namespace {

TEST_F(Actions, AGameGetsTheControllerSettingsAndValidMappingLines)
{
    start();
    test::TempDir dir;
    const fs::path record = install_recording_game(dir);
    const std::string line = "00000000000000000000000000000000,Pad Wireless,a:b0,b:b1,leftx:a0,platform:Linux,";
    auto& input = app().state.input;
    // Both are stored just as typed. The game gets the first without the blanks around it, and the
    // second, which has no mapping in it, not at all.
    input.mappings = {"  " + line + " ", "not a mapping line"};
    // This change names alpha and the next one names no app, yet both have to reach the game. The
    // 0.125 appears in the input file as 0.13, rounded to two decimals.
    input.apply_change("alpha", controllers::change::Deadzone{0.125f});
    input.apply_change(std::nullopt, controllers::change::InvertY{true});

    app().launch(0, std::nullopt);
    ASSERT_TRUE(fx->pump_until([&] { return fs::exists(record); }));
    const std::string seen = test::read_text(record);
    // The line breaks on both sides make this match the whole variable, so a second mapping line
    // after the first would be noticed.
    EXPECT_NE(seen.find("\nenv SDL_GAMECONTROLLERCONFIG=" + line + "\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("not a mapping line"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"deadzone\": 0.13,"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"invertY\": true,"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"mappings\": [\n    \"" + line + "\"\n  ]"), std::string::npos) << seen;
    // Waits for the game to end before the test does, as its script and its record lie in folders
    // that are removed then.
    ASSERT_TRUE(fx->pump_until([&] { return !app().is_busy("alpha"); }));
}

// Settings that ask for a window and no controller mode: big picture mode overrides both, the
// normal window follows them.
TEST_F(Actions, BigPictureModeLaunchesFullScreenInControllerMode)
{
    start();
    test::TempDir dir;
    const fs::path record = install_recording_game(dir);
    app().state.input.apply_change(std::nullopt, controllers::change::Fullscreen{false});
    app().state.input.apply_change("alpha", controllers::change::StartInControllerMode{false});

    struct Case {
        bool big_picture;
        const char* fullscreen;
        bool controller;
    };
    for (const Case c : {Case{true, "1", true}, Case{false, "0", false}}) {
        SCOPED_TRACE(c.big_picture ? "big picture" : "normal window");
        app().in_big_picture = c.big_picture;
        // The record of the round before has to go, or the wait below would be over at once with
        // the old text. In the first round there is none, and fs::remove then just returns false.
        fs::remove(record);
        app().launch(0, std::nullopt);
        ASSERT_TRUE(fx->pump_until([&] { return fs::exists(record); }));
        const std::string seen = test::read_text(record);
        EXPECT_NE(seen.find(std::string("\nenv OVRA_FULLSCREEN=") + c.fullscreen + "\n"), std::string::npos) << seen;
        // Fullscreen is passed as 1 or 0, but for the controller variable the test asks only
        // whether the line with 1 is there: it must be in big picture mode and must not be in the
        // normal window.
        EXPECT_EQ(seen.find("\nenv OVRA_CONTROLLER=1\n") != std::string::npos, c.controller) << seen;
        EXPECT_NE(seen.find(std::string("\"controller\": ") + (c.controller ? "true" : "false")), std::string::npos)
            << seen;
        // The next round launches the same app, so the game from this one has to be over first.
        ASSERT_TRUE(fx->pump_until([&] { return !app().is_busy("alpha"); }));
    }
    app().in_big_picture = false;
}

} // namespace
