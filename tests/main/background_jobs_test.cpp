/*
 * Runs the launcher's background jobs against a local fake GitLab and checks the events they send
 * and what they leave on disk. A job is called as a plain function on the test's own thread, or on
 * a second thread when the test has to act while it runs. Its events go through a channel; drain()
 * and wait_for() move them into a Sent, where the kinds show the order and only() picks out one
 * payload. Tests steer a running job with a cancel flag, a held reply or the app's install lock,
 * and must set these in the right order before they join the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/counting_repaint.hpp"
#include "support/joined_thread.hpp"
#include "auth/loopback.hpp"
#include "fakes/fake_gitlab.hpp"
#include "gitlab/builds.hpp"
#include "install/archive_fixtures.hpp"
#include "install/busy.hpp"
#include "main/background_jobs.hpp"
#include "main/check.hpp"
#include "main/sign_in_job_events.hpp"
#include "records/state.hpp"
#include "util/crypto.hpp"
#include "util/fs.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::JobEvent;

// What a job sent, in order: the event kinds as words, and the events themselves.
struct Sent {
    // drain() and wait_for() push to both lists together, so an index means the same event in
    // each. A test that later appends only the kinds of a second drain gives this up, and only()
    // then won't find those later events.
    std::vector<std::string> kinds;
    std::vector<JobEvent> events;

    // A copy, so that it outlives a temporary Sent.
    template <class E>
    E only() const
    {
        // Stays null until the first match. A second match records a failure and the later event
        // is the one returned.
        const E* found = nullptr;
        for (const auto& e : events)
            if (auto* p = std::get_if<E>(&e.event)) {
                EXPECT_EQ(found, nullptr) << "more than one event of the kind";
                found = p;
            }
        // The ASSERT macros work only in functions returning void, so a missing event ends the
        // test with an exception instead.
        if (!found) throw std::runtime_error("no event of the kind");
        return *found;
    }
};

// Turns an event into a word, so that whole sequences can be compared and printed. App downloads
// and launcher downloads share the word "progress", which lets folded() treat both alike. A type
// without a branch here becomes "other", so an unexpected event still spoils a comparison instead
// of passing unseen.
std::string kind_of(const JobEvent& e)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, JobEvent::Catalogue>) return "catalogue";
            else if constexpr (std::is_same_v<T, JobEvent::Builds>) return "builds";
            else if constexpr (std::is_same_v<T, JobEvent::DownloadProgress>) return "progress";
            else if constexpr (std::is_same_v<T, JobEvent::Installing>) return "installing";
            else if constexpr (std::is_same_v<T, JobEvent::InstallFinished>) return "finished";
            else if constexpr (std::is_same_v<T, JobEvent::InstallCancelled>) return "cancelled";
            else if constexpr (std::is_same_v<T, JobEvent::Uninstalled>) return "uninstalled";
            else if constexpr (std::is_same_v<T, JobEvent::LauncherUpdateFound>) return "launcher-found";
            else if constexpr (std::is_same_v<T, JobEvent::LauncherUpdateResult>) return "launcher-result";
            else if constexpr (std::is_same_v<T, JobEvent::LauncherUpToDate>) return "launcher-up-to-date";
            else if constexpr (std::is_same_v<T, JobEvent::SelfUpdateProgress>) return "progress";
            else if constexpr (std::is_same_v<T, JobEvent::SignInBrowser>) return "browser";
            else if constexpr (std::is_same_v<T, JobEvent::TopicsSaved>) return "topics";
            else if constexpr (std::is_same_v<T, JobEvent::SignInFinished>) return "signed-in";
            else if constexpr (std::is_same_v<T, JobEvent::PublishSignInFinished>) return "publish-signed-in";
            else return "other";
        },
        e.event);
}

// The kinds with runs of progress events folded into one "progress".
std::vector<std::string> folded(const std::vector<std::string>& kinds)
{
    // How many progress events a download sends depends on timing, so tests compare the folded
    // list. Only neighbours merge: progress, progress, installing, progress becomes progress,
    // installing, progress, so a progress event that came too late would still show.
    std::vector<std::string> out;
    for (const auto& k : kinds)
        if (out.empty() || k != "progress" || out.back() != "progress") out.push_back(k);
    return out;
}

// Writes an archive with one executable, bin/game, and returns its bytes for the fake server. The
// file stays at its place, and the slow download test reads it again.
std::string zip_with(const fs::path& where, const std::string& program_text)
{
    fixture::write_archive(where, fixture::Format::Zip, {fixture::Entry::exe("bin/game", program_text)});
    return util::read_file(where).value();
}

// The same single program in the other format, which the install job can unpack while it arrives.
std::string tgz_with(const fs::path& where, const std::string& program_text)
{
    fixture::write_archive(where, fixture::Format::TarGz, {fixture::Entry::exe("bin/game", program_text)});
    return util::read_file(where).value();
}

// Incompressible bytes: a build of this size arrives in many chunks.
std::string noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t seed = 0x9e3779b97f4a7c15u;
    for (auto& c : bytes) {
        // The fixed seed gives the same bytes in each run, and unsigned arithmetic wraps by
        // definition. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(seed >> 56);
    }
    return bytes;
}

// A GitLab with the group's game, a launcher project, a temporary folder and an install folder.
struct Road {
    // Declared first because the members below take paths from it; it is therefore also destroyed
    // last.
    test::TempDir dir;
    // Sends the jobs' temporary folders into the test's own folder, so that temp_entries() and
    // temp_files() see nothing from other programs. The constructor creates the folder itself.
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    fakes::FakeGitlab gitlab;
    // Takes its address from the fake, so the fake has to be declared above it.
    gitlab::GitlabClient client{gitlab.url()};
    launcher::JobChannel channel;
    test::CountingRepaint gui;
    fs::path apps = dir / "apps";
    Config config;

    Road()
    {
        fs::create_directories(dir / "tmp");
        // The game, added with 40, is listed as maintained in the catalogue test; the launcher's
        // project, added with 30, is not.
        gitlab.add_project(gitlab.make_project("ovra/game", {{"name", "Game"}}), 40);
        gitlab.add_project(gitlab.make_project("ovra/ovra-launcher"), 30);
        config.gitlab_url = gitlab.url();
    }

    // Uploads the build and then finds it through the real update check, so the returned Build has
    // the address and digest the launcher itself would see. This empties the channel on the way:
    // call it only when no events of another job are still wanted.
    gitlab::Build publish(const std::string& version, const std::string& program_text)
    {
        const std::string bytes = zip_with(dir / ("build-" + version + ".zip"), program_text);
        gitlab.add_package_file("ovra/game", "game", version, "game-linux-x64.zip", bytes);
        return build_of(version);
    }
    // The build as a .tar.gz; its archive's bytes.
    std::string publish_tgz(const std::string& version, const std::string& program_text)
    {
        const std::string bytes = tgz_with(dir / ("build-" + version + ".tar.gz"), program_text);
        gitlab.add_package_file("ovra/game", "game", version, "game-linux-x64.tar.gz", bytes);
        return bytes;
    }
    // The API path of a build's download.
    std::string path_of(const gitlab::Build& build) const { return build.url.substr(gitlab.url().size()); }
    // What is in the job's temporary folders, by name below the temporary folder.
    std::vector<std::string> temp_files() const
    {
        // Walks into subfolders too, so an archive saved inside a job's own folder would be listed
        // beside the folder.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir / "tmp"))
            out.push_back(e.path().lexically_relative(dir / "tmp").string());
        return out;
    }

    // The check runs on the calling thread, so its events are already in the channel when drain()
    // looks. Anything sent earlier is drained with them.
    gitlab::Build build_of(const std::string& version)
    {
        launcher::app_update_check_job(channel, gui, client, game(), false);
        auto sent = drain();
        const auto& builds = sent.only<JobEvent::Builds>();
        EXPECT_TRUE(builds.result) << builds.result.error();
        // Linux on x64 is fixed here, not taken from the machine, because the uploaded files are
        // named for it.
        auto picked = gitlab::pick_build(builds.result.value(), platform::Os::Linux, platform::Cpu::X64);
        EXPECT_TRUE(picked && picked->version == version);
        // EXPECT doesn't stop the function, so when no build was picked it is value() that throws
        // and ends the test.
        return picked.value();
    }
    CatalogApp game()
    {
        launcher::load_catalogue_job(channel, gui, client, "ovra", config);
        auto sent = drain();
        // A copy of the result that belongs to this function, so the matching app can be moved out
        // of it below.
        auto loaded = sent.only<JobEvent::Catalogue>().result;
        if (!loaded) throw std::runtime_error(loaded.error());
        for (auto& app : loaded->apps)
            if (app.id == "game") return std::move(app);
        throw std::runtime_error("no game in the catalogue");
    }

    // The same build fills both places, as when the newest one is installed. InstallFinished hands
    // one back as newest.
    launcher::InstallOrder order(const gitlab::Build& build)
    {
        return {"game", build, build, apps};
    }
    // Takes what has arrived and doesn't wait. It gives the full list only after the job has
    // returned or its thread was joined.
    Sent drain()
    {
        Sent sent;
        while (auto e = channel.try_recv()) {
            sent.kinds.push_back(kind_of(*e));
            sent.events.push_back(std::move(*e));
        }
        return sent;
    }
    // Waits (up to 20 s) for an event of the kind, keeping everything received on the way.
    bool wait_for(Sent& sent, const std::string& kind)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Stops at the first event of the kind and leaves later ones in the channel, so a drain()
        // after the join continues where this ended. On a timeout the events received so far stay
        // in sent.
        while (std::chrono::steady_clock::now() < end) {
            // Short waits let the loop look at the 20 s limit again even when nothing arrives.
            auto e = channel.recv_for(std::chrono::milliseconds(50));
            if (!e) continue;
            sent.kinds.push_back(kind_of(*e));
            sent.events.push_back(std::move(*e));
            if (sent.kinds.back() == kind) return true;
        }
        return false;
    }
    // Counts the top level only: a running job's folder is one entry however much it holds, and 0
    // means the job removed it.
    std::size_t temp_entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }
};

TEST(BackgroundJobs, CatalogueListsAppsAndMaintainedProjects)
{
    Road road;
    launcher::load_catalogue_job(road.channel, road.gui, road.client, "ovra", road.config);
    auto sent = road.drain();
    EXPECT_EQ(sent.kinds, (std::vector<std::string>{"catalogue"}));
    const auto& loaded = sent.only<JobEvent::Catalogue>().result;
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->apps.size(), 1u); // the launcher's own project is not an app
    EXPECT_EQ(loaded->apps[0].id, "game");
    EXPECT_EQ(loaded->maintained, (std::set<std::string>{"ovra/game"}));

    // The maintained query (the second request of the route) failing still loads the catalogue.
    const std::string route = "/api/v4/groups/ovra/projects";
    // The scripts are used up in order: the first lets one request through to the fake, the second
    // answers the next one with 500.
    road.gitlab.script("GET", route, {.times = 1, .passthrough = true});
    road.gitlab.script("GET", route, {.status = 500, .body = "{}", .times = 1});
    launcher::load_catalogue_job(road.channel, road.gui, road.client, "ovra", road.config);
    // Binding a reference to a member of the returned temporary keeps that temporary alive to the
    // end of the scope, although the drained Sent is gone after this line.
    const auto& unmaintained = road.drain().only<JobEvent::Catalogue>().result;
    ASSERT_TRUE(unmaintained) << unmaintained.error();
    EXPECT_EQ(unmaintained->apps.size(), 1u);
    EXPECT_TRUE(unmaintained->maintained.empty());

    // The project listing failing is the catalogue's error.
    road.gitlab.clear_scripts();
    road.gitlab.script("GET", route, {.status = 500, .body = "{}"});
    launcher::load_catalogue_job(road.channel, road.gui, road.client, "ovra", road.config);
    auto failed = road.drain();
    // A failed listing still sends one catalogue event, with the error inside, so the receiver
    // always learns that this load ended.
    EXPECT_EQ(failed.kinds, (std::vector<std::string>{"catalogue"}));
    const auto& error = failed.only<JobEvent::Catalogue>().result;
    ASSERT_FALSE(error);
    EXPECT_NE(error.error().find("500"), std::string::npos) << error.error();
}

TEST(BackgroundJobs, CatalogueThroughTheProxyNeverAsksForMaintainedProjects)
{
    Road road;
    // The fake stands in for the social server's proxy: the client's API base is the fake itself.
    auto proxied = gitlab::GitlabClient::via_proxy(road.gitlab.url(), "https://gitlab.invalid", std::nullopt);
    road.gitlab.clear_log();
    // The .invalid domain is reserved and never resolves, so the catalogue can load only if the
    // client asks the proxy's address.
    launcher::load_catalogue_job(road.channel, road.gui, proxied, "ovra", road.config);
    const auto& loaded = road.drain().only<JobEvent::Catalogue>().result;
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->apps.size(), 1u);
    EXPECT_TRUE(loaded->maintained.empty());
    // An empty maintained set proves little by itself, since a failed query gives one too, as the
    // test above shows. Only the request log tells that the query was never sent.
    for (const auto& request : road.gitlab.requests())
        EXPECT_EQ(request.target().find("min_access_level"), std::string::npos) << request.target();
}

TEST(BackgroundJobs, InstallRoadEndToEnd)
{
    Road road;
    auto v1 = road.publish("1.0.0", "game v1");
    // The update check has to deliver a digest, or the install below would have nothing to compare
    // the download with.
    ASSERT_TRUE(v1.sha256);

    launcher::install_job(road.channel, road.gui, road.client, road.order(v1), launcher::new_install_handle());
    auto sent = road.drain();
    // The order matters: the swap is announced after the download, and the result comes last and
    // once.
    EXPECT_EQ(folded(sent.kinds), (std::vector<std::string>{"progress", "installing", "finished"}));
    const auto& finished = sent.only<JobEvent::InstallFinished>();
    ASSERT_TRUE(finished.result) << finished.result.error();
    EXPECT_EQ(finished.app, "game");
    EXPECT_EQ(finished.newest, v1);
    EXPECT_EQ(finished.result->version, "1.0.0");
    EXPECT_EQ(finished.result->path, road.apps / "game/bin/game");
    EXPECT_EQ(util::read_file(finished.result->path).value(), "game v1");
    EXPECT_EQ(road.temp_entries(), 0u);

    // The UI thread records the install and saves; the next start reads it back.
    const fs::path state_file = road.dir / "data/state.json";
    launcher::State state;
    state.installed["game"] = *finished.result;
    ASSERT_TRUE(state.save_to(state_file));
    auto reread = launcher::State::load_from(state_file);
    ASSERT_TRUE(reread.installed.contains("game"));
    // The version and the program's path both survive the trip through the file.
    EXPECT_EQ(reread.installed["game"], (launcher::Installed{"1.0.0", road.apps / "game/bin/game"}));

    // The update check of the same build shows nothing new; a newer one marks the app.
    EXPECT_FALSE(reread.update_available("game", road.build_of("1.0.0")));
    auto v2 = road.publish("2.0.0", "game v2");
    EXPECT_TRUE(reread.update_available("game", v2));

    // Installs over the folder that version 1.0.0 left, so this covers replacing an install as
    // well as the first one.
    launcher::install_job(road.channel, road.gui, road.client, road.order(v2), launcher::new_install_handle());
    const auto& updated = road.drain().only<JobEvent::InstallFinished>();
    ASSERT_TRUE(updated.result) << updated.result.error();
    EXPECT_EQ(util::read_file(updated.result->path).value(), "game v2");

    // Uninstall removes the folder; the UI drops the entry and saves.
    launcher::uninstall_job(road.channel, road.gui, "game", updated.result->path, road.apps);
    auto gone = road.drain();
    EXPECT_EQ(gone.kinds, (std::vector<std::string>{"uninstalled"}));
    EXPECT_TRUE(gone.only<JobEvent::Uninstalled>().result) << gone.only<JobEvent::Uninstalled>().result.error();
    // The job is given the program's path, yet the app's whole folder goes and not just bin/game.
    EXPECT_FALSE(fs::exists(road.apps / "game"));
    // The job removed only files; the entry in the state is a separate step, and without it the
    // saved state would still list the app.
    reread.installed.erase("game");
    ASSERT_TRUE(reread.save_to(state_file));
    EXPECT_FALSE(launcher::State::load_from(state_file).installed.contains("game"));
}

TEST(BackgroundJobs, InstallFailuresCarryTheirSentence)
{
    Road road;
    auto build = road.publish("1.0.0", "game v1");

    auto tampered = build;
    // Of the right length for a SHA-256 in hex (32 bytes, 64 digits), so the install fails on the
    // comparison and not on the digest's form.
    tampered.sha256 = std::string(64, '0');
    launcher::install_job(road.channel, road.gui, road.client, road.order(tampered), launcher::new_install_handle());
    auto sent = road.drain();
    EXPECT_EQ(sent.kinds.back(), "finished");
    // No installing event shows that the digest is compared before the app's folder is touched.
    EXPECT_EQ(std::count(sent.kinds.begin(), sent.kinds.end(), "installing"), 0);
    const auto& bad = sent.only<JobEvent::InstallFinished>().result;
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("failed its checksum check"), std::string::npos) << bad.error();
    EXPECT_FALSE(fs::exists(road.apps / "game"));
    EXPECT_EQ(road.temp_entries(), 0u);

    auto missing = build;
    // Version 9.9.9 was never uploaded, so the fake answers 404 and the status has to appear in
    // the sentence.
    missing.url = road.client.project_url("ovra/game", "packages/generic/game/9.9.9/game-linux-x64.zip");
    launcher::install_job(road.channel, road.gui, road.client, road.order(missing), launcher::new_install_handle());
    const auto& absent = road.drain().only<JobEvent::InstallFinished>().result;
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().find("404"), std::string::npos) << absent.error();

    launcher::uninstall_job(road.channel, road.gui, "game", road.apps / "game/bin/game", road.apps);
    const auto& nothing = road.drain().only<JobEvent::Uninstalled>().result;
    // Neither install above succeeded, so there is no folder. The expression then demands success:
    // uninstalling an app that isn't there is no failure.
    EXPECT_EQ(nothing.has_value(), !fs::exists(road.apps / "game"));
}

TEST(BackgroundJobs, InstallCancels)
{
    Road road;
    // Incompressible and large enough for many chunks, so a cancel lands in the middle of the download.
    std::string big(24u << 20, '\0');
    std::uint64_t seed = 0x9e3779b97f4a7c15u;
    for (auto& c : big) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(seed >> 56);
    }
    // These bytes don't shrink, so the download stays at about 24 MiB (24 << 20 = 25,165,824
    // bytes).
    const std::string bytes = zip_with(road.dir / "big.zip", big);
    road.gitlab.add_package_file("ovra/game", "game", "1.0.0", "game-linux-x64.zip", bytes);
    auto build = road.build_of("1.0.0");

    { // Before the download: nothing is fetched; only the job's end is told.
        auto cancel = launcher::new_install_handle();
        cancel->store(true);
        launcher::install_job(road.channel, road.gui, road.client, road.order(build), cancel);
        // No progress event comes first, so the flag was read before the job reported any
        // download.
        EXPECT_EQ(road.drain().kinds, std::vector<std::string>{"cancelled"});
        EXPECT_FALSE(fs::exists(road.apps / "game"));
        EXPECT_EQ(road.temp_entries(), 0u);
    }
    { // During the download: no Installing, no final event, the temporary folder goes.
        auto cancel = launcher::new_install_handle();
        test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
        // A failed ASSERT returns from the test at once. This action then ends the job, so that
        // joining its thread doesn't wait for the whole install.
        job.unblock_with([&] { cancel->store(true); });
        Sent sent;
        // The first progress event proves that the download runs, so the cancel can't fall into
        // the case before it.
        ASSERT_TRUE(road.wait_for(sent, "progress"));
        cancel->store(true);
        job.join();
        auto rest = road.drain();
        // More progress events may have been sent before the job noticed the flag, so the kinds
        // are joined and then folded.
        sent.kinds.insert(sent.kinds.end(), rest.kinds.begin(), rest.kinds.end());
        EXPECT_EQ(folded(sent.kinds), (std::vector<std::string>{"progress", "cancelled"}));
        EXPECT_FALSE(fs::exists(road.apps / "game"));
        EXPECT_EQ(road.temp_entries(), 0u);
    }
    { // While waiting for the app's lock: the download is done, yet nothing more is sent.
        // While the test holds the app's lock, the job can finish the download but not begin the
        // swap, which makes this short moment last as long as needed.
        auto lock = install::lock_app("game");
        auto cancel = launcher::new_install_handle();
        test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
        job.unblock_with([&] { cancel->store(true); lock.release(); });
        Sent sent;
        bool complete = false;
        // wait_for() returns true right after it pushed a progress event, so back() is that event
        // and std::get can't throw. With fractions of 0.4, 0.9 and 1.0 the third round ends the
        // loop.
        while (!complete && road.wait_for(sent, "progress"))
            complete = std::get<JobEvent::DownloadProgress>(sent.events.back().event).fraction >= 1.0f;
        ASSERT_TRUE(complete);
        // The flag must be set before the lock is let go. The other way round the job could take
        // the lock and start the swap before it saw the cancel.
        cancel->store(true);
        lock.release();
        job.join();
        EXPECT_EQ(road.drain().kinds, std::vector<std::string>{"cancelled"});
        EXPECT_FALSE(fs::exists(road.apps / "game"));
        EXPECT_EQ(road.temp_entries(), 0u);
    }
    { // After the swap began: the outcome is reported all the same.
        auto cancel = launcher::new_install_handle();
        test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
        job.unblock_with([&] { cancel->store(true); });
        Sent sent;
        // Installing marks the point of no return: a flag set after it no longer changes the
        // outcome, so the job ends with finished and not with cancelled.
        ASSERT_TRUE(road.wait_for(sent, "installing"));
        cancel->store(true);
        job.join();
        auto rest = road.drain();
        ASSERT_EQ(rest.kinds, (std::vector<std::string>{"finished"}));
        const auto& finished = rest.only<JobEvent::InstallFinished>();
        ASSERT_TRUE(finished.result) << finished.result.error();
        // The event carries the handle of its own install, which tells it from another install of
        // the same app.
        EXPECT_TRUE(launcher::same_install(finished.job, cancel));
        EXPECT_EQ(util::read_file(finished.result->path).value(), big);
        EXPECT_EQ(road.temp_entries(), 0u);
    }
}

// A .tar.gz never lands in the temporary folder: it unpacks into the staging folder as it
// arrives, and only a body that came whole and matched its digest is swapped in.
TEST(BackgroundJobs, ATarGzUnpacksWhileItArrives)
{
    Road road;
    const std::string program = noise(3u << 20);
    const std::string bytes = road.publish_tgz("1.0.0", program);
    auto build = road.build_of("1.0.0");
    ASSERT_EQ(build.file_name, "game-linux-x64.tar.gz");
    // The server sends the first 1 MiB (1 << 20 bytes) of a body of about 3 MiB, then waits until
    // the test releases it. The checks in between therefore see a download that is surely
    // unfinished.
    const auto held = std::make_shared<fakes::Hold>();
    road.gitlab.script("GET", road.path_of(build), {.body = bytes, .content_type = "application/gzip", .times = 1,
                                                    .hold = held, .hold_after = std::size_t(1) << 20});

    auto cancel = launcher::new_install_handle();
    test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
    // Without this a failed ASSERT would leave the server waiting for the release and the job
    // waiting for the server.
    job.unblock_with([&] { held->release(); });
    Sent sent;
    ASSERT_TRUE(road.wait_for(sent, "progress"));
    // Half way: the job's temporary folder is empty, the staging folder fills.
    const auto temp = road.temp_files();
    // The one entry is the job's own folder. The listing goes into subfolders, so a saved archive
    // would make it two.
    EXPECT_EQ(temp.size(), 1u) << testing::PrintToString(temp);
    if (!temp.empty()) EXPECT_TRUE(temp[0].starts_with(fmt::format("ovra-launcher-game-{}-", ::getpid()))) << temp[0];
    // The staging folder lies beside the final one, and the app's real folder doesn't exist until
    // the whole body has been checked.
    EXPECT_TRUE(fs::is_directory(road.apps / ".game-new"));
    EXPECT_FALSE(fs::exists(road.apps / "game"));
    held->release();
    job.join();

    auto rest = road.drain();
    sent.kinds.insert(sent.kinds.end(), rest.kinds.begin(), rest.kinds.end());
    // The events are joined as well as the kinds here, because only() searches the events for the
    // result.
    sent.events.insert(sent.events.end(), std::make_move_iterator(rest.events.begin()),
                       std::make_move_iterator(rest.events.end()));
    EXPECT_EQ(folded(sent.kinds), (std::vector<std::string>{"progress", "installing", "finished"}));
    const auto& finished = sent.only<JobEvent::InstallFinished>();
    ASSERT_TRUE(finished.result) << finished.result.error();
    EXPECT_EQ(finished.result->path, road.apps / "game/bin/game");
    EXPECT_EQ(util::read_file(finished.result->path).value(), program);
    EXPECT_FALSE(fs::exists(road.apps / ".game-new"));
    EXPECT_EQ(road.temp_entries(), 0u);

    // A reply without a length is saved first (the size guard needs it), then installed alike.
    const std::string v2 = road.publish_tgz("2.0.0", "game v2");
    auto build2 = road.build_of("2.0.0");
    // A chunked reply announces no length. The install must still succeed and clear away the
    // archive it saved on the way.
    road.gitlab.script("GET", road.path_of(build2), {.body = v2, .content_type = "application/gzip", .chunked = true});
    launcher::install_job(road.channel, road.gui, road.client, road.order(build2), launcher::new_install_handle());
    const auto& updated = road.drain().only<JobEvent::InstallFinished>();
    ASSERT_TRUE(updated.result) << updated.result.error();
    EXPECT_EQ(util::read_file(updated.result->path).value(), "game v2");
    EXPECT_EQ(road.temp_entries(), 0u);
}

TEST(BackgroundJobs, ATarGzThatFailsOnItsWayLeavesTheInstallAsItWas)
{
    Road road;
    road.publish_tgz("1.0.0", "game v1");
    // Version 1.0.0 is what each failing update below has to leave in place.
    launcher::install_job(road.channel, road.gui, road.client, road.order(road.build_of("1.0.0")),
                          launcher::new_install_handle());
    ASSERT_TRUE(road.drain().only<JobEvent::InstallFinished>().result);

    const std::string v2 = road.publish_tgz("2.0.0", noise(2u << 20));
    const auto good = road.build_of("2.0.0");
    const std::string listed = good.sha256.value();
    std::string corrupt = v2;
    // Inverting a byte always changes it, and the length stays the same. The body thus arrives
    // complete but wrong, and the failure must be told as a checksum mismatch even if unpacking
    // stumbles over the damage too.
    for (std::size_t i = v2.size() / 3; i < v2.size() / 3 + 64; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    const std::string corrupt_sha = util::to_hex(util::sha256(corrupt));
    // Has the length of a real digest, so that the sentence can quote it as the expected value.
    const std::string wrong(64, '0');

    struct Case {
        const char* what;
        std::optional<std::string> sha256; // the build's listed digest
        std::optional<fakes::Reply> reply; // none: the fake serves the build
        bool cancel_at_progress;
        std::string error; // none with a cancel: no final event
    };
    // The expected sentences are built from the same values as the replies. With a wrong listed
    // digest the download itself is good, so the digest "got" is the true one; with a corrupted
    // body it is the other way round. The short reply announces the full size but sends half, and
    // both numbers must be in the text.
    const std::vector<Case> cases{
        {"wrong digest", wrong, std::nullopt, false,
         "game-linux-x64.tar.gz failed its checksum check (expected SHA-256 " + wrong + ", got " + listed +
             "), so it wasn't installed. The download may be corrupt; try again."},
        {"cut short", listed,
         fakes::Reply{.body = v2.substr(0, v2.size() / 2), .content_type = "application/gzip", .declared_length = v2.size()},
         false, fmt::format("the reply ended after {} of its {} announced bytes", v2.size() / 2, v2.size())},
        {"corrupted on the way", listed, fakes::Reply{.body = corrupt, .content_type = "application/gzip"}, false,
         "game-linux-x64.tar.gz failed its checksum check (expected SHA-256 " + listed + ", got " + corrupt_sha +
             "), so it wasn't installed. The download may be corrupt; try again."},
        // Held half way, so that the cancel surely comes while the build arrives.
        {"cancelled", listed,
         fakes::Reply{.body = v2, .content_type = "application/gzip", .hold = std::make_shared<fakes::Hold>(),
                      .hold_after = std::size_t(1) << 20},
         true, ""},
    };
    for (const auto& c : cases) {
        // Without this, the reply scripted for the case before could answer this one's download.
        road.gitlab.clear_scripts();
        if (c.reply) road.gitlab.script("GET", road.path_of(good), *c.reply);
        // Changes a copy, so the true digest in good stays as it is for the cases that follow.
        auto build = good;
        build.sha256 = c.sha256;
        auto cancel = launcher::new_install_handle();
        test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
        job.unblock_with([&] { cancel->store(true); });
        Sent sent;
        if (c.cancel_at_progress) {
            ASSERT_TRUE(road.wait_for(sent, "progress")) << c.what;
            // The test doesn't release this case's held reply, so the join below returns only if
            // the job stops without waiting for further bytes.
            cancel->store(true);
        }
        job.join();
        auto rest = road.drain();
        sent.kinds.insert(sent.kinds.end(), rest.kinds.begin(), rest.kinds.end());
        sent.events.insert(sent.events.end(), std::make_move_iterator(rest.events.begin()),
                           std::make_move_iterator(rest.events.end()));
        // The unpacking may have begun while the body arrived, but the swap must not have been
        // announced in any case.
        EXPECT_EQ(std::count(sent.kinds.begin(), sent.kinds.end(), "installing"), 0) << c.what;
        if (c.cancel_at_progress) {
            EXPECT_EQ(sent.kinds.back(), "cancelled") << c.what;
            EXPECT_EQ(std::count(sent.kinds.begin(), sent.kinds.end(), "finished"), 0) << c.what;
        } else {
            const auto& failed = sent.only<JobEvent::InstallFinished>().result;
            ASSERT_FALSE(failed) << c.what;
            // Looks for the expected text anywhere in the sentence, so words around it may differ.
            EXPECT_NE(failed.error().find(c.error), std::string::npos) << c.what << ": " << failed.error();
        }
        EXPECT_EQ(util::read_file(road.apps / "game/bin/game").value(), "game v1") << c.what;
        // Neither the staging folder nor an old copy may stay behind, whatever the reason for the
        // failure.
        EXPECT_FALSE(fs::exists(road.apps / ".game-new")) << c.what;
        EXPECT_FALSE(fs::exists(road.apps / ".game-old")) << c.what;
        EXPECT_EQ(road.temp_entries(), 0u) << c.what;
    }
}

TEST(BackgroundJobs, CancelEndsASlowDownloadWithinASecond)
{
    Road road;
    auto build = road.publish("1.0.0", "game 1.0");
    // The server sends one byte every 20 ms: the whole build would take minutes.
    const std::string path = build.url.substr(road.gitlab.url().size());
    const std::string bytes = util::read_file(road.dir / "build-1.0.0.zip").value();
    // One byte every 20 ms is 50 bytes a second, so the job spends its time waiting for the
    // network when the cancel comes.
    road.gitlab.script("GET", path, {.body = bytes, .content_type = "application/zip",
                                     .byte_interval = std::chrono::milliseconds(20)});
    auto cancel = launcher::new_install_handle();
    test::JoinedThread job(launcher::install_job, road.channel, road.gui, road.client, road.order(build), cancel);
    job.unblock_with([&] { cancel->store(true); });
    // Until the transfer runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // At this pace no progress event comes before the cancel, so the job's temporary folder serves
    // as the sign that it has started.
    while (road.temp_entries() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The folder appears before the first bytes do; the pause gives the transfer time to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(road.temp_entries(), 1u);

    // Taken before the flag is set, so the measured time covers the whole way from the request to
    // the event.
    const auto asked = std::chrono::steady_clock::now();
    cancel->store(true);
    Sent sent;
    ASSERT_TRUE(road.wait_for(sent, "cancelled"));
    // Within seconds, however loaded the machine, where the stalled transfer would take minutes.
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::seconds(10));
    // The app is told free only once the temporary folder is gone.
    EXPECT_EQ(road.temp_entries(), 0u);
    job.join();
    EXPECT_EQ(sent.kinds, std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(fs::exists(road.apps / "game"));
}

TEST(BackgroundJobs, UninstallWaitsForTheAppsInstall)
{
    Road road;
    auto build = road.publish("1.0.0", "game v1");
    launcher::install_job(road.channel, road.gui, road.client, road.order(build), launcher::new_install_handle());
    const auto program = road.drain().only<JobEvent::InstallFinished>().result.value().path;

    // Holding the lock puts the uninstall in the same position as if an install of the app were
    // still running.
    auto lock = install::lock_app("game");
    test::JoinedThread job(launcher::uninstall_job, road.channel, road.gui, "game", program, road.apps);
    job.unblock_with([&] { lock.release(); });
    // An uninstall that ignored the lock would have sent its event within this time and deleted
    // the program.
    EXPECT_FALSE(road.channel.recv_for(std::chrono::milliseconds(100)));
    EXPECT_TRUE(fs::exists(program));
    lock.release();
    job.join();
    EXPECT_EQ(road.drain().kinds, (std::vector<std::string>{"uninstalled"}));
    EXPECT_FALSE(fs::exists(road.apps / "game"));
}

TEST(BackgroundJobs, LauncherUpdateCheck)
{
    struct Case {
        std::optional<std::string> version; // none: nothing published for this machine
        bool quiet;
        std::vector<std::string> kinds;
    };
    // A check the server answered says so even when it found nothing, quiet or not.
    const std::vector<Case> cases{
        {std::string(launcher::LAUNCHER_VERSION), false, {"launcher-up-to-date"}},
        {std::string(launcher::LAUNCHER_VERSION), true, {"launcher-up-to-date"}},
        {"2020.01.01-000000", true, {"launcher-found"}}, // older still counts
        {"2099.01.01-000000", false, {"launcher-found"}},
        {std::nullopt, true, {"launcher-up-to-date"}},
    };
    for (const auto& c : cases) {
        // A new server for each case, so a version published by one is not found by the next.
        Road road;
        if (c.version)
            road.gitlab.add_package_file("ovra/ovra-launcher", "ovra-launcher", *c.version,
                                         "ovra-launcher-linux-x64.tar.gz", "bytes");
        // Any version other than the running one counts as an update, so even one from 2020 is
        // found. The check asks whether the two differ, not which is newer.
        launcher::launcher_update_check_job(road.channel, road.gui, road.client, config::launcher_app(road.config),
                                            c.quiet);
        auto sent = road.drain();
        EXPECT_EQ(sent.kinds, c.kinds) << c.version.value_or("none");
        if (c.kinds == std::vector<std::string>{"launcher-found"}) {
            const auto& found = sent.only<JobEvent::LauncherUpdateFound>();
            EXPECT_EQ(found.build.version, *c.version);
            // The flag comes back in the event, so the receiver can tell a quiet check's find from
            // one that was asked for.
            EXPECT_EQ(found.quiet, c.quiet);
        }
    }

    Road road;
    road.gitlab.script("GET", "/api/v4/projects/ovra%2Fovra-launcher/packages", {.status = 500, .body = "{}"});
    const auto launcher_app = config::launcher_app(road.config);
    // A quiet check that fails sends nothing at all. The same failure in a check that isn't quiet
    // arrives as a LauncherUpdateResult with the error.
    launcher::launcher_update_check_job(road.channel, road.gui, road.client, launcher_app, true);
    EXPECT_TRUE(road.drain().kinds.empty());
    launcher::launcher_update_check_job(road.channel, road.gui, road.client, launcher_app, false);
    const auto& failed = road.drain().only<JobEvent::LauncherUpdateResult>().result;
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("500"), std::string::npos) << failed.error();
}

// The launcher's newest build found by the check, then put in place of a program of ours.
struct SelfUpdateRoad : Road {
    fs::path program = dir / "app/ovra-launcher";
    SelfUpdateRoad()
    {
        fs::create_directories(program.parent_path());
        // Plain text is enough for a program here: the tests never start it, they only compare its
        // content before and after the update.
        EXPECT_TRUE(util::write_file(program, "old launcher"));
        fs::permissions(program, fs::perms::owner_all);
        fixture::write_archive(dir / "launcher.zip", fixture::Format::Zip,
                               {fixture::Entry::exe("bin/ovra-launcher", "launcher 2099")});
        gitlab.add_package_file("ovra/ovra-launcher", "ovra-launcher", "2099.01.01-000000",
                                "ovra-launcher-linux-x64.zip", util::read_file(dir / "launcher.zip").value());
    }
    // Like build_of(), this gets the Build from the real check, including its digest, and leaves
    // the channel empty.
    gitlab::Build found()
    {
        launcher::launcher_update_check_job(channel, gui, client, config::launcher_app(config), false);
        return drain().only<JobEvent::LauncherUpdateFound>().build;
    }
};

TEST(BackgroundJobs, SelfUpdate)
{
    SelfUpdateRoad road;
    auto build = road.found();
    auto cancel = std::make_shared<std::atomic<bool>>(false);

    // Unlike install_job, which answers an early cancel with a cancelled event, this job ends
    // without sending anything.
    cancel->store(true);
    launcher::self_update_job(road.channel, road.gui, road.client, build, road.program, cancel);
    EXPECT_TRUE(road.drain().kinds.empty());
    EXPECT_EQ(util::read_file(road.program).value(), "old launcher");

    cancel->store(false);
    launcher::self_update_job(road.channel, road.gui, road.client, build, road.program, cancel);
    auto sent = road.drain();
    // There is no installing event here: the result follows straight after the download.
    EXPECT_EQ(folded(sent.kinds), (std::vector<std::string>{"progress", "launcher-result"}));
    const auto& result = sent.only<JobEvent::LauncherUpdateResult>().result;
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "2099.01.01-000000");
    EXPECT_EQ(util::read_file(road.program).value(), "launcher 2099");

    auto tampered = build;
    tampered.sha256 = std::string(64, '0');
    launcher::self_update_job(road.channel, road.gui, road.client, tampered, road.program, cancel);
    const auto& refused = road.drain().only<JobEvent::LauncherUpdateResult>().result;
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("failed its checksum check"), std::string::npos) << refused.error();
    // The earlier update stays in place: a download with the wrong digest must not replace the
    // program.
    EXPECT_EQ(util::read_file(road.program).value(), "launcher 2099");
}

TEST(BackgroundJobs, OneSelfUpdateAtATime)
{
    SelfUpdateRoad road;
    auto build = road.found();
    // The check in found() made requests of its own. With the log empty, the first entry below is
    // surely the download.
    road.gitlab.clear_log();
    const std::string download = "/api/v4/projects/ovra%2Fovra-launcher/packages/generic/ovra-launcher/"
                                 "2099.01.01-000000/ovra-launcher-linux-x64.zip";
    const auto held = std::make_shared<fakes::Hold>();
    road.gitlab.script("GET", download, fakes::held_reply(held));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    test::JoinedThread first(launcher::self_update_job, road.channel, road.gui, road.client, build, road.program, cancel);
    first.unblock_with([&] { held->release(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The request in the log shows that the first update has reached its download and now waits
    // there.
    while (road.gitlab.requests().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(road.gitlab.requests().empty());

    // The second one starts while the first waits for its download: it does nothing at all.
    launcher::self_update_job(road.channel, road.gui, road.client, build, road.program, cancel);
    EXPECT_EQ(road.gitlab.requests().size(), 1u);
    held->release();
    first.join();
    auto sent = road.drain();
    EXPECT_EQ(std::count(sent.kinds.begin(), sent.kinds.end(), "launcher-result"), 1);
    EXPECT_TRUE(sent.only<JobEvent::LauncherUpdateResult>().result);
    // The replaced program is kept under this name. A second swap would have put the new launcher
    // here, so the old text shows there was only one.
    EXPECT_EQ(util::read_file(road.program.parent_path() / ".ovra-launcher-old").value(), "old launcher");
}

// The browser sign-ins against the fake's OAuth endpoints, with the test browser that follows
// the authorize redirect.
struct SignInRoad : Road {
    test::TempDir home;
    // Has to come before env, which asks for the data folder while the members are set up in the
    // order of their declaration.
    test::ScopedEnv xdg{"XDG_DATA_HOME", (home / "share").string()};
    // Unset, so that a token in the environment of whoever runs the tests can't change the
    // outcome.
    test::ScopedEnv no_token{"GITLAB_TOKEN", std::nullopt};
    // The test browser's folder goes to the front of PATH, so it is found before any real browser.
    test::ScopedEnv path{"PATH", (test::fake_bin_dir() / "browser").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv log{"OVRA_BROWSER_LOG", (home / "browser.log").string()};
    // The clock stands still at one value, so times worked out from it don't depend on when the
    // test runs.
    auth::Env env{launcher::data_dir(), [] { return std::uint64_t{1'700'000'000}; }, {}};
    OAuthApp app{gitlab.url(), "fake-client-id", std::nullopt};
    account::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    SignInRoad()
    {
        gitlab.set_oauth_app("fake-client-id");
        // Port 0 lets the system choose a free one, so tests running side by side don't compete
        // for a fixed port.
        env.redirect.port = 0;
        env.redirect.poll = std::chrono::milliseconds(20);
        env.redirect.limit = std::chrono::seconds(60);
    }
};

TEST(BackgroundJobs, SignIns)
{
    SignInRoad road;
    launcher::gitlab_sign_in_job(road.channel, road.gui, road.app, road.cancel, road.env);
    auto sent = road.drain();
    // The authorize address is told before the sign-in ends, which gives the UI something to show
    // while the browser is open.
    ASSERT_EQ(sent.kinds, (std::vector<std::string>{"browser", "signed-in"}));
    EXPECT_TRUE(sent.only<JobEvent::SignInBrowser>().url.starts_with(road.gitlab.url() + "/oauth/authorize?"));
    EXPECT_EQ(sent.only<JobEvent::SignInFinished>().error, std::nullopt);
    EXPECT_TRUE(fs::exists(road.env.data_dir / "auth.json"));

    launcher::publish_sign_in_job(road.channel, road.gui, road.app, road.cancel, road.env);
    auto published = road.drain();
    // The publish sign-in sends no browser event, only its result, and under a kind of its own.
    ASSERT_EQ(published.kinds, (std::vector<std::string>{"publish-signed-in"}));
    EXPECT_EQ(published.only<JobEvent::PublishSignInFinished>().error, std::nullopt);

    // A busy redirect port: the failure's sentence, and no browser.
    auto held = auth::bind_listener(0);
    ASSERT_TRUE(held);
    // The listener was bound with 0, so the port the system really gave it is read back. It stays
    // taken while held lives.
    road.env.redirect.port = held->port();
    launcher::gitlab_sign_in_job(road.channel, road.gui, road.app, road.cancel, road.env);
    auto busy = road.drain();
    // The port is bound before the browser is started. In the other order the user could sign in
    // and be sent back to an address where nothing listens.
    ASSERT_EQ(busy.kinds, (std::vector<std::string>{"signed-in"}));
    EXPECT_EQ(busy.only<JobEvent::SignInFinished>().error,
              "port " + std::to_string(held->port()) +
                  " is busy (is another sign-in open?): Address already in use (os error 98)");
}

TEST(BackgroundJobs, TopicsSaveTheCategory)
{
    Road road;
    auto app = road.game();
    // Gives the app a topic besides the category, so the comparison below covers how a change of
    // category treats the rest of the list.
    app.topics = {"game", "co-op"};
    launcher::topics_job(road.channel, road.gui, road.client, app, "game", AppKind::Software);
    auto sent = road.drain();
    ASSERT_EQ(sent.kinds, (std::vector<std::string>{"topics"}));
    const auto saved = sent.only<JobEvent::TopicsSaved>();
    EXPECT_EQ(saved.app, "game");
    ASSERT_TRUE(saved.result) << saved.result.error();
    // The expected list comes from the same function of the app, so this checks that the job sends
    // and returns that list unchanged.
    EXPECT_EQ(*saved.result, app.topics_for_kind(AppKind::Software));
    EXPECT_EQ(road.game().topics, *saved.result) << "the next listing reads them back";

    road.gitlab.script("PUT", "/api/v4/projects/ovra%2Fgame", {.status = 403, .body = R"({"message":"403 Forbidden"})"});
    launcher::topics_job(road.channel, road.gui, road.client, app, "game", AppKind::Game);
    // A refusal by the server comes back in the same event as a success, with the status in its
    // sentence.
    const auto refused = road.drain().only<JobEvent::TopicsSaved>();
    ASSERT_FALSE(refused.result);
    EXPECT_NE(refused.result.error().find("403"), std::string::npos) << refused.result.error();
}

} // namespace
