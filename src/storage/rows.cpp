/*
 * Turns what is known of each app into rows for display and picks the apps that have gone unused.
 * Times are seconds since the epoch and `now` comes from the caller, so the results depend on the
 * arguments alone.
 */
#include "storage/rows.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace storage {

std::string relative_age(std::int64_t now, std::int64_t then)
{
    if (then <= 0) return "Never";
    std::int64_t elapsed = 0;
    if (now > then) {
        // then > 0, so now - then cannot overflow.
        elapsed = now - then;
    }
    std::int64_t days = elapsed / 86'400;
    auto plural = [](std::int64_t n, const char* unit) { return fmt::format("{} {}s ago", n, unit); };
    // A `then` in the future leaves elapsed at 0 and also reads "Today".
    if (days == 0) return "Today";
    if (days == 1) return "Yesterday";
    if (days < 14) return plural(days, "day");
    // The limits keep each count at two or more, so the plural is right: 14 days give 2 weeks, 60
    // days 2 months, 730 days 2 years. Just below them, 59 days give 8 weeks and 364 days 12
    // months.
    if (days < 60) return plural(elapsed / 604'800, "week");
    if (days < 365) return plural(elapsed / 2'592'000, "month");
    if (days < 730) return fmt::format("1 {} ago", "year");
    return plural(elapsed / 31'536'000, "year");
}

std::vector<StorageRow> installed_rows(const std::vector<RowSource>& sources)
{
    std::vector<StorageRow> rows;
    for (const auto& source : sources) {
        if (!source.installed) continue;
        StorageRow row;
        row.measured = source.measured_bytes.has_value();
        row.bytes = source.measured_bytes.value_or(0);
        row.played = source.last_played > 0;
        row.last_played = source.last_played;
        row.installed_at = source.installed_at;
        row.app = source.app;
        row.id = source.id;
        // Counts only the rows kept so far, unlike `app`, which still refers to the full app list.
        row.slot = rows.size();
        row.busy = source.busy;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::size_t> unused_apps(const std::vector<StorageRow>& rows, std::int64_t now, std::uint32_t days)
{
    // With `now` at zero or above, even the largest `days` can't overflow the subtraction below.
    if (now < 0) now = 0;
    std::int64_t cutoff = now - static_cast<std::int64_t>(days) * 86'400;
    std::vector<const StorageRow*> picked;
    for (const auto& row : rows) {
        if (!row.measured || row.busy) continue;
        // Once an app has been played, its install time no longer matters. One never played and
        // without an install time is not picked.
        bool old = row.played ? row.last_played <= cutoff : (row.installed_at && *row.installed_at <= cutoff);
        if (old) picked.push_back(&row);
    }
    std::stable_sort(picked.begin(), picked.end(), [](const StorageRow* a, const StorageRow* b) {
        // Ids break ties, so equal sizes come out in the same order each time.
        if (a->bytes != b->bytes) return a->bytes > b->bytes;
        return a->id < b->id;
    });
    std::vector<std::size_t> apps;
    for (const auto* row : picked) apps.push_back(row->app);
    return apps;
}

std::optional<std::uint32_t> stored_unused_days(std::uint32_t days)
{
    if (days == default_unused_days) return std::nullopt;
    return days;
}

} // namespace storage
