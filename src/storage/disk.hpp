#pragma once
// Free space of the install folder's disk and of the disk downloads are written to, asked of the
// file system at most once every five seconds.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace storage {

struct DiskSpace {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    bool operator==(const DiskSpace&) const = default;
};

struct DiskFigures {
    std::uint64_t install_free = 0;
    std::uint64_t install_total = 0;
    std::uint64_t temp_free = 0;
    std::uint64_t temp_total = 0;
    bool same_disk = false;
    bool operator==(const DiskFigures&) const = default;
};

// Of the path's nearest existing ancestor; none when nothing exists or statvfs fails.
std::optional<DiskSpace> disk_space(const std::filesystem::path& path);
// Device numbers of the two nearest existing ancestors; true when either has none.
bool same_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// What the figures are made of; tests give fixed answers.
struct DiskProbe {
    std::function<std::optional<DiskSpace>(const std::filesystem::path&)> space = disk_space;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> same = same_disk;
};

struct DiskCache {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> measured_at; // none: measure on the next ask
    std::optional<DiskFigures> figures;
    void invalidate() { measured_at.reset(); }
};

// `temp_dir` is the folder downloads are written to. Cached for up to 4 whole seconds.
std::optional<DiskFigures> disk_figures(DiskCache& cache, const std::filesystem::path& install_dir,
                                        const std::filesystem::path& temp_dir, DiskCache::Clock::time_point now,
                                        const DiskProbe& probe = {});

} // namespace storage
