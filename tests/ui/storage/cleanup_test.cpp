/*
 * Checks that a clean-up starts only from a finished scan, deletes what was listed without
 * following links, and waits for installs of the apps concerned. The scan slot is the shared
 * state, guarded by its mutex: begin_cleanup hands out the list and sets the deleting flag, and
 * delete_leftovers returns the slot to unscanned when it ends. Tests that call delete_leftovers
 * directly first use set_ready to put the slot in that deleting state. The last test covers
 * choosing which apps to uninstall.
 */
#include "storage/cleanup.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "install/busy.hpp"
#include "support/joined_thread.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

// The slot holding a scan's result, with a clean-up deleting it or not.
void set_ready(const storage::ScanHandle& slot, std::vector<storage::Leftover> leftovers, bool deleting)
{
    std::lock_guard lock(slot->mutex);
    // Starting from a fresh state drops whatever an earlier scan or failure left in the slot.
    slot->state = storage::ScanState{};
    slot->state.leftovers.succeed(std::move(leftovers));
    slot->state.deleting = deleting;
}

bool not_scanned(const storage::ScanHandle& slot)
{
    // One copy of the state is read, so both conditions are judged at the same moment. A failed
    // scan is not idle and doesn't pass.
    auto state = storage::read_scan(slot);
    return state.leftovers.idle() && !state.deleting;
}

} // namespace

TEST(CleanUp, StartsOnlyFromReadyWithNoJobInFlight)
{
    auto slot = storage::make_scan_slot();
    EXPECT_EQ(storage::begin_cleanup(slot, false), std::nullopt);
    EXPECT_TRUE(not_scanned(slot));

    // A failed scan has nothing to delete.
    {
        std::lock_guard lock(slot->mutex);
        slot->state.leftovers.begin();
        slot->state.leftovers.fail("Couldn't look for leftovers in /x: Not a directory.");
    }
    EXPECT_EQ(storage::begin_cleanup(slot, false), std::nullopt);
    EXPECT_TRUE(storage::read_scan(slot).leftovers.failed());

    std::vector<storage::Leftover> list{{"/tmp/a", 3}};
    set_ready(slot, list, false);
    // The refusal for a running job must leave the slot as it was, or the accepted call that
    // follows would find it already deleting.
    EXPECT_EQ(storage::begin_cleanup(slot, true), std::nullopt);
    EXPECT_FALSE(storage::read_scan(slot).deleting);
    EXPECT_EQ(storage::begin_cleanup(slot, false), list);
    EXPECT_TRUE(storage::read_scan(slot).deleting);
    // The deleting flag blocks a second start, so the same list is not handed out twice.
    EXPECT_EQ(storage::begin_cleanup(slot, false), std::nullopt);
    EXPECT_TRUE(storage::read_scan(slot).deleting);
}

TEST(CleanUp, DeletesWithoutFollowingLinksAndReportsEachFailure)
{
    test::TempDir root;
    fs::path temp = root / "tmp";
    fs::path outside = root / "outside";
    fs::create_directories(temp);
    fs::create_directories(outside);
    test::write_text(outside / "keep.txt", "precious");

    fs::path folder = temp / "ovra-launcher-a-1-1";
    fs::create_directories(folder / "deep");
    test::write_text(folder / "deep" / "part.bin", "x");
    // One link sits deep inside a listed folder and another, below, is itself a listed entry. Both
    // point at outside, so following either would take keep.txt with it.
    fs::create_directory_symlink(outside, folder / "deep" / "link");
    fs::path file = temp / "ovra-depth-x-1-repair";
    test::write_text(file, "y");
    fs::path link = temp / "ovra-launcher-a-1-2";
    fs::create_directory_symlink(outside, link);
    fs::path vanished = temp / "ovra-launcher-a-1-3";
    fs::path not_a_dir = file / "child";
    // not_a_dir must come before file. Its error is "Not a directory" only while file still exists
    // as a plain file; once that is deleted, the path would simply be missing, like vanished,
    // which is passed over without a line.
    std::vector<storage::Leftover> list{{folder, 1}, {not_a_dir, 0}, {file, 1}, {link, 0}, {vanished, 0}};
    fs::path foreign = temp / "ovra-launcher-a-1-4";
    // Only root can give a folder to another user, so this case is left out for other users.
    // Root's permissions wouldn't stop the removal, yet the folder must stay and be reported.
    if (::geteuid() == 0) {
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
        list.push_back({foreign, 0});
    }

    auto slot = storage::make_scan_slot();
    set_ready(slot, list, true);
    std::vector<std::string> lines;
    storage::delete_leftovers(list, std::nullopt, slot, nullptr, [&](const std::string& line) { lines.push_back(line); });

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(file));
    // symlink_status looks at the link itself, while a plain exists would answer for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(test::read_text(outside / "keep.txt"), "precious");
    std::vector<std::string> expected{"couldn't delete " + not_a_dir.string() + ": Not a directory"};
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(foreign));
        expected.push_back("couldn't delete " + foreign.string() + ": Operation not permitted");
    }
    // The whole list is compared, so deleted entries and the vanished one must add no lines. One
    // failure doesn't stop the entries after it.
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(not_scanned(slot));
}

TEST(CleanUp, InstallsOfAListedAppWaitForTheDeleting)
{
    test::TempDir root;
    fs::path games = root / "games";
    fs::create_directories(games / ".a-new");
    fs::create_directories(games / ".b-old");
    fs::create_directories(games / ".a-new" / "x");
    std::vector<storage::Leftover> list{{games / ".a-new", 0}, {games / ".b-old", 0}, {root / "ovra-launcher-c-1-1", 0}};
    // The app names come from between the leading dot and "-new" or "-old". The third entry isn't
    // in the games folder and names no app to wait for.
    EXPECT_EQ(storage::staging_apps(list, games), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(storage::staging_apps(list, std::nullopt).empty());

    auto slot = storage::make_scan_slot();
    set_ready(slot, list, true);
    // An install of "a" holds its lock: the clean-up must not touch ".a-new" until it ends.
    auto install = install::lock_app("a");
    test::JoinedThread cleanup([&] { storage::delete_leftovers(list, games, slot, nullptr, [](const std::string&) {}); });
    // The clean-up can't finish while the install holds its lock, so the thread is given the way
    // to release it.
    cleanup.unblock_with([&] { install.release(); });
    // Gives a clean-up that ignores the lock time to delete the folder. A thread that starts late
    // leaves it in place too, so a slow machine can't fail the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(games / ".a-new"));
    EXPECT_TRUE(storage::read_scan(slot).deleting);
    install.release();
    cleanup.join();
    EXPECT_FALSE(fs::exists(games / ".a-new"));
    EXPECT_FALSE(fs::exists(games / ".b-old"));
    EXPECT_TRUE(not_scanned(slot));
}

TEST(StorageActions, ConfirmedUninstallSkipsAppsNoLongerListed)
{
    std::vector<std::string> apps{"a", "b", "c"};
    // The results are indexes into apps, in the order asked for: "c" is 2 and "a" is 0, while
    // "gone" is skipped.
    EXPECT_EQ(storage::uninstall_targets({"c", "gone", "a"}, apps), (std::vector<std::size_t>{2, 0}));
    EXPECT_TRUE(storage::uninstall_targets({"gone"}, apps).empty());
    storage::StorageAction ask{storage::StorageAction::AskUninstall{std::vector<std::string>{"a"}}};
    // Two requests of the same kind differ when their app lists do.
    EXPECT_NE(ask, (storage::StorageAction{storage::StorageAction::AskUninstall{}}));
}
