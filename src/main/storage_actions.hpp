#pragma once
// What the storage actions change: the page's refresh and leftover scan, the free-up window's
// uninstalls, the launcher cache clean-up, and the low-disk guard in front of the four install
// kinds. The drain calls these; the storage page only reads what they leave.

#include <optional>
#include <vector>

#include "main/actions.hpp"
#include "storage/actions.hpp"
#include "storage/disk.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace storage {

// Changes state for one storage action; the follow-ups join the back of the drain's queue.
std::vector<launcher::UiAction> handle_action(launcher::LauncherApp& app, const StorageAction& action);
// Every action of the drain passes here: unchanged, or none when the install it asks for was
// held back for lack of disk space.
std::optional<launcher::UiAction> check_space_before_install(launcher::LauncherApp& app, launcher::UiAction action);

// Any app downloading, installing or uninstalling.
bool any_job_in_flight(const std::vector<launcher::LibraryEntry>& apps);
bool any_job_in_flight(const launcher::LauncherApp& app);
// Of the install folder and the folder downloads are written to, cached for a few seconds.
std::optional<DiskFigures> app_disk_figures(launcher::LauncherApp& app);
// Re-measures every installed app, forgets the disk figures and rescans for leftovers.
void refresh_storage(launcher::LauncherApp& app);
// Starts the leftover scan unless one runs (the install folder is left out while a job runs).
void start_app_scan(launcher::LauncherApp& app);
// Each frame while the storage page shows, before it is drawn: refreshes the disk figures when
// they are stale and starts the first leftover scan.
void prepare_page(launcher::LauncherApp& app);

} // namespace storage
