/*
 * Checks how sizes are printed, how a folder's bytes are added up, how the JSON file of records is
 * read and written, and how SizeCache measures on a background thread. The measuring tests share
 * one course: load a cache, ask for a measurement, wait until it is idle, then compare the record
 * and the repaint count. Waiting comes before reading, since another thread fills in the record.
 * Tests that touch the disk work in a temporary folder of their own, and one of them runs on a
 * tiny file system filled to the brim.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/counting_repaint.hpp"
#include "disk/sizes.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using disk::Measured;
using disk::SizeCache;
using namespace std::chrono_literals;

// The measuring thread asks for its repaint just after it leaves the measuring set.
bool repainted(const test::CountingRepaint& gui, std::uint64_t count)
{
    // A steady clock keeps the limit at ten seconds even if the system time is changed meanwhile.
    // Reaching the count is enough here, so a test that allows no extra repaint compares the exact
    // number itself.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (gui.repaint_requests() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(FormatSize, Table)
{
    // The digits depend on the size after rounding: 99'949 still shows one decimal, 99'950 becomes
    // 100 and drops it, and 999'500 would read 1000 KB and so moves up to 1.0 MB. TB is the last
    // unit, so larger numbers just grow there.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1050, "1.1 KB"},
        {1250, "1.2 KB"}, // an exact tie goes to the even digit
        {2500, "2.5 KB"},
        {99'949, "99.9 KB"},
        {99'950, "100 KB"},
        {150'000, "150 KB"},
        {100'500, "100 KB"},
        {999'499, "999 KB"},
        {999'500, "1.0 MB"},
        {12'345'678, "12.3 MB"},
        {1'234'567'890'123, "1.2 TB"},
        {999'999'999'999'999, "1000 TB"},
        {1'000'000'000'000'000'000, "1000000 TB"},
        {UINT64_MAX, "18446744 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(disk::format_size(bytes), text) << bytes;
}

TEST(MeasureDir, CountsFilesAndLinksButFollowsNoLink)
{
    test::TempDir dir;
    const fs::path root = dir / "app";
    fs::create_directories(root / "sub" / "deeper");
    test::write_text(root / "a", std::string(100, 'a'));
    test::write_text(root / "sub" / "deeper" / "b", std::string(23, 'b'));
    test::write_text(dir / "big", std::string(100'000, 'x'));
    fs::create_directories(dir / "elsewhere");
    test::write_text(dir / "elsewhere" / "c", std::string(5'000, 'c'));
    const std::string link_target = (dir / "big").string();
    fs::create_symlink(link_target, root / "link-to-big");
    fs::create_directory_symlink(dir / "elsewhere", root / "link-to-dir");
    // Followed, this link back to the root would lead the walk round in circles.
    fs::create_directory_symlink(root, root / "sub" / "loop");

    // A link counts with the length of the path it stores, which is what lstat reports as its
    // size. The 100'000 and 5'000 bytes behind the links must not show up in the sum.
    const std::uint64_t links = (dir / "big").string().size() + (dir / "elsewhere").string().size() + root.string().size();
    EXPECT_EQ(disk::measure_dir(root), 100 + 23 + links);
    EXPECT_EQ(disk::measure_dir(dir / "missing"), 0u);
    EXPECT_EQ(disk::measure_dir(root / "a"), 100u);
}

TEST(SizesFile, ReadingRules)
{
    test::TempDir dir;
    const fs::path file = dir / "sizes.json";
    struct Case {
        std::string text;
        std::size_t records;
    };
    // One bad record empties the whole result: in the fourth case "a" is well formed, yet the
    // negative bytes of "b" lose both. A repeated key and text after the closing brace count as
    // bad too. The last case shows what is accepted: the array form with or without a fourth
    // element, and an object with a null installed_at and an unknown key.
    const Case cases[] = {
        {"", 0},
        {"[]", 0},
        {R"({"a": {"bytes": 5, "root": "/r"}})", 0}, // no mtime
        {R"({"a": {"bytes": 5, "root": "/r", "mtime": 1}, "b": {"bytes": -1, "root": "/r", "mtime": 1}})", 0},
        {R"({"a": {"bytes": 5, "root": "/r", "mtime": 1, "bytes": 5}})", 0},
        {R"({"a": {"bytes": 5, "root": "/r", "mtime": 1}} x)", 0},
        {R"({"a": [5, "/r", 1], "b": [6, "/s", 2, 3], "c": {"mtime": -4, "root": "/t", "bytes": 7, "installed_at": null, "x": 1}})", 3},
    };
    for (const auto& c : cases) {
        test::write_text(file, c.text);
        SizeCache cache = SizeCache::load(file);
        std::size_t found = 0;
        for (const char* app : {"a", "b", "c"}) found += cache.has_size(app);
        EXPECT_EQ(found, c.records) << c.text;
    }
    // The file still holds the last case of the loop, whose three records are now compared field
    // by field.
    SizeCache cache = SizeCache::load(file);
    EXPECT_EQ(cache.measured("a"), (Measured{5, "/r", 1, std::nullopt}));
    EXPECT_EQ(cache.measured("b"), (Measured{6, "/s", 2, 3}));
    EXPECT_EQ(cache.measured("c"), (Measured{7, "/t", -4, std::nullopt}));
    EXPECT_EQ(cache.total({"a", "b", "missing"}), 11u);
    EXPECT_EQ(SizeCache::load(dir / "none.json").total({"a"}), 0u);
}

TEST(SizesFile, WrittenCompactAndReadBack)
{
    EXPECT_EQ(SizeCache::serialize({{"a", Measured{5, "/r", 1, 9}}}).value(),
              R"({"a":{"bytes":5,"root":"/r","mtime":1,"installed_at":9}})");
    EXPECT_EQ(SizeCache::serialize({{"a", Measured{5, "/r", -1, std::nullopt}}}).value(),
              R"({"a":{"bytes":5,"root":"/r","mtime":-1}})");
    // The byte 0xfe occurs in no valid UTF-8 text, so this path cannot be put into JSON and there
    // is no text to return.
    EXPECT_FALSE(SizeCache::serialize({{"a", Measured{5, fs::path(std::string("/\xfe")), 1, std::nullopt}}}));
}

TEST(SizeCache, MeasuresOnAThreadAndSaves)
{
    test::TempDir dir;
    // Nothing in the test creates the data folder, so the save has to do it before it can write.
    const fs::path file = dir / "data" / "sizes.json";
    const fs::path root = dir / "install" / "game";
    fs::create_directories(root);
    test::write_text(root / "game", std::string(1234, 'g'));
    test::CountingRepaint gui;
    const auto repaints = gui.repaint_requests();

    SizeCache cache = SizeCache::load(file);
    cache.measure("game", root, gui);
    ASSERT_TRUE(cache.wait_idle_for(10s));
    EXPECT_FALSE(cache.is_measuring("game"));
    EXPECT_TRUE(repainted(gui, repaints + 1));

    auto record = cache.measured("game");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bytes, 1234u);
    EXPECT_EQ(record->root, root);
    EXPECT_EQ(record->mtime, disk::folder_mtime(root));
    EXPECT_TRUE(record->installed_at);
    EXPECT_FALSE(fs::exists(dir / "data" / "sizes.json.tmp"));

    SizeCache again = SizeCache::load(file);
    EXPECT_EQ(again.measured("game"), record);

    // Unchanged folder, root with a trailing separator: no new measurement.
    test::write_text(root / "more", std::string(10, 'm'));
    struct stat info{};
    ASSERT_EQ(::lstat(root.c_str(), &info), 0);
    // Writing a file moved the folder's time, so it is set back to the recorded second. The folder
    // now holds 1244 bytes while its time says nothing changed, and an answer of 1234 proves that
    // no new walk was made.
    const timespec times[2] = {info.st_atim, {record->mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    again.ensure_measured("game", root.string() + "/", gui);
    EXPECT_FALSE(again.is_measuring("game"));
    EXPECT_EQ(again.measured("game")->bytes, 1234u);

    // A changed folder time measures again.
    const timespec later[2] = {info.st_atim, {record->mtime + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.c_str(), later, AT_SYMLINK_NOFOLLOW), 0);
    again.ensure_measured("game", root, gui);
    ASSERT_TRUE(again.wait_idle_for(10s));
    EXPECT_EQ(again.measured("game")->bytes, 1244u);
    EXPECT_EQ(SizeCache::load(file).measured("game")->bytes, 1244u);
}

TEST(SizeCache, OneMeasurementPerAppAtATime)
{
    test::TempDir dir;
    // A folder of many entries keeps the first measurement busy while the second is asked for.
    const fs::path root = dir / "app";
    fs::create_directories(root);
    for (int i = 0; i < 2000; ++i) test::write_text(root / std::to_string(i), "x");
    test::CountingRepaint gui;
    SizeCache cache = SizeCache::load(std::nullopt);
    const auto before = gui.repaint_requests();
    cache.measure("app", root, gui);
    // This folder does not exist, so a second measurement would show as another root or a
    // different size.
    cache.measure("app", dir / "elsewhere", gui);
    ASSERT_TRUE(cache.wait_idle_for(10s));
    // Only the first root was measured and only one thread ended (one repaint).
    EXPECT_EQ(cache.measured("app")->root, root);
    EXPECT_EQ(cache.measured("app")->bytes, 2000u);
    ASSERT_TRUE(repainted(gui, before + 1));
    // A second thread would ask for its repaint a little later; the pause gives it time to be
    // noticed.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(gui.repaint_requests(), before + 1);
}

TEST(SizeCache, ForgetSavesOnlyWhenARecordGoes)
{
    test::TempDir dir;
    const fs::path file = dir / "sizes.json";
    test::write_text(file, R"({"a":{"bytes":5,"root":"/r","mtime":1}})");
    SizeCache cache = SizeCache::load(file);
    // With the file gone, a save shows by bringing it back.
    fs::remove(file);
    cache.forget("nobody");
    EXPECT_FALSE(fs::exists(file)) << "no record removed: nothing written";
    cache.forget("a");
    EXPECT_EQ(test::read_text(file), "{}");
    EXPECT_FALSE(cache.has_size("a"));
}

// The data folder's disk is full: a save keeps the older sizes.json and leaves no temporary file
// behind to take what room comes back.
TEST(SizeCache, AFullDiskKeepsTheOlderFileAndNoTemporaryOne)
{
    test::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    test::PrivateTmpfs disk(data, 64 << 10);
    if (!disk.why_not().empty()) GTEST_SKIP() << "no private tmpfs: " << disk.why_not();
    const fs::path file = data / "sizes.json";
    test::write_text(file, R"({"a":{"bytes":5,"root":"/r","mtime":1}})");
    const std::string before = test::read_text(file);
    SizeCache cache = SizeCache::load(file);

    // The cache was loaded while there was still room, so the full disk meets only the save that
    // forget starts.
    disk.fill();
    cache.forget("a");
    EXPECT_EQ(test::read_text(file), before);
    EXPECT_FALSE(fs::exists(data / "sizes.json.tmp"));
}

} // namespace
