/*
 * Builds the friends list and its menus in immediate mode: each frame reads the hub's data, draws
 * the rows and turns clicks into queued social actions, without changing the hub here. draw_list
 * stacks search results, requests and the two friend groups, sending them through a clipped row
 * loop so that only visible people are drawn. Rows come from person_row, and buttons are laid over
 * their right end afterwards, so each section reserves room for them and keeps a button click from
 * also opening the profile. The same app lookups feed the join pill and the invite menus.
 */
#include "ui/friends/list.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "social/people.hpp"
#include "ui/style/style.hpp"
#include "ui/friends/rows.hpp"
#include "ui/kit.hpp"
#include "ui/party/dock.hpp"
#include "ui/party/invite_panel.hpp"
#include "ui/safety/menus.hpp"
#include "util/text.hpp"

namespace friends {

namespace {

using launcher::SocialAction;

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// A hint-coloured sentence after its own 6 points of space, wrapped.
void grey_sentence(const toolkit::Context& ctx, std::string_view text)
{
    space(6);
    toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 12.5f});
    ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text_dim);
    // Zero makes ImGui wrap at the right end of the content region, so the sentence follows the
    // panel's width.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Right-aligned grey text at the row's right end.
void row_note(const toolkit::Context& ctx, const ui::Response& row, std::string_view text)
{
    // Starts 12 in from the row's right edge, the same inset as the pill buttons, so notes and
    // pills line up. The text gets at most 200 of width.
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, text,
               toolkit::FontId{toolkit::proportional, 12}, row.rect.max.x - 12, row.rect.center().y, 200,
               ui::style::text_dim);
}

ImGuiID row_id(std::int64_t person, std::string_view what)
{
    // The result also depends on the ImGui ID stack at the time of the call. The sections push the
    // person and a section name first, so one person listed twice gets separate buttons and hover
    // animations.
    return ImGui::GetID(fmt::format("person-{}-{}", person, what).c_str());
}

// Rows 0 … count - 1 of one height (the first row drawn measures it), only those in view: a
// list of 100,000 people costs what the few on screen cost.
template <class Draw>
void visible_rows(std::size_t count, Draw&& draw)
{
    // The clipper takes the height of the first row for the rest, so the callback must draw rows
    // of equal height. With a count of zero it is never called.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(count));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) draw(static_cast<std::size_t>(i));
    clipper.End();
}

bool is_shown(const std::optional<std::int64_t>& shown, std::int64_t id) { return shown && *shown == id; }

// The whole string is the key the hub is asked about, so its form must match what the hub records.
// While it is busy, the sections leave out their request buttons, so a second action cannot be
// queued from here.
bool friend_busy(const hub::Hub& hub, std::int64_t id) { return hub.is_busy(fmt::format("friend:{}", id)); }

void search_section(const launcher::CoreView& core, const toolkit::Context& ctx, const hub::Hub& hub,
                    const std::string& search_text, launcher::Actions& actions)
{
    // Results are looked up under the trimmed text, so " bob " and "bob" find the same answer. A
    // field with only blanks draws nothing, not even the separator.
    const std::string text(util::trim(search_text));
    if (text.empty()) return;
    const auto results = hub.search_results(text);
    // No value means there is no answer for this text yet and shows the spinner; an empty list is
    // an answer with nobody in it.
    if (!results) {
        space(6);
        ui::spinner(ctx, 16, ui::style::text_dim);
    } else if (results->empty()) {
        space(6);
        ui::label(ctx, ui::styled_text("No one found.", toolkit::FontId{toolkit::proportional, 12.5f}, ui::style::text_dim));
    } else {
        visible_rows(results->size(), [&](std::size_t i) {
            const social::UserSummary& person = (*results)[i];
            ImGui::PushID(static_cast<int>(person.id));
            // The second level keeps this row apart from the same person's row in the requests or
            // friends sections, which push another word.
            ImGui::PushID("search");
            // A person the hub has no relation for is treated as a stranger and gets the Add
            // button.
            const auto relation = hub.relation_to(person.id).value_or(social::Relation::None);
            const ui::Response row = person_row(ctx, core.apps, hub, person, false, 56, std::nullopt, actions);
            const ImVec2 anchor(row.rect.max.x - 12, row.rect.center().y);
            bool button_clicked = false;
            if (relation == social::Relation::Friends) {
                row_note(ctx, row, "Friends");
            } else if (relation == social::Relation::Outgoing) {
                row_note(ctx, row, "Sent");
            } else if ((relation == social::Relation::None || relation == social::Relation::Incoming) &&
                       !friend_busy(hub, person.id)) {
                // Both labels lead to the same AddFriend action below; only the wording depends on
                // whether the other person asked first.
                const char* label = relation == social::Relation::None ? "Add" : "Accept";
                if (pill_button(ctx, label, ui::style::accent, true, anchor, row_id(person.id, "add")).clicked) {
                    push_social_action(actions, SocialAction::AddFriend{person.id});
                    button_clicked = true;
                }
            } else {
                // Reached while a request for this person is in progress, and for any relation not
                // handled above. The row stays clickable and still opens the profile.
                row_note(ctx, row, "…");
            }
            // The button lies inside the row, so the flag makes sure that one click queues one
            // action only.
            if (row.clicked && !button_clicked) push_social_action(actions, SocialAction::OpenProfile{person.id});
            ImGui::PopID();
            ImGui::PopID();
        });
    }
    space(2);
    ImGui::Separator();
}

// Returns whether anything was drawn, which draw_list uses to choose the gap above the next
// section. Incoming requests come before outgoing ones, under one heading that counts both.
bool requests_section(const launcher::CoreView& core, const toolkit::Context& ctx, const hub::Hub& hub,
                      launcher::Actions& actions, const social::Friends& lists, std::optional<std::int64_t> shown)
{
    if (lists.incoming.empty() && lists.outgoing.empty()) return false;
    space(2);
    section_heading(ctx, "Requests", lists.incoming.size() + lists.outgoing.size());
    space(2);
    visible_rows(lists.incoming.size(), [&](std::size_t i) {
        const social::UserSummary& person = lists.incoming[i];
        ImGui::PushID(static_cast<int>(person.id));
        ImGui::PushID("incoming");
        // The 70 reserved covers both circles: the left one is centred 52 from the edge with a
        // radius of 12, so it reaches 64. The centres are 28 apart, which leaves 4 between them.
        // Changing a button's place means changing this number too.
        const ui::Response row = person_row(ctx, core.apps, hub, person, is_shown(shown, person.id), 70,
                                            PresenceLine{"Friend request", ui::style::text_secondary}, actions);
        bool button_clicked = false;
        if (!friend_busy(hub, person.id)) {
            const float cy = row.rect.center().y;
            if (circle_icon_button(ctx, "✓", "Accept", ImVec2(row.rect.max.x - 52, cy), row_id(person.id, "accept"),
                                   ui::style::panel)
                    .clicked) {
                push_social_action(actions, SocialAction::AddFriend{person.id});
                button_clicked = true;
            }
            if (circle_icon_button(ctx, "×", "Decline", ImVec2(row.rect.max.x - 24, cy), row_id(person.id, "decline"),
                                   ui::style::panel)
                    .clicked) {
                // Declining, cancelling an own request and unfriending all queue this same action.
                push_social_action(actions, SocialAction::RemoveFriend{person.id});
                button_clicked = true;
            }
        }
        if (row.clicked && !button_clicked) push_social_action(actions, SocialAction::OpenProfile{person.id});
        ImGui::PopID();
        ImGui::PopID();
    });
    visible_rows(lists.outgoing.size(), [&](std::size_t i) {
        const social::UserSummary& person = lists.outgoing[i];
        ImGui::PushID(static_cast<int>(person.id));
        ImGui::PushID("outgoing");
        // One circle centred 24 from the edge reaches 36, so 38 is enough here.
        const ui::Response row = person_row(ctx, core.apps, hub, person, is_shown(shown, person.id), 38,
                                            PresenceLine{"Request sent", ui::style::text_dim}, actions);
        bool button_clicked = false;
        if (!friend_busy(hub, person.id) &&
            circle_icon_button(ctx, "×", "Cancel request", ImVec2(row.rect.max.x - 24, row.rect.center().y),
                               row_id(person.id, "cancel"), ui::style::panel)
                .clicked) {
            push_social_action(actions, SocialAction::RemoveFriend{person.id});
            button_clicked = true;
        }
        if (row.clicked && !button_clicked) push_social_action(actions, SocialAction::OpenProfile{person.id});
        ImGui::PopID();
        ImGui::PopID();
    });
    return true;
}

} // namespace

void draw_list(const launcher::CoreView& core, const toolkit::Context& ctx, const DockState& dock, const hub::Hub& hub,
               launcher::Actions& actions, const social::Friends& lists, const FriendGroups& groups,
               std::optional<std::int64_t> shown)
{
    if (dock.people_search) search_section(core, ctx, hub, dock.search_text, actions);
    const bool requests = requests_section(core, ctx, hub, actions, lists, shown);
    // Tells the sections whether something stands above them: the first one drawn gets a gap of 2,
    // later ones 10. Search results do not count, since they end with their own space and
    // separator.
    bool drawn = requests;
    const auto section = [&](std::string_view title, const std::vector<std::uint32_t>& people) {
        if (people.empty()) return;
        space(drawn ? 10 : 2);
        section_heading(ctx, title, people.size());
        space(2);
        visible_rows(people.size(), [&](std::size_t i) {
            // The groups hold positions in lists.friends, not people, so they must have been built
            // from these lists. The check skips a position past the end instead of reading outside
            // the vector.
            if (people[i] < lists.friends.size()) draw_friend_entry(core, hub, ctx, lists.friends[people[i]], shown, actions);
        });
        drawn = true;
    };
    section("Online", groups.online);
    section("Offline", groups.offline);
    // Requests the user has sent do not suppress the hint, but incoming ones do, and so does an
    // open search, where the advice to press + would be pointless.
    if (lists.friends.empty() && lists.incoming.empty() && !dock.people_search) {
        space(4);
        grey_sentence(ctx, "No friends yet. Find people with +");
        space(4);
    }
}

// ---- the friend entry and its menus -------------------------------------------------------

JoinPill join_pill(const launcher::CoreView& core, const std::string& app_id, const std::string& join)
{
    const std::string name = ui::app_name(core.apps, app_id);
    const auto index = core.index_of(app_id);
    // The app must be in the library, have an installed version and have no job running. The index
    // is tested first because the other two lookups need it.
    const bool ready = index && core.installed_version(*index) && !core.apps[*index].job.busy();
    if (!ready) return {false, fmt::format("Install {} to join", name)};
    // The prefix only changes the wording; the pill is enabled either way. A target "abc" for an
    // app called Foo gives "Launch Foo with --join abc".
    if (join.starts_with("ovra://")) return {true, fmt::format("Join their lobby in {}", name)};
    return {true, fmt::format("Launch {} with --join {}", name, join)};
}

void draw_friend_entry(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                       const social::UserSummary& person, std::optional<std::int64_t> shown,
                       launcher::Actions& actions)
{
    ImGui::PushID(static_cast<int>(person.id));
    ImGui::PushID("friend");
    // Stays empty unless the friend is online, has an activity and that activity offers a join
    // target. It decides both whether the pill is drawn and whether the row reserves 48 for it.
    std::optional<std::pair<std::string, std::string>> target; // app, join
    if (person.presence.online && person.presence.activity)
        if (auto join = person.presence.activity->join_target()) target = {{person.presence.activity->app, *join}};
    const ui::Response row = person_row(ctx, core.apps, hub, person, is_shown(shown, person.id), target ? 48 : 0,
                                        std::nullopt, actions);
    // The context menu belongs to the row just drawn.
    if (ImGui::BeginPopupContextItem("friend-menu")) {
        draw_friend_menu(core, hub, ctx, person, actions);
        ImGui::EndPopup();
    }
    bool pill_clicked = false;
    if (target) {
        const JoinPill pill = join_pill(core, target->first, target->second);
        const ui::Response r = pill_button(ctx, "Join", ui::style::success, pill.enabled,
                                           ImVec2(row.rect.max.x - 12, row.rect.center().y), row_id(person.id, "join"));
        // Shown for a disabled pill too, because that is where the user reads what must be
        // installed first.
        if (r.hovered) ImGui::SetTooltip("%s", pill.hover.c_str());
        if (r.clicked && pill.enabled) {
            push_social_action(actions, SocialAction::JoinFriend{target->first, target->second});
            pill_clicked = true;
        }
        // Hovering counts as taking the click, so pressing a disabled pill does nothing instead of
        // opening the profile.
        pill_clicked = pill_clicked || r.hovered;
    }
    if (row.clicked && !pill_clicked) push_social_action(actions, SocialAction::OpenProfile{person.id});
    ImGui::PopID();
    ImGui::PopID();
}

void draw_friend_menu(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                      const social::UserSummary& person, launcher::Actions& actions)
{
    // An empty item 220 wide sets the menu's least width, so it does not shrink to its longest
    // label.
    ImGui::Dummy(ImVec2(220, 0));
    if (ui::menu_item(ctx, "View profile")) push_social_action(actions, SocialAction::OpenProfile{person.id});
    party::draw_invite_button(hub, ctx, person.id, actions);
    draw_invite_to_menu(core, hub, ctx, person.id, actions);
    ImGui::Separator();
    if (ui::menu_item(ctx, "Unfriend")) push_social_action(actions, SocialAction::RemoveFriend{person.id});
    // Built afresh each frame with the person as its target, so it carries no input from one frame
    // to the next.
    safety::ReportForm form;
    form.target = person;
    form.kind = social::ReportKind::Profile;
    safety::draw_report_menu(hub, ctx, person, form, actions);
}

std::vector<std::string> invite_candidates(const launcher::CoreView& core)
{
    std::vector<std::string> out;
    // The announced app goes in first without an installed check. If it is also installed, the
    // search in the loop keeps it from appearing twice.
    if (auto live = core.presence.local_activity()) out.push_back(live->app);
    for (std::size_t i = 0; i < core.apps.size(); ++i) {
        const std::string& id = core.apps[i].app.id;
        if (!core.installed_version(i)) continue;
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    // Cut only after the announced app has taken the front, so it always survives. With that app
    // and ten others installed, the last three in list order drop out.
    if (out.size() > 8) out.resize(8);
    return out;
}

void draw_invite_to_menu(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                         std::int64_t friend_id, launcher::Actions& actions)
{
    const auto candidates = invite_candidates(core);
    // Leaves before the separator and heading, so the menu never shows an empty section.
    if (candidates.empty()) return;
    ImGui::Separator();
    ui::label(ctx, ui::styled_text("INVITE TO", ui::semibold_font(11), ui::style::text_dim));
    for (const auto& id : candidates) {
        std::string label = ui::app_name(core.apps, id);
        // The tick is only a mark: the item can still be chosen and queues the invitation again.
        if (hub.is_invite_sent(friend_id, id)) label += "  ✓";
        // The app id keeps two apps with the same display name from sharing an ImGui ID.
        ImGui::PushID(id.c_str());
        if (ui::menu_item(ctx, label)) push_social_action(actions, SocialAction::InviteToLobby{id, friend_id});
        ImGui::PopID();
    }
}

bool draw_invite_friend_button(const launcher::CoreView& core, const std::string& app_id,
                               const toolkit::Context& ctx, launcher::Actions& actions)
{
    if (!core.hub) return false;
    const hub::Hub& hub = *core.hub;
    if (hub.status() != hub::ServerStatus::Reachable) return false;
    // The local snapshot must outlive the popup below, since `lists` refers into it and the groups
    // are positions in those same lists.
    const hub::VersionedFriends snapshot = hub.versioned_friends();
    const auto& lists = snapshot.lists;
    if (!lists || lists->friends.empty()) return false;
    ImGui::PushID("invite-friend");
    ImGui::PushID(app_id.c_str());
    const ui::Response r = ui::secondary_button(ctx, "Invite friend…");
    if (r.clicked) ImGui::OpenPopup("invite-friend-menu");
    // Opens 4 below the button, aligned with its left edge. The position has to be set before
    // BeginPopup to take effect.
    ui::next_popup_at("invite-friend-menu", ImVec2(r.rect.min.x, r.rect.max.y + 4));
    if (ImGui::BeginPopup("invite-friend-menu")) {
        // Sorted again only when the snapshot's version changes, not on every frame the popup is
        // open.
        const FriendGroups& groups =
            friend_groups(ctx, toolkit::make_id("invite-friend-groups"), *lists, snapshot.version);
        party::lobby_invite_panel(core, app_id, *lists, groups.online, hub, actions, ctx);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
    // True also while the popup is closed; it speaks of the button, not of a choice made.
    return true;
}

} // namespace friends
