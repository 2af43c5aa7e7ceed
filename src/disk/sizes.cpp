/*
 * Measures how much disk space an app's folder takes, formats sizes for display and remembers the
 * results in a JSON file. Copies of a cache handle share one state object, whose main mutex guards
 * the map of records and the set of running measurements. A request first compares the stored root
 * and folder time, then registers the app and starts a job. The job walks the folder, stores the
 * record, saves the file, and only then clears the app from the set and wakes the waiters. Saving
 * uses a second mutex, which is taken before the main one.
 */
#include "disk/sizes.hpp"

// Sections: sizes and times; the file; the cache and its measuring threads.

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "json/json.hpp"
#include "util/fs.hpp"
#include "util/job.hpp"

namespace disk {

namespace fs = std::filesystem;

// ---- Sizes and times ----------------------------------------------------------------------

std::string format_size(std::uint64_t bytes)
{
    if (bytes < 1000) return fmt::format("{} B", bytes);
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    double x = static_cast<double>(bytes) / 1000.0;
    // The loop stops at TB, so larger sizes keep growing in that unit: 10^15 bytes ends as "1000
    // TB".
    while (x >= 1000.0 && unit < 3) {
        x /= 1000.0;
        ++unit;
    }
    // fmt rounds the exact binary value, an exact tie to the even digit.
    if (x < 100.0) {
        std::string text = fmt::format("{:.1f}", x);
        // 99,960 bytes is 99.96 KB, which one decimal rounds to "100.0"; it is shown as "100 KB"
        // to match the whole numbers used from 100 up.
        if (text == "100.0") return fmt::format("100 {}", units[unit]);
        return fmt::format("{} {}", text, units[unit]);
    }
    // Without this step 999,500 bytes would print as "1000 KB"; it becomes "1.0 MB" instead. TB
    // has no next unit, so there the number is printed as it is.
    if (x >= 999.5 && unit < 3) return fmt::format("1.0 {}", units[unit + 1]);
    return fmt::format("{:.0f} {}", x, units[unit]);
}

// Walks with its own stack instead of recursion, so a deep tree does not use up the thread's call
// stack. Folders add nothing themselves, only what is in them. An entry that can't be read is
// skipped, so the total may come out low but the walk goes on. A file with two hard links in the
// tree is counted twice.
std::uint64_t measure_dir(const fs::path& path)
{
    std::uint64_t total = 0;
    std::vector<fs::path> stack{path};
    while (!stack.empty()) {
        fs::path here = std::move(stack.back());
        stack.pop_back();
        struct stat info{};
        // A link to a folder fails the directory test below, so the walk can't loop or leave the
        // tree. This holds for the starting path too: a root that is itself a link gives only the
        // link's own size.
        if (::lstat(here.c_str(), &info) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            total += static_cast<std::uint64_t>(info.st_size);
            continue;
        }
        DIR* dir = ::opendir(here.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // Pushing these two would walk the same folder again without end, or climb to its
            // parent.
            if (name == "." || name == "..") continue;
            stack.push_back(here / name);
        }
        ::closedir(dir);
    }
    return total;
}

std::optional<std::int64_t> folder_mtime(const fs::path& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

namespace {

// The status-change time, which the system sets itself; a program can set a modification time
// freely but not this one.
std::optional<std::int64_t> change_time(const fs::path& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_ctim.tv_sec);
}

// Equal component by component, so "a/b/" and "a/b" are one folder.
bool same_folder(const fs::path& a, const fs::path& b)
{
    // A trailing slash shows up as an empty last component, which is dropped here. Only the text
    // is compared: "a/./b" and "a/b", or a link and its target, still count as different folders.
    auto components = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& part : p) {
            if (!part.empty()) out.push_back(part);
        }
        return out;
    };
    return components(a) == components(b);
}

} // namespace

// ---- The file -----------------------------------------------------------------------------

namespace {

// A record takes about a hundred bytes: this is room for tens of thousands of apps.
constexpr std::uint64_t max_file_bytes = 16'000'000;

} // namespace

const json::Record<Measured>& measured_reader()
{
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe. A record may lack installed_at, but not the other three keys.
    static const json::Record<Measured> reader{"struct Measured", {
        json::required("bytes", &Measured::bytes),
        json::required("root", &Measured::root, json::custom<fs::path>([](json::Cursor& cursor) -> util::Result<fs::path> {
            auto text = cursor.text();
            if (!text) return std::unexpected(text.error());
            return fs::path(std::move(*text));
        })),
        json::required("mtime", &Measured::mtime),
        json::optional_defaulted("installed_at", &Measured::installed_at),
    }};
    return reader;
}

util::Result<std::string> SizeCache::serialize(const std::vector<std::pair<std::string, Measured>>& records)
{
    json::Writer out(json::Writer::Style::Compact);
    out.begin_object();
    for (const auto& [app, m] : records) {
        out.key(app).begin_object();
        out.member("bytes", m.bytes);
        // The path goes out as its raw bytes, and a root that is not UTF-8 shows up as the error
        // returned by finish().
        out.member("root", m.root.native());
        out.member("mtime", m.mtime);
        // Without a change time the key is left out, which the reader accepts.
        if (m.installed_at) out.member("installed_at", *m.installed_at);
        out.end_object();
    }
    out.end_object();
    return out.finish();
}

// ---- The cache ----------------------------------------------------------------------------

struct SizeCache::Shared {
    // Guards sizes and measuring. It is held for short map operations and released during folder
    // walks and file writes; path is const and needs no lock.
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::unordered_map<std::string, Measured> sizes;
    // Apps from the moment measure registers them until their job ends or fails to start. Empty
    // means idle.
    std::set<std::string> measuring;
    const std::optional<fs::path> path;
    std::mutex save_mutex; // one save writes and renames before the next begins

    explicit Shared(std::optional<fs::path> file) : path(std::move(file)) {}
};

SizeCache SizeCache::load(std::optional<fs::path> path)
{
    auto shared = std::make_shared<Shared>(path);
    if (path) {
        if (auto text = util::read_file(*path, max_file_bytes)) {
            // The parsed map is moved in only as a whole, so a damaged file can't leave a partial
            // cache. No lock is needed, since no other handle to this state exists yet.
            if (auto sizes = json::read(*text, json::map<std::unordered_map<std::string, Measured>>(measured_reader()))) {
                shared->sizes = std::move(*sizes);
            }
        }
    }
    return SizeCache(std::move(shared));
}

std::optional<Measured> SizeCache::measured(const std::string& app) const
{
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->sizes.find(app);
    if (found == shared_->sizes.end()) return std::nullopt;
    // Returns a copy, because another thread may replace or erase the record once the lock is
    // gone.
    return found->second;
}

bool SizeCache::has_size(const std::string& app) const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->sizes.contains(app);
}

// Apps without a record add nothing, so the sum can be short while measurements run; an app listed
// twice counts twice.
std::uint64_t SizeCache::total(const std::vector<std::string>& apps) const
{
    std::lock_guard lock(shared_->mutex);
    std::uint64_t sum = 0;
    for (const auto& app : apps) {
        if (auto found = shared_->sizes.find(app); found != shared_->sizes.end()) sum += found->second.bytes;
    }
    return sum;
}

bool SizeCache::is_measuring(const std::string& app) const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->measuring.contains(app);
}

void SizeCache::ensure_measured(const std::string& app, const fs::path& root, const util::Repaint& gui) const
{
    std::optional<Measured> stored = measured(app);
    if (stored && same_folder(stored->root, root)) {
        const auto time = folder_mtime(root); // outside the lock: one metadata call
        // A folder's own time changes when entries directly in it are added, removed or renamed,
        // not when a file deeper down grows. For that case callers have measure, which skips this
        // test.
        if (time && *time == stored->mtime) return;
    }
    measure(app, root, gui);
}

void SizeCache::measure(const std::string& app, const fs::path& root, const util::Repaint& gui) const
{
    {
        std::lock_guard lock(shared_->mutex);
        // Testing and inserting happen in one step under the lock, so two callers can't both start
        // a job for the same app.
        if (!shared_->measuring.insert(app).second) return; // the running measurement wins
    }
    util::JobOptions options;
    // Only reached when no thread could start (the job catches its own failures).
    options.on_failure = [shared = shared_, app](const std::string& sentence) {
        std::fprintf(stderr, "warning: couldn't start measuring %s: %s\n", app.c_str(), sentence.c_str());
        std::lock_guard lock(shared->mutex);
        // Does the cleanup that measure_job would have done. Otherwise the app would stay marked,
        // later calls to measure would return at once and wait_idle_for would run into its
        // timeout.
        shared->measuring.erase(app);
        shared->idle.notify_all();
    };
    // The job gets its own copies of the handle and arguments, so the shared state stays alive
    // even if the caller's handle is gone first.
    util::start_job("measuring " + app, std::bind_front(measure_job, *this, app, root, gui), std::move(options));
}

void SizeCache::measure_job(SizeCache cache, std::string app, fs::path root, util::Repaint gui)
{
    try {
        Measured record;
        record.bytes = measure_dir(root);
        record.mtime = folder_mtime(root).value_or(0);
        record.installed_at = change_time(root);
        // Moved last, because the three calls above still read root.
        record.root = std::move(root);
        {
            std::lock_guard lock(cache.shared_->mutex);
            cache.shared_->sizes.insert_or_assign(app, std::move(record));
        }
        // Saved while the app is still marked as measuring, so when wait_idle_for reports idle,
        // the job's attempt to write the file is over as well.
        cache.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "warning: measuring %s failed: %s\n", app.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "warning: measuring %s failed\n", app.c_str());
    }
    {
        std::lock_guard lock(cache.shared_->mutex);
        // Reached after success and failure alike, since both catch blocks fall through to here.
        cache.shared_->measuring.erase(app);
    }
    cache.shared_->idle.notify_all();
    gui.request_repaint();
}

void SizeCache::forget(const std::string& app) const
{
    bool removed = false;
    {
        std::lock_guard lock(shared_->mutex);
        removed = shared_->sizes.erase(app) > 0;
    }
    // Called after the block has released the mutex: save locks it again, and std::mutex can't be
    // locked twice by one thread.
    if (removed) save();
}

void SizeCache::save() const
{
    if (!shared_->path) return;
    const fs::path& path = *shared_->path;
    // Taken before the records are copied. If the copy came first, a slow save could write its
    // older records over those of a newer one.
    std::lock_guard saving(shared_->save_mutex);
    std::vector<std::pair<std::string, Measured>> records;
    {
        std::lock_guard lock(shared_->mutex);
        // Copies the records so that the disk work below doesn't block threads that only want to
        // read a size.
        records.assign(shared_->sizes.begin(), shared_->sizes.end());
    }
    auto text = serialize(records);
    if (!text) return;
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    // Gives "sizes.json.tmp" beside the target. In the same folder the rename stays on one file
    // system and replaces the old file in one step, so a reader finds either the old text or the
    // new one.
    temp.replace_extension("json.tmp");
    // A failed write or rename removes the temporary file: on a full disk it would only hold the
    // space the next save needs. The older sizes.json stays either way.
    if (!util::write_file(temp, *text)) {
        fs::remove(temp, ec);
        return;
    }
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
}

bool SizeCache::wait_idle_for(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(shared_->mutex);
    // The condition is tested under the lock before the first wait and after each wake, so an idle
    // cache returns at once and a spurious wake does no harm.
    return shared_->idle.wait_for(lock, timeout, [&] { return shared_->measuring.empty(); });
}

} // namespace disk
