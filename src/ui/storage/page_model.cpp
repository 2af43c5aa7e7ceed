/*
 * Turns the core's app list, the measured sizes, the play times and the running apps into the
 * values the storage page draws, without changing any of them. The rows are built and sorted
 * first, and a row's place in that order becomes its slot. The slot then picks the colour, so the
 * bar and its legend agree as long as both work from the same rows.
 */
#include "ui/storage/page.hpp"

#include <algorithm>
#include <cmath>

#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace storage {

// `index` has to be a valid place in the core's app list. A job under way decides at once;
// otherwise the app counts as busy only while it runs.
bool row_busy(const View& view, std::size_t index)
{
    const auto& entry = view.core.apps[index];
    const auto& job = entry.job;
    if (job.is<launcher::InstallJob::Downloading>() || job.is<launcher::InstallJob::Installing>() ||
        job.is<launcher::InstallJob::Uninstalling>()) {
        return true;
    }
    return view.core.presence.is_running(entry.app.id);
}

std::vector<StorageRow> page_rows(const View& view)
{
    std::vector<RowSource> sources;
    sources.reserve(view.core.apps.size());
    for (std::size_t i = 0; i < view.core.apps.size(); ++i) {
        const std::string& id = view.core.apps[i].app.id;
        RowSource source;
        // The place in the full app list is kept because apps that are not installed are skipped:
        // with the middle one of three missing, the sources refer to 0 and 2.
        source.app = i;
        source.id = id;
        source.installed = view.core.installed_version(i).has_value();
        if (!source.installed) continue;
        if (auto measured = view.sizes.measured(id)) {
            source.measured_bytes = measured->bytes;
            source.installed_at = measured->installed_at;
        }
        if (auto played = view.core.state.playtime.find(id); played != view.core.state.playtime.end()) {
            source.last_played = played->second.last_played;
        }
        source.busy = row_busy(view, i);
        sources.push_back(std::move(source));
    }
    auto rows = installed_rows(sources);
    // Sizes of 5 GB, unknown and 9 GB come out as 9 GB, 5 GB, unknown. Names decide between equal
    // sizes and among unmeasured rows.
    std::stable_sort(rows.begin(), rows.end(), [&](const StorageRow& a, const StorageRow& b) {
        if (a.measured != b.measured) return a.measured;
        if (a.measured && a.bytes != b.bytes) return a.bytes > b.bytes;
        return view.core.apps[a.app].app.name < view.core.apps[b.app].app.name;
    });
    // Slots are given after the sort, so an app's colour follows its rank and can change when
    // sizes do.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].slot = i;
    return rows;
}

std::optional<DiskFigures> shown_disk_figures(const View& view)
{
    if (!view.storage.disk_cache.measured_at) return std::nullopt;
    return view.storage.disk_cache.figures;
}

std::uint32_t chosen_unused_days(const View& view)
{
    return view.core.state.unused_days.value_or(default_unused_days);
}

// Slot 7 takes the palette's entry 1, faded.
ImU32 slot_colour(std::size_t slot)
{
    ImU32 colour = ui::style::storage_apps[slot % 6];
    if (slot < 6) return colour;
    // Past the sixth slot the colours come round again at 70 %.
    return ui::style::blend(ui::style::transparent, colour, 0.7);
}

std::vector<BarSegment> bar_segments(const std::vector<StorageRow>& rows, std::uint64_t apps_total)
{
    std::vector<BarSegment> segments;
    // At least 1 to keep the division defined. Rows of 6 and 2 bytes with a total of 8 give 0.75
    // and 0.25.
    double total = static_cast<double>(std::max<std::uint64_t>(apps_total, 1));
    for (const auto& row : rows) {
        if (!row.measured) continue;
        segments.push_back({static_cast<double>(row.bytes) / total, slot_colour(row.slot)});
    }
    return segments;
}

} // namespace storage
