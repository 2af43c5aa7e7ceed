#pragma once
// One row per installed app for the storage page and the free-up card, the apps not played
// lately, and the "how long ago" text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace storage {

// "Never", "Today", "Yesterday", "{} days ago", … "1 year ago", "{} years ago".
std::string relative_age(std::int64_t now, std::int64_t then);

// What the application object knows of one app of the app list.
struct RowSource {
    std::size_t app = 0;             // index into the app list
    std::string id;
    bool installed = false;          // recorded in State.installed with its folder still there
    std::optional<std::uint64_t> measured_bytes; // the size cache's Measured record, when any
    std::optional<std::int64_t> installed_at;
    std::int64_t last_played = 0;    // PlayTime.last_played, 0 when never
    bool busy = false;               // running, or downloading, installing or uninstalling
};

struct StorageRow {
    bool measured = false;
    std::uint64_t bytes = 0;
    bool played = false;
    std::int64_t last_played = 0;
    std::optional<std::int64_t> installed_at;
    std::size_t app = 0;
    std::string id;
    std::size_t slot = 0;
    bool busy = false;
};

// In app list order; `slot` is set by the page after it sorts.
std::vector<StorageRow> installed_rows(const std::vector<RowSource>& sources);

// App indices of measured, idle apps last played (or, never played, installed) at least `days`
// days before `now`; largest first, equal sizes by app id.
std::vector<std::size_t> unused_apps(const std::vector<StorageRow>& rows, std::int64_t now, std::uint32_t days);

constexpr std::uint32_t default_unused_days = 60;
// What State.unused_days stores for a chosen number of days: none for the default.
std::optional<std::uint32_t> stored_unused_days(std::uint32_t days);

} // namespace storage
