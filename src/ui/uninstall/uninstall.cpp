/*
 * Draws the uninstall controls of the game page and the storage rows, and decides from the View
 * when each one shows or is disabled. Nothing is remembered or deleted here: a click pushes an
 * action, and later frames read the outcome from the View. ShowUninstall with an app's id asks for
 * its confirmation, ShowUninstall with nullopt closes it, and Uninstall asks for the deletion.
 * `index` is a place in core.apps, and an index past its end draws nothing or answers false.
 */
#include "ui/uninstall/uninstall.hpp"

#include <string>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace uninstall {
namespace {

// OpenPopup and BeginPopup must use the same id inside the same ID scope, or the menu would not
// appear.
constexpr const char* more_menu_id = "uninstall-more";

bool installed(const View& view, const launcher::LibraryEntry& entry)
{
    return view.core.state.installed.contains(entry.app.id);
}

// Hovering a control disabled because the game runs says how to get on.
void quit_first_tooltip(const launcher::LibraryEntry& entry, bool running)
{
    // Looks at the item drawn last, so it must directly follow its button. Without the flag Dear
    // ImGui reports a disabled item as not hovered.
    if (running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const std::string tip = fmt::format("Quit {} to uninstall it", entry.app.name);
        // Passed through "%s" because an app's name may contain a percent sign.
        ImGui::SetTooltip("%s", tip.c_str());
    }
}

} // namespace

bool is_confirming(const View& view, std::size_t index)
{
    if (index >= view.core.apps.size()) return false;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    // An empty prompt equals no id, so with no confirmation open this is false.
    return installed(view, entry) && view.prompt == entry.app.id && !view.core.presence.is_running(entry.app.id) &&
           !entry.job.busy();
}

bool can_uninstall(const View& view, std::size_t index)
{
    if (index >= view.core.apps.size()) return false;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    // Leaves the prompt out, so it stays true while the app's confirmation is open.
    return installed(view, entry) && !entry.job.busy() && !view.core.presence.is_running(entry.app.id);
}

void draw_button(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions)
{
    if (index >= view.core.apps.size()) return;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    // The button gives way to the confirmation. If the game starts meanwhile, is_confirming turns
    // false and the button is back, disabled and with its tooltip.
    if (!installed(view, entry) || is_confirming(view, index)) return;
    const bool running = view.core.presence.is_running(entry.app.id);
    ImGui::PushID("uninstall");
    ImGui::BeginDisabled(running || entry.job.busy());
    ui::Response r = ui::secondary_button(ctx, "Uninstall");
    ImGui::EndDisabled();
    quit_first_tooltip(entry, running);
    if (r.clicked) actions.push_back(ui::UiAction::ShowUninstall{entry.app.id});
    ImGui::PopID();
}

// Checks only the index, so the caller decides with is_confirming whether the confirmation should
// show.
void draw_confirm(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions)
{
    if (index >= view.core.apps.size()) return;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    ImGui::PushID("uninstall-confirm");
    // The group makes the question and both buttons one item for the caller's layout.
    ImGui::BeginGroup();
    ui::label(ctx, ui::styled_text_owned(fmt::format("Delete {} from this computer?", entry.app.name),
                                         {toolkit::proportional, 13}, ui::style::text_secondary));
    if (ui::colored_button(ctx, "Uninstall", ui::style::danger, 0, 32, 14).clicked) {
        actions.push_back(ui::UiAction::Uninstall{entry.app.id});
    }
    ImGui::SameLine();
    if (ui::secondary_button(ctx, "Cancel").clicked) actions.push_back(ui::UiAction::ShowUninstall{std::nullopt});
    ImGui::EndGroup();
    ImGui::PopID();
}

void draw_storage_actions(const View& view, const toolkit::Context& ctx, std::size_t index, bool compact,
                          bool busy, std::string_view show_in, ui::Actions& actions)
{
    if (index >= view.core.apps.size()) return;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    // This id is the same for every row, so the caller's ID scope must tell the rows apart.
    ImGui::PushID("storage-uninstall");
    if (entry.job.is<launcher::InstallJob::Uninstalling>()) {
        ui::label(ctx, ui::styled_text("Uninstalling…", {toolkit::proportional, 13}, ui::style::text_secondary));
        ImGui::SameLine();
        ui::spinner(ctx, 16, ui::style::text_secondary);
        // This early return needs its own PopID to keep the ID stack balanced.
        ImGui::PopID();
        return;
    }
    const bool row_busy = busy || entry.job.busy();
    if (compact) {
        if (ui::icon_button(ctx, "⋯", "More").clicked) ImGui::OpenPopup(more_menu_id);
        // A height of 0 lets the popup fit its content.
        ImGui::SetNextWindowSize(ImVec2(202, 0));
        if (ImGui::BeginPopup(more_menu_id)) {
            draw_more_menu(ctx, entry.app.id, row_busy, show_in, actions);
            ImGui::EndPopup();
        }
    } else {
        const bool running = view.core.presence.is_running(entry.app.id);
        // Unlike on the game page, the button stays in the row while the confirmation is open, but
        // disabled.
        ImGui::BeginDisabled(row_busy || is_confirming(view, index));
        ui::Response r = ui::secondary_button(ctx, "Uninstall");
        ImGui::EndDisabled();
        quit_first_tooltip(entry, running);
        if (r.clicked) actions.push_back(ui::UiAction::ShowUninstall{entry.app.id});
    }
    ImGui::PopID();
}

void draw_more_menu(const toolkit::Context& ctx, const std::string& app, bool busy, std::string_view show_in,
                    ui::Actions& actions)
{
    // Outside the disabled part, so the folder can be opened while the row is busy.
    if (ui::menu_item(ctx, show_in)) actions.push_back(ui::UiAction::ShowInFolder{app});
    ImGui::BeginDisabled(busy);
    // Opens the confirmation, as the full-width button does; it does not delete.
    if (ui::menu_item(ctx, "Uninstall…")) actions.push_back(ui::UiAction::ShowUninstall{app});
    ImGui::EndDisabled();
}

} // namespace uninstall
