/*
 * Checks how an app's folder is replaced by a new version, settled after a kill, removed, and
 * guarded against two jobs at once. Archives are built in a throwaway folder, swapped in, and
 * judged by the app's file tree and by the listing of the apps folder, where staging, old copies
 * and notes would show as dot names beside the app. Failures and kills are forced by hooks that
 * the swap calls at fixed points. The hooks read file-level variables, so a test assigns those
 * before it starts the swap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_fixtures.hpp"
#include "install/busy.hpp"
#include "install/layout.hpp"
#include "support/joined_thread.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;
using fixture::Format;
using install::SwapPoint;

// `dir` has to stay the first member: `apps` and `temp` are derived from it, and members are
// initialised in declaration order. The constructor creates `temp` alone, so a first swap also
// covers an apps folder that doesn't exist yet.
struct InstallFolder {
    test::TempDir dir;
    fs::path apps = dir / "apps";
    fs::path temp = dir / "temp";
    InstallFolder() { fs::create_directories(temp); }

    // The format follows the name: a name ending in ".zip" gives a zip, and any other name gives a
    // gzipped tar. A test picks the format through the name it passes.
    fs::path build(const std::string& name, const std::vector<Entry>& entries)
    {
        fs::path file = dir / name;
        fixture::write_archive(file, name.ends_with(".zip") ? Format::Zip : Format::TarGz, entries);
        return file;
    }
    // Passes no version. Tests that look at the note of a swap call install::swap_in_new_version
    // themselves, with the version as a fifth argument.
    util::Result<fs::path> swap(const fs::path& file, const char* app = "game")
    {
        return install::swap_in_new_version(apps, app, file, temp);
    }
    // Hidden entries are included, so a result of just {"game"} proves that no staging folder, old
    // copy or note is left. The names are sorted because directory order is unspecified. The
    // iterator throws if the apps folder doesn't exist.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(apps)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// v1 and v2 share two paths with different contents, and each has one file of its own. A swap that
// merged the folders instead of replacing them would leave data/old-only.pak behind.
const std::vector<Entry> v1{Entry::exe("bin/game", "v1"), Entry::file("data/old-only.pak", "old"),
                            Entry::file("data/shared.pak", "v1 data")};
const std::vector<Entry> v2{Entry::exe("bin/game", "v2"), Entry::file("data/new-only.pak", "new"),
                            Entry::file("data/shared.pak", "v2 data")};

// Set by the hook and never reset, so it holds for the whole process once an old folder has been
// seen.
std::atomic<bool> old_existed_during_swap{false};
fs::path watched_old;
void watch_old(SwapPoint point)
{
    // symlink_status doesn't follow links, so even a dangling link under the old name would count
    // as existing.
    if (point == SwapPoint::OldMovedAside && fs::exists(fs::symlink_status(watched_old))) old_existed_during_swap = true;
}

TEST(Swap, FirstInstallAndUpdate)
{
    InstallFolder f;
    // On a first install there is nothing to move aside, so this path must not exist when the hook
    // runs.
    watched_old = f.apps / ".game-old";
    install::set_swap_hook(watch_old);
    auto first = f.swap(f.build("v1.zip", v1));
    // Cleared before the update, which does have an old version to move aside and isn't meant to
    // be watched.
    install::set_swap_hook(nullptr);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, f.apps / "game/bin/game");
    EXPECT_FALSE(old_existed_during_swap);
    EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});

    auto second = f.swap(f.build("v2.tar.gz", v2));
    ASSERT_TRUE(second) << second.error().to_string();
    EXPECT_EQ(*second, f.apps / "game/bin/game");
    EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});
    // A copy of the tree, so the lookups with [] below can't disturb anything: a missing path
    // would just read as an empty string and fail the comparison.
    auto files = fixture::tree(f.apps / "game");
    EXPECT_EQ(files["bin/game"], "v2");
    EXPECT_EQ(files["data/shared.pak"], "v2 data");
    EXPECT_EQ(files.count("data/old-only.pak"), 0u);
}

TEST(Swap, LeftoversOfAnEarlierCrashAreCleared)
{
    InstallFolder f;
    ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
    // Both of the app's own dot folders are left over at once. The swap has to clear them before
    // it can reuse the names, while the folder of another app must survive, since that app may
    // have its own job.
    test::write_text(f.apps / ".game-new/junk", "half unpacked");
    test::write_text(f.apps / ".game-old/junk", "previous");
    test::write_text(f.apps / ".other-new/keep", "another app's staging");
    auto updated = f.swap(f.build("v2.zip", v2));
    ASSERT_TRUE(updated) << updated.error().to_string();
    EXPECT_EQ(f.listing(), (std::vector<std::string>{".other-new", "game"}));
    // If unpacking went into the leftover staging folder, its junk file would be moved into place
    // along with the new version.
    EXPECT_EQ(fixture::tree(f.apps / "game").count("junk"), 0u);
}

TEST(Swap, AFailedProgramSearchLeavesTheInstalledVersion)
{
    InstallFolder f;
    ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
    auto before = fixture::tree(f.apps / "game");
    // This archive unpacks without trouble and fails afterwards, when no program is found in it.
    // The listing below shows that the staging folder is removed on this path too.
    auto failed = f.swap(f.build("docs.zip", {Entry::file("readme.txt", "no program here")}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "no program found in the download");
    EXPECT_EQ(fixture::tree(f.apps / "game"), before);
    EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});

    // The archive is the good one built above, so the id is the sole reason to refuse.
    auto bad = install::swap_in_new_version(f.apps, "../escape", f.dir / "v1.zip", f.temp);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "../escape isn't a valid app id");
    EXPECT_FALSE(fs::exists(f.dir / ".../escape-new"));
}

fs::path vanishing_staging;
// Deletes the staging folder after the old version has been moved aside. The next step then has
// nothing to move into place and fails at the one moment when no version is installed, which is
// when the rollback matters.
void remove_staging(SwapPoint point)
{
    if (point == SwapPoint::OldMovedAside) fs::remove_all(vanishing_staging);
}

TEST(Swap, AFailedMoveIntoPlaceRestoresThePreviousVersion)
{
    InstallFolder f;
    ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
    auto before = fixture::tree(f.apps / "game");
    vanishing_staging = f.apps / ".game-new";
    install::set_swap_hook(remove_staging);
    auto failed = f.swap(f.build("v2.zip", v2));
    // Cleared before the assertions: a failing ASSERT returns from the test at once and would
    // leave the hook set for the tests after it.
    install::set_swap_hook(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "moving the new version into place");
    // The old version had already left its place when the move failed, so an equal tree means that
    // it was moved back.
    EXPECT_EQ(fixture::tree(f.apps / "game"), before);
    EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});
}

SwapPoint kill_point = SwapPoint::Unpacked;
// Stops the swap at the point chosen in kill_point and does nothing at the others, so one hook
// serves each kill position. kill_point has to be set before the swap begins.
void stop_for_kill(SwapPoint point)
{
    if (point == kill_point) test::stop_here_and_wait_for_kill();
}

TEST(Swap, AKilledSwapLeavesTheOldOrTheNewVersionWhole)
{
    std::vector<Entry> big_v2 = v2;
    // Adds 40 files of 20,000 bytes, 800,000 bytes in all, so a partly unpacked version would
    // differ from a whole one in many places. The fill letter runs from a to z and starts again:
    // file 26 holds the letter a, as file 0 does.
    for (int i = 0; i < 40; ++i) big_v2.push_back(Entry::file("assets/a" + std::to_string(i), std::string(20000, 'a' + i % 26)));

    // An undisturbed install in a separate folder supplies the tree that a whole new version must
    // equal.
    InstallFolder reference;
    ASSERT_TRUE(reference.swap(reference.build("v2.zip", big_v2)));
    const auto new_tree = fixture::tree(reference.apps / "game");

    struct Case { SwapPoint point; bool expect_new; };
    // After Unpacked, v1 is still in place. After OldMovedAside, no version is in place and v1 has
    // to be put back. After NewMovedIn, v2 already stands, so going back would be wrong.
    for (auto c : {Case{SwapPoint::Unpacked, false}, Case{SwapPoint::OldMovedAside, false}, Case{SwapPoint::NewMovedIn, true}}) {
        InstallFolder f;
        ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
        const auto old_tree = fixture::tree(f.apps / "game");
        const fs::path update = f.build("v2.zip", big_v2);

        kill_point = c.point;
        ASSERT_TRUE(test::kill_at_stop([&] {
            install::set_swap_hook(stop_for_kill);
            (void)install::swap_in_new_version(f.apps, "game", update, f.temp);
        })) << static_cast<int>(c.point);

        // The next start of the launcher.
        auto recovered = install::recover_interrupted_swap(f.apps, "game");
        ASSERT_TRUE(recovered);
        // The value tells whether recovery had to put the old version back, which is the case for
        // the middle kill point alone. The two others succeed with false.
        EXPECT_EQ(*recovered, c.point == SwapPoint::OldMovedAside);
        EXPECT_EQ(fixture::tree(f.apps / "game"), c.expect_new ? new_tree : old_tree) << static_cast<int>(c.point);

        // And the next install of the app clears whatever the kill left behind.
        ASSERT_TRUE(f.swap(update));
        // Installed straight over the state that recovery left, with no cleaning by the test in
        // between.
        EXPECT_EQ(fixture::tree(f.apps / "game"), new_tree);
        EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});
    }
}

// A kill at every step of an update, then the next start: the version in place is the old or the
// new one, whole; the start tells which, so the record can agree; nothing is left beside it.
TEST(Swap, AKilledUpdateIsSettledAtTheNextStart)
{
    struct Case { SwapPoint point; bool expect_new; };
    for (auto c : {Case{SwapPoint::Unpacked, false}, Case{SwapPoint::OldMovedAside, false}, Case{SwapPoint::NewMovedIn, true}}) {
        InstallFolder f;
        ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
        const auto old_tree = fixture::tree(f.apps / "game");
        const fs::path update = f.build("v2.tar.gz", v2);

        kill_point = c.point;
        ASSERT_TRUE(test::kill_at_stop([&] {
            install::set_swap_hook(stop_for_kill);
            (void)install::swap_in_new_version(f.apps, "game", update, f.temp, "2.0.0");
        })) << static_cast<int>(c.point);

        // The result has two layers: the outer one says whether settling worked, the inner one
        // whether a new version was found in place. An empty inner value is a success that leaves
        // the old version standing.
        auto settled = install::settle_interrupted_swap(f.apps, "game");
        ASSERT_TRUE(settled) << settled.error().to_string();
        if (c.expect_new) {
            ASSERT_TRUE(*settled) << static_cast<int>(c.point);
            // The version was given to the killed swap and not to this call, so it must have been
            // stored in the apps folder before the kill.
            EXPECT_EQ((*settled)->version, "2.0.0");
            EXPECT_EQ((*settled)->program, f.apps / "game/bin/game");
            EXPECT_EQ(fixture::tree(f.apps / "game")["bin/game"], "v2");
            EXPECT_EQ(fixture::tree(f.apps / "game").count("data/old-only.pak"), 0u);
        } else {
            EXPECT_FALSE(*settled) << static_cast<int>(c.point);
            EXPECT_EQ(fixture::tree(f.apps / "game"), old_tree) << static_cast<int>(c.point);
        }
        // Settling alone has to clear the dot names here; no further install helps, unlike in the
        // test above.
        EXPECT_EQ(f.listing(), std::vector<std::string>{"game"}) << static_cast<int>(c.point);
        // A second start finds nothing more to do.
        auto again = install::settle_interrupted_swap(f.apps, "game");
        ASSERT_TRUE(again);
        // The first call used up the note, so the same update isn't reported twice.
        EXPECT_FALSE(*again);
    }
}

TEST(Swap, TheNoteOfAFinishedSwapIsForgotten)
{
    InstallFolder f;
    ASSERT_TRUE(install::swap_in_new_version(f.apps, "game", f.build("v1.zip", v1), f.temp, "1.0.0"));
    // The note is what settling goes by. With it gone, the app stays installed but the next call
    // reports nothing new.
    install::forget_swap_record(f.apps, "game");
    EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});
    auto settled = install::settle_interrupted_swap(f.apps, "game");
    ASSERT_TRUE(settled);
    EXPECT_FALSE(*settled);

    // An uninstall takes the note with the folder.
    auto program = install::swap_in_new_version(f.apps, "game", f.build("v2.zip", v2), f.temp, "2.0.0");
    ASSERT_TRUE(program);
    // The swap above has just left a fresh note beside the folder. The empty listing below
    // therefore shows that both were removed.
    ASSERT_TRUE(install::remove_app_dir(*program, f.apps, "game"));
    EXPECT_TRUE(f.listing().empty());
}

// A finished install whose record couldn't be saved keeps its note: the next start finds the app
// by it, and a caller that must save first keeps the note until it has.
TEST(Swap, TheNoteOfAnUnsavedInstallIsFoundAndKeptUntilForgotten)
{
    InstallFolder f;
    ASSERT_TRUE(install::swap_in_new_version(f.apps, "game", f.build("v1.zip", v1), f.temp, "1.0.0"));
    // A well-formed note name with no app folder behind it. It is listed as a candidate and is
    // sorted out later, when that app is settled.
    test::write_text(f.apps / ".other-swap", "stale");
    // Must not be listed: a symbolic link isn't taken for a note, even though its name fits and
    // its target exists.
    fs::create_symlink(f.apps / ".other-swap", f.apps / ".linked-swap");
    // Nothing stands between the dot and the suffix, so the id would be empty and the file is
    // passed over.
    test::write_text(f.apps / ".-swap", "no app id");
    EXPECT_EQ(install::apps_with_swap_records(f.apps), (std::vector<std::string>{"game", "other"}));

    // Two starts in a row must give the same answer, because Keep leaves the note in place.
    // Without Keep the second start would find nothing.
    for (int start = 0; start < 2; ++start) {
        auto settled = install::settle_interrupted_swap(f.apps, "game", install::SwapNote::Keep);
        ASSERT_TRUE(settled && *settled) << start;
        EXPECT_EQ((*settled)->version, "1.0.0");
        EXPECT_TRUE(fs::exists(f.apps / ".game-swap")) << start;
    }
    // A note that names no version in place goes whatever the caller asks.
    auto stale = install::settle_interrupted_swap(f.apps, "other", install::SwapNote::Keep);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(*stale);
    EXPECT_FALSE(fs::exists(f.apps / ".other-swap"));

    install::forget_swap_record(f.apps, "game");
    // The link is still in the folder, now dangling, and the file with the empty id is there too.
    // Neither is listed.
    EXPECT_EQ(install::apps_with_swap_records(f.apps), std::vector<std::string>{});
}

// A process living in the app's folder, as a started game does.
struct RunningIn {
    // Set by fork in the constructor; the destructor kills this process and waits for it, so the
    // object's scope is the time the folder is in use.
    pid_t pid = -1;
    explicit RunningIn(const fs::path& folder)
    {
        pid = ::fork();
        if (pid == 0) {
            // The child leaves through _exit, which skips exit handlers and the flushing of stdio
            // buffers copied from the test process.
            if (::chdir(folder.c_str()) != 0) ::_exit(1);
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(1);
        }
        // Until it has changed folder and become sleep.
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            // Both links are needed. The child changes folder before it calls exec, so for a
            // moment the working folder is right while the program is still the test binary. /proc
            // gives the resolved path, so callers pass a canonical folder. The loop waits up to
            // 500 times 10 ms, about 5 seconds.
            if (fs::read_symlink(fmt::format("/proc/{}/cwd", pid), ec) == folder &&
                fs::read_symlink(fmt::format("/proc/{}/exe", pid), ec).filename() == "sleep")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RunningIn()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST(Swap, NeverMovesTheFolderOfARunningGame)
{
    InstallFolder f;
    ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
    const auto before = fixture::tree(f.apps / "game");
    // Built outside the block, so the very same archive is first refused and later accepted. The
    // running process is the only difference.
    const fs::path update = f.build("v2.zip", v2);
    {
        RunningIn game(fs::canonical(f.apps / "game"));
        EXPECT_TRUE(install::app_folder_in_use(f.apps, "game"));
        auto refused = f.swap(update);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), "game is running, so it wasn't updated. Quit it and try again.");
        EXPECT_EQ(fixture::tree(f.apps / "game"), before);
        // The refusal leaves no staging folder behind either.
        EXPECT_EQ(f.listing(), std::vector<std::string>{"game"});
    }
    EXPECT_FALSE(install::app_folder_in_use(f.apps, "game"));
    auto updated = f.swap(update);
    ASSERT_TRUE(updated) << updated.error().to_string();
    EXPECT_EQ(fixture::tree(f.apps / "game")["bin/game"], "v2");
}

TEST(Leftovers, TheNextStartRemovesOnlyItsOwnKnownLeftovers)
{
    InstallFolder f;
    ASSERT_TRUE(f.swap(f.build("v1.zip", v1)));
    test::write_text(f.apps / ".game-new/bin/game", "half unpacked");
    test::write_text(f.dir / "elsewhere/keep", "not ours to delete");
    // An old folder that is really a link to a place outside. Settling must remove the link
    // without following it, or the file there would be lost.
    fs::create_directory_symlink(f.dir / "elsewhere", f.apps / ".game-old");
    // Settling works on one app id at a time, so the staging folder of another id is left alone.
    test::write_text(f.apps / ".unknown-new/x", "an app the launcher doesn't know");
    auto settled = install::settle_interrupted_swap(f.apps, "game");
    ASSERT_TRUE(settled);
    EXPECT_EQ(f.listing(), (std::vector<std::string>{".unknown-new", "game"}));
    EXPECT_EQ(test::read_text(f.dir / "elsewhere/keep"), "not ours to delete");
    {
        // A game still running from an old folder keeps it.
        test::write_text(f.apps / ".game-old/bin/game", "older");
        RunningIn game(fs::canonical(f.apps / ".game-old"));
        // Settling still succeeds when it has to leave the old folder. Once the block ends the
        // process, the next call removes it.
        ASSERT_TRUE(install::settle_interrupted_swap(f.apps, "game"));
        EXPECT_TRUE(fs::exists(f.apps / ".game-old/bin/game"));
    }
    ASSERT_TRUE(install::settle_interrupted_swap(f.apps, "game"));
    EXPECT_FALSE(fs::exists(f.apps / ".game-old"));

    // Temporary folders: those of launchers no longer running go, for known apps only.
    const fs::path tmp = f.dir / "tmp";
    // A child that exits at once and is waited for gives a pid that no longer belongs to a running
    // process.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
    // The names are read as prefix, app, pid, counter and suffix. The first two go: their pid is
    // dead, and the app is "game", which is passed in, or "self", which is accepted without being
    // passed. The others stay because the pid is alive, the app isn't known, the pid isn't a
    // number, or the prefix differs.
    const std::vector<std::string> names = {
        "ovra-launcher-game-" + dead + "-0-aB3dE9",  "ovra-launcher-self-" + dead + "-2-zzzzzz",
        "ovra-launcher-game-" + alive + "-0-keep01", "ovra-launcher-other-" + dead + "-0-keep02",
        "ovra-launcher-game-x-0-keep03",             "unrelated-" + dead};
    for (const auto& n : names) test::write_text(tmp / n / "game.zip", "bytes");
    // The name alone would qualify for removal, but a link is not treated as a temporary folder,
    // so it stays along with its target.
    fs::create_directory_symlink(f.dir / "elsewhere", tmp / ("ovra-launcher-self-" + dead + "-3-linked"));
    install::remove_stale_temp_folders(tmp, {"game"});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {names[2], names[3], names[4], names[5],
                                         "ovra-launcher-self-" + dead + "-3-linked"};
    // The pids are part of the names, so the sorted order changes from run to run and both lists
    // have to be sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(test::read_text(f.dir / "elsewhere/keep"), "not ours to delete");
}

TEST(Swap, RecoverLeavesCompleteInstallsAlone)
{
    InstallFolder f;
    // The apps folder doesn't exist yet. That counts as nothing to recover and not as an error.
    EXPECT_EQ(install::recover_interrupted_swap(f.apps, "game"), false);
    test::write_text(f.apps / "game/bin/game", "current");
    // The state left by a kill after the new version moved in. The old copy must not replace a
    // version that is already in place.
    test::write_text(f.apps / ".game-old/bin/game", "older");
    EXPECT_EQ(install::recover_interrupted_swap(f.apps, "game"), false);
    EXPECT_EQ(test::read_text(f.apps / "game/bin/game"), "current");
    // An invalid id has to give an error here, not merely the answer that nothing was recovered.
    ASSERT_FALSE(install::recover_interrupted_swap(f.apps, "a/b"));
}

TEST(AppDir, ChecksTheRecordedPathAndTheId)
{
    struct Case { const char* program; const char* dir; const char* app; const char* result; };
    // The paths needn't exist, as the check works on their text. Doubled slashes, "." and a
    // trailing slash are tolerated, but ".." is refused in either path, even where it would
    // resolve to the right place. Names are compared as whole components: /i/gamex starts with the
    // text /i/game and is still outside. A relative or empty install dir is refused. The id is
    // checked first: /abs/g isn't under /i either, yet the message is about the id.
    const Case cases[] = {
        {"/i/game/bin/g", "/i", "game", "/i/game"},
        {"/i/my.game/g", "/i/", "my.game", "/i/my.game"},
        {"/i//game/./g", "/i", "game", "/i/game"},
        {"/i/game", "/i", "game", "/i/game"},
        {"/i/game/g", "/i", "", "error:  isn't a valid app id"},
        {"/i/a/b/g", "/i", "a/b", "error: a/b isn't a valid app id"},
        {"/i/g", "/i", "..", "error: .. isn't a valid app id"},
        {"/abs/g", "/i", "/abs", "error: /abs isn't a valid app id"},
        {"/elsewhere/game/g", "/i", "game", "error: /elsewhere/game/g isn't in the install dir /i"},
        {"/i/gamex/g", "/i", "game", "error: /i/gamex/g isn't in the install dir /i"},
        {"/i/game/../other/g", "/i", "game", "error: /i/game/../other/g isn't in the install dir /i"},
        {"/i/game/g", "/x/../i", "game", "error: /i/game/g isn't in the install dir /x/../i"},
        {"./i/game/g", "./i", "game", "error: ./i/game/g isn't in the install dir ./i"},
        {"game/g", "", "game", "error: game/g isn't in the install dir "},
    };
    for (const auto& c : cases) {
        auto dir = install::app_dir(c.program, c.dir, c.app);
        // Folds folder and error into one string, so the table needs a single result column.
        std::string got = dir ? dir->string() : "error: " + dir.error().to_string();
        EXPECT_EQ(got, c.result) << c.program;
    }
}

TEST(Uninstall, RemovesOnlyTheAppFolder)
{
    test::TempDir dir;
    const fs::path apps = dir / "apps";
    test::write_text(apps / "game/bin/game", "x");
    test::write_text(apps / "other/bin/other", "y");
    ASSERT_TRUE(install::remove_app_dir(apps / "game/bin/game", apps, "game"));
    EXPECT_FALSE(fs::exists(apps / "game"));
    EXPECT_TRUE(fs::exists(apps / "other/bin/other"));

    // Already deleted by hand.
    EXPECT_TRUE(install::remove_app_dir(apps / "game/bin/game", apps, "game"));

    // A recorded path outside the app's folder: refused while it exists, nothing to do otherwise.
    test::write_text(dir / "outside/file", "keep");
    auto refused = install::remove_app_dir(dir / "outside/file", apps, "game");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              fmt::format("{} isn't in the install dir {}", (dir / "outside/file").string(), apps.string()));
    // Starts with the app's own folder but climbs out of it: other/.. is the apps folder, the next
    // .. is `dir`, and the path ends at outside/file.
    auto dotdot = apps / "other/../../outside/file";
    ASSERT_FALSE(install::remove_app_dir(dotdot, apps, "other"));
    EXPECT_TRUE(fs::exists(dir / "outside/file"));
    EXPECT_TRUE(fs::exists(apps / "other/bin/other"));
    EXPECT_TRUE(install::remove_app_dir(dir / "gone/file", apps, "game"));

    // A linked app folder: the link goes, its target stays.
    test::write_text(dir / "real/bin/linked", "z");
    fs::create_directory_symlink(dir / "real", apps / "linked");
    ASSERT_TRUE(install::remove_app_dir(apps / "linked/bin/linked", apps, "linked"));
    // symlink_status looks at the link itself, so a link left behind would be noticed whatever
    // became of its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(apps / "linked")));
    EXPECT_TRUE(fs::exists(dir / "real/bin/linked"));
}

TEST(AppLock, OneJobPerAppAtATime)
{
    auto held = install::lock_app("game");
    auto other = install::lock_app("other"); // a different app does not wait

    std::atomic<bool> started{false}, acquired{false};
    // The second lock has to be taken on another thread, because this one still holds the first
    // and would wait for itself.
    test::JoinedThread waiter([&] {
        started = true;
        auto lock = install::lock_app("game");
        acquired = true;
    });
    waiter.unblock_with([&] { held.release(); });
    while (!started) std::this_thread::yield();
    // `started` is set just before the lock call, so the pause gives the thread time to get
    // through if the lock didn't hold it. A slow thread can't make the next check fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired);
    held.release();
    // After the join the thread's guard has been destroyed as well, so the lock is free for the
    // next call.
    waiter.join();
    EXPECT_TRUE(acquired);

    auto again = install::lock_app("game"); // the waiter's guard released it in turn
    {
        install::AppLock moved = std::move(again); // a moved guard releases once, from its new owner
    }
    // `again` is still in scope here. If moving had left the lock with it, or the new owner hadn't
    // released it, this call would never return.
    auto after_move = install::lock_app("game");
}

} // namespace
