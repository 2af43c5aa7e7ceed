#pragma once
// Install sizes: measured on worker threads, kept in a shared cache, remembered in sizes.json
// (compact JSON, app id → Measured). A folder is walked again only when it moved, its time
// changed, or a caller forces it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "util/repaint.hpp"
#include "util/error.hpp"

namespace disk {

// One app's measurement.
struct Measured {
    std::uint64_t bytes = 0;
    std::filesystem::path root;              // the folder measured
    std::int64_t mtime = 0;                  // of root itself, Unix seconds; 0 when unreadable
    std::optional<std::int64_t> installed_at; // ctime of root at measuring time
    bool operator==(const Measured&) const = default;
};

// "999 B", "1.0 KB", "12.3 MB", "1000 TB": 1000-based units.
std::string format_size(std::uint64_t bytes);
// Total size of everything under the path; symlinks count as themselves and are never followed.
std::uint64_t measure_dir(const std::filesystem::path& path);
// Modification time of the path itself (no link followed), 0 before 1970; none when unreadable.
std::optional<std::int64_t> folder_mtime(const std::filesystem::path& path);

const json::Record<Measured>& measured_reader();

// A cheaply copied handle; copies share one cache.
class SizeCache {
public:
    // The records of sizes.json; any problem with the file gives an empty cache, silently. No
    // path: nothing is ever written.
    static SizeCache load(std::optional<std::filesystem::path> path);

    std::optional<Measured> measured(const std::string& app) const;
    bool has_size(const std::string& app) const;
    std::uint64_t total(const std::vector<std::string>& apps) const;
    bool is_measuring(const std::string& app) const;

    // Measures unless the stored record has the same root and an unchanged, readable folder time.
    void ensure_measured(const std::string& app, const std::filesystem::path& root, const util::Repaint& gui) const;
    // Starts a measuring thread unless one already runs for the app.
    void measure(const std::string& app, const std::filesystem::path& root, const util::Repaint& gui) const;
    // Removes the app's record, saving when there was one.
    void forget(const std::string& app) const;
    // Writes sizes.json through sizes.json.tmp; failures leave the old file.
    void save() const;

    // Waits until no measuring thread runs, at most `timeout`; true when none runs.
    bool wait_idle_for(std::chrono::milliseconds timeout) const;

    // The compact text of these records; fails for a root that is not UTF-8.
    static util::Result<std::string> serialize(const std::vector<std::pair<std::string, Measured>>& records);

private:
    struct Shared;
    explicit SizeCache(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    static void measure_job(SizeCache cache, std::string app, std::filesystem::path root, util::Repaint gui);
    std::shared_ptr<Shared> shared_;
};

} // namespace disk
