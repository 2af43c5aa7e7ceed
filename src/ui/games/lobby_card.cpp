// The game page's "Open lobbies": one row per lobby the server lists for the app, with the host,
// the friends in it, the member count, the tag line and the join button.

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/hub.hpp"
#include "ui/cover_card.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/games/board_logic.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/ratings.hpp"
#include "ui/reviews/avatar.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"

namespace games {

namespace {

namespace style = ui::style;


// Draws a game's open lobbies as 60 px rows, from the hub's list and a few facts about the app's
// install state. lobby_join_card gathers those facts once through lobby_app, and lobby_button
// combines them with each lobby into the join button. A row is laid out from right to left,
// button, count, then friends, and the texts get the width that remains. Joining is only
// requested, by pushing an action with the lobby's link.
ImU32 rgb(std::uint32_t c) { return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255); }

// Reads core.apps[index] without a check; lobby_join_card has tested the index before calling.
LobbyApp lobby_app(const launcher::CoreView& core, std::size_t index, bool dev_user)
{
    const launcher::LibraryEntry& entry = core.apps[index];
    LobbyApp facts;
    facts.name = entry.app.name;
    facts.installed_version = core.installed_version(index);
    const bool busy = entry.job.is<launcher::InstallJob::Checking>() || entry.job.is<launcher::InstallJob::Downloading>() ||
                      entry.job.is<launcher::InstallJob::Installing>() ||
                      entry.job.is<launcher::InstallJob::Uninstalling>();
    // The status text is filled in only while a job is checking, downloading, installing or
    // uninstalling.
    if (busy) facts.busy_text = ui::app_status_line(core, index).text;
    facts.needs_install = launcher::needs_install(core, entry);
    facts.dev_user = dev_user;
    return facts;
}

// A head and shoulders drawn around `centre`, reaching 6 px above it and 4.6 px below.
void person_glyph(ImDrawList* list, ImVec2 centre)
{
    list->AddCircleFilled(ImVec2(centre.x, centre.y - 3.4f), 2.6f, style::text_secondary, 12);
    list->AddRectFilled(ImVec2(centre.x - 4, centre.y), ImVec2(centre.x + 4, centre.y + 4.6f), style::text_secondary, 4,
                        ImDrawFlags_RoundCornersTop);
}

} // namespace

void lobby_join_card(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                     ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub || index >= core.apps.size() || hub->status() != hub::ServerStatus::Reachable) return;
    const std::string& id = core.apps[index].app.id;
    const auto lobbies = ui::take(actions, hub->lobbies(id));
    // Asked for before the empty check, so a page without lobbies is also drawn again within ten
    // seconds and can pick up a new one.
    ctx.request_repaint_after(std::chrono::seconds(10));
    if (!lobbies || lobbies->empty()) return;
    const LobbyApp facts = lobby_app(core, index, hub->has_dev_user());

    ImGui::PushID("lobbies");
    // ImGui adds the item spacing after the Dummy, so it is subtracted here: with a spacing of 8,
    // a 20 px Dummy moves the cursor by 28.
    ImGui::Dummy(ImVec2(0, 28 - ImGui::GetStyle().ItemSpacing.y));
    ui::label(ctx, ui::styled_text("Open lobbies", ui::bold_font(18), style::text));
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
    ui::label(ctx, ui::styled_text_owned(std::to_string(lobbies->size()), {toolkit::proportional, 13}, style::text_dim));
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
    const float width = std::min(ImGui::GetContentRegionAvail().x, 760.f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    for (const social::LobbySummary& lobby : *lobbies) {
        // The widgets in each row share the names "row", "join" and "friends"; the lobby's id
        // keeps them apart.
        ImGui::PushID(lobby.id.c_str());
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + width, min.y + 60);
        ImGui::Dummy(ImVec2(width, 60));
        const float mid = min.y + 30;
        // A plain rectangle test, so the row stays lit while the pointer is on the join button or
        // the faces lying over it.
        const bool row_hovered = ImGui::IsMouseHoveringRect(min, max);
        const float h = ctx.animate_bool(ImGui::GetID("row"), row_hovered, 0.1f);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(min, max, style::blend(style::panel, style::hover, 0.6 * h), 10);
        // Without a host the avatar's place stays empty and the texts still start at 64 px.
        if (lobby.host_user) {
            const social::UserSummary host = reviews::freshest(*hub, *lobby.host_user);
            friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(min.x + 14, mid - 18), ImVec2(min.x + 50, mid + 18)},
                                          *hub, host, host.avatar_frame, false, actions);
        }

        // Button.
        const LobbyButton button = lobby_button(facts, lobby);
        const toolkit::FontId button_font = ui::semibold_font(13);
        const ImVec2 ts = ui::text_size(ctx, button.text, button_font);
        // The width follows the text with 12 px on each side: a 50 px text gives a 74 px button,
        // from 88 to 14 px before the row's right edge.
        const ImVec2 b_min(max.x - 14 - (ts.x + 24), mid - 16), b_max(max.x - 14, mid + 16);
        ImGui::SetCursorScreenPos(b_min);
        ImGui::BeginDisabled(!button.enabled);
        const bool clicked = ImGui::InvisibleButton("join", ImVec2(b_max.x - b_min.x, 32));
        // A disabled button still reports hover here, so its tooltip can be read; the highlight
        // below also requires it to be enabled.
        const bool over = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
        ImGui::EndDisabled();
        const float bh = ctx.animate_bool(ImGui::GetID("join-hover"), over && button.enabled, 0.1f);
        // rgb reads the fill as 0xRRGGBB and makes it opaque: 0x336699 becomes 51, 102, 153, 255.
        list->AddRectFilled(b_min, b_max, style::blend(rgb(button.fill), style::white, 0.12 * bh), 8);
        ui::paint_text(ctx, list, ImVec2(b_min.x + 12, mid - ts.y / 2), button.text, button_font,
                       button.enabled ? style::white : style::text_dim);
        // Passed through "%s" so that a percent sign in the text is not taken as a format.
        if (over && !button.hover.empty()) ImGui::SetTooltip("%s", button.hover.c_str());
        if (clicked && button.enabled) {
            const std::string link = lobby_join_link(lobby);
            // Any other click kind pushes nothing.
            if (button.click == LobbyButton::Click::LaunchAndJoin)
                actions.push_back(ui::UiAction::LaunchAndJoin{id, link});
            else if (button.click == LobbyButton::Click::InstallAndJoin)
                actions.push_back(ui::UiAction::InstallAndJoin{id, link});
        }
        // Count.
        const bool room = lobby_has_room(lobby);
        // Right-aligned 14 px before the button. Its left edge then places the glyph and ends the
        // space for friends and texts.
        const toolkit::Rect count = ui::paint_text(
            ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, fmt::format("{}/{}", lobby.member_count, lobby.max_players),
            ui::semibold_font(13), b_min.x - 14, mid, 100, room ? style::text_secondary : style::text_dim);
        person_glyph(list, ImVec2(count.min.x - 9, mid));
        float title_end = count.min.x - 24;
        // Friends.
        if (!lobby.friends.empty()) {
            // At least 1 here because the list is not empty, so `shown - 1` below cannot wrap
            // around.
            const std::size_t shown = std::min<std::size_t>(3, lobby.friends.size());
            const float last_right = count.min.x - 24;
            // Centres are 15 px apart. With three faces and a right edge at 500, the first is at
            // 500 - 13 - 30 = 457, then 472 and 487; the texts end at 457 - 13 - 14 = 430.
            const float first_centre = last_right - 13 - 15.f * static_cast<float>(shown - 1);
            for (std::size_t i = 0; i < shown; ++i) {
                const ImVec2 c(first_centre + 15.f * static_cast<float>(i), mid);
                // A disc 2 px larger than the avatar's half width, in the panel colour, separates
                // faces that overlap.
                list->AddCircleFilled(c, 13, style::panel, 24);
                const social::UserSummary face = reviews::freshest(*hub, lobby.friends[i]);
                friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(c.x - 11, c.y - 11), ImVec2(c.x + 11, c.y + 11)},
                                              *hub, face, face.avatar_frame, false, actions);
            }
            const ImVec2 f_min(first_centre - 13, mid - 13), f_max(last_right, mid + 13);
            ImGui::SetCursorScreenPos(f_min);
            // One area over all the faces, used only for hover, so the tooltip covers the whole
            // list, including friends beyond the third.
            ImGui::InvisibleButton("friends", ImVec2(f_max.x - f_min.x, f_max.y - f_min.y));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", lobby_friends_text(lobby.friends).c_str());
            title_end = f_min.x - 14;
        }
        // Never below 60 px, however much room the parts on the right take.
        const float text_width = std::max(title_end - (min.x + 64), 60.f);
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, lobby.name, ui::semibold_font(15),
                            min.x + 64, mid - 9, text_width, style::text);
        std::string second;
        if (lobby.host_user) second = fmt::format("Hosted by {}", lobby.host_user->display_name);
        const std::string tags = lobby_tags_line(lobby);
        // The dot is added only between two parts, so a lobby without a host or without tags has
        // no stray separator.
        if (!second.empty() && !tags.empty()) second += " · ";
        second += tags;
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, second,
                            toolkit::FontId{toolkit::proportional, 12.5f}, min.x + 64, mid + 10, text_width, style::text_dim);
        // The widgets above moved the cursor about inside the row. This puts it back at the row's
        // bottom, and the empty Dummy adds the 6 px gap to the next row.
        ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

} // namespace games
