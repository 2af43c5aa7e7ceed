// The storage page: the disk card, the free-up card and one row per installed app.
//
// Sections: entry and body; disk card; the bar; list rows and their uninstall controls.

#include "ui/storage/page.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/storage/draw.hpp"

namespace storage {

namespace {

namespace d = draw;

// Sums the measured rows only, so while a size is outstanding the result is a partial sum; callers
// check any_unmeasured before they print it as the total.
std::uint64_t apps_total(const std::vector<StorageRow>& rows)
{
    std::uint64_t total = 0;
    for (const auto& row : rows) {
        if (row.measured) total += row.bytes;
    }
    return total;
}

// False for an empty list: with nothing installed the card shows a size of zero rather than a
// loading placeholder.
bool any_unmeasured(const std::vector<StorageRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const StorageRow& row) { return !row.measured; });
}

// Subtraction held at zero. Unsigned values would wrap instead: 5 less 8 gives 0 here, not a
// number near 2^64.
std::uint64_t sub_floor(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A link-style text: secondary, primary while hovered.
bool text_link(const toolkit::Context& ctx, const char* id, std::string_view text, toolkit::FontId font)
{
    ImVec2 size = ui::text_size(ctx, text, font);
    // The position is taken before the button moves the cursor, and the text is painted after the
    // button because its colour depends on the hover state.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button with a zero side, so both sides are at least 1 even for
    // empty text.
    bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f)));
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), pos, text, font, hovered ? ui::style::text : ui::style::text_secondary);
    return clicked;
}

// ---- Disk card ----------------------------------------------------------------------------

void disk_header(const View& view, const toolkit::Context& ctx, const std::vector<StorageRow>& rows,
                 const std::optional<DiskFigures>& figures)
{
    ImVec2 top = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    const std::uint64_t total = apps_total(rows);

    ImGui::BeginGroup();
    d::text(ctx, "USED BY OVRA APPS", d::semibold(11), ui::style::text_dim);
    d::space(2);
    // A single row without a size swaps the figure for a placeholder, since the sum would be too
    // low.
    if (any_unmeasured(rows)) {
        d::pulse_block(ctx, ImVec2(120, 34), 4);
    } else {
        d::text(ctx, disk::format_size(total), d::bold(28), ui::style::text);
        // Reached only when each row has a size, so the spinner marks a figure that stays on
        // screen while a measurement runs.
        bool measuring = std::any_of(rows.begin(), rows.end(),
                                     [&](const StorageRow& row) { return view.sizes.is_measuring(row.id); });
        if (measuring) {
            ImGui::SameLine(0, 10);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 10);
            ui::spinner(ctx, 16, ui::style::text_secondary);
        }
    }
    d::text(ctx, fmt::format("{} {} installed", rows.size(), rows.size() == 1 ? "app" : "apps"), d::regular(13),
            ui::style::text_secondary);
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group, so this is the bottom of the left column
    // whatever it held.
    float left_bottom = ImGui::GetItemRectMax().y;

    if (!figures) return;
    // The right column is painted right-aligned on the same lines as the left one.
    ImDrawList* list = ImGui::GetWindowDrawList();
    float right = top.x + width;
    float y = top.y;
    // Each call paints one line ending at `right` and moves `y` down past it, so the calls have to
    // run from top to bottom.
    auto right_text = [&](const std::string& text, toolkit::FontId font, ImU32 colour, float gap) {
        ImVec2 size = ui::text_size(ctx, text, font);
        ui::paint_text(ctx, list, ImVec2(right - size.x, y), text, font, colour);
        y += size.y + gap;
    };
    right_text("FREE ON THIS DISK", d::semibold(11), ui::style::text_dim, 2);
    // 1,999,999,999 free bytes are drawn in the danger colour, 2,000,000,000 in the normal one.
    right_text(disk::format_size(figures->install_free), d::bold(28),
               figures->install_free < 2'000'000'000ull ? ui::style::danger : ui::style::text, 0);
    right_text(fmt::format("of {}", disk::format_size(figures->install_total)), d::regular(13), ui::style::text_secondary, 0);
    // Painting on the draw list takes up no layout space. If the right column ends lower than the
    // left, this item claims the difference so that what follows starts below both.
    if (y > left_bottom) ImGui::Dummy(ImVec2(0, y - left_bottom));
}

} // namespace

// ---- Entry and body -----------------------------------------------------------------------

void draw_page(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const auto figures = shown_disk_figures(view);
    auto rows = page_rows(view);
    // The loading pulse needs about 30 frames a second; without it one repaint after five seconds
    // is enough.
    ctx.request_repaint_after(any_unmeasured(rows) ? std::chrono::milliseconds(33)
                                                   : std::chrono::milliseconds(5000));

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, d::item_spacing);
    // BeginChild reads the padding and the background, so both are popped straight after it. The
    // item spacing has to last for the body and is popped after EndChild.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 30));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::transparent);
    ImGui::BeginChild("storage-page", ImGui::GetContentRegionAvail(), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    draw_body(view, ctx, rows, figures, actions);
    d::space(40);
    // Once content has scrolled under the top edge, a 24-point fade covers it, drawn after the
    // body so as to lie over it. The full-screen clip lets the fade span the window's whole width
    // instead of stopping at the content's clip rectangle.
    if (ImGui::GetScrollY() > 0.5f) {
        ImVec2 pos = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->PushClipRectFullScreen();
        ui::vertical_gradient(ImGui::GetWindowDrawList(),
                              {pos, ImVec2(pos.x + ImGui::GetWindowWidth(), pos.y + 24)}, ui::style::free_space,
                              ui::style::with_alpha(ui::style::free_space, 0));
        ImGui::GetWindowDrawList()->PopClipRect();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// The rows and figures come from the caller, so the cards and the list of one frame agree. A click
// on the folder link only queues an action; nothing is opened here.
void draw_body(const View& view, const toolkit::Context& ctx, const std::vector<StorageRow>& rows,
               const std::optional<DiskFigures>& figures, ui::Actions& actions)
{
    d::text(ctx, "Storage", d::bold(30), ui::style::text);
    d::space(4);

    const toolkit::FontId location_font = d::regular(13);
    float width = ImGui::GetContentRegionAvail().x;
    std::string location = fmt::format("Apps install to {}", view.core.install_dir.string());
    // The 140 points held back leave room for the link on the same line, with 120 as the least: a
    // width of 600 gives the path 460, a width of 200 gives it 120.
    d::text(ctx, ui::fit_text(ctx, location, location_font, std::max(width - 140, 120.f)), location_font, ui::style::text_dim);
    ImGui::SameLine(0, 10);
    if (text_link(ctx, "show-install-folder", fmt::format("Show in {}", "folder"), d::semibold(13))) {
        actions.push_back(ui::UiAction::OpenLink{view.core.install_dir.string()});
    }

    d::space(20);
    d::begin_card("disk-card", ui::style::with_alpha(ui::style::card, 220), 14, ImVec2(24, 22));
    draw_disk_card(view, ctx, rows, figures);
    d::end_card();

    d::space(18);
    auto unused = unused_apps(rows, d::now_secs(), chosen_unused_days(view));
    draw_free_up(unused, view, ctx, chosen_unused_days(view), actions, read_scan(view.storage.scan));

    d::space(30);
    d::text(ctx, "Installed apps", d::bold(18), ui::style::text);
    ImGui::SameLine(0, 8);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
    d::text(ctx, fmt::format("{}", rows.size()), d::regular(14), ui::style::text_dim);
    d::space(10);
    if (rows.empty()) {
        d::text(ctx, "Nothing's installed. Apps you install from the Store show up here.", d::regular(14),
                ui::style::text_secondary);
        return;
    }
    // Starts at 1 so that the scale handed to draw_list_row is not zero when the sizes are.
    std::uint64_t largest = 1;
    for (const auto& row : rows) largest = std::max(largest, row.bytes);
    for (const auto& row : rows) draw_list_row(view, ctx, row, largest, actions);
}

// Without disk figures only the upper bar gives way to a message; the per-app part below needs no
// figures and is still drawn.
void draw_disk_card(const View& view, const toolkit::Context& ctx, const std::vector<StorageRow>& rows,
                    const std::optional<DiskFigures>& figures)
{
    disk_header(view, ctx, rows, figures);
    d::space(16);
    const std::uint64_t total = apps_total(rows);
    const bool unmeasured = any_unmeasured(rows);
    if (!figures) {
        d::text(ctx, "Couldn't read this disk's free space.", d::regular(13), ui::style::text_dim);
    } else {
        double disk_total = static_cast<double>(std::max<std::uint64_t>(figures->install_total, 1));
        // With 500 GB in total, 200 GB free and 120 GB of apps, 300 GB is used and 180 GB is
        // other. The bar gets 0.24 and 0.36, and the 0.40 left bare shows as free space. App sizes
        // and disk figures are measured separately, so the apps can add up to more than the used
        // space; `other` is then 0.
        std::uint64_t used = sub_floor(figures->install_total, figures->install_free);
        std::uint64_t other = sub_floor(used, total);
        draw_bar({{static_cast<double>(total) / disk_total, ui::style::accent},
                  {static_cast<double>(other) / disk_total, ui::style::storage_other}},
                 ui::style::free_space, 12);
        d::space(8);
        d::legend(ctx, {{ui::style::accent, "Ovra apps", unmeasured ? "…" : disk::format_size(total)},
                        {ui::style::storage_other, "Everything else", disk::format_size(other)},
                        {ui::style::free_space, "Free", disk::format_size(figures->install_free)}});
        if (!figures->same_disk) {
            d::space(6);
            d::text(ctx,
                    fmt::format("Downloads go to another disk first, with {} free.",
                                disk::format_size(figures->temp_free)),
                    d::regular(12.5f), ui::style::text_dim);
        }
    }
    if (rows.empty()) return;

    d::space(20);
    d::text(ctx, "BY APP", d::semibold(11), ui::style::text_dim);
    d::space(6);
    // Shares of a partial sum would be too large, so the bar waits until the last size is in.
    if (unmeasured) {
        d::pulse_block(ctx, ImVec2(ImGui::GetContentRegionAvail().x, 18), 4);
    } else {
        draw_bar(bar_segments(rows, total), ui::style::track, 18);
    }
    d::space(8);
    std::vector<d::LegendEntry> entries;
    // Six entries match the six unfaded palette colours. Nine rows give six names and "+3 more",
    // whose size sums the measured ones among the last three.
    for (std::size_t i = 0; i < rows.size() && i < 6; ++i) {
        const auto& row = rows[i];
        // `row.app` indexes the core's app list, `row.slot` the palette; sorting the rows makes
        // the two differ.
        entries.push_back({slot_colour(row.slot), view.core.apps[row.app].app.name,
                           row.measured ? disk::format_size(row.bytes) : "…"});
    }
    if (rows.size() > 6) {
        std::uint64_t rest = 0;
        for (std::size_t i = 6; i < rows.size(); ++i) {
            if (rows[i].measured) rest += rows[i].bytes;
        }
        entries.push_back({ui::style::text_dim, fmt::format("+{} more", rows.size() - 6), disk::format_size(rest)});
    }
    d::legend(ctx, entries);
}

// ---- The bar ------------------------------------------------------------------------------

void draw_bar(const std::vector<BarSegment>& segments, ImU32 track, float height)
{
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* list = ImGui::GetWindowDrawList();
    float radius = height / 2;
    float right = pos.x + width;
    list->AddRectFilled(pos, ImVec2(right, pos.y + height), track, radius);

    // Right ends first, so that each segment is painted from the bar's left edge over the later ones.
    std::vector<float> ends;
    // On a 300-point bar, fractions 0.5 and 0.25 put the ends 150 and 225 points from the left.
    float x = pos.x;
    for (const auto& segment : segments) {
        float w = static_cast<float>(segment.fraction * width);
        // A tiny share still gets 3 points. That pushes later segments to the right, and the cap
        // at `right` keeps them inside the bar.
        if (segment.fraction > 0) w = std::max(w, 3.f);
        x = std::min(x + std::max(w, 0.f), right);
        ends.push_back(x);
    }
    // In the example above the second colour fills 0 to 225, then the first covers 0 to 150.
    // Painted the other way round, the longer fill would hide the shorter one.
    for (std::size_t i = segments.size(); i-- > 0;) {
        float end = ends[i];
        float start = i == 0 ? pos.x : ends[i - 1];
        if (end <= pos.x) continue;
        list->AddRectFilled(pos, ImVec2(end, pos.y + height), segments[i].colour, radius);
        // The 2-point divider goes over the segment's own fill. The segment before it is painted
        // later but ends at `start`, so it leaves the divider visible.
        if (i > 0 && end > start) {
            list->AddRectFilled(ImVec2(start, pos.y), ImVec2(std::min(start + 2, right), pos.y + height),
                                ui::style::free_space);
        }
    }
}

} // namespace storage
