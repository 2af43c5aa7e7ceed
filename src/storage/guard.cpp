/*
 * Estimates the download and install bytes of each candidate, sums them and compares the sums with
 * the free space. All arithmetic saturates or stops at zero, so a huge listed size reads as not
 * fitting instead of wrapping round to a small number.
 */
#include "storage/guard.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "install/names.hpp"

namespace storage {

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// The comparison comes before the addition, because a wrapped sum could no longer be recognised.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return b > max_u64 - a ? max_u64 : a + b; }
std::uint64_t sub_floor(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

} // namespace

std::optional<SpaceNeed> space_needed(const std::string& file_name, std::optional<std::uint64_t> listed_size,
                                      std::optional<std::uint64_t> installed_size)
{
    std::string lowered = install::lowered_path(file_name);
    std::uint64_t factor = lowered.ends_with(".exe") || lowered.ends_with(".appimage") ? 1 : 2;
    if (listed_size) {
        // A listed archive of 100 MB needs 100 MB for the download and 200 MB for the install.
        std::uint64_t install = *listed_size > max_u64 / factor ? max_u64 : *listed_size * factor;
        return SpaceNeed{*listed_size, install};
    }
    // Runs the estimate backwards: an archive app that takes 300 MB installed is assumed to be a
    // 150 MB download.
    if (installed_size) return SpaceNeed{*installed_size / factor, *installed_size};
    return std::nullopt;
}

std::optional<SpaceShortfall> check_space(const std::vector<InstallCandidate>& candidates,
                                          const std::function<std::optional<DiskFigures>()>& figures)
{
    SpaceShortfall result;
    std::uint64_t download = 0;
    std::uint64_t install = 0;
    for (const auto& candidate : candidates) {
        if (!candidate.job_idle) continue;
        auto need = space_needed(candidate.file_name, candidate.listed_size, candidate.installed_size);
        if (!need) continue;
        download = add_sat(download, need->download);
        install = add_sat(install, need->install);
        result.names.push_back(candidate.name);
    }
    if (result.names.empty()) return std::nullopt;
    auto disks = figures();
    if (!disks) return std::nullopt;
    if (disks->same_disk) {
        // On a shared disk both sums and a single margin count together: 100 MB download, 200 MB
        // install and 200 MB margin against 450 MB free leave a shortfall of 50 MB.
        result.shortfall = sub_floor(add_sat(add_sat(download, install), disk_margin), disks->install_free);
        result.free = disks->install_free;
    } else {
        // With two disks each carries its own margin, and the larger of the two shortfalls is
        // reported, not their sum.
        result.shortfall = std::max(sub_floor(add_sat(install, disk_margin), disks->install_free),
                                    sub_floor(add_sat(download, disk_margin), disks->temp_free));
        result.free = std::min(disks->install_free, disks->temp_free);
    }
    if (result.shortfall == 0) return std::nullopt;
    // The reported need leaves the margin out, so it can be smaller than the free space even
    // though the request is held back.
    result.need = add_sat(download, install);
    return result;
}

std::string low_disk_subject(const std::vector<std::string>& names)
{
    if (names.size() == 1) return fmt::format("Installing {}", names.front());
    return fmt::format("Updating {} apps", names.size());
}

} // namespace storage
