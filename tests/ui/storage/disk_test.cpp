/*
 * Checks the measuring of disk space and the cache in front of it. The first test asks the real
 * file system, while the second gives disk_figures a fake probe and made-up times, so expiry is
 * tested without waiting. The count of probe calls shows whether an answer came from the cache.
 */
#include "storage/disk.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DiskSpace, MissingFolderIsMeasuredThroughItsNearestParent)
{
    test::TempDir root;
    auto here = storage::disk_space(root.path());
    ASSERT_TRUE(here);
    EXPECT_GT(here->total, 0u);
    EXPECT_LE(here->available, here->total);
    auto missing = storage::disk_space(root / "not" / "yet" / "made");
    ASSERT_TRUE(missing);
    // Only the totals are compared, since available space can change between two calls as other
    // programs write.
    EXPECT_EQ(missing->total, here->total);
    EXPECT_TRUE(storage::same_disk(root.path(), root / "not" / "yet"));
    // /proc is a disk of its own.
    EXPECT_FALSE(storage::same_disk(root.path(), "/proc/self"));
}

TEST(DiskFigures, AskedAtMostOnceEveryFiveSeconds)
{
    int asks = 0;
    std::optional<storage::DiskSpace> temp_space = storage::DiskSpace{500, 1000};
    storage::DiskProbe probe;
    // Captures by reference, so later changes to temp_space act like a disk that changes between
    // calls.
    probe.space = [&](const fs::path& path) -> std::optional<storage::DiskSpace> {
        ++asks;
        if (path == "/games") return storage::DiskSpace{100, 200};
        return temp_space;
    };
    probe.same = [](const fs::path&, const fs::path&) { return false; };

    storage::DiskCache cache;
    auto start = storage::DiskCache::Clock::time_point{} + 1000s;
    auto first = storage::disk_figures(cache, "/games", "/tmp", start, probe);
    // The games folder's pair comes first, then the temp folder's, then the answer of probe.same.
    // Each folder costs one ask.
    EXPECT_EQ(first, (storage::DiskFigures{100, 200, 500, 1000, false}));
    EXPECT_EQ(asks, 2);
    // From here a fresh ask would give none, so getting the first figures again at 4999 ms proves
    // they were cached.
    temp_space.reset();
    EXPECT_EQ(storage::disk_figures(cache, "/games", "/tmp", start + 4999ms, probe), first);
    EXPECT_EQ(asks, 2);
    // Five whole seconds later the figures are asked again; an unreadable disk gives none.
    EXPECT_EQ(storage::disk_figures(cache, "/games", "/tmp", start + 5s, probe), std::nullopt);
    EXPECT_EQ(asks, 4);
    // The none result is cached too, until invalidated.
    temp_space = storage::DiskSpace{7, 8};
    // Only one second has passed since the none result was stored at 5 s, so the readable disk
    // isn't noticed yet. After invalidate the same moment gives fresh figures.
    EXPECT_EQ(storage::disk_figures(cache, "/games", "/tmp", start + 6s, probe), std::nullopt);
    cache.invalidate();
    EXPECT_EQ(storage::disk_figures(cache, "/games", "/tmp", start + 6s, probe),
              (storage::DiskFigures{100, 200, 7, 8, false}));
}
