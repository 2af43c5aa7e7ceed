/*
 * Measures disks for paths that may not exist yet by climbing to the nearest ancestor that does.
 * disk_figures combines the probe's answers for two folders and keeps them in the caller's cache,
 * so the cache must outlive single calls for it to have an effect.
 */
#include "storage/disk.hpp"

#include <limits>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace storage {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> nearest_existing(fs::path path)
{
    while (true) {
        struct stat info {};
        // A failed stat for whatever reason moves one level up: for "/data/apps/new" with only
        // "/data" present the answer is "/data".
        if (::stat(path.c_str(), &info) == 0) return path;
        if (!path.has_relative_path() && path.has_root_path()) return std::nullopt;
        fs::path parent = path.parent_path();
        // A relative path runs out of parents here, as "apps" has an empty one.
        if (parent.empty() || parent == path) return std::nullopt;
        path = std::move(parent);
    }
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

} // namespace

std::optional<DiskSpace> disk_space(const fs::path& path)
{
    auto existing = nearest_existing(path);
    if (!existing) return std::nullopt;
    struct statvfs info {};
    if (::statvfs(existing->c_str(), &info) != 0) return std::nullopt;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
    std::uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return DiskSpace{saturating_mul(block, info.f_bavail), saturating_mul(block, info.f_blocks)};
}

bool same_disk(const fs::path& a, const fs::path& b)
{
    auto first = nearest_existing(a);
    auto second = nearest_existing(b);
    if (!first || !second) return true;
    struct stat one {};
    struct stat two {};
    if (::stat(first->c_str(), &one) != 0 || ::stat(second->c_str(), &two) != 0) return true;
    return one.st_dev == two.st_dev;
}

std::optional<DiskFigures> disk_figures(DiskCache& cache, const fs::path& install_dir, const fs::path& temp_dir,
                                        DiskCache::Clock::time_point now, const DiskProbe& probe)
{
    // The age is cut to whole seconds, so 4.9 s still uses the cache and 5.0 s measures again. A
    // `now` before the last measurement also measures again.
    if (cache.measured_at && now >= *cache.measured_at &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *cache.measured_at).count() <= 4) {
        return cache.figures;
    }
    std::optional<DiskFigures> figures;
    if (auto install = probe.space(install_dir)) {
        if (auto temp = probe.space(temp_dir)) {
            figures = DiskFigures{install->available, install->total, temp->available, temp->total,
                                  probe.same(install_dir, temp_dir)};
        }
    }
    // A failed measurement is cached too, so an unreadable disk isn't asked again on each call.
    cache.measured_at = now;
    cache.figures = figures;
    return figures;
}

} // namespace storage
