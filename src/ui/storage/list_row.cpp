// One row of the storage page's installed list: icon, name, version and last play, size with its
// bar, the uninstall controls and, under the row, the inline uninstall confirmation (both of the
// uninstall module).

#include <algorithm>

#include <fmt/format.h>

#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/app_icon.hpp"
#include "ui/kit.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/page.hpp"
#include "ui/uninstall/uninstall.hpp"

namespace storage {

namespace {

namespace d = draw;

// Shared by the row's click area, its hover fill and the centring of the controls; the offsets
// painted within the row are fixed numbers that assume 64.
constexpr float row_height = 64;

uninstall::View uninstall_view(const View& view) { return {view.core, view.uninstall_prompt}; }

// The row's end holds the uninstall controls, right-aligned and centred on the row.
void draw_controls(const View& view, const toolkit::Context& ctx, const StorageRow& row, bool compact, float right,
                   float top, ui::Actions& actions)
{
    const auto& entry = view.core.apps[row.app];
    // The controls are right-aligned, so their size has to be known before the uninstall module
    // draws them. The three cases are a running uninstall, whose text wins even in a compact row,
    // the full button, and otherwise a 36-point square. These sizes must follow what that module
    // draws.
    ImVec2 size(36, 36);
    if (entry.job.is<launcher::InstallJob::Uninstalling>()) {
        size = ImVec2(ui::text_size(ctx, "Uninstalling…", d::regular(13)).x + ImGui::GetStyle().ItemSpacing.x + 16, 17);
    } else if (!compact) {
        size = ImVec2(ui::text_size(ctx, "Uninstall", ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2,
                      ImGui::GetFrameHeight());
    }
    // A control 90 by 36 in a row ending at 800 starts at 710, 14 points below the row's top.
    ImGui::SetCursorScreenPos(ImVec2(right - size.x, top + (row_height - size.y) / 2));
    ImGui::BeginGroup();
    uninstall::draw_storage_actions(uninstall_view(view), ctx, row.app, compact, row.busy, fmt::format("Show in {}", "folder"),
                                    actions);
    ImGui::EndGroup();
}

// Joins version, pin mark and play state, as in "1.2.0 (pinned) · Playing now". A running app says
// so whatever its last recorded play was.
std::string sub_line(const View& view, const StorageRow& row)
{
    const auto& id = view.core.apps[row.app].app.id;
    std::string version = view.core.installed_version(row.app).value_or("");
    std::string pinned = view.core.state.pinned.contains(id) ? " (pinned)" : "";
    std::string play = view.core.presence.is_running(id) ? "Playing now" : d::played_text(d::now_secs(), row.played,
                                                                                      row.last_played);
    return fmt::format("{}{} · {}", version, pinned, play);
}

} // namespace

// Draws one row over a single invisible button: first the click area, then the paint on top, then
// the controls, and last the confirmation below. `largest` is the byte count that fills a whole
// bar, so it must be the same for all rows if their bars are to compare.
void draw_list_row(const View& view, const toolkit::Context& ctx, const StorageRow& row, std::uint64_t largest,
                   ui::Actions& actions)
{
    const auto& entry = view.core.apps[row.app];
    // Every row's button is called "row"; the app id sets them apart, and with them the hover
    // fades keyed by item id.
    ImGui::PushID(entry.app.id.c_str());
    ImVec2 p = ImGui::GetCursorScreenPos();
    // ImGui doesn't accept an invisible button of zero width.
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    const bool compact = width < 620;
    const float right_part = compact ? 52 : 248;
    ImDrawList* list = ImGui::GetWindowDrawList();

    // The row's controls are drawn after it and take the pointer first.
    ImGui::SetNextItemAllowOverlap();
    bool clicked = ImGui::InvisibleButton("row", ImVec2(width, row_height));
    bool hovered = ImGui::IsItemHovered();
    // Saved because drawing the controls moves the cursor back up into the row.
    ImVec2 after = ImGui::GetCursorScreenPos();
    // GetItemID refers to the last item, so this has to come before any other item is drawn.
    float fade = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
    if (fade > 0) {
        // Scales the fade to an alpha of 0 to 255, rounded to nearest: a fade of 0.5 gives 128.
        ImU32 fill = ui::style::with_alpha(ui::style::row_hover, static_cast<ImU32>(fade * 255 + 0.5f));
        list->AddRectFilled(p, ImVec2(p.x + width, p.y + row_height), fill, 8);
    }
    if (clicked) actions.push_back(ui::UiAction::OpenApp{row.id});

    ui::app_icon(ctx, list, {ImVec2(p.x + 8, p.y + 12), ImVec2(p.x + 48, p.y + 52)}, view.core.apps[row.app]);

    // Size column: 96 points, ending 12 points before the controls.
    const float column_right = p.x + width - right_part - 12;
    // In a row 800 wide the column runs from 444 to 540 and the name gets 364 points. In a compact
    // row of 400 it runs from 240 to 336 and the name gets 160.
    const float column_left = column_right - 96;
    if (row.measured) {
        const toolkit::FontId font = d::semibold(14);
        std::string size = disk::format_size(row.bytes);
        ImVec2 ts = ui::text_size(ctx, size, font);
        ui::paint_text(ctx, list, ImVec2(column_right - ts.x, p.y + 15), size, font, ui::style::text);
        float bar_y = p.y + 40;
        list->AddRectFilled(ImVec2(column_left, bar_y), ImVec2(column_right, bar_y + 4), ui::style::track, 2);
        // `largest` counts as at least 1, so a list of empty apps doesn't divide by zero, and the
        // cap keeps a bar inside its track if the row is bigger than `largest`.
        double share = std::min(1.0, static_cast<double>(row.bytes) / static_cast<double>(std::max<std::uint64_t>(largest, 1)));
        // An app a quarter of the largest one's size fills 24 of the 96 points. The minimum of 3
        // keeps a tiny app's bar visible.
        float fill = std::max(static_cast<float>(96 * share), 3.f);
        list->AddRectFilled(ImVec2(column_left, bar_y), ImVec2(column_left + fill, bar_y + 4), slot_colour(row.slot), 2);
    } else {
        // The placeholders stand where the size and the bar will be, so the row doesn't shift once
        // the app is measured.
        d::pulse(ctx, list, {ImVec2(column_right - 60, p.y + 16), ImVec2(column_right, p.y + 32)}, 4);
        d::pulse(ctx, list, {ImVec2(column_left, p.y + 40), ImVec2(column_right, p.y + 44)}, 4);
    }

    // Name and the line under it, 16 points clear of the size column.
    const float text_x = p.x + 64;
    const float text_width = std::max(column_left - 16 - text_x, 40.f);
    const toolkit::FontId name_font = d::semibold(15);
    ui::paint_text(ctx, list, ImVec2(text_x, p.y + 13), ui::fit_text(ctx, entry.app.name, name_font, text_width),
                   name_font, ui::style::text);
    const toolkit::FontId sub_font = d::regular(12.5f);
    ui::paint_text(ctx, list, ImVec2(text_x, p.y + 36), ui::fit_text(ctx, sub_line(view, row), sub_font, text_width),
                   sub_font, ui::style::text_dim);

    draw_controls(view, ctx, row, compact, p.x + width, p.y, actions);
    // Goes back below the row. The empty item makes ImGui count the position, which a bare cursor
    // move doesn't.
    ImGui::SetCursorScreenPos(after);
    ImGui::Dummy(ImVec2(0, 0));
    // The confirmation is part of the layout, so the rows after it move down while it is open. The
    // indent of 64 lines it up with the name, and it gets 8 points of vertical spacing in place of
    // the surrounding one.
    if (uninstall::is_confirming(uninstall_view(view), row.app)) {
        ImGui::Indent(64);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
        uninstall::draw_confirm(uninstall_view(view), ctx, row.app, actions);
        ImGui::PopStyleVar();
        ImGui::Unindent(64);
        d::space(8);
    }
    // Popped only now, so the confirmation's widgets fall under the app's id as well.
    ImGui::PopID();
}

} // namespace storage
