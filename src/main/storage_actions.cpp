/*
 * Carries out storage actions and stands between the drain and actions that would install builds.
 * check_space_before_install turns an action into candidates with their sizes and lets the guard
 * admit it or hold it back; handle_action later drops the held action or returns it as a
 * follow-up. The leftover scan and the clean-up share app.storage.scan, and both take account of
 * running jobs. Uninstalls and page changes are returned as follow-up actions rather than done on
 * the spot.
 */
#include "main/storage_actions.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "main/app.hpp"
#include "storage/cleanup.hpp"
#include "storage/guard.hpp"
#include "storage/rows.hpp"
#include "storage/scan.hpp"

namespace storage {

namespace {

using launcher::LauncherApp;
using launcher::UiAction;

// `index` must be valid, as it is not checked here; callers get it from index_of or check it
// first.
InstallCandidate candidate(const LauncherApp& app, std::size_t index, const gitlab::Build& build)
{
    const auto& entry = app.apps[index];
    InstallCandidate c;
    c.name = entry.app.name;
    c.file_name = build.file_name;
    c.listed_size = build.size;
    // installed_size stays unset unless the app is installed and has been measured, so an
    // unmeasured app is not passed off as one of size zero.
    if (launcher::installed_version(app, index)) {
        if (auto measured = app.sizes.measured(entry.app.id)) c.installed_size = measured->bytes;
    }
    c.job_idle = !entry.job.busy();
    return c;
}

void add_newest(const LauncherApp& app, std::size_t index, std::vector<InstallCandidate>& out)
{
    // Indexing app.apps is unchecked, so a position past the end has to stop here. An app without
    // a newest build adds nothing either.
    if (index >= app.apps.size()) return;
    if (const auto& newest = app.apps[index].newest) out.push_back(candidate(app, index, *newest));
}

void add_newest_of(const LauncherApp& app, const launcher::AppId& id, std::vector<InstallCandidate>& out)
{
    if (auto index = app.index_of(id)) add_newest(app, *index, out);
}

// The (app, build) pairs of a guarded kind; none for every kind the guard lets pass unseen.
std::optional<std::vector<InstallCandidate>> candidates_of(const LauncherApp& app, const UiAction& action)
{
    // An empty list is not the same as nullopt: an install of an unknown app still reaches the
    // guard, with no candidates.
    std::vector<InstallCandidate> out;
    if (const auto* install = action.get<UiAction::Install>()) {
        add_newest_of(app, install->app, out);
    } else if (action.is<UiAction::UpdateAll>()) {
        // A running app is left out of the update, and so of the space it needs.
        for (std::size_t i : launcher::apps_with_updates(app))
            if (!app.presence.is_running(app.apps[i].app.id)) add_newest(app, i, out);
    } else if (const auto* version = action.get<UiAction::InstallVersion>()) {
        // A running app yields an empty list here, as in the update of all apps; the plain install
        // and the join do not look at presence.
        if (auto index = app.index_of(version->app); index && !app.presence.is_running(version->app))
            out.push_back(candidate(app, *index, version->build));
    } else if (const auto* join = action.get<UiAction::InstallAndJoin>()) {
        add_newest_of(app, join->app, out);
    } else {
        return std::nullopt;
    }
    return out;
}

// Keeps the order of app.apps, so a position in this list is also a position in the library.
std::vector<std::string> app_ids(const LauncherApp& app)
{
    std::vector<std::string> ids;
    ids.reserve(app.apps.size());
    for (const auto& entry : app.apps) ids.push_back(entry.app.id);
    return ids;
}

std::vector<UiAction> show_storage(LauncherApp& app)
{
    refresh_storage(app);
    return {UiAction::ShowPage{launcher::Page::Storage}};
}

} // namespace

bool any_job_in_flight(const std::vector<launcher::LibraryEntry>& apps)
{
    return std::any_of(apps.begin(), apps.end(), [](const launcher::LibraryEntry& entry) {
        return entry.job.is<launcher::InstallJob::Downloading>() || entry.job.is<launcher::InstallJob::Installing>() ||
               entry.job.is<launcher::InstallJob::Uninstalling>();
    });
}

bool any_job_in_flight(const launcher::LauncherApp& app) { return any_job_in_flight(app.apps); }

std::optional<DiskFigures> app_disk_figures(launcher::LauncherApp& app)
{
    // The time comes from the window link, so the age of the cached figures follows the same clock
    // as the frames.
    return disk_figures(app.storage.disk_cache, app.install_dir, system_temp_dir(), app.window.now());
}

void prepare_page(launcher::LauncherApp& app)
{
    (void)app_disk_figures(app);
    // Called each frame, so the idle check is what keeps a new scan from being requested every
    // time.
    if (read_scan(app.storage.scan).leftovers.idle()) start_app_scan(app);
}

void start_app_scan(launcher::LauncherApp& app)
{
    // Takes the ids of the whole library, installed or not.
    std::set<std::string> ids;
    for (const auto& entry : app.apps) ids.insert(entry.app.id);
    // While a job works in the install folder its staging folders are in use, not left over.
    std::optional<std::filesystem::path> install_dir;
    if (!any_job_in_flight(app)) install_dir = app.install_dir;
    start_scan(app.storage.scan, std::move(install_dir), std::move(ids), app.window.repaint);
}

void refresh_storage(launcher::LauncherApp& app)
{
    // The ids are copied out first, so nothing measure_app does to the app can disturb a walk over
    // state.installed.
    std::vector<std::string> ids;
    for (const auto& [id, installed] : app.state.installed) ids.push_back(id);
    for (const auto& id : ids) app.measure_app(id, true);
    app.storage.disk_cache.invalidate();
    start_app_scan(app);
}

std::optional<UiAction> check_space_before_install(LauncherApp& app, UiAction action)
{
    auto candidates = candidates_of(app, action);
    if (!candidates) return action;
    // The figures are handed over as a callback, so the disk is looked at only if the guard asks.
    // When it refuses, this function's own action ends here and only what the guard kept can come
    // back.
    if (app.storage.guard.admit(action, *candidates, [&] { return app_disk_figures(app); })) return action;
    return std::nullopt;
}

std::vector<UiAction> handle_action(LauncherApp& app, const StorageAction& action)
{
    return std::visit(
        [&](const auto& a) -> std::vector<UiAction> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, StorageAction::ShowStorage>) {
                return show_storage(app);
            } else if constexpr (std::is_same_v<A, StorageAction::SetUnusedDays>) {
                app.state.unused_days = stored_unused_days(a.days);
                app.state.save();
                return {};
            } else if constexpr (std::is_same_v<A, StorageAction::AskUninstall>) {
                app.storage.confirm_uninstall = a.apps;
                return {};
            } else if constexpr (std::is_same_v<A, StorageAction::ConfirmUninstall>) {
                // Takes the list and clears it in one step, so a second confirmation finds nothing
                // and uninstalls nothing.
                auto listed = std::exchange(app.storage.confirm_uninstall, std::nullopt);
                std::vector<UiAction> follow;
                if (!listed) return follow;
                // The targets are positions in the id list built in this same call, so they fit
                // app.apps as it stands now.
                for (std::size_t index : uninstall_targets(*listed, app_ids(app))) {
                    follow.push_back(UiAction::Uninstall{app.apps[index].app.id});
                }
                return follow;
            } else if constexpr (std::is_same_v<A, StorageAction::ClearLauncherCache>) {
                start_cleanup(app.storage.scan, any_job_in_flight(app), app.install_dir, app.window.repaint);
                return {};
            } else if constexpr (std::is_same_v<A, StorageAction::LowDiskOpenStorage>) {
                app.storage.guard.drop();
                return show_storage(app);
            } else if constexpr (std::is_same_v<A, StorageAction::LowDiskInstallAnyway>) {
                std::vector<UiAction> follow;
                // The guard may have nothing parked, and then no follow-up results.
                if (auto parked = app.storage.guard.install_anyway()) follow.push_back(std::move(*parked));
                return follow;
            } else {
                // A new kind of storage action without its own branch fails to compile here
                // instead of being treated as a cancel.
                static_assert(std::is_same_v<A, StorageAction::LowDiskCancel>);
                app.storage.guard.drop();
                return {};
            }
        },
        action.action);
}

} // namespace storage
