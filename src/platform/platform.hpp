#pragma once
// The operating systems and processor kinds builds are made for, and how a build's file
// name or first bytes tell them. This launcher itself runs on (Linux, X64).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

enum class Os { MacOs, Windows, Linux };
enum class Cpu { X64, Arm64, Universal };

struct Target {
    Os os;
    Cpu cpu;
    bool operator==(const Target&) const = default;
};

inline constexpr Target this_machine{Os::Linux, Cpu::X64};

// Words used in file names and options ("macos", "x64") and labels shown to people ("macOS").
std::string_view os_word(Os os);
std::string_view os_label(Os os);
std::string_view cpu_word(Cpu cpu);
std::string_view cpu_label(Cpu cpu);
std::optional<Os> os_from_word(std::string_view word);
std::optional<Cpu> cpu_from_word(std::string_view word);

// The known build suffix the name ends in, as written in the name (".TAR.GZ" stays upper-case).
std::optional<std::string> build_suffix(std::string_view name);
// The pair named by the "{stem}-{os}-{cpu}{suffix}" form.
std::optional<Target> target_from_name(std::string_view name);
// The pair of a build file name; none means the file is not a build.
std::optional<Target> classify_build(std::string_view name);

struct Sniffed {
    std::optional<Os> os;
    std::optional<Cpu> cpu;
};
// Reads at most 4096 bytes of the file; each half is unknown where the file does not tell.
Sniffed sniff_build(const std::filesystem::path& path);

std::string target_label(Os os, Cpu cpu);
std::string asset_file_name(std::string_view stem, Os os, Cpu cpu, std::string_view suffix);

} // namespace platform
