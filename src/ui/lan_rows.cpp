/*
 * Draws an app's local-network lobbies as hand-painted rows and turns a click on Join into a
 * LaunchAndJoin action in the caller's list; nothing is launched here. lan_lobbies checks the
 * index, asks lan_joinable once for the whole section and hands both to lan_lobby_row, which does
 * not check the index again. The heading for open lobbies stands apart and shares no state with
 * the rows.
 */
#include "ui/lan_rows.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace ui {

bool lan_joinable(const launcher::CoreView& core, std::size_t index)
{
    if (index >= core.apps.size()) return false;
    return core.installed_version(index).has_value() && !core.apps[index].job.busy();
}

void lan_lobbies(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index, Actions& actions)
{
    if (index >= core.apps.size()) return;
    std::vector<presence::LanLobby> lobbies = core.presence.lan_lobbies(core.apps[index].app.id);
    if (lobbies.empty()) return;
    bool joinable = lan_joinable(core, index);
    ImGui::Dummy(ImVec2(0, 28));
    label(ctx, styled_text("On your network", toolkit::FontId{bold, 18}, style::text));
    ImGui::Dummy(ImVec2(0, 6));
    for (std::size_t i = 0; i < lobbies.size(); ++i) {
        // Every row's button reads "Join", so the row number keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        lan_lobby_row(ctx, lobbies[i], joinable, core, index, actions);
        ImGui::PopID();
    }
}

void lan_lobby_row(const toolkit::Context& ctx, const presence::LanLobby& lobby, bool joinable,
                   const launcher::CoreView& core, std::size_t index, Actions& actions)
{
    constexpr float min_height = 34;
    constexpr float gap = 8;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float cy = pos.y + min_height / 2;
    ImDrawList* list = ImGui::GetWindowDrawList();
    float x = pos.x;
    // Centres a run on the row's middle and moves x past it and one gap, so the order of the calls
    // is the order on screen.
    auto piece = [&](std::string_view text, toolkit::FontId font, ImU32 colour) {
        ImVec2 ts = text_size(ctx, text, font);
        paint_text(ctx, list, ImVec2(x, cy - ts.y / 2), text, font, colour);
        x += ts.x + gap;
    };

    ImGui::BeginGroup();
    // The dot fills 8 of a 10 px slot; with the gap, the name starts 18 px from the row's left
    // edge.
    list->AddCircleFilled(ImVec2(x + 5, cy), 4, style::players_dot);
    x += 10 + gap;
    piece(lobby.user, semibold_font(15), style::text);
    piece(lobby.state == presence::PlayState::Hosting ? "is hosting" : "is playing",
          toolkit::FontId{toolkit::proportional, 15}, style::text_secondary);
    if (!lobby.host.empty())
        piece(fmt::format("on {}", lobby.host), toolkit::FontId{toolkit::proportional, 13}, style::text_dim);
    if (lobby.join) {
        piece("·", toolkit::FontId{toolkit::proportional, 15}, style::text_dim);
        // Half the button's height of 30 above the middle: in the 34 px row it starts 2 px down.
        ImGui::SetCursorScreenPos(ImVec2(x, cy - 15));
        ImGui::BeginDisabled(!joinable);
        Response join = colored_button(ctx, "Join", joinable ? style::success : style::hover, 0, 30, 14);
        ImGui::EndDisabled();
        // Needs a valid index whenever the lobby has a join string.
        const std::string& name = core.apps[index].app.name;
        // A disabled item reports no hover of its own: the pointer over its rectangle counts.
        if (ImGui::IsMouseHoveringRect(join.rect.min, join.rect.max)) {
            std::string tip = joinable ? fmt::format("Launch {} with --join {}", name, *lobby.join)
                                       : fmt::format("Install {} to join", name);
            // Passed through "%s" so that a percent sign in a name or join string is not read as a
            // format.
            ImGui::SetTooltip("%s", tip.c_str());
        }
        if (joinable && join.clicked) actions.push_back(UiAction::LaunchAndJoin{core.apps[index].app.id, *lobby.join});
        x = join.rect.max.x;
    }
    // Painted text takes no layout space and the button moved the cursor, so one dummy from the
    // row's start claims the full width, at least 1 px, for the group.
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(std::max(x - pos.x, 1.f), min_height));
    ImGui::EndGroup();
}

void open_lobbies_header(const toolkit::Context& ctx, std::size_t count)
{
    label(ctx, styled_text("Open lobbies", toolkit::FontId{bold, 18}, style::text));
    // SameLine submits no item, so the item size read below is still the heading's.
    ImGui::SameLine();
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The count sits on the heading's baseline area, centred on its line.
    float line = ImGui::GetItemRectSize().y;
    std::string text = fmt::format("{}", count);
    toolkit::FontId font{toolkit::proportional, 13};
    ImVec2 ts = text_size(ctx, text, font);
    // A heading 22 px high and a count 16 px high put the count 3 px lower.
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + (line - ts.y) / 2));
    label(ctx, styled_text(text, font, style::text_dim));
}

} // namespace ui
