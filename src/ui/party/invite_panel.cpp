/*
 * Draws two lists of friends to invite, one for the party and one for a game's lobby. Both go
 * through invite_row, which paints a row and reports its click, while the panel picks the status
 * word and pushes the action. Busy and invited states are read again on each draw and nothing is
 * kept between frames. Each panel sets its minimum width first, then gives a heading, and ends
 * early with a note when there is nobody to list.
 */
#include "ui/party/invite_panel.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "main/party_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/party/panel.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace party {

namespace {

// Sizes in pixels, filled in by position below, so the order of the fields matters. dot_in is how
// far the online dot's centre lies in from the avatar's bottom right corner; ring and dot are
// radii.
struct RowLook {
    float height, avatar, avatar_left, dot_in, ring, dot, margin, name_size, hover_radius;
};
// Here a name starts at 6 + 24 + 8 = 38 px from the left.
constexpr RowLook party_row{34, 24, 6, 2.1f, 5, 3, 8, 13, 6};
constexpr RowLook lobby_row{38, 26, 7, 2.45f, 5.5f, 3.5f, 10, 13.5f, 8};

// One friend's row; true when clicked.
bool invite_row(const RowLook& look, const social::UserSummary& user, std::string_view right, ImU32 right_colour,
                const hub::Hub& hub, const toolkit::Context& ctx, ui::Actions& actions)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushID(static_cast<int>(user.id));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The button covers the row and moves the layout on by its height; the rest is painted over it
    // and takes no room.
    const bool clicked = ImGui::InvisibleButton("invite-row", ImVec2(width, look.height));
    if (ImGui::IsItemHovered())
        list->AddRectFilled(top, ImVec2(top.x + width, top.y + look.height), ui::style::hover, look.hover_radius);
    ImGui::PopID();
    const float cy = top.y + look.height / 2;
    const ImVec2 c(top.x + look.avatar_left + look.avatar / 2, cy);
    const float half = look.avatar / 2;
    friends::draw_avatar(ctx, list, {ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half)}, hub, user,
                         user.avatar_frame, false, actions);
    const ImVec2 dot(c.x + look.avatar / 2 - look.dot_in, c.y + look.avatar / 2 - look.dot_in);
    // The larger disc in the dialog's colour cuts the dot out from the avatar. It is drawn without
    // looking at presence, so callers should pass friends who are online.
    list->AddCircleFilled(dot, look.ring, ui::style::dialog, 16);
    list->AddCircleFilled(dot, look.dot, ui::style::players_dot, 16);
    const toolkit::FontId right_font{ui::semibold, 12.5f};
    const ImVec2 right_size = ui::text_size(ctx, right, right_font);
    ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, right, right_font,
                        top.x + width - look.margin, cy, width, right_colour);
    const float name_x = top.x + look.avatar_left + look.avatar + look.margin;
    // The name gets what the right-hand word leaves. In a 240 px party row with a 40 px word that
    // is 240 - 8 - 40 - 8 - 38 = 146.
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, user.display_name,
                        {ui::semibold, look.name_size}, name_x, cy,
                        top.x + width - look.margin - right_size.x - look.margin - name_x, ui::style::text);
    return clicked;
}

void heading(const std::string& text, const toolkit::Context& ctx)
{
    ui::label(ctx, ui::styled_text_owned(text, {ui::semibold, 11}, ui::style::text_dim));
    ImGui::Dummy(ImVec2(0, 4));
}

void note(const std::string& text, float size, const toolkit::Context& ctx)
{
    toolkit::FontScope font(ctx, {toolkit::proportional, size});
    ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text_dim);
    // "%s" keeps percent signs in the text, such as in an error message, from being read as a
    // format.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

} // namespace

void party_invite_panel(const social::Friends& friends, const social::Party& party, const hub::Hub& hub,
                        ui::Actions& actions, const toolkit::Context& ctx)
{
    ImGui::Dummy(ImVec2(240, 0));
    heading("INVITE TO PARTY", ctx);
    // Points into the caller's friend list, so it is good only for this call.
    std::vector<const social::UserSummary*> candidates;
    for (const social::UserSummary& f : friends.friends) {
        // Stops at the first ten matches in the list's order.
        if (candidates.size() == 10) break;
        const bool member = std::any_of(party.members.begin(), party.members.end(),
                                        [&](const social::UserSummary& m) { return m.id == f.id; });
        if (f.presence.online && !member) candidates.push_back(&f);
    }
    // Also the case when the friends who are online are all in the party already.
    if (candidates.empty()) {
        note("No other friends are online.", 13, ctx);
        return;
    }
    for (const social::UserSummary* f : candidates) {
        const bool busy = hub.is_busy(fmt::format("party-invite:{}", f->id));
        const bool invited = std::any_of(party.invites.begin(), party.invites.end(),
                                         [&](const social::Pending& p) { return p.to.id == f->id; });
        // A request under way takes precedence over an invite already pending.
        const std::string_view right = busy ? "Sending…" : invited ? "Invited ✓" : "Invite";
        // invite_row has to come first in the condition, since it draws the row; with the busy
        // test in front, busy rows would disappear. An invited friend can still be clicked.
        if (invite_row(party_row, *f, right, busy || invited ? ui::style::text_dim : ui::style::accent, hub, ctx, actions) && !busy)
            push_action(actions, PartyAction{PartyAction::Invite{f->id}});
    }
}

void lobby_invite_panel(const launcher::CoreView& core, const std::string& app_id, const social::Friends& friends,
                        const std::vector<std::uint32_t>& online, const hub::Hub& hub, ui::Actions& actions,
                        const toolkit::Context& ctx)
{
    ImGui::Dummy(ImVec2(280, 0));
    heading(fmt::format("INVITE TO {}", util::to_upper(ui::app_name(core.apps, app_id))), ctx);
    // online holds positions in friends.friends; one past the end gives null instead of reading
    // outside the list.
    const auto person = [&](std::size_t i) -> const social::UserSummary* {
        return online[i] < friends.friends.size() ? &friends.friends[online[i]] : nullptr;
    };
    if (online.empty()) {
        note("No friends are online right now.", 13, ctx);
        return;
    }
    const auto me = hub.me();
    const social::Activity* own = me && me->user.presence.activity ? &*me->user.presence.activity : nullptr;
    // The lobby is named only if the own activity is this same game and has both a join and a
    // lobby; otherwise local join info gets a shorter note.
    if (own && own->app == app_id && own->join && own->lobby) {
        note(fmt::format("They'll join your lobby, {} ({}/{}).", own->lobby->name, own->lobby->members,
                         own->lobby->max_players),
             12, ctx);
        ImGui::Dummy(ImVec2(0, 2));
    } else if (core.presence.local_join(app_id)) {
        note("They'll get your join info.", 12, ctx);
        ImGui::Dummy(ImVec2(0, 2));
    }
    // Only the rows in view are laid out: every online friend of a crowd is a row.
    ImGuiListClipper clipper;
    // No row height is given, so the clipper measures the first row and takes the others to be
    // equally tall.
    clipper.Begin(static_cast<int>(online.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const social::UserSummary* f = person(static_cast<std::size_t>(i));
            if (!f) {
                // A missing friend still takes a full row, which keeps the clipper's positions
                // right.
                ImGui::Dummy(ImVec2(0, lobby_row.height));
                continue;
            }
            const bool busy = hub.is_busy(fmt::format("invite:{}:{}", f->id, app_id));
            const bool sent = hub.is_invite_sent(f->id, app_id);
            const std::string_view right = busy ? "Sending…" : sent ? "Invited ✓" : "Invite";
            // As in the party panel, the row is drawn before busy is tested.
            if (invite_row(lobby_row, *f, right, busy || sent ? ui::style::text_dim : ui::style::accent, hub, ctx, actions) &&
                !busy)
                actions.push_back(launcher::UiAction::Social{
                    launcher::SocialAction{launcher::SocialAction::InviteToLobby{app_id, f->id}}});
        }
    clipper.End();
    // The first online friend's error, in list order; the errors are few, the friends may be many.
    const std::map<std::int64_t, std::string> errors = hub.user_errors();
    if (errors.empty()) return;
    // Goes through the whole list and not just the visible rows, so an error shows even when its
    // friend is scrolled out of view.
    for (std::size_t i = 0; i < online.size(); ++i)
        if (const social::UserSummary* f = person(i))
            if (auto it = errors.find(f->id); it != errors.end()) {
                note(it->second, 12, ctx);
                break;
            }
}

} // namespace party
