/*
 * Runs the unpacking functions on small archives built in a temporary folder and compares the
 * resulting tree, modes and error texts with what was packed. The same work is driven from three
 * kinds of source: an archive file, a body that arrives read by read, and a 7z archive lying at a
 * byte range inside a larger file. For the arriving body, a small reader keeps its own position
 * and can be told to fail partway or at the end, so a test can see which failure is reported.
 * Hostile names and links are checked twice, by the error and by looking for files outside the
 * destination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

#include "archive_fixtures.hpp"
#include "install/unpack.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;
using fixture::Format;

// Shared input for the tests that need an ordinary build: one executable, plain files, and a link
// whose target is relative to the link's own folder, so it stays inside Game.
const std::vector<Entry> game_entries{
    Entry::dir("Game"),
    Entry::exe("Game/game.x86_64", "ELF-ish"),
    Entry::file("Game/data/level1.pak", std::string(100000, 'x')),
    Entry::file("Game/readme.txt", "hello"),
    Entry::symlink("Game/lib.so", "data/level1.pak"),
};

// Success is judged on the unpacked tree, where a link shows as "l:" plus its target and a folder
// as "d".
TEST(Unpack, ZipAndTarGzKeepFoldersModesAndInnerLinks)
{
    struct Case { const char* name; Format format; };
    // The upper-case names check that the suffix is matched without regard to case. Each pair
    // shares one format, so only the name differs.
    for (auto c : {Case{"game.zip", Format::Zip}, Case{"Game.ZIP", Format::Zip}, Case{"game.tar.gz", Format::TarGz},
                   Case{"game.TGZ", Format::TarGz}}) {
        test::TempDir dir;
        fixture::write_archive(dir / c.name, c.format, game_entries);
        // Neither "out" nor "out/nested" exists yet, so the unpack has to create the whole
        // destination path.
        auto done = install::unpack_archive(dir / c.name, dir / "out/nested");
        ASSERT_TRUE(done) << c.name << ": " << done.error().to_string();
        auto files = fixture::tree(dir / "out/nested");
        EXPECT_EQ(files["Game/readme.txt"], "hello") << c.name;
        EXPECT_EQ(files["Game/data/level1.pak"].size(), 100000u) << c.name;
        EXPECT_EQ(files["Game/lib.so"], "l:data/level1.pak") << c.name;
        // Masking with 0111 looks at the three execute bits alone: the program must have them all
        // and the readme none, whatever the read and write bits are.
        EXPECT_EQ(fixture::mode_of(dir / "out/nested/Game/game.x86_64") & 0111, 0111u) << c.name;
        EXPECT_EQ(fixture::mode_of(dir / "out/nested/Game/readme.txt") & 0111, 0u) << c.name;
    }
}

TEST(Unpack, UnknownSuffixesAndMissingFiles)
{
    test::TempDir dir;
    // This is a well-formed tar, so the refusal below comes from its suffix and not from its
    // content.
    fixture::write_archive(dir / "game.tar", Format::Tar, game_entries);
    auto tar = install::unpack_archive(dir / "game.tar", dir / "out");
    ASSERT_FALSE(tar);
    EXPECT_EQ(tar.error().to_string(), "don't know how to unpack " + (dir / "game.tar").string());
    // A refused suffix must leave no trace, not even an empty destination folder.
    EXPECT_FALSE(fs::exists(dir / "out"));

    auto missing = install::unpack_archive(dir / "gone.zip", dir / "out");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "opening " + (dir / "gone.zip").string());
}

TEST(Unpack, NothingLandsOutsideTheDestination)
{
    struct Case {
        const char* what;
        Format format;
        std::vector<Entry> entries;
        const char* error; // a piece of the expected error
    };
    // An "ABS" at the start of a name or link target is a placeholder, because the temporary
    // folder's absolute path isn't known until the loop runs. The error pieces are kept short so
    // that a case pins the reason for the refusal and not the whole wording.
    const std::vector<Case> cases{
        {"zip slip", Format::Zip, {Entry::file("ok.txt", "ok"), Entry::file("../evil.txt", "evil")}, "'..'"},
        {"zip slip deeper", Format::TarGz, {Entry::file("a/../../evil.txt", "evil")}, "'..'"},
        {"absolute path", Format::TarGz, {Entry::file("ok.txt", "ok"), Entry::file("ABS/evil.txt", "evil")}, "absolute"},
        {"link out, then through it", Format::TarGz,
         {Entry::symlink("up", "../outside"), Entry::file("up/evil.txt", "evil")}, "unsafe link up -> ../outside"},
        {"absolute link", Format::Zip, {Entry::symlink("etc", "/etc")}, "unsafe link etc -> /etc"},
        {"link climbing through a link", Format::TarGz,
         {Entry::dir("sub"), Entry::symlink("sub/up", ".."), Entry::symlink("x", "sub/up/..")}, "unsafe link x"},
        {"hard link out", Format::TarGz, {Entry::hardlink("evil", "../outside/secret.txt")}, "'..'"},
        {"absolute hard link", Format::TarGz, {Entry::hardlink("evil", "ABS/secret.txt")}, "bsolute"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        fs::create_directories(dir / "outside");
        // The secret file is the target of the absolute hard link case. Its content and link count
        // are checked after the failed unpack.
        test::write_text(dir / "outside/secret.txt", "secret");
        // A copy, because the case table is const and the placeholders are replaced in place.
        auto entries = c.entries;
        for (auto& e : entries)
            for (auto* text : {&e.name, &e.link})
                if (text->starts_with("ABS")) *text = (dir / "outside" / text->substr(4)).string();
        const char* file = c.format == Format::Zip ? "bad.zip" : "bad.tar.gz";
        fixture::write_archive(dir / file, c.format, entries);
        // The destination lies two levels down so that an escape still lands inside the temporary
        // folder, where it can be seen: "../evil.txt" from stage/box would be stage/evil.txt.
        auto done = install::unpack_archive(dir / file, dir / "stage/box");
        ASSERT_FALSE(done) << c.what;
        EXPECT_NE(done.error().to_string().find(c.error), std::string::npos) << c.what << ": " << done.error().to_string();
        EXPECT_FALSE(fs::exists(dir / "evil.txt")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "stage/evil.txt")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "outside/evil.txt")) << c.what;
        EXPECT_EQ(test::read_text(dir / "outside/secret.txt"), "secret") << c.what;
        // A hard link to the secret would leave its text unchanged, so the content check alone
        // would miss it. The link count would rise from 1 to 2.
        EXPECT_EQ(fs::hard_link_count(dir / "outside/secret.txt"), 1u) << c.what;
    }
}

// 07000 covers setuid, setgid and sticky together. The owner's execute bit (0100) must survive, so
// clearing the whole mode would fail the test too.
TEST(Unpack, SetuidAndSetgidBitsAreDropped)
{
    test::TempDir dir;
    fixture::write_archive(dir / "s.tar.gz", Format::TarGz,
                           {Entry::file("suid", "x", 04755), Entry::file("sgid", "x", 02755), Entry::file("sticky", "x", 01755)});
    ASSERT_TRUE(install::unpack_archive(dir / "s.tar.gz", dir / "out"));
    for (const char* name : {"suid", "sgid", "sticky"}) {
        EXPECT_EQ(fixture::mode_of(dir / "out" / name) & 07000, 0u) << name;
        EXPECT_EQ(fixture::mode_of(dir / "out" / name) & 0100, 0100u) << name;
    }
}

TEST(Unpack, TruncatedArchivesFail)
{
    for (auto [name, format] : {std::pair{"t.zip", Format::Zip}, std::pair{"t.tar.gz", Format::TarGz}}) {
        test::TempDir dir;
        std::string big;
        // The digits must not compress away, or half the archive might cut off too little. The
        // numbers start 0, 7919, 5831, 3743 and repeat only after 10007 steps, about 39,000
        // characters, which is more than deflate's 32 KiB window can refer back to.
        for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007);
        fixture::write_archive(dir / name, format, {Entry::file("a.bin", big), Entry::file("b.bin", big)});
        std::string bytes = fixture::read_bytes(dir / name);
        fixture::write_bytes(dir / name, bytes.substr(0, bytes.size() / 2));
        auto done = install::unpack_archive(dir / name, dir / "out");
        ASSERT_FALSE(done) << name;
        EXPECT_FALSE(done.error().to_string().empty());
    }
}

TEST(Unpack, ParallelUnpacksKeepTheirOwnFolders)
{
    // Each unpack runs with a working folder of its own; unpacks on several threads must not
    // write into each other's destinations.
    test::TempDir dir;
    // The working folder belongs to the whole process, so a thread that changed it for everyone
    // would show up in the comparison at the end.
    const fs::path cwd = fs::current_path();
    std::vector<std::thread> threads;
    // Ints and not bools: vector<bool> packs its elements into shared words, and threads writing
    // neighbouring ones would race. Here each thread writes an element of its own.
    std::vector<int> ok(6, 0);
    // The archives are all written before the first thread starts, so only the unpacking runs in
    // parallel.
    for (int i = 0; i < 6; ++i) {
        fixture::write_archive(dir / ("a" + std::to_string(i) + ".zip"), Format::Zip,
                               {Entry::file("only-" + std::to_string(i), std::string(50000, 'a' + i))});
    }
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            auto name = std::to_string(i);
            ok[i] = install::unpack_archive(dir / ("a" + name + ".zip"), dir / ("out" + name)).has_value();
        });
    // Joining comes before the checks for two reasons: the results are complete by then, and a
    // failed ASSERT returns from the test, which would destroy threads that are still joinable and
    // end the program.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(ok[i]);
        auto files = fixture::tree(dir / ("out" + std::to_string(i)));
        // Exactly one file per folder: a second one would have come from another thread's archive.
        ASSERT_EQ(files.size(), 1u) << i;
        EXPECT_EQ(files.begin()->first, "only-" + std::to_string(i));
    }
    EXPECT_EQ(fs::current_path(), cwd);
}

// An archive's bytes handed out as a download hands them: a few kilobytes a read, the end (or
// the failure `end_error`) after the last byte, or the failure `fail_at` once that much was read.
struct Arriving {
    std::string bytes;
    std::optional<std::string> end_error; // what the read at the end says (a wrong digest)
    std::optional<std::size_t> fail_at;   // a broken connection after this many bytes
    // Moves forward only and is never reset, so one object serves one unpack.
    std::size_t pos = 0;
    // Counts the reads made once all bytes are out, including those answered with end_error. The
    // tests use it to tell whether the body was read to its end.
    int reads_after_end = 0;

    util::Result<std::size_t> read(std::span<char> out)
    {
        // Tested before the end of the bytes, so a break set at exactly the full size is still
        // reported as a break.
        if (fail_at && pos >= *fail_at) return util::fail("the connection broke");
        if (pos == bytes.size()) {
            ++reads_after_end;
            if (end_error) return util::fail(*end_error);
            return 0;
        }
        // The smallest of the caller's buffer, the bytes left and 7000, so an archive's structures
        // are split at arbitrary places.
        std::size_t n = std::min({out.size(), bytes.size() - pos, std::size_t(7000)});
        // Stops a read right at the break. With fail_at 10000 the reads give 7000, then 3000, and
        // the next one fails.
        if (fail_at) n = std::min(n, *fail_at - pos);
        std::memcpy(out.data(), bytes.data() + pos, n);
        pos += n;
        return n;
    }
    util::Status unpack(const fs::path& dest)
    {
        // The lambda captures this, so position and counters stay readable in the object after the
        // unpack returns.
        return install::unpack_arriving_archive([this](std::span<char> out) { return read(out); }, bytes.size(), dest);
    }
};

// The file-based unpack serves as the reference, so the two roads are held to the same tree
// without listing it again.
TEST(UnpackArriving, WritesTheSameTreeAsFromAFile)
{
    test::TempDir dir;
    fixture::write_archive(dir / "game.tar.gz", Format::TarGz, game_entries);
    ASSERT_TRUE(install::unpack_archive(dir / "game.tar.gz", dir / "from-file"));
    Arriving body{fixture::read_bytes(dir / "game.tar.gz")};
    auto done = body.unpack(dir / "arrived/nested");
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(fixture::tree(dir / "arrived/nested"), fixture::tree(dir / "from-file"));
    EXPECT_EQ(fixture::mode_of(dir / "arrived/nested/Game/game.x86_64") & 0111, 0111u);
    // One read has to see the end, since that is where a wrong digest is reported, and none may
    // follow it.
    EXPECT_EQ(body.reads_after_end, 1);

    // The answer depends on the end of the name: "tar.gz.exe" contains the suffix but doesn't end
    // in it.
    for (const char* name : {"game.tar.gz", "Game.TGZ", "a/b.tgz"}) EXPECT_TRUE(install::unpacks_while_arriving(name)) << name;
    for (const char* name : {"game.zip", "game.tar", "game.AppImage", "tar.gz.exe"})
        EXPECT_FALSE(install::unpacks_while_arriving(name)) << name;
}

// Whatever the archive holds, the body is read to its end and a failed read is the answer: a
// download that fails its digest is told as such, never as the broken archive it looks like.
TEST(UnpackArriving, TheDownloadsOwnFailureHasTheLastWord)
{
    test::TempDir dir;
    std::string big;
    for (int i = 0; i < 40000; ++i) big += std::to_string(i * 7919 % 10007);
    fixture::write_archive(dir / "good.tar.gz", Format::TarGz, {Entry::exe("bin/game", big), Entry::file("b.bin", big)});
    const std::string good = fixture::read_bytes(dir / "good.tar.gz");
    std::string corrupt = good;
    // Inverts 64 bytes a third of the way in, which keeps the length and leaves an intact
    // beginning.
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    // The bad name comes first and the large entry after it, so plenty of the body is still to be
    // read when the name is refused.
    fixture::write_archive(dir / "unsafe.tar.gz", Format::TarGz, {Entry::file("../evil.txt", "evil"), Entry::file("pad", big)});
    const std::string unsafe = fixture::read_bytes(dir / "unsafe.tar.gz");
    // Trailing bytes after the archive's end, as a server might pad a file.
    const std::string padded = good + std::string(300000, '\0');
    const std::string digest = "game.tar.gz failed its checksum check";

    struct Case {
        const char* what;
        // A reference to one of the strings above, which must outlive the table. Arriving makes
        // its own copy for each case.
        const std::string& bytes;
        std::optional<std::string> end_error;
        std::optional<std::size_t> fail_at;
        std::optional<std::string> error; // a piece of it ("": libarchive's own words); none: success
        bool read_to_end;
    };
    const Case cases[] = {
        {"good", good, std::nullopt, std::nullopt, std::nullopt, true},
        {"good, padded", padded, std::nullopt, std::nullopt, std::nullopt, true},
        {"good bytes, wrong digest", good, digest, std::nullopt, digest, true},
        {"padding past the archive, wrong digest", padded, digest, std::nullopt, digest, true},
        {"corrupt in the middle, wrong digest", corrupt, digest, std::nullopt, digest, true},
        {"corrupt in the middle, listed as is", corrupt, std::nullopt, std::nullopt, "", true},
        {"unsafe name, wrong digest", unsafe, digest, std::nullopt, digest, true},
        {"unsafe name", unsafe, std::nullopt, std::nullopt, "'..'", true},
        {"broken connection", good, std::nullopt, good.size() / 2, "the connection broke", false},
    };
    for (const auto& c : cases) {
        Arriving body{c.bytes, c.end_error, c.fail_at};
        // Each case unpacks into its own folder directly below "out", so the entry "../evil.txt"
        // would land at out/evil.txt, which is checked at the end of the loop.
        const fs::path out = dir / "out" / c.what;
        auto done = body.unpack(out);
        if (!c.error) {
            // The streamed text is evaluated only when the check fails, so error() isn't called on
            // a result that succeeded.
            EXPECT_TRUE(done) << c.what << ": " << done.error().to_string();
            EXPECT_EQ(fixture::read_bytes(out / "bin/game"), big) << c.what;
        } else {
            ASSERT_FALSE(done) << c.what;
            // An empty expected piece is found in every string, so that case asks only that the
            // unpack fails, not how libarchive words it.
            EXPECT_NE(done.error().to_string().find(*c.error), std::string::npos) << c.what << ": " << done.error().to_string();
        }
        // Compares two truths: the broken connection never reaches the end and must count no such
        // read, while the other cases must count exactly one.
        EXPECT_EQ(body.reads_after_end == 1, c.read_to_end) << c.what;
        EXPECT_FALSE(fs::exists(dir / "out/evil.txt")) << c.what;
    }
}

// A read that throws, whatever it throws, fails the unpack with its words: the unpacking thread,
// waiting for the next block, is told the body ended and is joined (a thread left joinable ends
// the whole program).
TEST(UnpackArriving, AReadThatThrowsFailsTheUnpack)
{
    test::TempDir dir;
    fixture::write_archive(dir / "game.tar.gz", Format::TarGz, game_entries);
    const std::string bytes = fixture::read_bytes(dir / "game.tar.gz");
    // One round throws a std::exception, whose what() becomes the error; the other throws an int,
    // which carries no text and gets a general message.
    for (const bool standard : {true, false}) {
        std::size_t pos = 0;
        auto read = [&](std::span<char> out) -> util::Result<std::size_t> {
            // pos serves only as a mark that the first read is done. That read hands out at most
            // half the archive, so the unpacking has begun but can't finish when the second one
            // throws.
            if (pos > 0) {
                if (standard) throw std::runtime_error("the reading broke");
                throw 42;
            }
            const std::size_t n = std::min(out.size(), bytes.size() / 2);
            std::memcpy(out.data(), bytes.data(), n);
            pos = n;
            return n;
        };
        auto done = install::unpack_arriving_archive(read, bytes.size(), dir / (standard ? "a" : "b"));
        ASSERT_FALSE(done) << standard;
        EXPECT_EQ(done.error().to_string(), standard ? "the reading broke" : "receiving the build failed");
    }
}

TEST(Unpack, SafePathParts)
{
    using Parts = std::optional<std::vector<std::string>>;
    struct Case { const char* name; Parts parts; };
    // Both slashes separate, and empty and "." parts drop out, as does a leading slash. A ".."
    // part or a colon refuses the whole name, even where "a/../b" would stay inside, and so does a
    // name with no parts left. "..." is an ordinary name.
    const Case cases[] = {
        {"a/b/c.txt", Parts{{"a", "b", "c.txt"}}},
        {"a\\b\\c.txt", Parts{{"a", "b", "c.txt"}}},
        {"./a//./b/", Parts{{"a", "b"}}},
        {"/abs/x", Parts{{"abs", "x"}}},
        {"../evil", std::nullopt},
        {"a/../b", std::nullopt},
        {"C:/x", std::nullopt},
        {"a/b:c", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
        {"...", Parts{{"..."}}},
    };
    for (const auto& c : cases) EXPECT_EQ(install::safe_path_parts(c.name), c.parts) << c.name;
}

TEST(Unpack, InstallerArchiveFromAByteRange)
{
    test::TempDir dir;
    fixture::write_archive(dir / "app.7z", Format::SevenZip,
                           {Entry::dir("resources"), Entry::file("Game.exe", "MZ game"),
                            Entry::file("resources/app.asar", std::string(300000, 'r')), Entry::file("empty.txt", "")});
    std::string seven = fixture::read_bytes(dir / "app.7z");
    // "prefix bytes " is 13 characters long, which is the offset passed below. The suffix checks
    // that the length given also bounds the archive at its end.
    std::string file = "prefix bytes " + seven + " suffix bytes";
    fixture::write_bytes(dir / "setup.exe", file);

    ASSERT_TRUE(install::unpack_installer_archive(13, seven.size(), dir / "setup.exe", dir / "out"));
    auto files = fixture::tree(dir / "out");
    EXPECT_EQ(files["Game.exe"], "MZ game");
    EXPECT_EQ(files["resources/app.asar"], std::string(300000, 'r'));
    EXPECT_EQ(files["empty.txt"], "");
    EXPECT_EQ(files["resources"], "d");

    // One byte too far: the range now starts inside the 7z signature, so the archive can't be
    // recognised.
    auto bad = install::unpack_installer_archive(14, seven.size(), dir / "setup.exe", dir / "out2");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "reading the installer's app archive");
}

// Entries are written as they come, so the file before the bad name is already on disk when the
// unpack stops; a failed unpack can leave a partial tree for the caller to deal with.
TEST(Unpack, InstallerArchiveStopsAtAnUnsafeName)
{
    for (const char* name : {"../evil", "sub/../../evil", "C:evil"}) {
        test::TempDir dir;
        fixture::write_archive(dir / "app.7z", Format::SevenZip, {Entry::file("first.txt", "1"), Entry::file(name, "evil")});
        std::string seven = fixture::read_bytes(dir / "app.7z");
        // With offset 0 and the full size, the range is the entire file. The deep destination puts
        // the first two escapes at out/evil, inside the temporary folder.
        auto done = install::unpack_installer_archive(0, seven.size(), dir / "app.7z", dir / "out/deep");
        ASSERT_FALSE(done) << name;
        EXPECT_EQ(done.error().to_string(), std::string("unpacking the installer's app archive: unsafe path ") + name);
        EXPECT_EQ(test::read_text(dir / "out/deep/first.txt"), "1");
        EXPECT_FALSE(fs::exists(dir / "out/evil"));
        EXPECT_FALSE(fs::exists(dir / "evil"));
    }
}

TEST(Unpack, SevenZipEntryWriter)
{
    test::TempDir dir;
    std::vector<std::string> pieces{"hello ", "world"};
    std::size_t next = 0;
    std::int64_t at = 0;
    // Hands out one piece per call with its offset in the file: "hello " at 0, "world" at 6, then
    // an empty block that marks the end. The blocks point into pieces, which must stay alive and
    // unchanged during the call.
    install::EntryData data = [&]() -> util::Result<install::DataBlock> {
        if (next == pieces.size()) return install::DataBlock{};
        install::DataBlock block{{pieces[next].data(), pieces[next].size()}, at};
        // The offset advances only after the block has taken the old value, and next++ moves on to
        // the following piece in the same step.
        at += static_cast<std::int64_t>(pieces[next++].size());
        return block;
    };
    // The flag after the name says whether the entry is a folder. The name mixes both separators,
    // and the missing parent folders have to be created.
    ASSERT_TRUE(install::unpack_7z_entry(dir.path(), {"a\\b/c.txt", false}, data));
    EXPECT_EQ(test::read_text(dir / "a/b/c.txt"), "hello world");

    install::EntryData none = [] { return util::Result<install::DataBlock>(install::DataBlock{}); };
    ASSERT_TRUE(install::unpack_7z_entry(dir.path(), {"folder/inner", true}, none));
    EXPECT_TRUE(fs::is_directory(dir / "folder/inner"));
    EXPECT_EQ(fixture::mode_of(dir / "a/b/c.txt") & 07000, 0u);

    // A failure from the data source must come back in its own words, with nothing put in front.
    install::EntryData failing = [] { return util::Result<install::DataBlock>(util::fail("decoder broke")); };
    auto broken = install::unpack_7z_entry(dir.path(), {"x.bin", false}, failing);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().to_string(), "decoder broke");

    // "a/.." would resolve to the destination itself, yet it is refused, because a ".." part is
    // rejected wherever it leads.
    auto unsafe = install::unpack_7z_entry(dir.path(), {"a/..", false}, none);
    ASSERT_FALSE(unsafe);
    EXPECT_EQ(unsafe.error().to_string(), "unsafe path a/..");
}

} // namespace
