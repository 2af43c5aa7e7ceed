/*
 * Builds an app's list of installable versions and keeps the lists that several threads share.
 * list_versions takes one build straight from the builds lookup, or for package sources lists the
 * packages, fetches their files in parallel batches and picks one build per version. load_worker
 * runs that on its own thread and hands the outcome to VersionsState, whose mutex guards the map
 * of entries. A caller first wins begin_load, then starts load_worker, which ends the load through
 * finish_load.
 */
#include "versions/versions.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <thread>

#include "util/text.hpp"

namespace versions {

using gitlab::Build;
using gitlab::GitlabClient;
using gitlab::PackageFile;

namespace {

// Serves both as the size asked for and as the test for a full page in list_packages, so the two
// must stay equal.
constexpr int kPageSize = 100;

// The first `count` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    // Each step moves past a whole character, so the cut cannot fall inside one; a shorter text
    // comes back whole.
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) util::decode_utf8(text, pos);
    return std::string(text.substr(0, pos));
}

util::Result<std::vector<Package>> list_packages(const GitlabClient& client, const gitlab::BuildSource& app)
{
    auto page_url = [&](int page) { return client.packages_url(app.project, app.package, kPageSize, page); };
    std::vector<Package> kept;
    std::string url = page_url(1);
    // Running out of pages is no error: after page kMaxPages the packages kept so far are
    // returned.
    for (int page = 1; page <= kMaxPages; ++page) {
        auto reply = client.get(url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        // A reply without a value stands for a 404, which is a failure here and not an empty list.
        if (!*reply) return util::failf("GET {}: 404 Not Found", url);
        auto next = client.next_page(**reply, url);
        if (!next) return std::unexpected(std::move(next.error()));
        auto listed = GitlabClient::read_json(**reply, gitlab::capped_list(package_reader()));
        if (!listed) return std::unexpected(std::move(listed.error()));
        // Counts what the page held before the filter by name. A page of 100 packages with 3
        // matches is still full and must lead on to the next.
        const std::size_t count = listed->size();
        for (auto& p : *listed)
            if (p.name == app.package) kept.push_back(std::move(p));
        // The next page the server names (it may send fewer than asked for a page); without one,
        // a full page still leads to the next by number.
        if (*next)
            url = std::move(**next);
        else if (count >= static_cast<std::size_t>(kPageSize))
            url = page_url(page + 1);
        else
            break;
    }
    return kept;
}

// Every package's files, in package order, kLookupsAtOnce lookups at a time.
util::Result<std::vector<std::vector<PackageFile>>> package_files(const GitlabClient& client,
                                                                  const std::string& project,
                                                                  const std::vector<Package>& packages)
{
    std::vector<std::vector<PackageFile>> all;
    all.reserve(packages.size());
    // Each batch is finished before the next starts: 20 packages run as 0-7, 8-15 and 16-19.
    for (std::size_t start = 0; start < packages.size(); start += kLookupsAtOnce) {
        const std::size_t end = std::min(packages.size(), start + kLookupsAtOnce);
        // Sized up front and declared outside the threads' block, so the slots neither move nor
        // die while a lookup writes to them. Each thread has a slot to itself, hence no lock.
        std::vector<std::optional<util::Result<std::vector<PackageFile>>>> results(end - start);
        {
            std::vector<std::jthread> lookups;
            lookups.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                auto& slot = results[i - start];
                const std::uint64_t id = packages[i].id;
                try {
                    lookups.emplace_back([&client, &project, &slot, id] {
                        // An exception leaving a thread's function would end the process, so it is
                        // turned into a failed result.
                        try {
                            slot = list_package_files(client, project, id);
                        } catch (const std::exception& e) {
                            slot = util::fail(e.what());
                        } catch (...) {
                            slot = util::fail("the package-file lookup failed");
                        }
                    });
                } catch (const std::exception& e) {
                    // A thread that can't be started fails its own slot; the loop goes on and the
                    // batch is still joined.
                    slot = util::failf("couldn't start a package-file lookup: {}", e.what());
                }
            }
        } // the jthreads join here
        // The first failure in package order fails the whole call, and later batches are not
        // started.
        for (auto& slot : results) {
            if (!slot) return util::fail("a package-file lookup ended without a result");
            if (!*slot) return std::unexpected(std::move(slot->error()));
            all.push_back(std::move(**slot));
        }
    }
    return all;
}

} // namespace

util::Result<std::vector<PackageFile>> list_package_files(const GitlabClient& client, const std::string& project,
                                                          std::uint64_t package_id)
{
    return client.package_files(project, package_id);
}

util::Result<std::vector<AppVersion>> list_versions(const GitlabClient& client, const gitlab::BuildSource& app,
                                                    platform::Os os, platform::Cpu cpu)
{
    std::vector<AppVersion> result;
    if (app.source != Source::Package) {
        auto builds = gitlab::builds(client, app);
        if (!builds) return std::unexpected(std::move(builds.error()));
        // When no build suits the machine the list is empty, which is a success and not an error.
        if (auto picked = gitlab::pick_build(*builds, os, cpu)) result.push_back(AppVersion{std::move(*picked), ""});
        return result;
    }

    auto packages = list_packages(client, app);
    if (!packages) return std::unexpected(std::move(packages.error()));
    auto files = package_files(client, app.project, *packages);
    if (!files) return std::unexpected(std::move(files.error()));

    std::set<std::string> seen_versions;
    for (std::size_t i = 0; i < packages->size(); ++i) {
        const Package& package = (*packages)[i];
        // The newest package of a version stands for it, even when it has no build for the machine.
        if (!seen_versions.insert(package.version).second) continue;
        // The index holds for both lists because package_files keeps package order and has an
        // element for skipped packages too.
        auto& list = (*files)[i];
        // Files with higher ids are offered to add_package_file_build first.
        std::stable_sort(list.begin(), list.end(), [](const PackageFile& a, const PackageFile& b) { return a.id > b.id; });
        const auto date = gitlab::parse_timestamp(package.created_at);
        std::vector<Build> builds;
        for (auto& file : list) gitlab::add_package_file_build(builds, client, app, package.name, package.version,
                                                                std::move(file), date);
        // A version without a fitting build is left out, yet stays in seen_versions, so an older
        // package of that version does not take its place.
        if (auto picked = gitlab::pick_build(builds, os, cpu))
            result.push_back(AppVersion{std::move(*picked), first_chars(package.created_at, 10)});
    }
    return result;
}

// ---- VersionsState ------------------------------------------------------------------------

bool VersionsState::begin_load(const std::string& app_id)
{
    // Testing and marking happen under one lock, so two callers cannot both start a load of the
    // same app. The entry is created on first use.
    std::lock_guard lock(mutex_);
    return entries_[app_id].refresh();
}

void VersionsState::finish_load(const std::string& app_id, util::Result<std::vector<AppVersion>> result)
{
    std::lock_guard lock(mutex_);
    VersionsEntry& e = entries_[app_id];
    if (result)
        e.succeed(std::move(*result));
    else
        e.fail(result.error().to_string());
}

// The pointer is good only during the call. The callback must not call into this object again,
// since the mutex is not recursive, and should be short because workers wait for it.
void VersionsState::read(const std::string& app_id, const std::function<void(const VersionsEntry*)>& read) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(app_id);
    read(it == entries_.end() ? nullptr : &it->second);
}

// Returns a copy, which the caller can use after the lock is released.
std::optional<VersionsEntry> VersionsState::entry(const std::string& app_id) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(app_id);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void load_worker(GitlabClient client, std::string app_id, gitlab::BuildSource app, std::shared_ptr<VersionsState> store,
                 std::function<void()> repaint)
{
    // Starts as a failure so that the catch-all below, which has no message to pass on, still
    // leaves something to store.
    util::Result<std::vector<AppVersion>> result = util::fail("the version list failed");
    try {
        result = list_versions(client, app, platform::this_machine.os, platform::this_machine.cpu);
    } catch (const std::exception& e) {
        result = util::fail(e.what());
    } catch (...) {
    }
    try {
        // Stored before the repaint is asked for, so that the repaint finds the new outcome. An
        // empty repaint function is skipped, as calling it would throw.
        store->finish_load(app_id, std::move(result));
        if (repaint) repaint();
    } catch (...) {
        // The entry stays loading only if storing itself failed (out of memory); nothing else to do.
    }
}

} // namespace versions
