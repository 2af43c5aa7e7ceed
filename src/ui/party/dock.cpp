// The dock's party pieces. Sections: invite cards and the section; the header strip; the menu
// entry and the launch control.

#include "ui/party/dock.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "main/party_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/party.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/party/panel.hpp"
#include "ui/style/style.hpp"

namespace party {

namespace {


// Moves red, green and blue towards 255 by the share t and keeps alpha. With t at 0.12 a channel
// of 100 becomes 119. t must stay within 0 to 1, or a channel would spill out of its eight bits.
ImU32 toward_white(ImU32 c, float t)
{
    const auto mix = [&](int shift) {
        const float x = static_cast<float>((c >> shift) & 0xff);
        return static_cast<unsigned>(std::lround(x + (255 - x) * t));
    };
    return IM_COL32(mix(IM_COL32_R_SHIFT), mix(IM_COL32_G_SHIFT), mix(IM_COL32_B_SHIFT), (c >> IM_COL32_A_SHIFT) & 0xff);
}

// Paints the card at fixed offsets from its top left corner. The buttons move the cursor as they
// go, so the card's room in the layout is claimed only at the end.
void invite_card(const launcher::CoreView& core, const hub::Hub& hub, const social::PartyInvite& invite,
                 const toolkit::Context& ctx, ui::Actions& actions)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float cy = top.y + 22;
    list->AddRectFilled(top, ImVec2(top.x + width, top.y + 44), ui::style::panel, 8);
    const ImVec2 face(top.x + 22, cy);
    friends::draw_avatar(ctx, list, {ImVec2(face.x - 14, face.y - 14), ImVec2(face.x + 14, face.y + 14)}, hub, invite.from,
                         invite.from.avatar_frame, false, actions);
    paint_crown(list, face.x, face.y - 14 + 2, 11);
    const float text_x = face.x + 14 + 10;
    const float cut = width - 76;
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, invite.from.display_name,
                        {ui::semibold, 13}, text_x, cy - 8, cut, ui::style::text);
    // An invite tied to a game names the game; otherwise the line tells how many people are in the
    // party.
    const std::string line = invite.app
                                 ? fmt::format("Party invite · {}", ui::app_name(core.apps, *invite.app))
                                 : fmt::format("Party invite · {} in it", invite.members);
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, line, {toolkit::proportional, 11.5f},
                        text_x, cy + 9, cut, ui::style::text_secondary);
    const ui::Response join = round_button(ctx, "✓", ui::style::accent, invite.id, ImVec2(top.x + width - 50, cy));
    if (join.hovered) ImGui::SetTooltip("Join the party");
    // The busy key holds the invite's id, so a second click while this accept is running pushes
    // nothing, and other invites stay usable.
    if (join.clicked && !hub.is_busy(fmt::format("party-accept:{}", invite.id)))
        push_action(actions, PartyAction{PartyAction::Accept{invite.id}});
    // The "-x" gives this button an id of its own; both buttons would otherwise share the invite's
    // id.
    const ui::Response decline = round_button(ctx, "×", ui::style::hover, invite.id + "-x", ImVec2(top.x + width - 20, cy));
    if (decline.hovered) ImGui::SetTooltip("Decline");
    if (decline.clicked) push_action(actions, PartyAction{PartyAction::Decline{invite.id}});
    // Back to the corner to reserve the 44 px card, then 4 px more as the gap below it.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, 44));
    ImGui::Dummy(ImVec2(width, 4));
}

} // namespace

// ---- invite cards and the section ---------------------------------------------------------

ui::Response round_button(const toolkit::Context& ctx, std::string_view glyph, ImU32 fill, std::string_view salt,
                          ImVec2 centre)
{
    // The salt tells round buttons in the same window apart; two with the same salt would share
    // clicks and hover fading.
    ImGui::PushID("party-round");
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    // The hit area is a 24 px square around the centre. The cursor is left wherever the button put
    // it, so a caller with its own layout has to set it again.
    ImGui::SetCursorScreenPos(ImVec2(centre.x - 12, centre.y - 12));
    ui::Response r;
    r.clicked = ImGui::InvisibleButton("round", ImVec2(24, 24));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.rect = ui::Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // The animation id is taken while the salt is still pushed, so each button fades by itself.
    const float t = ctx.animate_bool(ImGui::GetID("hover"), r.hovered, 0.1f);
    ImGui::PopID();
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // At full hover the fill has gone 12% of the way to white.
    list->AddCircleFilled(centre, 12, toward_white(fill, 0.12f * t), 32);
    ui::paint_text(ctx, list, ui::ALIGN_CENTER, glyph, {ui::semibold, 13}, centre.x, centre.y, 24,
                        ui::style::white);
    return r;
}

void draw_dock_section(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                       ui::Actions& actions)
{
    ImGui::PushID("party-section");
    const auto invites = hub.party_invites();
    // Later invites get no card until one of the first two is gone.
    for (std::size_t i = 0; i < invites.size() && i < 2; ++i) invite_card(core, hub, invites[i], ctx, actions);
    const auto party = hub.party();
    const auto me = hub.me();
    // The own user is needed too: its id goes to the panel and decides whether the leader's view
    // is drawn.
    if (party && me) {
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::panel);
        ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
        if (ImGui::BeginChild("party-frame", ImVec2(width, 0),
                              ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                              ImGuiWindowFlags_NoScrollbar)) {
            // BeginChild has already used the padding and border sizes, so they are popped before
            // the contents, which would otherwise inherit them. The other branch must pop the same
            // three.
            ImGui::PopStyleVar(3);
            draw_panel(width, *party, actions, core, hub, me->user.id, party->leader == me->user.id, ctx);
        } else {
            ImGui::PopStyleVar(3);
        }
        // ImGui wants EndChild whatever BeginChild returned.
        ImGui::EndChild();
        ImGui::PopStyleColor(2);
        ImGui::Dummy(ImVec2(width, 4));
    }
    ImGui::PopID();
}

// ---- the header strip ---------------------------------------------------------------------

float draw_party_line(const toolkit::Context& ctx, const hub::Hub& hub, std::string_view hover_id, float right_x,
                      float centre_y, ui::Actions& actions)
{
    const auto party = hub.party();
    if (!party) return right_x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const std::size_t n = party->members.size();
    // Up to three members each get a face; a larger party shows two faces and a disc counting the
    // rest, so five members give two faces and "+3".
    const std::size_t faces = n <= 3 ? n : 2;
    const std::size_t positions = n <= 3 ? n : 3;
    // Centres 10 px apart, the rightmost face's right edge at right_x.
    const auto centre_at = [&](std::size_t i) {
        // With right_x at 300 and three positions the centres are 271, 281 and 291.
        return ImVec2(right_x - 9 - 10.0f * static_cast<float>(positions - 1 - i), centre_y);
    };
    // The count disc is painted first because the faces to its left overlap it.
    if (n > 3) {
        const ImVec2 c = centre_at(2);
        list->AddCircleFilled(c, 9, ui::style::hover, 24);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, fmt::format("+{}", n - 2), {ui::semibold, 9.5f}, c.x, c.y,
                            18, ui::style::text);
    }
    // Runs from right to left so that each face lies over the one on its right and the first is on
    // top.
    for (std::size_t i = faces; i-- > 0;) {
        const ImVec2 c = centre_at(i);
        // A disc 1.5 px wider than the face leaves a ring that separates overlapping faces.
        list->AddCircleFilled(c, 10.5f, ui::style::card, 24);
        const social::UserSummary& m = party->members[i];
        friends::draw_avatar(ctx, list, {ImVec2(c.x - 9, c.y - 9), ImVec2(c.x + 9, c.y + 9)}, hub, m, m.avatar_frame,
                             !m.presence.online, actions);
    }
    // The crown goes on the first member, so the order of the list decides who wears it.
    if (faces > 0) paint_crown(list, centre_at(0).x, centre_y - 7, 9);
    // In the example above this is 262, and the caller gets 250.
    const float left = positions == 0 ? right_x : centre_at(0).x - 9;
    if (positions > 0) {
        // The hover area is laid over the painted strip, and the cursor is put back afterwards so
        // the header's layout does not shift.
        const ImVec2 back = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(left, centre_y - 11));
        // ImGui needs a terminated string, which a string_view does not promise, hence the copy.
        ImGui::InvisibleButton(std::string(hover_id).c_str(), ImVec2(std::max(right_x - left, 1.0f), 22),
                               ImGuiButtonFlags_None);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("In %s's party · %zu of %zu", leader_name(*party, "").c_str(), n, max_members);
        ImGui::SetCursorScreenPos(back);
    }
    return left - 12;
}

// ---- the menu entry and the launch control ------------------------------------------------

void draw_invite_button(const hub::Hub& hub, const toolkit::Context& ctx, std::int64_t friend_id, ui::Actions& actions)
{
    // Draws at most one entry, by the first case that fits: no party, already a member, party
    // full, invite pending, or a plain invite.
    if (hub.status() != hub::ServerStatus::Reachable) return;
    const auto party = hub.party();
    const auto invite = [&](std::string_view label) {
        if (ui::menu_item(ctx, label)) push_action(actions, PartyAction{PartyAction::Invite{friend_id}});
    };
    if (!party) return invite("Invite to party");
    const auto& m = party->members;
    // Tested before the size limit, so a member of a full party still gets this line. It is
    // painted text over a Dummy and cannot be clicked.
    if (std::any_of(m.begin(), m.end(), [&](const social::UserSummary& u) { return u.id == friend_id; })) {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        ImGui::Dummy(ImVec2(width, 32));
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                            "In your party", {toolkit::proportional, 14}, top.x + 8, top.y + 16, width,
                            ui::style::text_dim);
        return;
    }
    // A full party offers no entry, not even for a friend whose invite is pending.
    if (m.size() >= max_members) return;
    const auto& pending = party->invites;
    // Only the label differs here; clicking still pushes another Invite.
    if (std::any_of(pending.begin(), pending.end(), [&](const social::Pending& p) { return p.to.id == friend_id; }))
        return invite("Invited to party  ✓");
    invite("Invite to party");
}

bool draw_launch_button(const launcher::CoreView& core, std::size_t index, const toolkit::Context& ctx,
                        ui::Actions& actions)
{
    // The index is checked before it is used below. All the guards come before the first ImGui
    // call, so returning false leaves the layout untouched.
    if (!core.hub || index >= core.apps.size()) return false;
    const hub::Hub& hub = *core.hub;
    if (hub.status() != hub::ServerStatus::Reachable) return false;
    const auto party = hub.party();
    const auto me = hub.me();
    if (!party || !me || party->leader != me->user.id || party->members.size() < 2) return false;
    const launcher::LibraryEntry& entry = core.apps[index];
    if (!core.installed_version(index) || entry.job.busy()) return false;
    ImGui::Dummy(ImVec2(4, 0));
    ImGui::SameLine();
    const std::string& id = entry.app.id;
    // While the party launch for this game is under way a text of the button's height, 52 px,
    // stands in its place, so it cannot be clicked again.
    if (hub.party_launching() == id) {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(ui::text_size(ctx, "Opening your lobby…", {ui::semibold, 15}).x + 32, 52));
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                            "Opening your lobby…", {ui::semibold, 15}, top.x + 16, top.y + 26, 400,
                            ui::style::text_dim);
        return true;
    }
    const std::size_t n = party->members.size();
    std::string label, tooltip;
    ImU32 fill = ui::style::accent;
    // The wording follows the leader's game: not running, running with the party's launch ready
    // for this same game, or running without that. With three members the first reads "Launch with
    // party (3)". All three push the same Launch action.
    if (!core.presence.is_running(id)) {
        label = fmt::format("Launch with party ({})", n);
        tooltip = fmt::format("Start {} and bring everyone in your party; whoever doesn't have it installs it first",
                              entry.app.name);
    } else if (party->launch && party->launch->ready && party->launch->app == id) {
        label = fmt::format("Party sent in ({})", n);
        tooltip = "Your party was sent into your game; click to send them again";
        fill = ui::style::hover;
    } else {
        label = fmt::format("Bring party in ({})", n);
        tooltip = "Send your party into the game you're in";
    }
    std::string text;
    // In a narrow row the button keeps only the icon and the count, and the label moves to the
    // first line of the tooltip.
    if (ImGui::GetContentRegionAvail().x < 520) {
        text = fmt::format("👥 {}", n);
        tooltip = label + "\n" + tooltip;
    } else {
        text = fmt::format("👥  {}", label);
    }
    ImGui::PushID("party-launch");
    const ui::Response r = ui::colored_button(ctx, text, fill, 0, 52, 15);
    ImGui::PopID();
    // Passed through "%s" because the text can hold an app name, and a percent sign in it must not
    // be read as a format.
    if (r.hovered) ImGui::SetTooltip("%s", tooltip.c_str());
    if (r.clicked) push_action(actions, PartyAction{PartyAction::Launch{id}});
    return true;
}

} // namespace party
