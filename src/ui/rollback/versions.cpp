/*
 * Draws an app's installed version, a button that opens a popup, and in it the versions to choose
 * from. The click that opens the popup also queues LoadVersions, and the popup then shows what the
 * store holds for the app: a loading line, a failure, a list, or a failure above a list. A click
 * on a row queues InstallVersion and comes back as true to draw_rows, which closes the popup.
 * Loading and installing leave here as actions; the drawing itself just reads the store.
 */
#include "ui/rollback/versions.hpp"

#include <algorithm>
#include <cfloat>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "platform/platform.hpp"
#include "ui/failure_text.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/rollback/date_text.hpp"
#include "ui/style/style.hpp"

namespace rollback {
namespace {

constexpr const char* popup_id = "versions-popup";
constexpr float popup_width = 340;
constexpr float row_height = 46;
constexpr float row_gap = 2;
constexpr std::size_t rows_in_place = 7; // from 8 rows on, the list scrolls
// Seven rows need 7 * 48 - 2 = 334 and fit below this; eight need 382, so they are cut to 345 and
// scroll.
constexpr float list_max_height = 345;

toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }

void loading_line(const toolkit::Context& ctx)
{
    ui::spinner(ctx, 16, ui::style::text_secondary);
    ImGui::SameLine(0, 8);
    ui::label(ctx, ui::styled_text("Loading versions…", regular(13), ui::style::text_secondary));
}

void draw_rows(const toolkit::Context& ctx, const std::vector<versions::AppVersion>& list,
               const std::optional<std::string>& installed, const std::optional<std::string>& newest,
               const std::string& app_id, ui::Actions& actions)
{
    // The gap between rows must be row_gap, because draw_versions works out the list's full height
    // from it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, row_gap));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The rows share the button name "version-row", so the index is what keeps their ImGui ids
        // apart.
        ImGui::PushID(static_cast<int>(i));
        if (draw_version_row(ctx, list[i], installed, newest, app_id, actions)) ImGui::CloseCurrentPopup();
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

} // namespace

void draw_other_versions(const launcher::CoreView& core, const versions::VersionsState& store, const toolkit::Context& ctx,
                         std::size_t index, const std::optional<std::string>& installed_version, ui::Actions& actions)
{
    if (index >= core.apps.size()) return;
    const launcher::LibraryEntry& entry = core.apps[index];
    ImGui::PushID("other-versions");
    const float button_height = ImGui::GetFrameHeight();
    {
        // The version text sits on the button's middle line.
        ImVec2 pos = ImGui::GetCursorScreenPos();
        const std::string shown = installed_version.value_or("—");
        ImVec2 size = ui::text_size(ctx, shown, regular(13));
        // Without a newest version no button follows, so the text keeps its own height instead of
        // the button's.
        const float row = entry.newest ? std::max(button_height, size.y) : size.y;
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (row - size.y) / 2), shown,
                       regular(13), ui::style::text_secondary);
        ImGui::Dummy(ImVec2(size.x, row));
    }
    if (!entry.newest) {
        // The early return has to pop the id pushed above, or ImGui's id stack would be left
        // unbalanced.
        ImGui::PopID();
        return;
    }
    ImGui::SameLine(0, 12);
    ImGui::BeginDisabled(entry.job.busy());
    ui::Response button = ui::secondary_button(ctx, "Other versions…");
    ImGui::EndDisabled();
    if (button.clicked) {
        actions.push_back(ui::UiAction::LoadVersions{entry.app.id});
        // OpenPopup and BeginPopup hash the name with the current id stack, so both must stay
        // inside the same PushID scope. The rows come from the store in later frames, with the
        // loading line until then.
        ImGui::OpenPopup(popup_id);
    }
    {
        // Placed by the size it had last frame (a fresh popup measures itself unseen first).
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const toolkit::Rect window{viewport->WorkPos,
                                   ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                          viewport->WorkPos.y + viewport->WorkSize.y)};
        // Repeats the name ImGui gives a popup window, built from its id, to find last frame's
        // size. Before the popup has ever been open there is no such window, and the width of 340
        // with height 0 stands in.
        const ImGuiWindow* last = ImGui::FindWindowByName(
            fmt::format("##Popup_{:08x}", static_cast<unsigned>(ImGui::GetID(popup_id))).c_str());
        const ImVec2 size = last ? last->Size : ImVec2(popup_width, 0);
        ImGui::SetNextWindowPos(popup_position(button.rect, size, window));
        // Takes off the 8 pixel margin at top and bottom that popup_position keeps. These settings
        // apply to the next window, so they must come before BeginPopup.
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(window.height() - 16, 1.f)));
    }
    if (ImGui::BeginPopup(popup_id)) {
        ImGui::PushItemWidth(popup_width);
        ImGui::BeginGroup();
        // An item without height that holds the popup at its full width even when the content is a
        // short line.
        ImGui::Dummy(ImVec2(popup_width, 0));
        draw_versions_heading(ctx);
        ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
        draw_versions(store, entry.app.id, ctx, core, index, installed_version, actions);
        ImGui::EndGroup();
        ImGui::PopItemWidth();
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// Prefers the place below the button, then above it, then as low as the window allows. In a window
// 600 high with the button from 500 to 530, a popup 300 high would end at 834, past 592, so it
// goes above at 500 - 4 - 300 = 196. One 550 high would start at -54 there, so it is put at 592 -
// 550 = 42.
ImVec2 popup_position(toolkit::Rect button, ImVec2 size, toolkit::Rect window)
{
    constexpr float gap = 4;
    constexpr float margin = 8;
    const float top = window.min.y + margin;
    const float bottom = window.max.y - margin;
    float y = button.max.y + gap;
    if (y + size.y > bottom) {
        const float above = button.min.y - gap - size.y;
        y = above >= top ? above : std::max(top, bottom - size.y);
    }
    // The left margin is applied last, so it wins when the popup is wider than the window.
    const float x = std::max(window.min.x + margin, std::min(button.min.x, window.max.x - margin - size.x));
    return ImVec2(x, y);
}

void draw_versions_heading(const toolkit::Context& ctx)
{
    ui::label(ctx, ui::styled_text("VERSIONS", ui::semibold_font(11), ui::style::text_dim));
}

void draw_versions(const versions::VersionsState& store, const std::string& app_id, const toolkit::Context& ctx,
                   const launcher::CoreView& core, std::size_t index,
                   const std::optional<std::string>& installed_version, ui::Actions& actions)
{
    std::optional<std::string> newest;
    // Left unset for an index out of range or an app without a newest version; then no row gets
    // the LATEST chip.
    if (index < core.apps.size() && core.apps[index].newest) newest = core.apps[index].newest->version;
    // The worker takes this lock only to store its result, so holding it while drawing never
    // waits on the network.
    store.read(app_id, [&](const versions::VersionsEntry* entry) {
        const auto error = entry ? entry->error() : std::nullopt;
        // An entry that has neither a list nor an error counts as still loading, just like a
        // missing one.
        if (!entry || (!entry->value() && !error)) {
            loading_line(ctx);
            return;
        }
        // There is no return after the failure, so a list that is also present is still drawn
        // below it.
        if (error) {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + popup_width);
            ui::failure_label(ctx, *error, regular(13), ui::style::danger);
            ImGui::PopTextWrapPos();
        }
        if (!entry->value()) return;
        const auto& list = *entry->value();
        // An empty list is a finished answer, unlike the missing value handled above.
        if (list.empty()) {
            ui::label(ctx, ui::styled_text("No versions for this machine.", regular(13), ui::style::text_secondary));
            return;
        }
        if (list.size() <= rows_in_place) {
            draw_rows(ctx, list, installed_version, newest, app_id, actions);
            return;
        }
        const float full = static_cast<float>(list.size()) * (row_height + row_gap) - row_gap;
        ImGui::BeginChild("versions-list", ImVec2(popup_width, std::min(full, list_max_height)));
        draw_rows(ctx, list, installed_version, newest, app_id, actions);
        // ImGui wants EndChild whatever BeginChild returned, which is why that result is not
        // tested.
        ImGui::EndChild();
    });
}

// Returns true in the frame the row is clicked. The installed version is laid out as a plain
// dummy, so it has no hover, tooltip or click and cannot be installed again from here.
bool draw_version_row(const toolkit::Context& ctx, const versions::AppVersion& version,
                      const std::optional<std::string>& installed_version,
                      const std::optional<std::string>& newest_version, const std::string& app_id,
                      ui::Actions& actions)
{
    const bool installed = installed_version && *installed_version == version.build.version;
    const bool latest = newest_version && *newest_version == version.build.version;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // InvisibleButton asserts on a width of zero, hence the minimum of 1.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    bool clicked = false;
    bool hovered = false;
    if (installed) {
        ImGui::Dummy(ImVec2(width, row_height));
    } else {
        clicked = ImGui::InvisibleButton("version-row", ImVec2(width, row_height));
        hovered = ImGui::IsItemHovered();
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 end(pos.x + width, pos.y + row_height);
    const float middle = pos.y + row_height / 2;
    // Drawn before the texts and chips, since later calls on the same draw list paint on top.
    if (hovered) list->AddRectFilled(pos, end, ui::style::hover, 8);

    const toolkit::FontId title = ui::semibold_font(14);
    ImVec2 ts = ui::text_size(ctx, version.build.version, title);
    ui::paint_text(ctx, list, ImVec2(pos.x + 10, middle - 8 - ts.y / 2), version.build.version, title,
                   ui::style::text);
    // The second line falls back to the build's system and processor when the version carries no
    // date.
    const std::string second = version.date.empty() ? platform::target_label(version.build.os, version.build.cpu)
                                                    : date_text(version.date);
    ImVec2 ss = ui::text_size(ctx, second, regular(12));
    ui::paint_text(ctx, list, ImVec2(pos.x + 10, middle + 10 - ss.y / 2), second, regular(12), ui::style::text_dim);

    float right = end.x - 10;
    // The chips are set from the right edge inwards: INSTALLED hands back the edge for LATEST,
    // which takes the far right itself when the version is not installed.
    if (installed) right = draw_chip(ctx, list, "INSTALLED", ui::style::success, right, middle);
    if (latest) draw_chip(ctx, list, "LATEST", ui::style::accent, right, middle);

    if (hovered) {
        ImGui::SetTooltip("%s", latest ? "Install the latest version and unpin" : "Install this version and pin to it");
    }
    // The same action goes out for the latest and for older versions; the pin or unpin named in
    // the tooltip is not decided here.
    if (clicked) actions.push_back(ui::UiAction::InstallVersion{app_id, version.build});
    return clicked;
}

// Grows leftwards from right_x and returns the right edge for a next chip, 6 pixels further left.
// Text 40 wide with right_x 300 gives a chip from 248 to 300 and returns 242.
float draw_chip(const toolkit::Context& ctx, ImDrawList* list, std::string_view text, ImU32 color, float right_x,
                float center_y)
{
    const toolkit::FontId font = ui::bold_font(10);
    ImVec2 ts = ui::text_size(ctx, text, font);
    const ImVec2 min(right_x - ts.x - 12, center_y - ts.y / 2 - 3);
    const ImVec2 max(right_x, center_y + ts.y / 2 + 3);
    // Alpha 46 of 255 over the chip colour, in ImGui's straight alpha.
    list->AddRectFilled(min, max, ui::style::with_alpha(color, 46), 5);
    ui::paint_text(ctx, list, ImVec2(min.x + 6, min.y + 3), text, font, color);
    return min.x - 6;
}

} // namespace rollback
