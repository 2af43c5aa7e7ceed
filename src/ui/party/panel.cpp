// The party panel. Sections: slot maths and texts; the header; the face row; the game row; menus.

#include "ui/party/panel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "main/party_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/party.hpp"
#include "ui/app_icon.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/party/invite_panel.hpp"
#include "ui/style/style.hpp"

namespace party {

namespace {

constexpr double pending_opacity = 0.45;

// Mixes two packed colours channel by channel, alpha included: t = 0 gives a and t = 1 gives b. A
// channel going from 100 to 200 at t = 0.25 becomes 125. Keep t between 0 and 1, because a result
// outside 0 to 255 would spill into the neighbouring channel when it is packed.
ImU32 blend(ImU32 a, ImU32 b, float t)
{
    const auto mix = [&](int shift) {
        const float x = static_cast<float>((a >> shift) & 0xff), y = static_cast<float>((b >> shift) & 0xff);
        return static_cast<unsigned>(std::lround(x + (y - x) * t));
    };
    return IM_COL32(mix(IM_COL32_R_SHIFT), mix(IM_COL32_G_SHIFT), mix(IM_COL32_B_SHIFT), mix(IM_COL32_A_SHIFT));
}

bool member_in_game(const social::UserSummary& member, const std::optional<std::string>& target)
{
    return target && member.presence.online && member.presence.activity && member.presence.activity->app == *target;
}

// An invitee's face: their avatar dimmed, then everything it painted at 45 % opacity.
void paint_pending_face(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, const hub::Hub& hub,
                        const social::UserSummary& invitee, ui::Actions& actions)
{
    // Vertices already in the list belong to other drawing, so the loop starts at the count taken
    // before the avatar was painted. An index is kept instead of a pointer because the buffer may
    // move when it grows.
    const int first = list->VtxBuffer.Size;
    friends::draw_avatar(ctx, list, rect, hub, invitee, invitee.avatar_frame, true, actions);
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImU32& col = list->VtxBuffer[i].col;
        // Scales the alpha a vertex has instead of setting one: 255 becomes 115, while the fully
        // transparent outer vertices of smoothed edges stay at 0 and the edges stay soft.
        const auto alpha = static_cast<unsigned>(std::lround(((col >> IM_COL32_A_SHIFT) & 0xff) * pending_opacity));
        col = (col & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
    }
}

toolkit::Rect face_rect(ImVec2 centre) { return {ImVec2(centre.x - 15, centre.y - 15), ImVec2(centre.x + 15, centre.y + 15)}; }

// The id is taken under the current ImGui ID stack, so a name needs to be unique only within its
// scope. The copy into a string gives GetID the terminating null that a string_view may lack. The
// result follows the hover state between 0 and 1 and serves as the t of blend.
float hover_factor(const toolkit::Context& ctx, std::string_view name, bool hovered)
{
    return ctx.animate_bool(ImGui::GetID(std::string(name).c_str()), hovered, 0.1f);
}

} // namespace

// ---- slot maths and texts -----------------------------------------------------------------

FaceSlots face_slots(float width, std::size_t members, std::size_t invites, bool can_invite)
{
    FaceSlots s;
    // Faces are 30 px wide with 6 px between them, so n faces take 36n - 6 px; adding 6 before
    // dividing accounts for the missing last gap. A width of 280 gives 286 / 36, so 7. Even a very
    // narrow row counts as one.
    s.fit = std::max(static_cast<int>(std::floor((width + 6) / 36)), 1);
    s.invite_slot = can_invite;
    s.slots = std::max(can_invite ? s.fit - 1 : s.fit, 0);
    const std::size_t total = members + invites;
    // The chip needs a place of its own, so one more face gives way to it. With a width of 280, an
    // invite slot, 6 members and 2 invites, 6 places remain for 8 people: slots drops to 5 and
    // hidden becomes 3, the sixth member and both invites.
    if (total > static_cast<std::size_t>(s.slots)) {
        s.chip = true;
        s.slots = std::max(s.slots - 1, 0);
        s.hidden = total - static_cast<std::size_t>(s.slots);
    }
    const auto slots = static_cast<std::size_t>(s.slots);
    s.shown_members = std::min(members, slots);
    s.shown_invites = std::min(invites, slots - s.shown_members);
    return s;
}

std::optional<std::string> target_game(const social::Party& party)
{
    // A launch under way outranks the chosen game, so the face row and the game row follow what is
    // being started even if party.app says otherwise.
    if (party.launch) return party.launch->app;
    return party.app;
}

std::string leader_name(const social::Party& party, const std::string& fallback)
{
    for (const social::UserSummary& m : party.members)
        if (m.id == party.leader) return m.display_name;
    return fallback;
}

StatusLine status_line(const social::Party& party, bool leader, const std::optional<std::string>& launching)
{
    // The order of the tests matters. The leader's own launch is reported first, before anything
    // in the party record; then a ready launch, then one not ready, and the texts about choosing
    // or waiting apply only when there is no launch at all. For other users launching is ignored.
    const std::string name = leader_name(party, "The leader");
    if (leader && launching) return {"Opening your lobby…", ui::style::text_secondary};
    if (party.launch && party.launch->ready) {
        if (leader) return {"Launched · party joining", ui::style::success};
        return {fmt::format("{} launched it · joining", name), ui::style::success};
    }
    if (party.launch) return {"Starting…", ui::style::text_secondary};
    if (!party.app) {
        if (leader) return {"Pick a game, or launch one with the party", ui::style::text_dim};
        return {fmt::format("{} picks the game", name), ui::style::text_dim};
    }
    if (leader) return {"Launch it from its page", ui::style::text_dim};
    return {fmt::format("Waiting for {}", name), ui::style::text_dim};
}

void paint_crown(ImDrawList* list, float x, float y, float s)
{
    // Seven points from the lower left over three peaks to the lower right; screen y grows
    // downwards, so subtracting goes up. At s = 13 the crown is 13 px wide, its middle peak about
    // 8 px and its side peaks about 6 px above y.
    const ImVec2 points[] = {{x - 0.5f * s, y},          {x - 0.5f * s, y - 0.465f * s}, {x - 0.25f * s, y - 0.248f * s},
                             {x, y - 0.62f * s},          {x + 0.25f * s, y - 0.248f * s}, {x + 0.5f * s, y - 0.465f * s},
                             {x + 0.5f * s, y}};
    list->AddConvexPolyFilled(points, 7, ui::style::card);
    list->AddPolyline(points, 7, ui::style::leader_crown, ImDrawFlags_Closed, 1.5f);
}

void push_action(ui::Actions& actions, PartyAction action)
{
    actions.push_back(launcher::UiAction::Social{
        launcher::SocialAction{launcher::SocialAction::Party{std::make_shared<const PartyAction>(std::move(action))}}});
}

namespace {

// ---- the header ---------------------------------------------------------------------------

void draw_header(const social::Party& party, ui::Actions& actions, const toolkit::Context& ctx, float width)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const toolkit::FontId label{ui::semibold, 11};
    const ImVec2 word = ui::text_size(ctx, "PARTY", label);
    ui::paint_text(ctx, list, ImVec2(top.x, top.y + 5), "PARTY", label, ui::style::text_dim);
    ui::paint_text(ctx, list, ImVec2(top.x + word.x + 6, top.y + 5),
                   fmt::format("{}/{}", party.members.size(), max_members), {toolkit::proportional, 11}, ui::style::text_dim);
    // "Leave": a small text button at the right, no confirmation.
    const toolkit::FontId leave_font{ui::semibold, 12};
    const ImVec2 leave = ui::text_size(ctx, "Leave", leave_font);
    const ImVec2 button(leave.x + 12, std::max(20.0f, leave.y + 4));
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - button.x, top.y));
    const bool clicked = ImGui::InvisibleButton("party-leave", button);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        list->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ui::style::hover, 4);
        ImGui::SetTooltip("Leave the party");
    }
    ui::paint_text(ctx, list, ImVec2(top.x + width - button.x + 6, top.y + (button.y - leave.y) / 2), "Leave",
                   leave_font, ui::style::text_secondary);
    if (clicked) push_action(actions, PartyAction{PartyAction::Leave{}});
    // The button was placed by hand at the right, so the cursor returns to the left edge, 4 px
    // below it. The empty item that follows makes ImGui count this position in the window's size
    // and reserves the full width.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + button.y + 4));
    ImGui::Dummy(ImVec2(width, 0));
}

// ---- menus --------------------------------------------------------------------------------

void member_menu(const social::UserSummary& member, std::int64_t me, bool leader, ui::Actions& actions,
                 const toolkit::Context& ctx)
{
    ImGui::Dummy(ImVec2(200, 0));
    if (ui::menu_item(ctx, "View profile"))
        actions.push_back(launcher::UiAction::Social{launcher::SocialAction{launcher::SocialAction::OpenProfile{member.id}}});
    // Leader actions are offered on other people's faces only; on their own face the leader sees
    // "Leave party" like the other members.
    if (leader && member.id != me) {
        if (ui::menu_item(ctx, "Make leader")) push_action(actions, PartyAction{PartyAction::MakeLeader{member.id}});
        if (ui::menu_item(ctx, "Remove from party")) push_action(actions, PartyAction{PartyAction::Kick{member.id}});
    }
    if (member.id == me && ui::menu_item(ctx, "Leave party")) push_action(actions, PartyAction{PartyAction::Leave{}});
}

void pending_menu(const social::Pending& pending, ui::Actions& actions, const toolkit::Context& ctx)
{
    ImGui::Dummy(ImVec2(200, 0));
    if (ui::menu_item(ctx, "Withdraw invite")) push_action(actions, PartyAction{PartyAction::Withdraw{pending.id}});
}

void game_menu(const social::Party& party, const launcher::CoreView& core, ui::Actions& actions,
               const toolkit::Context& ctx)
{
    ImGui::Dummy(ImVec2(220, 0));
    ui::label(ctx, ui::styled_text("PARTY GAME", {ui::semibold, 11}, ui::style::text_dim));
    int listed = 0;
    for (std::size_t i = 0; i < core.apps.size() && listed < 10; ++i) {
        // Skipped before counting, so games that are not installed do not use up the ten rows; the
        // list keeps library order.
        if (!core.installed_version(i)) continue;
        ++listed;
        const auto& entry = core.apps[i];
        std::string row = entry.app.name;
        if (party.app == entry.app.id) row += "  ✓";
        // The app id separates two games that share a name, whose menu items would otherwise have
        // the same ImGui id.
        ImGui::PushID(entry.app.id.c_str());
        if (ui::menu_item(ctx, row)) push_action(actions, PartyAction{PartyAction::SetApp{entry.app.id}});
        ImGui::PopID();
    }
    if (party.app) {
        ImGui::Separator();
        if (ui::menu_item(ctx, "No game")) push_action(actions, PartyAction{PartyAction::SetApp{std::nullopt}});
    }
}

// ---- the face row -------------------------------------------------------------------------

void draw_faces(float width, const social::Party& party, ui::Actions& actions, const hub::Hub& hub, std::int64_t me,
                bool leader, const toolkit::Context& ctx)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const bool can_invite = party.members.size() < max_members && hub.status() == hub::ServerStatus::Reachable;
    const FaceSlots slots = face_slots(width, party.members.size(), party.invites.size(), can_invite);
    const std::optional<std::string> target = target_game(party);
    // Centres lie 22 px down, so a face covers 7 to 37 of the 38 px reserved at the end. The room
    // above is for the crown: its base sits at 9 and its peak about 8 px higher, just inside the
    // row.
    const float cy = row.y + 19 + 3;
    int slot = 0;
    const auto centre_of = [&](int n) { return ImVec2(row.x + 18 + 36.0f * static_cast<float>(n), cy); };

    for (std::size_t i = 0; i < slots.shown_members; ++i, ++slot) {
        const social::UserSummary& m = party.members[i];
        const ImVec2 c = centre_of(slot);
        // The outer id keeps member faces apart from the pending ones, and the inner one tells the
        // members apart, so the repeated names "face" and "party-member-menu" give separate items
        // and popups.
        ImGui::PushID("party-face");
        ImGui::PushID(static_cast<int>(m.id));
        ImGui::SetCursorScreenPos(ImVec2(c.x - 15, c.y - 15));
        const bool clicked = ImGui::InvisibleButton("face", ImVec2(30, 30));
        // Hover and right click are read here because these queries concern the last ImGui item,
        // and drawing the avatar or opening a tooltip may add others.
        const bool hovered = ImGui::IsItemHovered();
        const bool secondary = ImGui::IsItemClicked(ImGuiMouseButton_Right);
        if (hovered) list->AddCircleFilled(c, 18, ui::style::hover, 32);
        friends::draw_avatar(ctx, list, face_rect(c), hub, m, m.avatar_frame, !m.presence.online, actions);
        const bool playing = member_in_game(m, target);
        if (playing) {
            const ImVec2 dot(c.x + 15 - 4, c.y + 15 - 4);
            list->AddCircleFilled(dot, 6, ui::style::panel, 16);
            list->AddCircleFilled(dot, 4, ui::style::success, 16);
        } else if (m.presence.online) {
            const ImVec2 dot(c.x + 15 - 2.45f, c.y + 15 - 2.45f);
            list->AddCircleFilled(dot, 5.5f, ui::style::panel, 16);
            list->AddCircleFilled(dot, 3.5f, ui::style::players_dot, 16);
        }
        if (m.id == party.leader) paint_crown(list, c.x, c.y - 15 + 2, 13);
        if (hovered) {
            std::string tip = m.display_name;
            if (m.id == party.leader) tip += " · Leader";
            if (playing) tip += " · In game";
            else if (!m.presence.online) tip += " · Offline";
            // Passing the name through %s keeps a percent sign in it from being read as a format.
            ImGui::SetTooltip("%s", tip.c_str());
        }
        if (clicked)
            actions.push_back(launcher::UiAction::Social{launcher::SocialAction{launcher::SocialAction::OpenProfile{m.id}}});
        if (secondary) ImGui::OpenPopup("party-member-menu");
        // A popup's id depends on the ID stack, so it has to be begun under the same pushed ids as
        // the OpenPopup call, before the two PopID calls.
        if (ImGui::BeginPopup("party-member-menu")) {
            member_menu(m, me, leader, actions, ctx);
            ImGui::EndPopup();
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    for (std::size_t i = 0; i < slots.shown_invites; ++i, ++slot) {
        const social::Pending& p = party.invites[i];
        const ImVec2 c = centre_of(slot);
        ImGui::PushID("party-pending");
        ImGui::PushID(p.id.c_str());
        ImGui::SetCursorScreenPos(ImVec2(c.x - 15, c.y - 15));
        ImGui::InvisibleButton("face", ImVec2(30, 30), ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered();
        paint_pending_face(ctx, list, face_rect(c), hub, p.to, actions);
        list->AddCircle(c, 16.5f, ui::style::invited_ring, 32, 1);
        if (hovered) ImGui::SetTooltip("%s · Invited", p.to.display_name.c_str());
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("party-pending-menu");
        if (ImGui::BeginPopup("party-pending-menu")) {
            pending_menu(p, actions, ctx);
            ImGui::EndPopup();
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    if (slots.chip) {
        const ImVec2 c = centre_of(slot++);
        ImGui::SetCursorScreenPos(ImVec2(c.x - 15, c.y - 15));
        ImGui::InvisibleButton("party-more", ImVec2(30, 30), ImGuiButtonFlags_None);
        list->AddCircleFilled(c, 15, ui::style::hover, 32);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, fmt::format("+{}", slots.hidden), {ui::semibold, 11.5f},
                            c.x, c.y, 30, ui::style::text_secondary);
        if (ImGui::IsItemHovered()) {
            std::string tip;
            std::size_t n = 0;
            const auto add = [&](const std::string& line) {
                // People are visited in the order of the faces, members and then invites, and the
                // first slots.slots are skipped because they are on screen. With 5 places, 6
                // members and 2 invites, the tip names the sixth member and both invites, matching
                // "+3".
                if (n++ < static_cast<std::size_t>(slots.slots)) return;
                if (!tip.empty()) tip += "\n";
                tip += line;
            };
            for (const auto& m : party.members) add(m.display_name);
            for (const auto& p : party.invites) add(p.to.display_name + " (invited)");
            ImGui::SetTooltip("%s", tip.c_str());
        }
    }
    if (slots.invite_slot) {
        const ImVec2 c = centre_of(slot++);
        ImGui::SetCursorScreenPos(ImVec2(c.x - 15, c.y - 15));
        const bool clicked = ImGui::InvisibleButton("party-invite", ImVec2(30, 30));
        const float t = hover_factor(ctx, "party-invite-hover", ImGui::IsItemHovered());
        list->AddCircle(c, 14.5f, blend(ui::style::text_dim, ui::style::text, t), 32, 1.2f);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, "+", {ui::semibold, 16}, c.x, c.y, 30,
                            blend(ui::style::text_secondary, ui::style::text, t));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Invite a friend");
        if (clicked) ImGui::OpenPopup("party-invite-popup");
        ui::next_popup_at("party-invite-popup", ImVec2(c.x - 15, c.y + 18));
        if (ImGui::BeginPopup("party-invite-popup")) {
            // Stands in until the hub has friend lists, so party_invite_panel gets a valid
            // reference either way. The local lists keeps the hub's answer in scope for the whole
            // call.
            static const social::Friends no_lists;
            const auto lists = hub.friends();
            party_invite_panel(lists ? *lists : no_lists, party, hub, actions, ctx);
            ImGui::EndPopup();
        }
    }
    // Each slot moved the cursor, so the layout is put right here: back to the start, then one
    // item for the whole row, which also places what comes next below it.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, 38));
}

// ---- the game row -------------------------------------------------------------------------

void draw_game_row(float width, const social::Party& party, ui::Actions& actions, const launcher::CoreView& core,
                   const hub::Hub& hub, bool leader, const toolkit::Context& ctx)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ImVec2 bottom(top.x + width, top.y + 34);
    float t = 0;
    bool clicked = false;
    // Only the leader gets a clickable row; the others get an empty item of equal size, so the
    // layout is the same for both and t stays 0.
    if (leader) {
        clicked = ImGui::InvisibleButton("party-game", ImVec2(width, 34));
        t = hover_factor(ctx, "party-game-hover", ImGui::IsItemHovered());
        list->AddRectFilled(top, bottom, blend(ui::style::with_alpha(ui::style::hover, 0), ui::style::hover, t), 6);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Choose the party's game");
    } else {
        ImGui::Dummy(ImVec2(width, 34));
    }
    const std::optional<std::string> target = target_game(party);
    const ui::Rect icon{ImVec2(top.x + 2, top.y + 3), ImVec2(top.x + 30, top.y + 31)};
    // The index is missing both without a target and when the library does not list the target,
    // and the placeholder icon covers both; the name below depends on the target alone.
    const auto index = target ? core.index_of(*target) : std::nullopt;
    if (index) {
        ui::app_icon(ctx, list, icon, core.apps[*index]);
    } else {
        list->AddRectFilled(icon.min, icon.max, ui::style::hover, 6);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, "🎮", {toolkit::proportional, 13},
                            (icon.min.x + icon.max.x) / 2, (icon.min.y + icon.max.y) / 2, 28, ui::style::text_dim);
    }
    const float text_x = icon.max.x + 8;
    // The icon ends 30 px from the left and a gap of 8 follows; the leader also gives up 18 px to
    // the arrow. A row of 260 leaves the texts 204 px for the leader and 222 for others.
    const float cut = width - 30 - 8 - (leader ? 18.0f : 0.0f);
    const float centre = top.y + 17;
    if (target)
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, ui::app_name(core.apps, *target),
                            {ui::semibold, 13}, text_x, centre - 7, cut, ui::style::text);
    else
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, "No game yet", {ui::semibold, 13},
                            text_x, centre - 7, cut, ui::style::text_secondary);
    const StatusLine status = status_line(party, leader, hub.party_launching());
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, status.text,
                        {toolkit::proportional, 11.5f}, text_x, centre + 8, cut, status.colour);
    if (leader) {
        ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, "▾", {toolkit::proportional, 12},
                            bottom.x - 6, centre, 20, blend(ui::style::text_secondary, ui::style::text, t));
        if (clicked) ImGui::OpenPopup("party-game-menu");
        ui::next_popup_at("party-game-menu", ImVec2(top.x, bottom.y + 2));
        if (ImGui::BeginPopup("party-game-menu")) {
            game_menu(party, core, actions, ctx);
            ImGui::EndPopup();
        }
    }
}

} // namespace

void draw_panel(float width, const social::Party& party, ui::Actions& actions, const launcher::CoreView& core,
                const hub::Hub& hub, std::int64_t me, bool leader, const toolkit::Context& ctx)
{
    // The lower limit keeps the rows from reaching zero width, which ImGui's InvisibleButton does
    // not accept.
    const float inner = std::max(width - 20, 1.0f);
    ImGui::PushID("party-panel");
    draw_header(party, actions, ctx, inner);
    draw_faces(inner, party, actions, hub, me, leader, ctx);
    ImGui::Dummy(ImVec2(inner, 6));
    draw_game_row(inner, party, actions, core, hub, leader, ctx);
    if (const auto error = hub.party_error()) {
        ImGui::Dummy(ImVec2(inner, 2));
        // ImGui takes the wrap position as an x within the window, not as a width, so the cursor's
        // x is added.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
        ui::label(ctx, ui::styled_text_owned(*error, {toolkit::proportional, 11.5f}, ui::style::text_dim));
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
}

} // namespace party
