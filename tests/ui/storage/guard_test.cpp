/*
 * Tests the rule that holds back an install the disk can't take: first the arithmetic of
 * check_space and space_needed on invented figures, then the guard object that parks a held
 * request until it is answered. The figures come in through a callback, so no real disk is read
 * and a test can tell whether they were asked for. Plain strings serve as the parked action, since
 * the state is a template over that type.
 */
#include "storage/guard.hpp"
#include "storage/state.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

// Both folders get the same figures and the last flag says they share a disk, so one free amount
// must hold the download and the unpacked files together.
storage::DiskFigures one_disk(std::uint64_t free) { return {free, free * 2, free, free * 2, true}; }

storage::InstallCandidate build(std::string name, std::string file, std::optional<std::uint64_t> size)
{
    return {std::move(name), std::move(file), size, std::nullopt, true};
}

} // namespace

TEST(LowDiskGuard, SizeTable)
{
    struct Case {
        const char* file;
        std::uint64_t free;
        std::optional<std::uint64_t> shortfall; // none: passes
    };
    // On a shared disk a zip counts once as the download and twice unpacked, an AppImage or exe
    // once each, plus a margin of 200,000,000. So 1 GB asks for 3.2 GB or 2.2 GB; exactly that
    // much passes and one byte less is short by 1.
    const Case cases[] = {
        {"game-linux-x64.zip", 3'200'000'000, std::nullopt},
        {"game-linux-x64.zip", 3'199'999'999, 1},
        {"Game.AppImage", 2'200'000'000, std::nullopt},
        {"GAME.APPIMAGE", 2'199'999'999, 1},
        {"setup.exe", 2'200'000'000, std::nullopt},
        {"game.tar.gz", 0, 3'200'000'000},
    };
    for (const auto& c : cases) {
        auto result = storage::check_space({build("Game", c.file, 1'000'000'000)},
                                           [&] { return std::optional(one_disk(c.free)); });
        if (!c.shortfall) {
            EXPECT_EQ(result, std::nullopt) << c.file << " " << c.free;
            continue;
        }
        ASSERT_TRUE(result) << c.file << " " << c.free;
        EXPECT_EQ(result->shortfall, *c.shortfall) << c.file;
        EXPECT_EQ(result->free, c.free);
        EXPECT_EQ(result->names, std::vector<std::string>{"Game"});
    }
    auto zip = storage::check_space({build("Game", "g.zip", 1'000'000'000)},
                                    [] { return std::optional(one_disk(3'199'999'999)); });
    ASSERT_TRUE(zip);
    // The 1 GB download and 2 GB unpacked, without the margin, although the shortfall includes it.
    EXPECT_EQ(zip->need, 3'000'000'000u);
}

TEST(LowDiskGuard, SeparateDisksCountTheLargerShortfall)
{
    auto figures = [](std::uint64_t install_free, std::uint64_t temp_free) {
        return [=] { return std::optional(storage::DiskFigures{install_free, 0, temp_free, 0, false}); };
    };
    // install needs 2,200,000,000 with the margin, the download 1,200,000,000.
    auto result = storage::check_space({build("G", "g.zip", 1'000'000'000)}, figures(2'100'000'000, 1'150'000'000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->shortfall, 100'000'000u);
    // The smaller free figure is reported, here the temporary disk's, even though the install disk
    // has the larger shortfall: 100,000,000 against 50,000,000.
    EXPECT_EQ(result->free, 1'150'000'000u);
    EXPECT_EQ(storage::check_space({build("G", "g.zip", 1'000'000'000)}, figures(2'200'000'000, 1'200'000'000)),
              std::nullopt);
    auto temp_short = storage::check_space({build("G", "g.zip", 1'000'000'000)}, figures(9'000'000'000, 1'199'999'000));
    ASSERT_TRUE(temp_short);
    EXPECT_EQ(temp_short->shortfall, 1000u);
}

TEST(LowDiskGuard, EstimatesAndSkippedApps)
{
    // Without a listed size the measured one stands in: a zip's download is taken as half of it,
    // an exe's as all of it.
    EXPECT_EQ(storage::space_needed("a.zip", std::nullopt, 900), (storage::SpaceNeed{450, 900}));
    EXPECT_EQ(storage::space_needed("a.exe", std::nullopt, 900), (storage::SpaceNeed{900, 900}));
    EXPECT_EQ(storage::space_needed("a.zip", std::nullopt, std::nullopt), std::nullopt);
    // Doubling the largest value stays at the maximum; wrapping round would make a huge build look
    // small.
    EXPECT_EQ(storage::space_needed("a.zip", UINT64_MAX, std::nullopt), (storage::SpaceNeed{UINT64_MAX, UINT64_MAX}));

    int asks = 0;
    auto full = [&] {
        ++asks;
        return std::optional(one_disk(0));
    };
    // Nothing estimated: the figures are not even asked.
    EXPECT_EQ(storage::check_space({build("A", "a.zip", std::nullopt)}, full), std::nullopt);
    auto busy = build("B", "b.zip", 10);
    busy.job_idle = false;
    EXPECT_EQ(storage::check_space({busy}, full), std::nullopt);
    EXPECT_EQ(asks, 0);
    // Update all: the app without an estimate is neither counted nor named.
    auto result = storage::check_space({build("A", "a.zip", 10), build("N", "n.zip", std::nullopt),
                                        build("C", "c.exe", 5)},
                                       full);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->names, (std::vector<std::string>{"A", "C"}));
    // A is 10 + 20 and C is 5 + 5.
    EXPECT_EQ(result->need, 40u);
    EXPECT_EQ(storage::low_disk_subject(result->names), "Updating 2 apps");
    EXPECT_EQ(storage::low_disk_subject({"A"}), "Installing A");
    // Unreadable disks let the install through.
    EXPECT_EQ(storage::check_space({build("A", "a.zip", 10)}, [] { return std::optional<storage::DiskFigures>(); }),
              std::nullopt);
}

TEST(LowDiskGuard, ParksInstallAnywayOnceAndReplaces)
{
    storage::StorageState<std::string> state;
    auto& guard = state.guard;
    auto full = [] { return std::optional(one_disk(0)); };
    std::vector<storage::InstallCandidate> request{build("A", "a.zip", 10)};
    EXPECT_FALSE(guard.admit("install a", request, full));
    EXPECT_FALSE(guard.admit("install b", request, full));
    ASSERT_TRUE(guard.parked_install);
    EXPECT_EQ(guard.parked_install->action, "install b");
    // Nothing is free, so the shortfall is 10 + 20 plus the margin.
    EXPECT_EQ(guard.parked_install->shortfall, 200'000'030u);

    EXPECT_EQ(guard.install_anyway(), "install b");
    EXPECT_FALSE(guard.parked_install);
    EXPECT_EQ(guard.install_anyway(), std::nullopt); // already answered
    // The earlier install_anyway left one pass, which this call uses up; the second, unanswered
    // call didn't take it away.
    EXPECT_TRUE(guard.admit("install b", request, full));
    EXPECT_FALSE(guard.admit("install c", request, full)); // checked again
    guard.drop();
    EXPECT_FALSE(guard.parked_install);
    EXPECT_FALSE(guard.skip_guard_once);
}
