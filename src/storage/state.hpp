#pragma once
// The storage page's state kept in the application object for the whole run; nothing of it is
// saved. Generic over the interface's action type, which the parked install holds unchanged.

#include <optional>
#include <string>
#include <vector>

#include "storage/disk.hpp"
#include "storage/guard.hpp"
#include "storage/scan.hpp"

namespace storage {

template <class Action>
struct StorageState {
    std::optional<std::vector<std::string>> confirm_uninstall; // none: the free-up window is closed
    LowDiskGuard<Action> guard;                                // skip_guard_once and parked_install
    DiskCache disk_cache;
    ScanHandle scan = make_scan_slot();
};

} // namespace storage
