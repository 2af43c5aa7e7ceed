/*
 * Turns Os and Cpu values into words and labels and back, and works out such a pair from a build's
 * file name or first bytes. For names, classify_build needs a known suffix, tries the strict form
 * through target_from_name, then falls back on the suffix and on CPU words anywhere in the name.
 * sniff_build goes by the suffix and the file's header instead. asset_file_name writes the form
 * that target_from_name reads. The tables are constants and no state is kept between calls.
 */
#include "platform/platform.hpp"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace platform {

namespace {

// The enum value is the index into these tables, and the from_word functions cast the index back,
// so each table must keep the order in which Os and Cpu list their values.
constexpr std::array<std::string_view, 3> os_words{"macos", "windows", "linux"};
constexpr std::array<std::string_view, 3> os_labels{"macOS", "Windows", "Linux"};
constexpr std::array<std::string_view, 3> cpu_words{"x64", "arm64", "universal"};
constexpr std::array<std::string_view, 3> cpu_labels{"x64 (Intel/AMD)", "ARM64", "Universal"};

// Tested in this order: ".tar.gz" must win over a shorter match.
constexpr std::array<std::string_view, 6> suffixes{".tar.gz", ".tgz", ".dmg", ".zip", ".exe", ".appimage"};

struct CpuWord {
    std::string_view word;
    Cpu cpu;
};
// The first word found decides, so "arm64" beats an "x64" elsewhere in the name.
constexpr std::array<CpuWord, 5> cpu_words_in_names{{
    {"arm64", Cpu::Arm64}, {"aarch64", Cpu::Arm64}, {"x64", Cpu::X64}, {"x86_64", Cpu::X64}, {"amd64", Cpu::X64},
}};

// Built from single bytes, so the position in the buffer needs no alignment: the bytes 0x3E 0x00
// give 62.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more shifted by 24
    // would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

std::string_view os_word(Os os) { return os_words[static_cast<std::size_t>(os)]; }
std::string_view os_label(Os os) { return os_labels[static_cast<std::size_t>(os)]; }
std::string_view cpu_word(Cpu cpu) { return cpu_words[static_cast<std::size_t>(cpu)]; }
std::string_view cpu_label(Cpu cpu) { return cpu_labels[static_cast<std::size_t>(cpu)]; }

std::optional<Os> os_from_word(std::string_view word)
{
    for (std::size_t i = 0; i < os_words.size(); ++i)
        if (os_words[i] == word) return static_cast<Os>(i);
    return std::nullopt;
}

std::optional<Cpu> cpu_from_word(std::string_view word)
{
    for (std::size_t i = 0; i < cpu_words.size(); ++i)
        if (cpu_words[i] == word) return static_cast<Cpu>(i);
    return std::nullopt;
}

std::optional<std::string> build_suffix(std::string_view name)
{
    for (auto suffix : suffixes)
        if (util::ascii_iends_with(name, suffix)) return std::string(name.substr(name.size() - suffix.size()));
    return std::nullopt;
}

// Reads from the end, so the stem may hold dashes: "My-App-macOS-arm64.dmg" becomes
// "my-app-macos-arm64", the last dash gives "arm64", the one before it "macos". A missing suffix
// is accepted here.
std::optional<Target> target_from_name(std::string_view name)
{
    std::string_view stem_part = name;
    if (auto suffix = build_suffix(name)) stem_part.remove_suffix(suffix->size());
    std::string lower = util::to_lower(stem_part);
    std::string_view rest(lower);
    auto last_dash = rest.rfind('-');
    if (last_dash == std::string_view::npos) return std::nullopt;
    auto cpu = cpu_from_word(rest.substr(last_dash + 1));
    if (!cpu) return std::nullopt;
    rest = rest.substr(0, last_dash);
    // The stem before the os word may be empty ("linux-x64.tar.gz").
    auto os_dash = rest.rfind('-');
    auto os = os_from_word(os_dash == std::string_view::npos ? rest : rest.substr(os_dash + 1));
    if (!os) return std::nullopt;
    return Target{*os, *cpu};
}

std::optional<Target> classify_build(std::string_view name)
{
    auto suffix = build_suffix(name);
    if (!suffix) return std::nullopt;
    if (auto target = target_from_name(name)) return target;
    std::string lower_suffix = util::ascii_lower(*suffix);
    // The tar archives and .appimage keep this default.
    Target target{Os::Linux, Cpu::X64};
    if (lower_suffix == ".exe")
        target = {Os::Windows, Cpu::X64};
    else if (lower_suffix == ".dmg" || lower_suffix == ".zip")
        target = {Os::MacOs, Cpu::Universal};
    // A CPU word replaces only the processor half: "tool-aarch64.dmg" fails the strict form,
    // starts as macOS Universal and ends as macOS ARM64.
    std::string lower = util::to_lower(name);
    for (const auto& w : cpu_words_in_names) {
        if (lower.find(w.word) != std::string::npos) {
            target.cpu = w.cpu;
            break;
        }
    }
    return target;
}

Sniffed sniff_build(const std::filesystem::path& path)
{
    std::string file_name = util::to_valid_utf8(path.filename().string());
    std::string suffix = util::ascii_lower(build_suffix(file_name).value_or(""));

    unsigned char buf[4096];
    std::size_t len = 0;
    if (auto opened = util::open_for_reading(path)) {
        const int fd = *opened;
        // One read may return less than was asked for, so it repeats until the buffer is full or
        // the file ends. A file that can't be opened leaves len at 0, and then only the suffix
        // counts.
        while (len < sizeof buf) {
            ssize_t n = ::read(fd, buf + len, sizeof buf - len);
            if (n <= 0) break;
            len += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    Sniffed out;
    if (suffix == ".appimage") {
        out.os = Os::Linux;
        // The machine number sits at bytes 18 and 19, hence at least 20 bytes; byte 5 must be 1,
        // little-endian, because le16 reads it that way.
        if (len >= 20 && buf[0] == 0x7F && buf[1] == 'E' && buf[2] == 'L' && buf[3] == 'F' && buf[5] == 1) {
            switch (le16(buf + 18)) {
            case 62: out.cpu = Cpu::X64; break;
            case 183: out.cpu = Cpu::Arm64; break;
            default: break;
            }
        }
    } else if (suffix == ".exe") {
        out.os = Os::Windows;
        if (len >= 64 && buf[0] == 'M' && buf[1] == 'Z') {
            // Held in 64 bits so that adding 6 can't wrap for an offset near 0xFFFFFFFF. With a
            // full buffer of 4096 bytes the largest offset accepted is 4090.
            std::uint64_t pe = le32(buf + 60);
            if (pe + 6 <= len && buf[pe] == 'P' && buf[pe + 1] == 'E' && buf[pe + 2] == 0 && buf[pe + 3] == 0) {
                switch (le16(buf + pe + 4)) {
                // 32-bit x86 (0x014C) is reported as X64 too, since Cpu has no value of its own
                // for it.
                case 0x014C: case 0x8664: out.cpu = Cpu::X64; break;
                case 0xAA64: out.cpu = Cpu::Arm64; break;
                default: break;
                }
            }
        }
    } else if (suffix == ".dmg") {
        out.os = Os::MacOs;
    }
    return out;
}

std::string target_label(Os os, Cpu cpu)
{
    std::string out(os_label(os));
    out += ' ';
    out += cpu_label(cpu);
    return out;
}

std::string asset_file_name(std::string_view stem, Os os, Cpu cpu, std::string_view suffix)
{
    std::string out(stem);
    out += '-';
    out += os_word(os);
    out += '-';
    out += cpu_word(cpu);
    // Any casing of this suffix is written the one usual way, other suffixes as given: stem "tool"
    // with ".APPIMAGE" for Linux and X64 gives "tool-linux-x64.AppImage".
    if (suffix.size() == 9 && util::ascii_iequals(suffix, ".appimage"))
        out += ".AppImage";
    else
        out += suffix;
    return out;
}

} // namespace platform
