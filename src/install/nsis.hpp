#pragma once
// Finding the 7z app archive that an NSIS installer carries (electron-builder's Windows setup).

#include <cstdint>
#include <filesystem>
#include <span>

#include "util/error.hpp"

namespace install {

struct NsisScan {
    enum class Kind { NotInstaller, AppArchive, NoAppArchive };
    Kind kind = Kind::NotInstaller;
    std::uint64_t offset = 0; // AppArchive: where the 7z signature starts in the file
    std::uint64_t size = 0;   // AppArchive: length of the whole 7z archive
};

// Looks for the NSIS header in the first 16 MiB, then for a 7z archive after it whose start
// header checks out. An I/O error comes back as the error.
util::Result<NsisScan> find_nsis_app_archive(const std::filesystem::path& file);

// CRC-32 (IEEE 802.3, reflected, as zip and 7z use it).
std::uint32_t crc32(std::span<const unsigned char> bytes);

} // namespace install
