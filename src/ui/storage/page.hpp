#pragma once
// The storage page and the "Not enough disk space" and "free-up" windows (what the storage
// actions do is the core's: main/storage_actions.hpp).
//
// Sections: page entry points; what the page reads of the application (rows, figures); the bar.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "main/storage_actions.hpp"
#include "ui/actions.hpp"
#include "storage/actions.hpp"
#include "storage/disk.hpp"
#include "storage/rows.hpp"
#include "storage/scan.hpp"
#include "storage/state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}
namespace depthgen {
class DepthTools;
}
namespace disk {
class SizeCache;
}

namespace storage {

// What the page and its windows read: the core, the measured sizes, the storage records (the
// parked install, the free-up list, the disk figures, the leftover scan), the depth tools, and the
// app whose uninstall confirmation is open.
struct View {
    const launcher::CoreView& core;
    const disk::SizeCache& sizes;
    const StorageState<ui::UiAction>& storage;
    const depthgen::DepthTools& depth_tools;
    const std::optional<std::string>& uninstall_prompt;
};

// ---- Page entry points --------------------------------------------------------------------

// The central area while the storage page is selected.
void draw_page(const View& view, const toolkit::Context& ctx, ui::Actions& actions);
// Once per frame: the low-disk window while an install is parked, else the free-up window while
// an uninstall of several apps waits for its answer.
void draw_dialogs(const View& view, const toolkit::Context& ctx, ui::Actions& actions);

// The parts of the page, for the entry above and for tests.
void draw_body(const View& view, const toolkit::Context& ctx, const std::vector<StorageRow>& rows,
               const std::optional<DiskFigures>& figures, ui::Actions& actions);
void draw_disk_card(const View& view, const toolkit::Context& ctx, const std::vector<StorageRow>& rows,
                    const std::optional<DiskFigures>& figures);
// One 64-point row of the installed list, with its uninstall controls and confirmation;
// `largest` scales the size bar.
void draw_list_row(const View& view, const toolkit::Context& ctx, const StorageRow& row,
                   std::uint64_t largest, ui::Actions& actions);
// The "Free up space" card: `unused` are app indices in display order, `scan` the leftover slot's
// state as this frame read it.
void draw_free_up(const std::vector<std::size_t>& unused, const View& view, const toolkit::Context& ctx,
                  std::uint32_t days, ui::Actions& actions, const ScanState& scan);

// ---- What the page reads -----------------------------------------------

// Running, or downloading, installing or uninstalling.
bool row_busy(const View& view, std::size_t index);
// One row per installed app in page order (measured by size, then by name), slots set.
std::vector<StorageRow> page_rows(const View& view);
// What the page draws: the figures the core's frame step last measured (storage::prepare_page;
// none before it ran); reads no disk.
std::optional<DiskFigures> shown_disk_figures(const View& view);
std::uint32_t chosen_unused_days(const View& view);

// ---- The bar ------------------------------------------------------------------------------

// The per-app palette by slot; faded from slot 6 on.
ImU32 slot_colour(std::size_t slot);

struct BarSegment {
    double fraction = 0;
    ImU32 colour = 0;
    bool operator==(const BarSegment&) const = default;
};
// One segment per measured row in row order; unmeasured rows keep their slot but give none.
std::vector<BarSegment> bar_segments(const std::vector<StorageRow>& rows, std::uint64_t apps_total);
// A rounded track of the full available width with the segments laid from the left.
void draw_bar(const std::vector<BarSegment>& segments, ImU32 track, float height);

} // namespace storage
