/*
 * Checks how the program to start is chosen from a folder, and how a downloaded file is turned
 * into a staged folder with such a program. The ranking tests lay out bare files and compare the
 * pick. The others send single files, installers and archives through find_program, which fills
 * the staging folder and returns a path inside it. Archives within archives are moved to the temp
 * folder and unpacked in turn, up to a fixed depth.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "archive_fixtures.hpp"
#include "install/program.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;
using fixture::Format;
using install::ProgramSearch;

// The contents play no part in these cases; name, place and mode decide. The default 0644 stands
// for a file without execute bits.
struct Node {
    const char* path;
    unsigned mode = 0644; // 0 makes a symbolic link to "target"
};

void build(const fs::path& root, const std::vector<Node>& nodes)
{
    for (const auto& n : nodes) {
        fs::path p = root / n.path;
        fs::create_directories(p.parent_path());
        if (n.mode == 0) {
            // The target is relative, so it is looked up in the link's own folder.
            fs::create_symlink("target", p);
            continue;
        }
        test::write_text(p, "x");
        // Set explicitly after writing, so the mode doesn't depend on the umask of the test run.
        fs::permissions(p, static_cast<fs::perms>(n.mode));
    }
}

TEST(PickProgram, Ranking)
{
    struct Case {
        const char* what;
        const char* app;
        ProgramSearch mode;
        std::vector<Node> nodes;
        // Empty when no file in the folder may be picked.
        std::optional<const char*> expected;
    };
    // The order shown is name match, then depth, then length. The id my-game matches mygame and
    // MyGame, so dashes and case don't count. A match two folders down beats an unrelated tool at
    // the top. Without a match, bin/zzzzzzzz beats bin/deep/aa although its name is longer. With
    // equal match and depth, mygame.bin (10 letters) beats mygame.x86_64 (13). Execute bits are
    // required in general mode except for an AppImage; installer mode goes by the .exe ending in
    // either case and ignores the bits.
    const std::vector<Case> cases{
        {"setup.exe is never a candidate", "game", ProgramSearch::General,
         {{"setup.exe", 0755}, {"Game.x86_64", 0755}}, "Game.x86_64"},
        {"the name key decides first", "my-game", ProgramSearch::General,
         {{"mygame-server", 0755}, {"mygame", 0755}}, "mygame"},
        {"then the shorter name", "my-game", ProgramSearch::General,
         {{"mygame.x86_64", 0755}, {"mygame.bin", 0755}}, "mygame.bin"},
        {"key match beats depth", "my-game", ProgramSearch::General,
         {{"tool", 0755}, {"bin/linux/MyGame", 0755}}, "bin/linux/MyGame"},
        {"then the shallower one", "other", ProgramSearch::General,
         {{"bin/deep/aa", 0755}, {"bin/zzzzzzzz", 0755}}, "bin/zzzzzzzz"},
        {"libraries and scripts are not programs", "game", ProgramSearch::General,
         {{"libgame.so.1", 0755}, {"run.sh", 0755}, {"tool.py", 0755}, {"readme", 0644}}, std::nullopt},
        {"an AppImage needs no execute bit", "x", ProgramSearch::General,
         {{"libgame.so.1", 0755}, {"Game.AppImage", 0644}}, "Game.AppImage"},
        {"hidden entries and links are skipped", "game", ProgramSearch::General,
         {{".hidden/game", 0755}, {".game", 0755}, {"game", 0}, {"target", 0644}}, std::nullopt},
        {"skip words", "ovra-launcher", ProgramSearch::General,
         {{"bin/ovra-launcher-crash-handler", 0755}, {"bin/ovra-launcher", 0755}, {"bin/helper", 0755},
          {"bin/unins000", 0755}, {"bin/vc_redist", 0755}, {"bin/elevate", 0755}},
         "bin/ovra-launcher"},
        {"installer mode: only .exe files", "game", ProgramSearch::Installer,
         {{"Uninstall Game.exe", 0644}, {"resources/elevate.exe", 0644}, {"game", 0755}, {"GAME.EXE", 0644}},
         "GAME.EXE"},
        {"installer mode: nothing", "game", ProgramSearch::Installer, {{"game", 0755}, {"a.dll", 0644}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files of an earlier row can't be picked.
        test::TempDir dir;
        build(dir.path(), c.nodes);
        auto picked = install::pick_program(dir.path(), c.app, c.mode);
        if (c.expected) {
            ASSERT_TRUE(picked) << c.what;
            EXPECT_EQ(*picked, dir / *c.expected) << c.what;
        } else {
            EXPECT_FALSE(picked) << c.what << ": " << picked.value_or("").string();
        }
    }
    // A folder that can't be read gives an empty result and doesn't throw.
    EXPECT_FALSE(install::pick_program("/nonexistent/folder", "x", ProgramSearch::General));
}

// One download with its own temp and staging folders. `dir` comes first because the other two are
// built from it. Tests take a new Job where files staged earlier could be mistaken for the result.
struct Job {
    test::TempDir dir;
    fs::path temp = dir / "temp";
    fs::path staging = dir / "install/.x-new";
    Job()
    {
        fs::create_directories(temp);
        fs::create_directories(staging);
    }
    util::Result<fs::path> run(const fs::path& file, const char* app = "x")
    {
        return install::find_program(file, temp, staging, app);
    }
};

TEST(FindProgram, SingleFileBuilds)
{
    Job job;
    fixture::write_bytes(job.dir / "Game.AppImage", fixture::tiny_elf());
    auto appimage = job.run(job.dir / "Game.AppImage");
    ASSERT_TRUE(appimage) << appimage.error().to_string();
    // The staged file is named after the app id and keeps just the extension, so Game.AppImage
    // becomes x.AppImage.
    EXPECT_EQ(*appimage, job.staging / "x.AppImage");
    EXPECT_EQ(fixture::mode_of(*appimage), 0755u);
    EXPECT_EQ(fixture::read_bytes(*appimage), fixture::tiny_elf());

    // An .exe without an installer header is staged whole, as a program in its own right.
    fixture::write_bytes(job.dir / "Game.exe", "MZ plain program");
    auto exe = job.run(job.dir / "Game.exe");
    ASSERT_TRUE(exe) << exe.error().to_string();
    EXPECT_EQ(*exe, job.staging / "x.exe");
    EXPECT_EQ(fixture::mode_of(*exe), 0755u);
}

TEST(FindProgram, NsisInstallers)
{
    Job job;
    fixture::write_archive(job.dir / "app.7z", Format::SevenZip,
                           {Entry::file("Game.exe", "MZ game"), Entry::file("Uninstall Game.exe", "MZ u"),
                            Entry::file("resources/app.asar", "asar")});
    // The header lies at 1024, the third 512-byte step, so the scan has to look past the start of
    // the file.
    fixture::write_bytes(job.dir / "Game Setup.exe", fixture::nsis_installer(1024, fixture::read_bytes(job.dir / "app.7z")));
    auto installed = job.run(job.dir / "Game Setup.exe", "game");
    ASSERT_TRUE(installed) << installed.error().to_string();
    // Both .exe files lie at the same depth, and the uninstaller must be passed over.
    EXPECT_EQ(*installed, job.staging / "Game.exe");
    EXPECT_EQ(fixture::read_bytes(job.staging / "resources/app.asar"), "asar");

    // In the first job's staging folder Game.exe would still be found, so this case needs its own.
    Job no_exe;
    fixture::write_archive(no_exe.dir / "app.7z", Format::SevenZip, {Entry::file("readme.txt", "r")});
    fixture::write_bytes(no_exe.dir / "setup.exe", fixture::nsis_installer(0, fixture::read_bytes(no_exe.dir / "app.7z")));
    auto none = no_exe.run(no_exe.dir / "setup.exe");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "no .exe found in the installer's app archive");

    Job packed;
    // The length field has its high bit set, which marks a compressed block. Such a file is
    // refused and not staged as a plain program. The upper-case extension has to be recognised
    // too.
    fixture::write_bytes(packed.dir / "Packed Setup.EXE",
                         fixture::nsis_installer(0, fixture::read_bytes(job.dir / "app.7z"), 3000, 0x80001234u));
    auto refused = packed.run(packed.dir / "Packed Setup.EXE");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "Packed Setup.EXE is an installer the launcher can't unpack. Publish the app as a .zip "
              "(electron-builder: the `zip` target for Windows) instead");
}

TEST(FindProgram, HeaderPastSixteenMebibytesIsAPlainExecutable)
{
    Job job;
    const fs::path file = job.dir / "late.exe";
    std::string header = std::string(4, '\0') + std::string("\xEF\xBE\xAD\xDE", 4) + "NullsoftInst";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writes 20 bytes at exactly 16 MiB, one step too late to count as an installer. The space
    // before them is a hole that reads as zeros.
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 16'777'216), static_cast<ssize_t>(header.size()));
    ::close(fd);
    auto program = job.run(file);
    ASSERT_TRUE(program) << program.error().to_string();
    EXPECT_EQ(*program, job.staging / "x.exe");
    // The whole file has to arrive: 16,777,216 + 20 = 16,777,236 bytes.
    EXPECT_EQ(fs::file_size(*program), fs::file_size(file));
}

TEST(FindProgram, ArchivesAndTheirErrors)
{
    Job job;
    // setup.exe has its execute bits set, so it is the name that rules it out here.
    fixture::write_archive(job.dir / "game.zip", Format::Zip,
                           {Entry::file("Game/setup.exe", "MZ", 0755), Entry::exe("Game/Game.x86_64")});
    auto program = job.run(job.dir / "game.zip", "game");
    ASSERT_TRUE(program) << program.error().to_string();
    // The archive's top folder is kept in the staging folder and not stripped.
    EXPECT_EQ(*program, job.staging / "Game/Game.x86_64");

    Job tar;
    // The archive itself is sound; it is the bare .tar format that isn't accepted.
    fixture::write_archive(tar.dir / "game.tar", Format::Tar, {Entry::exe("game")});
    auto refused = tar.run(tar.dir / "game.tar");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "don't know how to unpack " + (tar.dir / "game.tar").string());

    Job empty;
    fixture::write_archive(empty.dir / "docs.tar.gz", Format::TarGz, {Entry::file("docs/readme.txt", "r")});
    auto none = empty.run(empty.dir / "docs.tar.gz");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "no program found in the download");

    Job bad_id;
    // Uses the archive that was unpacked successfully above, so only the id can be at fault.
    auto refused_id = bad_id.run(job.dir / "game.zip", "../x");
    ASSERT_FALSE(refused_id);
    EXPECT_EQ(refused_id.error().to_string(), "../x isn't a valid app id");
}

TEST(FindProgram, NestedArchivesMoveToTheJobFolder)
{
    Job job;
    fixture::write_archive(job.dir / "inner.tar.gz", Format::TarGz, {Entry::exe("Game/x.bin"), Entry::file("Game/data", "d")});
    // The two decoys hold plain text under a .zip name. Trying to unpack either would fail, so
    // success shows that hidden files and the inside of a .app folder are skipped.
    fixture::write_archive(job.dir / "build.zip", Format::Zip,
                           {Entry::file("README.txt", "r"), Entry::file(".hidden.zip", "not an archive"),
                            Entry::file("Game.app/mac.zip", "not searched"),
                            Entry::file("dist/deep/inner.tar.gz", fixture::read_bytes(job.dir / "inner.tar.gz"))});
    auto program = job.run(job.dir / "build.zip");
    ASSERT_TRUE(program) << program.error().to_string();
    EXPECT_EQ(*program, job.staging / "Game/x.bin");
    // The inner archive lies in the staging folder that must be emptied for its contents, so it is
    // moved out first.
    EXPECT_TRUE(fs::exists(job.temp / "nested/inner.tar.gz"));
    auto files = fixture::tree(job.staging);
    EXPECT_EQ(files.size(), 3u); // Game, Game/x.bin, Game/data: nothing of the outer archive is left
    EXPECT_EQ(files.count("README.txt"), 0u);
}

TEST(FindProgram, NestedTwiceAndAcrossFileSystems)
{
    // /dev/shm is a tmpfs: a rename from the staging folder into it crosses file systems.
    test::TempDir dir;
    std::optional<fs::path> shm;
    if (fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) {
        // mkdtemp overwrites the six X in place, hence a string that can be changed. If it fails,
        // `shm` stays empty and the test goes on with a folder on the ordinary file system.
        std::string templ = "/dev/shm/ovra-install-test-XXXXXX";
        if (::mkdtemp(templ.data())) shm = templ;
    }
    const fs::path temp = shm.value_or(dir / "temp");
    const fs::path staging = dir / "install/.x-new";
    fs::create_directories(staging);

    // Built from the inside out, since each archive contains the finished bytes of the one before.
    fixture::write_archive(dir / "c.zip", Format::Zip, {Entry::exe("bin/x")});
    fixture::write_archive(dir / "b.tgz", Format::TarGz, {Entry::file("pkg/c.zip", fixture::read_bytes(dir / "c.zip"))});
    fixture::write_archive(dir / "a.zip", Format::Zip, {Entry::file("b.tgz", fixture::read_bytes(dir / "b.tgz"))});
    auto program = install::find_program(dir / "a.zip", temp, staging, "x");
    ASSERT_TRUE(program) << program.error().to_string();
    EXPECT_EQ(*program, staging / "bin/x");
    EXPECT_TRUE(fs::exists(temp / "nested/b.tgz"));
    // Each level uses a "nested" folder inside the previous one, so archives with equal names at
    // different depths can't collide.
    EXPECT_TRUE(fs::exists(temp / "nested/nested/c.zip"));
    // This folder lies outside `dir`, so the TempDir doesn't remove it.
    if (shm) fs::remove_all(*shm);
}

TEST(FindProgram, EndlessNestingStops)
{
    Job job;
    fixture::write_archive(job.dir / "l0.zip", Format::Zip, {Entry::file("readme.txt", "r")});
    // Each round wraps the previous archive once more, so l12.zip has twelve archives below it,
    // well past the limit of 8.
    for (int i = 1; i <= 12; ++i) {
        auto inner = fixture::read_bytes(job.dir / ("l" + std::to_string(i - 1) + ".zip"));
        fixture::write_archive(job.dir / ("l" + std::to_string(i) + ".zip"), Format::Zip,
                               {Entry::file("l" + std::to_string(i - 1) + ".zip", inner)});
    }
    auto program = job.run(job.dir / "l12.zip");
    ASSERT_FALSE(program);
    // The innermost archive holds no program. Without the limit the search would reach it and
    // report that instead, so the message proves where it stopped.
    EXPECT_EQ(program.error().to_string(), "the download holds archives nested more than 8 deep");
}

} // namespace
