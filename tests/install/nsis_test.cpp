/*
 * Checks that the 7z archive inside an NSIS installer is found by scanning the file, and that
 * files without a usable one are told apart. Installers are put together byte by byte: a header on
 * a 512-byte step, some filler, a 4-byte length, then the archive. The scan answers with a kind,
 * plus offset and size when an archive is found. A file that can't be opened is an error instead.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "archive_fixtures.hpp"
#include "install/nsis.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;
using Kind = install::NsisScan::Kind;

// A real archive made by the fixture, because the scan checks the start header's CRC and a made-up
// signature would be rejected.
std::string small_7z(const test::TempDir& dir)
{
    fixture::write_archive(dir / "payload.7z", fixture::Format::SevenZip, {Entry::file("Game.exe", "MZ game")});
    return fixture::read_bytes(dir / "payload.7z");
}

// A sparse file of `size` bytes with `bytes` written at `at`.
void sparse_file(const fs::path& path, std::uint64_t size, std::uint64_t at, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Fatal assertions return from the function they stand in, which must be void. A failure here
    // ends this helper but not the calling test.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    // Extends the file past the written bytes. `size` must reach at least `at` plus their length,
    // or the end would be cut off.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// 4 + 4 + 12 = 20 bytes, the 20 in the offsets below. The explicit length keeps the middle part at
// four bytes.
const std::string nsis_header = std::string(4, '\0') + std::string("\xEF\xBE\xAD\xDE", 4) + "NullsoftInst";

TEST(Nsis, Crc32IsTheIeeeOne)
{
    const std::string check = "123456789";
    EXPECT_EQ(install::crc32({reinterpret_cast<const unsigned char*>(check.data()), check.size()}), 0xCBF43926u);
    EXPECT_EQ(install::crc32({}), 0u);
}

TEST(Nsis, FindsTheAppArchiveAfterTheHeader)
{
    test::TempDir dir;
    const std::string seven = small_7z(dir);
    // The archive starts at header_at + 20 + gap + 4, so the first case gives 124. In the third it
    // starts 3 bytes before 1 MiB from the header, which splits the signature; in the fourth it
    // starts 2 bytes after.
    struct Case { std::uint64_t header_at; std::size_t gap; };
    // The last two put the 7z signature across the 1 MiB mark of the first payload read and just
    // past it, where only the second, overlapping read sees it.
    for (auto c : {Case{0, 100}, Case{512, 5000}, Case{8 * 512, (1u << 20) - 20 - 4 - 3},
                   Case{8 * 512, (1u << 20) - 20 - 4 + 2}}) {
        std::string file = fixture::nsis_installer(c.header_at, seven, c.gap);
        fixture::write_bytes(dir / "setup.exe", file);
        auto scan = install::find_nsis_app_archive(dir / "setup.exe");
        ASSERT_TRUE(scan);
        ASSERT_EQ(scan->kind, Kind::AppArchive) << c.header_at;
        EXPECT_EQ(scan->offset, c.header_at + 20 + c.gap + 4);
        EXPECT_EQ(scan->size, seven.size());
        EXPECT_EQ(file.substr(scan->offset, scan->size), seven);
    }
}

TEST(Nsis, InstallersWithoutAUsablePayload)
{
    test::TempDir dir;
    const std::string seven = small_7z(dir);
    struct Case { const char* what; std::string file; Kind kind; };
    std::string corrupt = fixture::nsis_installer(0, seven);
    corrupt[20 + 3000 + 4 + 12] ^= 0x01; // a byte of the next-header offset: the start-header CRC fails
    std::string truncated = fixture::nsis_installer(0, seven);
    // Drops just the last byte. The length field and the start header remain intact, so the file's
    // end is what gives it away.
    truncated.resize(20 + 3000 + 4 + seven.size() - 1);
    // In the third row the header sits at 2 + 98 = 100, which is no multiple of 512, so it isn't
    // seen. In the last row it sits at 2 + 510 = 512 and is seen, but nothing follows it.
    const Case cases[] = {
        {"plain executable", "MZ" + std::string(5000, 'p'), Kind::NotInstaller},
        {"tiny file", "MZ", Kind::NotInstaller},
        {"header not on a 512-byte step", "MZ" + std::string(98, 'x') + nsis_header + seven, Kind::NotInstaller},
        {"compressed block (high bit)", fixture::nsis_installer(0, seven, 3000, 0x80000000u | seven.size()), Kind::NoAppArchive},
        {"block length differs", fixture::nsis_installer(0, seven, 3000, seven.size() + 1), Kind::NoAppArchive},
        {"start header CRC wrong", corrupt, Kind::NoAppArchive},
        {"archive runs past the end", truncated, Kind::NoAppArchive},
        {"header and nothing else", "MZ" + std::string(510, '\0') + nsis_header, Kind::NoAppArchive},
    };
    for (const auto& c : cases) {
        fixture::write_bytes(dir / "x.exe", c.file);
        auto scan = install::find_nsis_app_archive(dir / "x.exe");
        ASSERT_TRUE(scan) << c.what;
        EXPECT_EQ(scan->kind, c.kind) << c.what;
    }
    auto missing = install::find_nsis_app_archive(dir / "gone.exe");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "opening " + (dir / "gone.exe").string());
}

TEST(Nsis, OnlyTheFirstSixteenMebibytesHoldTheHeader)
{
    test::TempDir dir;
    const std::string seven = small_7z(dir);
    std::string tail = nsis_header + std::string(100, 'n');
    fixture::put_le32(tail, static_cast<std::uint32_t>(seven.size()));
    tail += seven;
    struct Case { std::uint64_t at; Kind kind; };
    // 16,776,704 is 16 MiB less 512, the last step where a header still counts. 16,777,216 is the
    // limit itself and already too late.
    for (auto c : {Case{16'776'704, Kind::AppArchive}, Case{16'777'216, Kind::NotInstaller},
                   Case{16'777'216 + 512, Kind::NotInstaller}}) {
        // The extra 1000 bytes leave zeros after the archive, so it doesn't have to end with the
        // file.
        sparse_file(dir / "big.exe", c.at + tail.size() + 1000, c.at, tail);
        auto scan = install::find_nsis_app_archive(dir / "big.exe");
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->kind, c.kind) << c.at;
        if (c.kind == Kind::AppArchive) {
            EXPECT_EQ(scan->offset, c.at + 20 + 100 + 4);
        }
    }
}

} // namespace
