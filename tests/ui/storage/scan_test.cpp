/*
 * Checks how leftovers of ended launcher processes are found and how a scan reports them. Names in
 * the temp folder carry the id of the process that made them, while staging folders beside the
 * games are matched by app id. A slot holds the result under its mutex: begin_scan claims it,
 * run_scan fills it, read_scan looks at it, and start_scan does the work on a thread. The fixture
 * builds real folders, files and links, so the tests touch the file system and need real process
 * ids.
 */
#include "storage/scan.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "disk/sizes.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

// A process id that named a real process a moment ago and names none now.
std::uint32_t dead_pid()
{
    pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test process.
    if (child == 0) ::_exit(0);
    // Until it is waited for, the ended child stays a zombie whose id signal 0 still reaches, so
    // without the wait the id would count as alive.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<std::uint32_t>(child);
}

} // namespace

TEST(TempDirOwner, RecognisesLauncherTempNames)
{
    struct Case {
        const char* name;
        std::optional<std::uint32_t> owner;
    };
    // An app id may itself contain dashes, so the process id can't be found by counting them from
    // the front. The counter after it must be a number: "x7abcd" has the length of a mkdtemp
    // suffix, but taking it as one would leave "game" in the process id's place.
    const Case cases[] = {
        {"ovra-launcher-game-1234-7", 1234},
        {"ovra-launcher-game-1234-7-Ab12Cd", 1234},  // as mkdtemp makes them
        {"ovra-launcher-my-game-1234-0-zzzzzz", 1234},
        {"ovra-launcher-self-55-2-q1W2e3", 55},
        {"ovra-depth-x-99-repair", 99},
        {"ovra-depth-x-99-repair-AAAAAA", 99},
        {"ovra-launcher-game-+42-1", 42},
        {"ovra-launcher-game-1234-x7", std::nullopt},
        {"ovra-launcher-game-1234-", std::nullopt},
        {"ovra-launcher-game-1234-x7abcd", std::nullopt},
        {"ovra-launcher-game-4294967296-1", std::nullopt}, // overflows 32 bits
        {"ovra-launcher-game-4294967295-1", 4294967295u},
        {"ovra-launcher-game-12a4-1", std::nullopt},
        {"Ovra-launcher-game-1234-7", std::nullopt},
        {"other-game-1234-7", std::nullopt},
        {"ovra-launcher-7", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(storage::temp_dir_owner(c.name), c.owner) << c.name;
}

TEST(StagingLeftovers, KeepsStagingNamesOfKnownAppsOnly)
{
    fs::path dir = "/games";
    std::vector<fs::path> entries;
    // The names that must go each miss one part: the leading dot, the app id, the exact ending, or
    // an id in the known set.
    for (const char* name : {".a-new", ".a-old", "a-new", ".-new", ".a-new.zip", ".other-old", "a", ".b-old"})
        entries.push_back(dir / name);
    auto kept = storage::staging_leftovers(entries, {"a", "b"});
    EXPECT_EQ(kept, (std::vector<fs::path>{dir / ".a-new", dir / ".a-old", dir / ".b-old"}));
}

TEST(ProcessAlive, ProbesWithSignalZero)
{
    EXPECT_TRUE(storage::process_alive(static_cast<std::uint32_t>(::getpid())));
    EXPECT_FALSE(storage::process_alive(dead_pid()));
    // This id doesn't fit a signed 32-bit pid_t: cast, it would turn negative, and kill reads a
    // negative id as a process group.
    EXPECT_FALSE(storage::process_alive(3'000'000'000u));
}

class LeftoverFixture : public ::testing::Test {
protected:
    // Must stay declared before the paths below, which are initialised from it in order of
    // declaration.
    test::TempDir root;
    fs::path temp = root / "tmp";
    fs::path games = root / "games";
    fs::path outside = root / "outside";
    std::uint32_t dead = dead_pid();
    std::uint32_t own = static_cast<std::uint32_t>(::getpid());
    // The parent is alive during the test and isn't this process, which tells "still running"
    // apart from "my own".
    std::uint32_t live = static_cast<std::uint32_t>(::getppid());

    void SetUp() override
    {
        fs::create_directories(temp);
        fs::create_directories(games);
        fs::create_directories(outside);
        test::write_text(outside / "keep.txt", "precious");
    }

    // Puts one file in the folder so that it has a size to measure, and returns the path for the
    // expected list.
    fs::path make_dir(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path);
        test::write_text(path / "part.bin", content);
        return path;
    }
};

TEST_F(LeftoverFixture, FindsOwnDeadLeftoversAndSkipsLinksAndForeignEntries)
{
    auto plain = make_dir(temp / fmt::format("ovra-launcher-a-{}-7", dead), "12345");
    auto suffixed = make_dir(temp / fmt::format("ovra-launcher-a-{}-8-Ab12Cd", dead), "1");
    auto depth_file = temp / fmt::format("ovra-depth-x-{}-repair", dead);
    test::write_text(depth_file, "xy");
    make_dir(temp / fmt::format("ovra-launcher-a-{}-7", live), "live");
    make_dir(temp / fmt::format("ovra-launcher-a-{}-3", own), "mine");
    make_dir(temp / fmt::format("ovra-launcher-a-{}-x7", dead), "bad counter");
    // The name alone would qualify, with a dead owner and a valid counter; being a link is what
    // rules it out.
    fs::create_directory_symlink(outside, temp / fmt::format("ovra-launcher-a-{}-9", dead));
    // Giving a folder to another user takes root, so this case is added just then. The expected
    // list is the same either way.
    bool as_root = ::geteuid() == 0;
    if (as_root) {
        auto foreign = make_dir(temp / fmt::format("ovra-launcher-a-{}-10", dead), "theirs");
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
    }
    auto staged_new = make_dir(games / ".a-new", "new");
    auto staged_old = make_dir(games / ".a-old", "old");
    make_dir(games / ".stranger-new", "unknown app");
    fs::create_directory_symlink(outside, games / ".b-old");

    storage::ScanInput input{temp, games, own, {"a", "b"}};
    auto found = storage::find_leftovers(input).value();
    std::vector<fs::path> expected{plain, suffixed, depth_file, staged_new, staged_old};
    // The result is compared element by element, and find_leftovers gives its paths sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // While an install is in flight the install folder is left out.
    input.install_dir.reset();
    // The two staging folders drop out, leaving the three entries of the temp folder: 5 - 2 = 3.
    EXPECT_EQ(found.size() - 2, storage::find_leftovers(input).value().size());

    // A process that exists under another user counts as alive.
    auto all_alive = storage::find_leftovers(input, [](std::uint32_t) { return true; });
    // With no install folder set, what remains is judged by its owner, so a probe that calls every
    // process alive must leave nothing.
    ASSERT_TRUE(all_alive);
    EXPECT_TRUE(all_alive->empty());

    auto slot = storage::make_scan_slot();
    ASSERT_TRUE(storage::begin_scan(slot));
    // Built afresh because input has lost its install folder above. Leaving out "b" changes
    // nothing, as its one entry was a link, so five are found again.
    storage::run_scan(storage::ScanInput{temp, games, own, {"a"}}, slot, nullptr);
    auto state = storage::read_scan(slot);
    ASSERT_TRUE(state.leftovers.ready());
    const auto& leftovers = *state.leftovers.value();
    ASSERT_EQ(leftovers.size(), 5u);
    auto plain_found = std::find_if(leftovers.begin(), leftovers.end(),
                                    [&](const storage::Leftover& l) { return l.path == plain; });
    ASSERT_NE(plain_found, leftovers.end());
    EXPECT_EQ(plain_found->bytes, disk::measure_dir(plain));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(LeftoverFixture, AFolderThatCannotBeListedFailsTheScanWithItsSentence)
{
    auto leftover = make_dir(temp / fmt::format("ovra-launcher-a-{}-7", dead), "12345");
    // An install folder that doesn't exist yet holds nothing and fails nothing.
    auto none_yet = storage::find_leftovers({temp, root / "not-yet", own, {"a"}});
    ASSERT_TRUE(none_yet);
    EXPECT_EQ(*none_yet, std::vector<fs::path>{leftover});

    fs::path file = root / "games-file";
    // A plain file in a folder's place fails to list for root too, which taking away permissions
    // would not.
    test::write_text(file, "not a folder");
    struct Case {
        const char* what;
        storage::ScanInput input;
    };
    // Both cases fail on the same path, so one sentence fits both.
    const Case cases[] = {
        {"install folder", {temp, file, own, {"a"}}},
        {"temp folder", {file, games, own, {"a"}}},
    };
    for (const auto& c : cases) {
        const std::string sentence = "Couldn't look for leftovers in " + file.string() + ": Not a directory.";
        auto found = storage::find_leftovers(c.input);
        ASSERT_FALSE(found) << c.what;
        EXPECT_EQ(found.error().message(), sentence) << c.what;

        // The slot fails with the sentence, not ready with an empty list; a new scan may start.
        auto slot = storage::make_scan_slot();
        ASSERT_TRUE(storage::begin_scan(slot));
        storage::run_scan(c.input, slot, nullptr);
        auto state = storage::read_scan(slot);
        EXPECT_TRUE(state.leftovers.failed()) << c.what;
        EXPECT_EQ(state.leftovers.error(), sentence) << c.what;
        EXPECT_FALSE(state.leftovers.value()) << c.what;
        EXPECT_TRUE(storage::begin_scan(slot)) << c.what;
    }
}

TEST_F(LeftoverFixture, SystemTempDirFollowsTmpdir)
{
    test::ScopedEnv env("TMPDIR", temp.string());
    EXPECT_EQ(storage::system_temp_dir(), temp);
}

TEST(ScanSlot, AtMostOneScanOrCleanUpAtATime)
{
    auto slot = storage::make_scan_slot();
    EXPECT_TRUE(storage::begin_scan(slot));
    EXPECT_FALSE(storage::begin_scan(slot));
    // Writes a finished result straight into the slot, under its mutex, with or without a clean-up
    // in progress.
    auto set_ready = [&](bool deleting) {
        std::lock_guard lock(slot->mutex);
        slot->state = storage::ScanState{};
        slot->state.leftovers.succeed({{"/x", 1}});
        slot->state.deleting = deleting;
    };
    // A ready result would normally allow a new scan; the running clean-up alone refuses it, and
    // the list being deleted must survive the refusal.
    set_ready(true);
    EXPECT_FALSE(storage::begin_scan(slot));
    EXPECT_EQ(storage::read_scan(slot).leftovers.value()->size(), 1u);
    set_ready(false);
    EXPECT_TRUE(storage::begin_scan(slot));
    auto state = storage::read_scan(slot);
    EXPECT_TRUE(state.leftovers.loading());
    EXPECT_FALSE(state.leftovers.value()) << "the old result is dropped";
}

TEST_F(LeftoverFixture, StartScanRunsOnItsOwnThreadInTheSystemTempFolder)
{
    // Set before the start, since start_scan takes no temp folder and has to find it through the
    // environment.
    test::ScopedEnv env("TMPDIR", temp.string());
    auto dead_dir = make_dir(temp / fmt::format("ovra-launcher-a-{}-1-Zx9Yw8", dead), "abc");
    make_dir(temp / fmt::format("ovra-launcher-a-{}-2-Zx9Yw8", own), "in use");
    make_dir(games / ".a-old", "old");

    {
        // While a scan is under way another is refused: the slot stays as the first left it. (Two
        // starts in a row would race: a quick first scan may be over before the second call.)
        auto busy = storage::make_scan_slot();
        {
            std::lock_guard lock(busy->mutex);
            busy->state.leftovers.begin();
        }
        storage::start_scan(busy, games, {"a"}, util::Repaint());
        // Gives a scan that was wrongly let through time to finish and change the state.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(storage::read_scan(busy).leftovers.loading()) << "refused: one scan at a time";
    }
    auto slot = storage::make_scan_slot();
    // Without an install folder the staged ".a-old" must not turn up, which leaves dead_dir as the
    // single result.
    storage::start_scan(slot, std::nullopt, {"a"}, util::Repaint());
    // Bounds the wait, so a scan that hangs fails the ready check below instead of stalling the
    // run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Relies on start_scan having marked the slot as loading before it returns; otherwise the loop
    // could end before the thread had begun.
    while (storage::read_scan(slot).leftovers.loading() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto state = storage::read_scan(slot);
    ASSERT_TRUE(state.leftovers.ready());
    EXPECT_EQ(*state.leftovers.value(), (std::vector<storage::Leftover>{{dead_dir, disk::measure_dir(dead_dir)}}));
}
