#pragma once
// The leftover scan: temporary folders of installs, self-updates and depth jobs whose process is
// gone, and staging folders of known apps in the install folder. Only entries the current user
// owns are found, and a symbolic link is never taken for a leftover.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/fetch.hpp"
#include "util/repaint.hpp"

namespace storage {

struct Leftover {
    std::filesystem::path path;
    std::uint64_t bytes = 0;
    bool operator==(const Leftover&) const = default;
};

// The leftover scan as the UI thread reads it. The fetch is idle before the first scan and after
// a clean-up, loading while a scan runs, failed with its sentence when a folder couldn't be
// listed, and ready with the last result (possibly empty). While a clean-up deletes that result
// the fetch stays ready and `deleting` is set.
struct ScanState {
    util::Fetch<std::vector<Leftover>> leftovers;
    bool deleting = false;

    // A scan or a clean-up runs: no other may start.
    bool busy() const { return leftovers.loading() || deleting; }
    bool operator==(const ScanState&) const = default;
};

// Shared by the UI thread and the scan and clean-up threads; the mutex is held only to copy.
struct ScanSlot {
    std::mutex mutex;
    ScanState state;
};
using ScanHandle = std::shared_ptr<ScanSlot>;

inline ScanHandle make_scan_slot() { return std::make_shared<ScanSlot>(); }
ScanState read_scan(const ScanHandle& slot);

// Whether a process id still names a running process (also one of another user).
using ProcessProbe = std::function<bool(std::uint32_t pid)>;
bool process_alive(std::uint32_t pid);

// The owning process id of a launcher temp folder name: "ovra-launcher-…-{pid}-{n}" or
// "ovra-depth-…-{pid}-{n}" ({n} digits or "repair"), also with the six-character unique suffix
// the folder is created with ("…-{pid}-{n}-Ab12Cd").
std::optional<std::uint32_t> temp_dir_owner(std::string_view name);

// The ".{id}-new" and ".{id}-old" entries among an install folder's entries, for known ids only.
std::vector<std::filesystem::path> staging_leftovers(const std::vector<std::filesystem::path>& entries,
                                                     const std::set<std::string>& app_ids);

struct ScanInput {
    std::filesystem::path temp_dir;
    std::optional<std::filesystem::path> install_dir; // none: the install folder is in use
    std::uint32_t own_pid = 0;
    std::set<std::string> app_ids; // the apps of the app list
};

// Kept paths sorted by path; entries not owned by the current user and symbolic links are left out.
// A folder that isn't there holds no leftovers; one that can't be listed fails the scan with the
// sentence the page shows.
util::Result<std::vector<std::filesystem::path>> find_leftovers(const ScanInput& input,
                                                                const ProcessProbe& alive = process_alive);

// The folder downloads and unpacking work in: the same one the install workers use.
std::filesystem::path system_temp_dir();

// Body of the scan thread: finds and measures, stores the list or the failure's sentence, then
// asks for a repaint.
void run_scan(const ScanInput& input, const ScanHandle& slot, const util::Repaint* gui,
              const ProcessProbe& alive = process_alive);

// Not scanning or deleting → scanning (the last result dropped) and true; else false and nothing
// changes.
bool begin_scan(const ScanHandle& slot);

// On the UI thread. `install_dir` is none while any app has a download, install or uninstall in
// flight. Starts the scan thread unless a scan or clean-up runs.
void start_scan(const ScanHandle& slot, std::optional<std::filesystem::path> install_dir,
                std::set<std::string> app_ids, util::Repaint gui);

} // namespace storage
