#pragma once
// The low-disk guard in front of every install: estimates what a request needs on the disk the
// download is written to and on the install disk, and holds the request back when it would not
// fit with a 200,000,000-byte margin on each. Generic over the interface's action type.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/disk.hpp"

namespace storage {

constexpr std::uint64_t disk_margin = 200'000'000;

struct SpaceNeed {
    std::uint64_t download = 0;
    std::uint64_t install = 0;
    bool operator==(const SpaceNeed&) const = default;
};

// Factor 1 for ".exe" and ".AppImage" (any case), else 2 (archives unpack beside the download).
// From the listed size, else from the installed size; none without either.
std::optional<SpaceNeed> space_needed(const std::string& file_name, std::optional<std::uint64_t> listed_size,
                                      std::optional<std::uint64_t> installed_size);

// One (app, build) of a guarded request.
struct InstallCandidate {
    std::string name;                          // the app's display name
    std::string file_name;                     // the build's file name
    std::optional<std::uint64_t> listed_size;  // the build's listed size
    std::optional<std::uint64_t> installed_size; // known size of the current install, when installed
    bool job_idle = true;                      // the app's job is none or Failed
};

struct SpaceShortfall {
    std::vector<std::string> names;
    std::uint64_t need = 0;
    std::uint64_t free = 0;
    std::uint64_t shortfall = 0;
    bool operator==(const SpaceShortfall&) const = default;
};

// None when the request fits, nothing of it can be estimated, or the figures are unreadable.
// `figures` is asked only when something was estimated.
std::optional<SpaceShortfall> check_space(const std::vector<InstallCandidate>& candidates,
                                          const std::function<std::optional<DiskFigures>()>& figures);

template <class Action>
struct ParkedInstall {
    std::vector<std::string> names;
    Action action;
    std::uint64_t need = 0;
    std::uint64_t free = 0;
    std::uint64_t shortfall = 0;
};

// skip_guard_once and the parked request of the storage state.
template <class Action>
struct LowDiskGuard {
    bool skip_guard_once = false;
    std::optional<ParkedInstall<Action>> parked_install;

    // For one of the four install kinds: true when the action goes on, false when it was parked
    // (replacing an earlier parked request). Other kinds never come here.
    bool admit(const Action& action, const std::vector<InstallCandidate>& candidates,
               const std::function<std::optional<DiskFigures>()>& figures)
    {
        if (skip_guard_once) {
            skip_guard_once = false;
            return true;
        }
        auto missing = check_space(candidates, figures);
        if (!missing) return true;
        parked_install = ParkedInstall<Action>{std::move(missing->names), action, missing->need, missing->free,
                                               missing->shortfall};
        return false;
    }

    // "Install anyway": the parked action, to be queued again and let through once.
    std::optional<Action> install_anyway()
    {
        if (!parked_install) return std::nullopt;
        auto parked = std::move(*parked_install);
        parked_install.reset();
        skip_guard_once = true;
        return std::move(parked.action);
    }

    // "Open Storage" and "Cancel".
    void drop() { parked_install.reset(); }
};

// "Installing {}" for one name, else "Updating {} apps".
std::string low_disk_subject(const std::vector<std::string>& names);

} // namespace storage
