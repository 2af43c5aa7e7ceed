#pragma once
// What the storage page's actions resolve to, and the clean-up that deletes the last scan's leftovers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "storage/actions.hpp"
#include "storage/scan.hpp"
#include "util/repaint.hpp"

namespace storage {

// The app indices to uninstall for the listed ids, in the listed order; ids no longer in the
// app list (`app_ids`, by index) are skipped.
std::vector<std::size_t> uninstall_targets(const std::vector<std::string>& listed,
                                           const std::vector<std::string>& app_ids);

// A ready result starts deleting and is handed over; any other state is left as it was and gives none.
// Nothing starts while any app has a download, install or uninstall in flight.
std::optional<std::vector<Leftover>> begin_cleanup(const ScanHandle& slot, bool job_in_flight);

// The app ids whose ".{id}-new" / ".{id}-old" folders are in the list (install folder entries).
std::set<std::string> staging_apps(const std::vector<Leftover>& leftovers,
                                   const std::optional<std::filesystem::path>& install_dir);

using ErrorLine = std::function<void(const std::string&)>;
void print_error_line(const std::string& line);

// Body of the clean-up thread. Holds the install lock of every app whose staging folders are
// listed, so that no install of such an app starts until the deleting is done. Never follows a
// link and deletes only what the current user owns; every failure is one
// "couldn't delete {}: {}" line. Ends with the slot back to not scanned and a repaint.
void delete_leftovers(const std::vector<Leftover>& leftovers, const std::optional<std::filesystem::path>& install_dir,
                      const ScanHandle& slot, const util::Repaint* gui, const ErrorLine& error = print_error_line);

// On the UI thread: begin_cleanup, then delete_leftovers on a thread of its own.
void start_cleanup(const ScanHandle& slot, bool job_in_flight, std::optional<std::filesystem::path> install_dir,
                   util::Repaint gui);

} // namespace storage
