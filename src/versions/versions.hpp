#pragma once
// Version lists: every version of an app that can be installed on one machine, newest first,
// each with its build. Feeds the versions popup (through VersionsState, filled by load_worker on
// a worker thread) and the `versions` command (list_versions directly).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gitlab/builds.hpp"
#include "gitlab/client.hpp"
#include "gitlab/records.hpp"
#include "platform/platform.hpp"
#include "util/error.hpp"
#include "util/fetch.hpp"

namespace versions {

// One installable version.
struct AppVersion {
    gitlab::Build build; // the version's build chosen for the requested machine
    std::string date;    // the package's created_at, first 10 characters; "" for release and job sources
    bool operator==(const AppVersion&) const = default;
};

// How many package-file lookups run at once, and the package pages read at most.
inline constexpr std::size_t kLookupsAtOnce = 8;
inline constexpr int kMaxPages = 10;

// Blocking. Source release or job: at most one entry, from the builds lookup. Source package:
// up to 10 pages of packages (100 asked a page; a full page, or the next page the server names,
// leads on), then every package's files, 8 lookups at a time.
util::Result<std::vector<AppVersion>> list_versions(const gitlab::GitlabClient& client, const gitlab::BuildSource& app,
                                                    platform::Os os, platform::Cpu cpu);
template <class App>
util::Result<std::vector<AppVersion>> list_versions(const gitlab::GitlabClient& client, const App& app,
                                                    platform::Os os, platform::Cpu cpu)
{
    return list_versions(client, gitlab::source_of(app), os, cpu);
}

// The files of one package, every page; 404 fails with "GET {}: 404 Not Found".
util::Result<std::vector<gitlab::PackageFile>> list_package_files(const gitlab::GitlabClient& client,
                                                                  const std::string& project, std::uint64_t package_id);

// One app's list: its value is there once a load has succeeded, and stays through later loads
// and failures; the failure's sentence is the last load's error.
using VersionsEntry = util::Fetch<std::vector<AppVersion>>;

// The per-app version lists, shared between the UI thread and the load workers. The lock is
// held only to get an entry or copy a result in, and while a reader looks at an entry.
class VersionsState {
public:
    // UI thread: false when a load of the app already runs; otherwise marks it loading (keeping
    // the previous list, clearing the error: Fetch::refresh) and the caller starts load_worker.
    bool begin_load(const std::string& app_id);
    // Stores a load's outcome: a list replaces the old one, an error keeps it.
    void finish_load(const std::string& app_id, util::Result<std::vector<AppVersion>> result);

    // Runs `read` with the app's entry (nullptr when there is none) under the lock.
    void read(const std::string& app_id, const std::function<void(const VersionsEntry*)>& read) const;
    std::optional<VersionsEntry> entry(const std::string& app_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, VersionsEntry> entries_;
};

// The body of one load thread: lists the app's versions for this machine (Linux, x64), stores
// the outcome under `app_id`, then asks for a repaint. Catches everything.
void load_worker(gitlab::GitlabClient client, std::string app_id, gitlab::BuildSource app,
                 std::shared_ptr<VersionsState> store, std::function<void()> repaint);
template <class App>
void load_worker(gitlab::GitlabClient client, const App& app, std::shared_ptr<VersionsState> store,
                 std::function<void()> repaint)
{
    load_worker(std::move(client), app.id, gitlab::source_of(app), std::move(store), std::move(repaint));
}

} // namespace versions
