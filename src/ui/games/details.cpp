/*
 * Draws the facts about one app on its page, followed by its folder and uninstall controls.
 * detail_rows walks down the page and passes each value to detail_row as a callback, which places
 * it in a column beside its label. Rows that need an install appear only when the app has an
 * install record, and some of those also need an installed version. Clicks are appended to the
 * action list; the app state is read here and not changed. The uninstall button and its
 * confirmation test the same condition, so one replaces the other.
 */
#include "ui/games/details.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "disk/sizes.hpp"
#include "main/app.hpp"
#include "ui/art_cache.hpp"
#include "platform/platform.hpp"
#include "ui/kit.hpp"
#include "ui/rollback/versions.hpp"
#include "ui/style/style.hpp"
#include "ui/uninstall/uninstall.hpp"

namespace games {
namespace {

const toolkit::FontId detail_font{toolkit::proportional, 13};

// Values are secondary text, as the label beside them is dim text.
void value_text(const toolkit::Context& ctx, std::string text, ImU32 color = ui::style::text_secondary)
{
    ui::label(ctx, ui::styled_text_owned(std::move(text), detail_font, color));
}

const toolkit::Texture& platform_icon(const toolkit::Context& ctx, platform::Os os)
{
    const ui::PlatformIcons& icons = ui::platform_icon_textures(ctx);
    switch (os) {
    case platform::Os::MacOs: return icons.macos;
    case platform::Os::Windows: return icons.windows;
    // Linux leaves the switch for the return below it, which also covers a value outside the
    // cases, so every path returns an icon.
    case platform::Os::Linux: break;
    }
    return icons.linux;
}

// One 16 × 16 icon per operating system that has builds (macOS, Windows, Linux), the CPUs of its
// builds as the hover text; "—" without builds.
void platforms_value(const launcher::LauncherApp& app, const toolkit::Context& ctx,
                     const launcher::LibraryEntry& entry)
{
    constexpr std::array<platform::Os, 3> order = {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux};
    // Fixes the order of the tooltip's lines, independent of the order of the builds.
    constexpr std::array<platform::Cpu, 3> cpus = {platform::Cpu::X64, platform::Cpu::Arm64,
                                                   platform::Cpu::Universal};
    bool any = false;
    for (platform::Os os : order) {
        // A set, so several builds for the same CPU give one line in the tooltip.
        std::set<platform::Cpu> seen;
        for (const auto& build : entry.builds) {
            if (build.os == os) seen.insert(build.cpu);
        }
        if (seen.empty()) continue;
        // Called only between icons: before the first one it would pull the icon onto the line of
        // whatever came before.
        if (any) ImGui::SameLine(0, 8);
        any = true;
        ImVec2 pos = ImGui::GetCursorScreenPos();
        const float line = ImGui::GetTextLineHeight();
        // Centres the icon on the text line: a line of 20 puts it 2 lower, and a line under 16
        // leaves it at the top instead of moving it up.
        const float top = pos.y + std::max(0.f, (line - 16) / 2);
        // The image goes straight to the draw list and is no item, so this Dummy takes up the
        // space and is what the hover test below refers to. The position is read before it because
        // it moves the cursor.
        ImGui::Dummy(ImVec2(16, std::max(line, 16.f)));
        const toolkit::Texture& icon = platform_icon(ctx, os);
        const ImU32 tint = os == platform::Os::Linux ? ui::style::text : ui::style::text_secondary;
        if (icon) ImGui::GetWindowDrawList()->AddImage(icon.id(), ImVec2(pos.x, top), ImVec2(pos.x + 16, top + 16),
                                                       ImVec2(0, 0), ImVec2(1, 1), tint);
        if (ImGui::IsItemHovered()) {
            std::string tip;
            for (platform::Cpu cpu : cpus) {
                if (!seen.contains(cpu)) continue;
                if (!tip.empty()) tip += '\n';
                tip += platform::cpu_label(cpu);
            }
            // The text goes through "%s" because SetTooltip takes a printf format, and a percent
            // sign in it would otherwise be read as a directive.
            ImGui::SetTooltip("%s", tip.c_str());
        }
    }
    if (!any) value_text(ctx, "—", ui::style::text_secondary);
}

// The core measures every installed app when the catalogue loads and after each install.
void size_value(const launcher::LauncherApp& app, const toolkit::Context& ctx, const std::string& id)
{
    // No measurement yet is a normal state: the row shows a placeholder and picks up the size in a
    // later frame.
    if (auto measured = app.sizes.measured(id)) value_text(ctx, disk::format_size(measured->bytes));
    else value_text(ctx, "Measuring…", ui::style::text_secondary);
}

} // namespace

// Draws the label and runs the callback at once, before returning, so callbacks may capture the
// caller's locals by reference.
void detail_row(const toolkit::Context& ctx, std::string_view label, const std::function<void()>& value)
{
    // Passes both ends of the label because a string_view need not end in a null character. The ID
    // keeps widgets with equal names in different rows apart.
    ImGui::PushID(label.data(), label.data() + label.size());
    const float x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ui::label(ctx, ui::styled_text(label, detail_font, ui::style::text_dim));
    // Measured from the row's left edge, not from the label's end, so the values line up whatever
    // the label's width.
    ImGui::SameLine(x + detail_indent);
    // The group makes further lines of a value start at the value column instead of back under the
    // label.
    ImGui::BeginGroup();
    value();
    ImGui::EndGroup();
    ImGui::PopID();
}

void detail_rows(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                 const std::optional<std::string>& installed_version,
                 const std::optional<std::string>& uninstall_prompt, ui::Actions& actions)
{
    if (index >= app.apps.size()) return;
    const launcher::LibraryEntry& entry = app.apps[index];
    const std::string id = entry.app.id;
    detail_row(ctx, "Installed", [&] {
        rollback::draw_other_versions(launcher::core_view(app), *app.versions, ctx, index, installed_version, actions);
    });
    detail_row(ctx, "Latest", [&] {
        // Repeats the label's padding inside the value's group, so that plain text sits level with
        // the label.
        ImGui::AlignTextToFramePadding();
        value_text(ctx, entry.newest ? entry.newest->version : "—");
    });
    detail_row(ctx, "Platforms", [&] { platforms_value(app, ctx, entry); });
    detail_row(ctx, "GitLab project", [&] {
        ImGui::AlignTextToFramePadding();
        value_text(ctx, entry.app.project);
    });
    auto installed = app.state.installed.find(id);
    // Without an install record there is no location, size, folder button or uninstall control to
    // show, so the page's rows end here.
    if (installed == app.state.installed.end()) return;
    const std::string location = installed->second.path.string();
    detail_row(ctx, "Location", [&] {
        // The floor of 40 keeps a usable width for the cut when the column has almost no room
        // left.
        const float width = std::max(ImGui::GetContentRegionAvail().x, 40.f);
        std::string shown = ui::fit_text(ctx, location, detail_font, width);
        ImGui::AlignTextToFramePadding();
        value_text(ctx, shown);
        // The full path is offered only when the shown text was cut, as the tooltip would
        // otherwise repeat what is already visible.
        if (shown != location && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", location.c_str());
    });
    // The record can exist without an installed version; the location is then still shown, but the
    // size is not.
    if (installed_version) {
        detail_row(ctx, "Size on disk", [&] {
            ImGui::AlignTextToFramePadding();
            size_value(app, ctx, id);
        });
    }
    folder_buttons(app, ctx, index, installed_version, uninstall_prompt, actions);
    if (app.state.installed.contains(id)) uninstall_area(app, ctx, index, uninstall_prompt, actions);
}

// Expects an index within app.apps, which detail_rows has checked before it calls this.
void folder_buttons(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                    const std::optional<std::string>& installed_version,
                    const std::optional<std::string>& uninstall_prompt, ui::Actions& actions)
{
    // Kept from before the buttons, so that they and the confirmation are indented from the same
    // left edge.
    const float x = ImGui::GetCursorPosX();
    if (installed_version) {
        ImGui::SetCursorPosX(x + detail_indent);
        if (ui::secondary_button(ctx, fmt::format("Show in {}", "folder")).clicked) {
            actions.push_back(ui::UiAction::ShowInFolder{app.apps[index].app.id});
        }
        ImGui::SameLine();
        if (ui::secondary_button(ctx, "Controller settings…").clicked) {
            using controllers::ControllerAction;
            actions.push_back(ui::UiAction::Controllers{ControllerAction{ControllerAction::Open{app.apps[index].app.id}}});
        }
    }
    const launcher::CoreView core = launcher::core_view(app);
    // Stands outside the version check above, so the confirmation can also appear for an app that
    // has a record but no installed version.
    if (const uninstall::View view{core, uninstall_prompt}; uninstall::is_confirming(view, index)) {
        ImGui::SetCursorPosX(x + detail_indent);
        uninstall::draw_confirm(view, ctx, index, actions);
    }
}

void uninstall_area(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                    const std::optional<std::string>& uninstall_prompt, ui::Actions& actions)
{
    // Checks the index and the record itself, so it can be called without the checks in
    // detail_rows. The index test must come first, as the second test reads the entry.
    if (index >= app.apps.size() || !app.state.installed.contains(app.apps[index].app.id)) return;
    const launcher::CoreView core = launcher::core_view(app);
    const uninstall::View view{core, uninstall_prompt};
    if (uninstall::is_confirming(view, index)) return; // the confirmation stands in its place
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + detail_indent);
    uninstall::draw_button(view, ctx, index, actions);
}

} // namespace games
