// The "Not enough disk space" window in front of a held-back install, and the "free-up" window
// that confirms uninstalling several apps at once.

#include <algorithm>

#include <fmt/format.h>

#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/app_icon.hpp"
#include "ui/storage/draw.hpp"
#include "storage/guard.hpp"
#include "ui/storage/page.hpp"

namespace storage {

namespace {

using ui::UiAction;
namespace d = draw;

constexpr float button_height = 38; // the windows' buttons, filled and secondary alike
constexpr ImVec2 frame_padding(24, 22);

UiAction storage_action(StorageAction::Value value) { return UiAction::Storage{StorageAction{std::move(value)}}; }

// Draws the window for view.storage.guard.parked_install, which must be set: it is dereferenced
// unchecked, and draw_dialogs tests it first. Nothing is decided here. Each button only queues an
// action, so the window goes on being drawn every frame until the parked install is gone from the
// view.
void low_disk(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const auto& parked = *view.storage.guard.parked_install;
    bool dismissed = false;
    ui::begin_dialog("low-disk", ui::dialog_width(460), frame_padding, dismissed);

    // The badge: a translucent red disc with a centred "!".
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The empty item claims 30 by 30 points for the badge. The disc and the mark are only painted
    // over it and take no place in the layout, so SameLine below continues from this item.
    ImGui::Dummy(ImVec2(30, 30));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(ImVec2(p.x + 15, p.y + 15), 15, ui::style::with_alpha(ui::style::danger, 46));
    const toolkit::FontId mark = d::bold(17);
    ImVec2 ms = ui::text_size(ctx, "!", mark);
    // Half the measured size is taken off the disc's centre. A mark of 8 by 20 points starts 11
    // points right of p.x and 5 below p.y.
    ui::paint_text(ctx, list, ImVec2(p.x + 15 - ms.x / 2, p.y + 15 - ms.y / 2), "!", mark, ui::style::danger);
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    d::text(ctx, "Not enough disk space", d::bold(20), ui::style::text);

    d::space(8);
    // need, free and shortfall arrive ready in the parked install; this window formats them and
    // works out no amounts itself.
    d::wrapped(ctx,
               fmt::format("{} needs about {}, but only {} is free on this disk.", low_disk_subject(parked.names),
                           disk::format_size(parked.need), disk::format_size(parked.free)),
               d::regular(14), ui::style::text);
    d::space(4);
    d::wrapped(ctx,
               fmt::format("Free up at least {} first, or it could run out of space partway through.",
                           disk::format_size(parked.shortfall)),
               d::regular(14), ui::style::text_secondary);
    d::space(20);

    // Only the horizontal padding is widened to 16; the vertical one is carried over from the
    // current style. The pop comes right after the last button, so just these three are affected
    // and the style stack is level again before the dialog ends.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(16, ImGui::GetStyle().FramePadding.y));
    if (ui::colored_button(ctx, "Open Storage", ui::style::accent, 0, button_height, 14).clicked) {
        actions.push_back(storage_action(StorageAction::LowDiskOpenStorage{}));
    }
    ImGui::SameLine(0, 8);
    if (ui::secondary_button(ctx, "Install anyway", button_height).clicked) {
        actions.push_back(storage_action(StorageAction::LowDiskInstallAnyway{}));
    }
    ImGui::SameLine(0, 8);
    if (ui::secondary_button(ctx, "Cancel", button_height).clicked)
        actions.push_back(storage_action(StorageAction::LowDiskCancel{}));
    ImGui::PopStyleVar();
    ui::end_dialog();
    // Closing the window without a button counts as Cancel, so the held-back install gets an
    // answer either way.
    if (dismissed) actions.push_back(storage_action(StorageAction::LowDiskCancel{}));
}

// Draws the confirmation for the ids in view.storage.confirm_uninstall, which must be set. It
// keeps no state of its own: closing is asked for with an AskUninstall without a list, and the
// apps themselves are uninstalled elsewhere, after ConfirmUninstall.
void free_up(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const auto& listed = *view.storage.confirm_uninstall;
    std::vector<std::size_t> shown;
    // Ids that the core no longer knows are left out, so the count in the title, the button and
    // the rows all cover the same apps, and the indexes below are valid for view.core.apps.
    for (const auto& id : listed) {
        if (auto index = view.core.index_of(id)) shown.push_back(*index);
    }
    const std::size_t n = shown.size();
    const char* word = n == 1 ? "app" : "apps";
    bool dismissed = false;
    ui::begin_dialog("free-up", ui::dialog_width(480), frame_padding, dismissed);

    d::text(ctx, fmt::format("Uninstall {} {}?", n, word), d::bold(20), ui::style::text);
    d::space(6);
    d::wrapped(ctx,
               fmt::format("They're deleted from this computer, freeing about {}. Play time and stars stay, and you "
                           "can install them again from the Store.",
                           disk::format_size(view.sizes.total(listed))),
               d::regular(14), ui::style::text_secondary);
    d::space(14);

    const float row = 44;
    // The list gets what the window's other parts leave of the viewport, between 96 and 300
    // points. A viewport 600 high gives 240, one 800 high is capped at 300, and one 400 high is
    // raised to 96.
    float limit = std::clamp(ImGui::GetMainViewport()->Size.y - 360, 96.f, 300.f);
    // Three apps need 132 points and fit without scrolling. Ten need 440, so under a limit of 240
    // the list scrolls.
    float height = std::min(limit, row * static_cast<float>(n));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::transparent);
    // ImGui reads a child height of 0 as "fill the rest of the window", so an empty list must ask
    // for at least 1 point.
    ImGui::BeginChild("free-up-list", ImVec2(0, std::max(height, 1.f)));
    ImGui::PopStyleColor();
    // Read once, so all rows tell their age from the same moment.
    const std::int64_t now = d::now_secs();
    for (std::size_t index : shown) {
        const auto& entry = view.core.apps[index];
        ImVec2 p = ImGui::GetCursorScreenPos();
        float width = ImGui::GetContentRegionAvail().x;
        // This item alone moves the layout on. Everything else in the row is painted at offsets
        // from p, and as draw_dialogs sets the vertical item spacing to 0, n rows take exactly n
        // times 44 points.
        ImGui::Dummy(ImVec2(width, row));
        ImDrawList* list = ImGui::GetWindowDrawList();
        ui::app_icon(ctx, list, {ImVec2(p.x, p.y + 4), ImVec2(p.x + 36, p.y + 40)}, view.core.apps[index]);
        std::string size;
        // An app that hasn't been measured yet keeps an empty size text.
        if (auto measured = view.sizes.measured(entry.app.id)) size = disk::format_size(measured->bytes);
        const toolkit::FontId size_font = d::regular(13);
        ImVec2 ss = ui::text_size(ctx, size, size_font);
        ui::paint_text(ctx, list, ImVec2(p.x + width - ss.x - 4, p.y + (row - ss.y) / 2), size, size_font,
                       ui::style::text_secondary);
        const toolkit::FontId name_font = d::semibold(14);
        // The name starts 48 points in, past the 36-point icon. In a row 400 wide with a size text
        // of 50, it gets 286 points and ends at 334, 12 short of the size at 346. The floor of 40
        // keeps the width positive in a very narrow row.
        float name_width = std::max(width - 48 - ss.x - 16, 40.f);
        ui::paint_text(ctx, list, ImVec2(p.x + 48, p.y + 5), ui::fit_text(ctx, entry.app.name, name_font, name_width),
                       name_font, ui::style::text);
        // An app without a playtime record, or with a last play of 0, reads "Never played".
        auto played = view.core.state.playtime.find(entry.app.id);
        std::int64_t last = played == view.core.state.playtime.end() ? 0 : played->second.last_played;
        ui::paint_text(ctx, list, ImVec2(p.x + 48, p.y + 25), d::played_text(now, last > 0, last), d::regular(12),
                       ui::style::text_dim);
    }
    // Shadows at an edge the list is scrolled away from.
    float scroll = ImGui::GetScrollY();
    // The scroll and window calls report on the current window, so they must run before EndChild.
    // Painting the shadows here, after the rows, also puts them on top.
    float max_scroll = ImGui::GetScrollMaxY();
    ImVec2 wp = ImGui::GetWindowPos();
    ImVec2 ws = ImGui::GetWindowSize();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The dialog's own colour at zero alpha, so that the shadows fade out without changing hue.
    const ImU32 clear = ui::style::with_alpha(ui::style::dialog, 0);
    if (scroll > 0.5f) ui::vertical_gradient(list, {wp, ImVec2(wp.x + ws.x, wp.y + 24)}, ui::style::dialog, clear);
    // The half point of slack, here and at the top edge, keeps a shadow from showing when the list
    // rests at its end.
    if (scroll < max_scroll - 0.5f) {
        ui::vertical_gradient(list, {ImVec2(wp.x, wp.y + ws.y - 24), ImVec2(wp.x + ws.x, wp.y + ws.y)}, clear,
                              ui::style::dialog);
    }
    ImGui::EndChild();

    d::space(18);
    if (ui::colored_button(ctx, fmt::format("Uninstall {} {}", n, word), ui::style::danger, 0, button_height, 14).clicked) {
        // The action carries no ids; the list being confirmed is the one in
        // view.storage.confirm_uninstall.
        actions.push_back(storage_action(StorageAction::ConfirmUninstall{}));
    }
    ImGui::SameLine(0, 8);
    if (ui::secondary_button(ctx, "Cancel", button_height).clicked) {
        actions.push_back(storage_action(StorageAction::AskUninstall{std::nullopt}));
    }
    ui::end_dialog();
    if (dismissed) actions.push_back(storage_action(StorageAction::AskUninstall{std::nullopt}));
}

} // namespace

// Shows one window at most. A parked install goes first, and a pending uninstall confirmation is
// drawn only in a frame without one.
void draw_dialogs(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    // Both windows count on zero vertical spacing: their gaps come from d::space alone, and the
    // list height in free_up assumes rows that touch.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, d::item_spacing);
    if (view.storage.guard.parked_install) {
        low_disk(view, ctx, actions);
    } else if (view.storage.confirm_uninstall) {
        free_up(view, ctx, actions);
    }
    ImGui::PopStyleVar();
}

} // namespace storage
