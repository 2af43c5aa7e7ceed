/*
 * Deletes the leftovers the last scan found, in a background job. start_cleanup claims the slot
 * through begin_cleanup, which sets the deleting flag and hands out the list; delete_leftovers
 * then works through that list without holding the slot's mutex and finally replaces the whole
 * state. Until then a second request gets nothing. uninstall_targets stands apart and only maps
 * ids to indices.
 */
#include "storage/cleanup.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "install/busy.hpp"
#include "util/job.hpp"

namespace storage {

namespace fs = std::filesystem;

// A listed id that occurs twice yields its index twice. For listed {"b", "x", "a"} and app_ids
// {"a", "b"} the result is {1, 0}.
std::vector<std::size_t> uninstall_targets(const std::vector<std::string>& listed, const std::vector<std::string>& app_ids)
{
    std::vector<std::size_t> targets;
    for (const auto& id : listed) {
        for (std::size_t index = 0; index < app_ids.size(); ++index) {
            if (app_ids[index] == id) {
                targets.push_back(index);
                break;
            }
        }
    }
    return targets;
}

std::optional<std::vector<Leftover>> begin_cleanup(const ScanHandle& slot, bool job_in_flight)
{
    if (job_in_flight) return std::nullopt;
    std::lock_guard lock(slot->mutex);
    // The test and the setting of the flag share one lock, so two callers can't both claim the
    // same result.
    if (slot->state.deleting || !slot->state.leftovers.ready()) return std::nullopt;
    slot->state.deleting = true;
    return *slot->state.leftovers.value();
}

std::set<std::string> staging_apps(const std::vector<Leftover>& leftovers, const std::optional<fs::path>& install_dir)
{
    std::set<std::string> apps;
    if (!install_dir) return apps;
    for (const auto& leftover : leftovers) {
        // Only direct children of the install folder count, which leaves out the temporary folders
        // in the same list.
        if (leftover.path.parent_path() != *install_dir) continue;
        std::string name = leftover.path.filename().string();
        // Six characters are the shortest possible name: the dot, one character of id and the four
        // of the ending.
        if (name.size() < 6 || name.front() != '.') continue;
        if (!name.ends_with("-new") && !name.ends_with("-old")) continue;
        // Drops the dot and the ending: ".foo-new" has 8 characters, so 3 are taken from position
        // 1, giving "foo". An app with both folders enters the set once and is therefore locked
        // once.
        apps.insert(name.substr(1, name.size() - 5));
    }
    return apps;
}

void print_error_line(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

namespace {

// The failure text, or none when the entry is gone or was deleted.
std::optional<std::string> delete_one(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::generic_category().message(errno);
    }
    // The scan found only our own entries; one that changed hands since is left alone.
    if (info.st_uid != ::geteuid()) return std::generic_category().message(EPERM);
    std::error_code ec;
    // remove_all never follows a link, inside the folder or at its top.
    if (S_ISDIR(info.st_mode)) {
        fs::remove_all(path, ec);
    } else {
        fs::remove(path, ec);
    }
    // An entry that vanished after the lstat counts as deleted.
    if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
    return std::nullopt;
}

} // namespace

void delete_leftovers(const std::vector<Leftover>& leftovers, const std::optional<fs::path>& install_dir,
                      const ScanHandle& slot, const util::Repaint* gui, const ErrorLine& error)
{
    try {
        // All locks are taken before the first deletion and held until the try block ends. If
        // taking one throws, nothing has been deleted yet.
        std::vector<install::AppLock> locks;
        for (const auto& app : staging_apps(leftovers, install_dir)) locks.push_back(install::lock_app(app));
        for (const auto& leftover : leftovers) {
            if (auto failure = delete_one(leftover.path)) {
                error(fmt::format("couldn't delete {}: {}", leftover.path.string(), *failure));
            }
        }
    } catch (const std::exception& e) {
        // The error callback may throw as well, and that must not skip the reset of the slot
        // below.
        try {
            error(fmt::format("clean-up stopped: {}", e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
    {
        // Reached after success and failure alike. If the flag stayed set, begin_cleanup would
        // refuse every later request.
        std::lock_guard lock(slot->mutex);
        slot->state = ScanState{};
    }
    if (gui) gui->request_repaint();
}

void start_cleanup(const ScanHandle& slot, bool job_in_flight, std::optional<fs::path> install_dir,
                   util::Repaint gui)
{
    auto leftovers = begin_cleanup(slot, job_in_flight);
    if (!leftovers) return;
    util::start_job("cleaning up leftovers",
                    [leftovers = std::move(*leftovers), install_dir = std::move(install_dir), slot, gui = std::move(gui)] {
                        try {
                            delete_leftovers(leftovers, install_dir, slot, &gui);
                        } catch (...) {
                        }
                    });
}

} // namespace storage
