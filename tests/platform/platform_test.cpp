/*
 * Checks how a build's operating system and CPU are worked out: from its file name alone, and by
 * sniffing a file on disk, where the name settles the system and the header bytes settle the CPU.
 * It also checks the reverse way, from a target to its label and asset name. The sniffing test
 * writes hand-built ELF and PE headers into a temporary folder. Table rows do not depend on each
 * other, and a failing row prints its file name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/platform.hpp"
#include "support/test_support.hpp"

using platform::Cpu;
using platform::Os;
using platform::Target;

namespace {

// The suffix comes back as it was written, so .TAR.GZ keeps its capitals. .tar and .gz count only
// together: game.tar and a.gz have no build suffix. A name that is nothing but a suffix, like
// .exe, still matches.
TEST(BuildNames, Suffix)
{
    struct Case { const char* name; std::optional<std::string> suffix; };
    const Case cases[] = {
        {"game.TAR.GZ", ".TAR.GZ"}, {"game.tgz", ".tgz"}, {"x.AppImage", ".AppImage"},
        {".exe", ".exe"}, {"exe", std::nullopt}, {"a.gz", std::nullopt}, {"game.rar", std::nullopt},
        {"game.tar", std::nullopt}, {"game.Zip", ".Zip"}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::build_suffix(c.name), c.suffix) << c.name;
}

// target_from_name wants an exact system-cpu pair at the end of the name, before an optional
// suffix; classify_build needs a known suffix but is looser about the rest. So game-linux-x64 has
// only the first answer and game-linux-x64-debug.tar.gz only the second. Without an exact pair the
// suffix picks the system: game-linux-.zip becomes macOS despite its name. The CPU then comes from
// the name, with arm64 winning over x64 in game-x64-arm64build.tgz, or else from a default for the
// suffix.
TEST(BuildNames, TargetFromNameAndClassify)
{
    struct Case {
        const char* name;
        std::optional<Target> from_name;
        std::optional<Target> classified;
    };
    const Case cases[] = {
        {"Game-Linux-X64.TAR.GZ", Target{Os::Linux, Cpu::X64}, Target{Os::Linux, Cpu::X64}},
        {"game-linux-x64", Target{Os::Linux, Cpu::X64}, std::nullopt},
        {"linux-x64.tar.gz", Target{Os::Linux, Cpu::X64}, Target{Os::Linux, Cpu::X64}},
        {"my-cool-game-windows-arm64.zip", Target{Os::Windows, Cpu::Arm64}, Target{Os::Windows, Cpu::Arm64}},
        {"game-linux-x86_64.tar.gz", std::nullopt, Target{Os::Linux, Cpu::X64}},
        {"game-linux-aarch64.AppImage", std::nullopt, Target{Os::Linux, Cpu::Arm64}},
        {"game-linux-x64-debug.tar.gz", std::nullopt, Target{Os::Linux, Cpu::X64}},
        {"game-x64-arm64build.tgz", std::nullopt, Target{Os::Linux, Cpu::Arm64}},
        {"game.zip", std::nullopt, Target{Os::MacOs, Cpu::Universal}},
        {"game.exe", std::nullopt, Target{Os::Windows, Cpu::X64}},
        {"game.tgz", std::nullopt, Target{Os::Linux, Cpu::X64}},
        {"game-universal.exe", std::nullopt, Target{Os::Windows, Cpu::X64}},
        {"game.rar", std::nullopt, std::nullopt},
        {"game-macos-universal.DMG", Target{Os::MacOs, Cpu::Universal}, Target{Os::MacOs, Cpu::Universal}},
        {"game-linux-.zip", std::nullopt, Target{Os::MacOs, Cpu::Universal}},
        {"x64.zip", std::nullopt, Target{Os::MacOs, Cpu::X64}},
        {"game-amd64.AppImage", std::nullopt, Target{Os::Linux, Cpu::X64}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::target_from_name(c.name), c.from_name) << c.name;
        EXPECT_EQ(platform::classify_build(c.name), c.classified) << c.name;
    }
}

TEST(BuildNames, LabelsAndAssetNames)
{
    EXPECT_EQ(platform::target_label(Os::Linux, Cpu::X64), "Linux x64 (Intel/AMD)");
    EXPECT_EQ(platform::target_label(Os::MacOs, Cpu::Universal), "macOS Universal");
    EXPECT_EQ(platform::target_label(Os::Windows, Cpu::Arm64), "Windows ARM64");
    // The spelling .appimage is changed to .AppImage, while .DMG below keeps its capitals.
    EXPECT_EQ(platform::asset_file_name("mygame", Os::Linux, Cpu::X64, ".appimage"), "mygame-linux-x64.AppImage");
    EXPECT_EQ(platform::asset_file_name("mygame", Os::MacOs, Cpu::Universal, ".DMG"), "mygame-macos-universal.DMG");
    EXPECT_EQ(platform::asset_file_name("g", Os::Windows, Cpu::Arm64, ".exe"), "g-windows-arm64.exe");
}

// Tiny ELF and PE headers: just the bytes sniffing looks at.
std::string elf(unsigned char data_encoding, std::uint16_t machine)
{
    std::string b(64, '\0');
    b[0] = 0x7F; b[1] = 'E'; b[2] = 'L'; b[3] = 'F';
    b[4] = 2; // 64-bit, not looked at
    b[5] = static_cast<char>(data_encoding);
    // The machine number goes in low byte first even when data_encoding is 2, so elf(2, 62)
    // differs from elf(1, 62) in byte 5 alone and shows that the encoding byte is checked.
    b[18] = static_cast<char>(machine & 0xFF);
    b[19] = static_cast<char>(machine >> 8);
    return b;
}

std::string pe(std::uint16_t machine, std::size_t size = 256, std::uint32_t offset = 128)
{
    std::string b(size, '\0');
    b[0] = 'M'; b[1] = 'Z';
    if (size >= 64) std::memcpy(b.data() + 60, &offset, 4);
    // The header is written only if its signature and machine number fit. With size 256 and offset
    // 251 it would end at 257, so the file points at a header that is not there.
    if (offset + 6 <= size) {
        // The explicit length keeps the two zero bytes; without it the text would end after PE and
        // the replace would shorten b by two.
        b.replace(offset, 4, std::string("PE\0\0", 4));
        b[offset + 4] = static_cast<char>(machine & 0xFF);
        b[offset + 5] = static_cast<char>(machine >> 8);
    }
    return b;
}

// The CPU is filled in for .AppImage and .exe names only: ELF bytes in a .dmg still give just
// macOS, and in a .zip or .bin nothing at all. Two rows are cut one byte short: 19 bytes lack the
// high half of the ELF machine number, and 63 bytes lack the last byte of the PE header's
// position.
TEST(BuildSniffing, ReadsElfAndPeHeaders)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: the file does not exist
        std::optional<Os> os;
        std::optional<Cpu> cpu;
    };
    const Case cases[] = {
        {"a.AppImage", elf(1, 62), Os::Linux, Cpu::X64},
        {"b.appimage", elf(1, 183), Os::Linux, Cpu::Arm64},
        {"c.AppImage", elf(2, 62), Os::Linux, std::nullopt},     // big-endian
        {"d.AppImage", elf(1, 40), Os::Linux, std::nullopt},     // 32-bit ARM
        {"e.AppImage", elf(1, 62).substr(0, 19), Os::Linux, std::nullopt},
        {"f.AppImage", std::string("not an elf file at all"), Os::Linux, std::nullopt},
        {"g.exe", pe(0x8664), Os::Windows, Cpu::X64},
        {"h.exe", pe(0x014C), Os::Windows, Cpu::X64},            // 32-bit x86
        {"i.EXE", pe(0xAA64), Os::Windows, Cpu::Arm64},
        {"j.exe", pe(0x01C4), Os::Windows, std::nullopt},        // 32-bit ARM
        {"k.exe", pe(0x8664).substr(0, 63), Os::Windows, std::nullopt},
        {"l.exe", pe(0x8664, 256, 251), Os::Windows, std::nullopt}, // header past the buffer
        {"m.exe", pe(0x8664, 8192, 5000), Os::Windows, std::nullopt}, // past the 4096 bytes read
        {"setup.exe", std::nullopt, Os::Windows, std::nullopt},
        {"n.dmg", elf(1, 62), Os::MacOs, std::nullopt},
        {"o.zip", elf(1, 62), std::nullopt, std::nullopt},
        {"p.tar.gz", pe(0x8664), std::nullopt, std::nullopt},
        {"q.bin", elf(1, 62), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = dir / c.name;
        // A row without bytes leaves the file missing; the system must still come from the name,
        // with no CPU.
        if (c.bytes) test::write_text(path, *c.bytes);
        auto sniffed = platform::sniff_build(path);
        EXPECT_EQ(sniffed.os, c.os) << c.name;
        EXPECT_EQ(sniffed.cpu, c.cpu) << c.name;
    }
}

} // namespace
