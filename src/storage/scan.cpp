/*
 * Finds folders left behind by launcher processes that have ended and by interrupted installs, and
 * measures them. start_scan marks the slot as scanning through begin_scan and runs run_scan in a
 * job; find_leftovers gathers the paths without touching the slot, and the outcome is stored under
 * the slot's mutex. Anything doubtful, such as a name that doesn't parse or a process that may be
 * alive, keeps an entry off the list, because the clean-up deletes what is listed.
 */
#include "storage/scan.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <utility>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "disk/sizes.hpp"
#include "install/names.hpp"
#include "util/job.hpp"

namespace storage {

namespace fs = std::filesystem;

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The unique part mkdtemp puts after the name's prefix: six letters or digits.
bool unique_suffix(std::string_view text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::optional<std::uint32_t> parse_pid(std::string_view text)
{
    // from_chars accepts no plus sign, so a single leading one is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too large for 32 bits, such as 4294967296, give none instead of a wrapped pid.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "{…}-{pid}-{n}": the pid when the last part is a counter or "repair".
std::optional<std::uint32_t> owner_of_plain(std::string_view name)
{
    // Reads from the right: "ovra-launcher-4711-3" splits off "3", then takes 4711 from after the
    // dash before it.
    auto last_dash = name.rfind('-');
    if (last_dash == std::string_view::npos) return std::nullopt;
    std::string_view last = name.substr(last_dash + 1);
    if (last != "repair" && !all_digits(last)) return std::nullopt;
    std::string_view rest = name.substr(0, last_dash);
    auto pid_dash = rest.rfind('-');
    if (pid_dash == std::string_view::npos) return std::nullopt;
    return parse_pid(rest.substr(pid_dash + 1));
}

// Own entries only, and never a symbolic link: what the clean-up may delete.
bool deletable_entry(const fs::path& path)
{
    // lstat looks at the link itself; stat would report the owner and type of its target.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) return false;
    return info.st_uid == ::geteuid();
}

// A folder that isn't there has no entries; an entry that can't be read is skipped by the caller.
util::Result<std::vector<fs::path>> list_folder(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return entries;
    // A failed increment ends the loop, and the entries read so far are dropped in favour of the
    // error.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return util::failf("Couldn't look for leftovers in {}: {}.", folder.string(), ec.message());
    return entries;
}

} // namespace

ScanState read_scan(const ScanHandle& slot)
{
    std::lock_guard lock(slot->mutex);
    return slot->state;
}

bool process_alive(std::uint32_t pid)
{
    // A larger value would turn negative as a pid_t, and kill takes negative numbers as process
    // groups.
    if (pid > 2'147'483'647u) return false;
    // Signal 0 delivers nothing and only checks that the target exists. Pid 0 means the caller's
    // own group, so it counts as alive.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    // EPERM means the process exists but belongs to someone else.
    return errno == EPERM;
}

std::optional<std::uint32_t> temp_dir_owner(std::string_view name)
{
    if (!name.starts_with("ovra-launcher-") && !name.starts_with("ovra-depth-")) return std::nullopt;
    // Folders are made with a unique suffix after "{pid}-{n}"; the bare form is matched as well.
    auto last_dash = name.rfind('-');
    // "ovra-launcher-4711-3-aB3xYz" loses its last part here, and the rest yields 4711.
    if (last_dash != std::string_view::npos && unique_suffix(name.substr(last_dash + 1))) {
        if (auto pid = owner_of_plain(name.substr(0, last_dash))) return pid;
    }
    // Also catches bare names whose last part merely looks like a suffix. In
    // "ovra-launcher-4711-123456" removing the six digits leaves "launcher" in the pid's place,
    // which doesn't parse, so the whole name is tried and gives 4711. "repair" has six letters and
    // takes the same way.
    return owner_of_plain(name);
}

std::vector<fs::path> staging_leftovers(const std::vector<fs::path>& entries, const std::set<std::string>& app_ids)
{
    std::vector<fs::path> kept;
    for (const auto& entry : entries) {
        std::string name = entry.filename().string();
        if (name.size() < 6 || name.front() != '.') continue;
        if (!name.ends_with("-new") && !name.ends_with("-old")) continue;
        std::string id = name.substr(1, name.size() - 5);
        // The id must be a known app, so other hidden folders with such an ending stay untouched.
        if (app_ids.contains(id)) kept.push_back(entry);
    }
    return kept;
}

// Either folder failing to list fails the whole scan, so a partial list is never returned as
// complete. Without an install folder only the temporary one is searched.
util::Result<std::vector<fs::path>> find_leftovers(const ScanInput& input, const ProcessProbe& alive)
{
    auto temp_entries = list_folder(input.temp_dir);
    if (!temp_entries) return std::unexpected(std::move(temp_entries.error()));
    std::vector<fs::path> kept;
    for (const auto& entry : *temp_entries) {
        std::string name = entry.filename().string();
        auto owner = temp_dir_owner(name);
        // This process's own folders may be in use and are skipped.
        if (!owner || *owner == input.own_pid) continue;
        // A pid since reused by another process also counts as alive; the folder then stays until
        // a later scan.
        if (alive(*owner)) continue;
        if (deletable_entry(entry)) kept.push_back(entry);
    }
    if (input.install_dir) {
        auto install_entries = list_folder(*input.install_dir);
        if (!install_entries) return std::unexpected(std::move(install_entries.error()));
        for (auto& entry : staging_leftovers(*install_entries, input.app_ids)) {
            if (deletable_entry(entry)) kept.push_back(std::move(entry));
        }
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(kept.begin(), kept.end());
    return kept;
}

fs::path system_temp_dir()
{
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : dir;
}

void run_scan(const ScanInput& input, const ScanHandle& slot, const util::Repaint* gui, const ProcessProbe& alive)
{
    // Starts out as a success with an empty list, which the loop fills. An exception part way
    // replaces it, so measured entries are not kept beside an error.
    util::Result<std::vector<Leftover>> outcome;
    try {
        if (auto paths = find_leftovers(input, alive)) {
            for (auto& path : *paths) {
                // Measured in a statement of its own because the next line moves the path away.
                std::uint64_t bytes = disk::measure_dir(path);
                outcome->push_back({std::move(path), bytes});
            }
        } else {
            outcome = std::unexpected(std::move(paths.error()));
        }
    } catch (const std::exception& e) {
        outcome = util::failf("The leftover scan stopped: {}.", e.what());
    } catch (...) {
        outcome = util::fail("The leftover scan stopped.");
    }
    if (!outcome) fmt::print(stderr, "leftover scan failed: {}\n", outcome.error().message());
    {
        // Searching and measuring are finished by now, so the mutex is held only for the hand-over
        // and readers don't wait on the disk.
        std::lock_guard lock(slot->mutex);
        if (outcome) {
            slot->state.leftovers.succeed(std::move(*outcome));
        } else {
            slot->state.leftovers.fail(outcome.error().message());
        }
    }
    if (gui) gui->request_repaint();
}

bool begin_scan(const ScanHandle& slot)
{
    // The lock spans the busy test, the reset and the begin, so no other caller can change the
    // state in between.
    std::lock_guard lock(slot->mutex);
    if (slot->state.busy()) return false;
    slot->state.leftovers.reset();
    return slot->state.leftovers.begin();
}

void start_scan(const ScanHandle& slot, std::optional<fs::path> install_dir, std::set<std::string> app_ids,
                util::Repaint gui)
{
    // Must come before the job starts: a refused scan returns here without starting a job.
    if (!begin_scan(slot)) return;
    ScanInput input{system_temp_dir(), std::move(install_dir), static_cast<std::uint32_t>(::getpid()),
                    std::move(app_ids)};
    // The job owns its input and its copies of slot and gui, since start_scan may have returned
    // before it runs.
    util::start_job("scanning storage", [input = std::move(input), slot, gui = std::move(gui)] {
        try {
            run_scan(input, slot, &gui);
        } catch (...) {
        }
    });
}

} // namespace storage
