/*
 * Runs install and uninstall jobs against real folders under a temporary directory, then checks
 * the reports they send and what is left on disk. WorkerFixture supplies the archive, the apps
 * path, TMPDIR and the cancel flag, while Reports records the callbacks in call order. A download
 * is a lambda that copies the fixture's archive to the path the job hands it. For the swap test,
 * two atomics and a hook hold an install halfway while a second thread starts an uninstall.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "archive_fixtures.hpp"
#include "install/layout.hpp"
#include "install/worker.hpp"
#include "support/joined_thread.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;

// The callbacks capture `this`, so a Reports must stay in place until the job has returned. An
// empty `result` means finished was never called, which differs from finished with an error.
struct Reports {
    std::vector<std::string> log;
    std::optional<util::Result<fs::path>> result;
    install::InstallReports callbacks()
    {
        return {[this] { log.push_back("installing"); },
                [this](util::Result<fs::path> r) {
                    log.push_back("finished");
                    result = std::move(r);
                }};
    }
};

// `dir` has to stay the first member, because the initialisers of tmpdir, apps and build read it.
struct WorkerFixture {
    test::TempDir dir;
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    fs::path apps = dir / "apps";
    fs::path build = dir / "build.zip";
    std::atomic<bool> cancel{false};
    // TMPDIR already points at tmp when this body creates the folder. The apps folder is
    // deliberately not created here, so an install starts without one.
    WorkerFixture()
    {
        fs::create_directories(dir / "tmp");
        fixture::write_archive(build, fixture::Format::Zip, {Entry::exe("bin/game", "v1")});
    }
    install::InstallRequest request(std::string file_name = "game-linux-x64.zip")
    {
        return {apps, "game", std::move(file_name)};
    }
    // Counts direct children only, so one leftover job folder adds 1 whatever it holds. The
    // iterator throws if tmp itself is gone.
    std::size_t temp_entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }
};

TEST(InstallJob, DownloadsIntoAPrivateFolderAndReports)
{
    WorkerFixture f;
    Reports reports;
    fs::path seen;
    install::run_install_job(
        f.request(),
        [&](const fs::path& file) -> util::Status {
            // These checks have to run inside the download: the private folder is expected to be
            // gone once the job returns. lstat looks at the entry itself instead of following a
            // symbolic link.
            seen = file;
            struct stat st {};
            EXPECT_EQ(::lstat(file.parent_path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            fs::copy_file(f.build, file);
            return {};
        },
        f.cancel, reports.callbacks());
    EXPECT_EQ(seen.filename(), "game-linux-x64.zip");
    EXPECT_EQ(seen.parent_path().parent_path(), f.dir / "tmp");
    const std::string prefix = fmt::format("ovra-launcher-game-{}-", ::getpid());
    EXPECT_TRUE(seen.parent_path().filename().string().starts_with(prefix)) << seen;
    EXPECT_EQ(reports.log, (std::vector<std::string>{"installing", "finished"}));
    ASSERT_TRUE(reports.result && *reports.result) << reports.result->error().to_string();
    EXPECT_EQ(**reports.result, f.apps / "game/bin/game");
    EXPECT_EQ(f.temp_entries(), 0u);
}

TEST(InstallJob, CancelAndFailures)
{
    struct Case {
        const char* what;
        std::string file_name;
        // Receives the fixture as well as the target path, so that a case can raise the cancel
        // flag in the middle of a job.
        std::function<util::Status(WorkerFixture&, const fs::path&)> download;
        std::vector<std::string> log;
        std::string error; // when finished with an error
    };
    const std::vector<Case> cases{
        {"cancelled while downloading", "g.zip",
         [](WorkerFixture&, const fs::path&) -> util::Status { return std::unexpected(install::cancelled()); }, {}, ""},
        {"flag set before the lock", "g.zip",
         [](WorkerFixture& f, const fs::path& file) -> util::Status {
             fs::copy_file(f.build, file);
             // The download itself succeeds, so the job has to notice the flag on its own before
             // it reports installing.
             f.cancel = true;
             return {};
         },
         {}, ""},
        {"download failed", "g.zip",
         [](WorkerFixture&, const fs::path&) -> util::Status { return util::fail("GET x: 500 Internal Server Error"); },
         {"finished"}, "GET x: 500 Internal Server Error"},
        {"file name with a folder", "../g.zip",
         [](WorkerFixture&, const fs::path&) -> util::Status {
             // A bad name must be refused before the download is called, so getting here fails the
             // test.
             ADD_FAILURE() << "downloaded";
             return {};
         },
         {"finished"}, "../g.zip isn't a usable file name"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps a raised cancel flag or a leftover file from reaching
        // the next one.
        WorkerFixture f;
        Reports reports;
        install::run_install_job(
            f.request(c.file_name), [&](const fs::path& file) { return c.download(f, file); }, f.cancel,
            reports.callbacks());
        EXPECT_EQ(reports.log, c.log) << c.what;
        if (!c.error.empty()) {
            ASSERT_TRUE(reports.result && !*reports.result) << c.what;
            EXPECT_EQ(reports.result->error().to_string(), c.error) << c.what;
        }
        EXPECT_FALSE(fs::exists(f.apps / "game")) << c.what;
        EXPECT_EQ(f.temp_entries(), 0u) << c.what;
    }
}

TEST(InstallJob, AFinishedSwapIsReportedEvenWhenCancelled)
{
    WorkerFixture f;
    Reports reports;
    auto callbacks = reports.callbacks();
    // Keeps the recording callback, so the replacement can still log before it raises the flag.
    auto installing = callbacks.installing;
    callbacks.installing = [&] {
        installing();
        f.cancel = true; // the user pressed cancel while the swap ran
    };
    install::run_install_job(
        f.request(),
        [&](const fs::path& file) -> util::Status {
            fs::copy_file(f.build, file);
            return {};
        },
        f.cancel, callbacks);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"installing", "finished"}));
    ASSERT_TRUE(reports.result && *reports.result);
    EXPECT_TRUE(fs::exists(f.apps / "game/bin/game"));
}

// Shared by the hook on the install thread and the test thread. The test resets both before it
// sets the hook.
std::atomic<bool> install_paused{false};
std::atomic<bool> resume_install{false};
void pause_after_unpack(install::SwapPoint point)
{
    if (point != install::SwapPoint::Unpacked) return;
    install_paused = true;
    while (!resume_install) std::this_thread::yield();
}

TEST(InstallJob, AnUninstallWaitsForTheSwap)
{
    WorkerFixture f;
    Reports reports;
    install_paused = false;
    resume_install = false;
    install::set_swap_hook(pause_after_unpack);
    // Declared before the threads, so on an early return it is destroyed after them and the hook
    // stays set while they wind down.
    struct Unhook {
        ~Unhook() { install::set_swap_hook(nullptr); }
    } unhook;
    test::JoinedThread installer([&] {
        install::run_install_job(
            f.request(),
            [&](const fs::path& file) -> util::Status {
                fs::copy_file(f.build, file);
                return {};
            },
            f.cancel, reports.callbacks());
    });
    // An early return would otherwise leave the hook spinning, as nothing else sets resume_install
    // by then.
    installer.unblock_with([] { resume_install = true; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!install_paused && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(install_paused) << "the install never reached its swap";

    std::atomic<bool> uninstalled{false};
    util::Status outcome = util::fail("not run");
    test::JoinedThread uninstaller([&] {
        install::run_uninstall_job(f.apps, "game", f.apps / "game/bin/game", [&](util::Status s) {
            outcome = std::move(s);
            uninstalled = true;
        });
    });
    uninstaller.unblock_with([] { resume_install = true; });
    // Gives the uninstall time to run into the held swap. A slow thread start leaves the flag
    // false too, so a busy machine doesn't fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(uninstalled);
    resume_install = true;
    installer.join();
    uninstaller.join();

    ASSERT_TRUE(reports.result && *reports.result);
    EXPECT_TRUE(uninstalled);
    EXPECT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_FALSE(fs::exists(f.apps / "game"));
}

TEST(UninstallJob, ReportsItsError)
{
    test::TempDir dir;
    test::write_text(dir / "elsewhere/game", "x");
    // Starts out as success, so the failed status below also proves that the callback ran.
    util::Status outcome;
    install::run_uninstall_job(dir / "apps", "game", dir / "elsewhere/game", [&](util::Status s) { outcome = std::move(s); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().to_string(), fmt::format("{} isn't in the install dir {}",
                                                       (dir / "elsewhere/game").string(), (dir / "apps").string()));
}

} // namespace
