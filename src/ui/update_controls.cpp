/*
 * Draws the launcher's own update controls with ImGui and turns clicks into entries in the
 * caller's action list; no update is started, cancelled or applied here. The variant inside the
 * update picks one set of controls per frame, and the downloading state hands over to the progress
 * line.
 */
#include "ui/update_controls.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "records/jobs.hpp"
#include "ui/failure_text.hpp"
#include "ui/kit.hpp"
#include "ui/settings_menu.hpp"
#include "ui/style/style.hpp"

namespace ui {

void update_menu(const SettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    settings_row(view, ctx, actions);
}

void launcher_update_menu(const launcher::LauncherUpdate& update, const toolkit::Context& ctx, Actions& actions)
{
    float width = ImGui::GetContentRegionAvail().x;
    // get_if gives null unless the variant holds that type, so at most one branch runs. A state
    // that matches none of the four draws the separator alone.
    if (const auto* available = std::get_if<launcher::LauncherUpdate::Available>(&update.state)) {
        if (colored_button(ctx, "↓  Update launcher", style::accent, width, 38, 14).clicked)
            actions.push_back(UiAction::UpdateLauncher{});
        if (ImGui::IsItemHovered()) {
            // The text goes through "%s" because SetTooltip reads its first argument as a printf
            // format, where a percent sign in the version would be taken as a directive.
            std::string tip = fmt::format("Launcher {} is available", available->build.version);
            ImGui::SetTooltip("%s", tip.c_str());
        }
    } else if (const auto* downloading = std::get_if<launcher::LauncherUpdate::Downloading>(&update.state)) {
        update_progress(downloading->fraction, ctx, actions);
    } else if (const auto* ready = std::get_if<launcher::LauncherUpdate::Ready>(&update.state)) {
        if (colored_button(ctx, "⟳  Restart to update", style::success, width, 38, 14).clicked)
            actions.push_back(UiAction::RestartToUpdate{});
        if (ImGui::IsItemHovered()) {
            std::string tip = fmt::format("Launcher {} is installed", ready->version);
            ImGui::SetTooltip("%s", tip.c_str());
        }
    } else if (const auto* failed = std::get_if<launcher::LauncherUpdate::Failed>(&update.state)) {
        label(ctx, styled_text("⚠ Launcher can't update", {toolkit::proportional, 12.5f}, style::danger));
        if (ImGui::IsItemHovered()) failure_tooltip(ctx, failed->message);
    }
    ImGui::Separator();
}

void update_progress(float fraction, const toolkit::Context& ctx, Actions& actions)
{
    // Clamping does not catch NaN, so any non-finite value becomes 0 first. 1.7 shows as 100%,
    // infinity as 0%.
    float f = std::isfinite(fraction) ? std::clamp(fraction, 0.f, 1.f) : 0.f;
    std::string line = fmt::format("Updating launcher… {:.0f}%", static_cast<double>(f) * 100.0);
    ImGui::AlignTextToFramePadding();
    label(ctx, styled_text(line, {toolkit::proportional, 12.5f}, style::text_secondary));
    ImGui::SameLine();
    toolkit::FontScope font(ctx, semibold_font(12.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, style::text);
    // ImGui hides what follows "##" but hashes it into the id, which sets this button apart from
    // another "Cancel" in the window.
    if (ImGui::SmallButton("Cancel##launcher-update")) actions.push_back(UiAction::CancelLauncherUpdate{});
    ImGui::PopStyleColor();
}

} // namespace ui
