/*
 * Draws the friends dock in the bottom right corner of the main viewport: a header that is always
 * there while the dock shows, and a body above whose bottom edge the window grows upward when
 * open. draw_dock decides whether the dock shows, works out its animated height and rectangle,
 * then runs the header and, once there is room, the body in one window. The body measures itself
 * and leaves its height in the toolkit's temp memory, where draw_dock finds it on the next frame.
 * Opening, closing and the other clicks take effect through pushed actions, so a frame draws one
 * open state throughout.
 */
#include "ui/friends/dock.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "dnd/mode.hpp"
#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/dnd/pulse.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/style/style.hpp"
#include "ui/friends/list.hpp"
#include "ui/friends/rows.hpp"
#include "ui/kit.hpp"
#include "ui/party/dock.hpp"
#include "ui/social_ui.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"

namespace friends {

namespace {

using launcher::SocialAction;

constexpr float dock_width = 300;
// The whole height of the closed dock. The body's drawing counts on it with its own literals: the
// dividing line lies at 60.5 and the content starts at 61, so those must move along with this
// value.
constexpr float header_height = 60;

// The root id also keys the dock's rectangle in temp memory; the parts derived from it key the
// widgets, the animations and the measured heights.
toolkit::Id dock_id() { return toolkit::make_id("friends-dock"); }
toolkit::Id dock_id(std::string_view part) { return toolkit::make_id(dock_id(), part); }

// A clickable area placed by hand, outside the layout, that lets later widgets over it take the
// pointer.
ui::Response area(ImGuiID id, ImVec2 min, ImVec2 max, bool overlap = false)
{
    // The layout cursor is saved here and put back at the end, so a hand-placed area doesn't shift
    // what is laid out after it.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(min);
    // Every area uses the same "##area" label, so the pushed id is what keeps them apart.
    ImGui::PushID(static_cast<int>(id));
    // This applies to the next item alone, so it has to come right before the button.
    if (overlap) ImGui::SetNextItemAllowOverlap();
    ui::Response r;
    // ImGui doesn't accept an invisible button of zero size, hence at least one pixel each way.
    r.clicked = ImGui::InvisibleButton("##area", ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    ImGui::SetCursorScreenPos(cursor);
    return r;
}

// The text goes in as an argument with its length: a string_view need not end in a null, and a
// percent sign in it must not be read as a format.
void tooltip(std::string_view text) { ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data()); }

// The arrow points up at turn 0 and, rotated by pi times turn, down at turn 1. The drawing follows
// the animated turn, while the tooltip and the click follow open, so a click halfway through the
// animation still asks for the opposite of the current state.
void chevron(const toolkit::Context& ctx, ImDrawList* painter, ImVec2 centre, float turn, bool open,
             launcher::Actions& actions)
{
    const ImGuiID id = dock_id("chevron");
    const ui::Response r = area(id, ImVec2(centre.x - 14, centre.y - 14), ImVec2(centre.x + 14, centre.y + 14));
    const float t = ctx.animate_bool(id, r.hovered, 0.1f);
    painter->AddCircleFilled(centre, 14, ui::style::blend(ui::style::transparent, ui::style::hover, t), 32);
    const float a = std::numbers::pi_v<float> * turn;
    const auto rotate = [&](float x, float y) {
        return ImVec2(centre.x + x * std::cos(a) - y * std::sin(a), centre.y + x * std::sin(a) + y * std::cos(a));
    };
    const ImVec2 points[3] = {rotate(-4.5f, 2.5f), rotate(0, -2.5f), rotate(4.5f, 2.5f)};
    painter->AddPolyline(points, 3, ui::style::blend(ui::style::text_secondary, ui::style::text, t), ImDrawFlags_None, 1.8f);
    if (r.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(open ? "Hide friends" : "Show friends");
    }
    if (r.clicked) push_social_action(actions, SocialAction::SetFriendsOpen{!open});
}

// The values of one frame that draw_dock works out once and shares with the header and the body.
// turn is the animated counterpart of open, from 0 closed to 1 open; an empty profile means no
// profile page is shown.
struct Header {
    toolkit::Rect dock;
    bool open = false;
    bool reachable = false;
    float turn = 0;
    std::optional<std::int64_t> profile; // the user whose profile page is open
};

// The counts of the closed header, right to left from x; returns the new x.
float closed_counts(const toolkit::Context& ctx, ImDrawList* painter, const social::Friends& lists,
                    const FriendGroups& groups, float x, float yc)
{
    // The badge takes 27 pixels in all: from x = 200 its centre lies at 191, its hover area spans
    // 180 to 202, and the next item starts from 173. Without requests x stays as it is.
    if (!lists.incoming.empty()) {
        const auto n = static_cast<std::int64_t>(lists.incoming.size());
        x -= 9;
        count_badge(ctx, painter, n, ImVec2(x, yc));
        const ui::Response r = area(dock_id("requests"), ImVec2(x - 11, yc - 9), ImVec2(x + 11, yc + 9));
        if (r.hovered) tooltip(n == 1 ? std::string("1 friend request") : fmt::format("{} friend requests", n));
        x -= 18;
    }
    // With friends but none online the zero is still drawn, dimmed; only an empty friend list
    // leaves the count out.
    if (!lists.friends.empty()) {
        const std::size_t online = groups.online.size();
        const toolkit::FontId font = ui::semibold_font(12.5f);
        const ImU32 colour = online > 0 ? ui::style::text_secondary : ui::style::text_dim;
        const toolkit::Rect number = ui::paint_text(ctx, painter, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, std::to_string(online),
                                                font, x, yc, 100, colour);
        const ImVec2 dot(number.min.x - 8, yc);
        painter->AddCircleFilled(dot, 3.5f, online > 0 ? ui::style::players_dot : ui::style::text_dim, 16);
        // The area runs from the dot to the number's far corner, so it widens with the digits.
        const ui::Response r = area(dock_id("online"), ImVec2(dot.x - 5, yc - 9), number.max);
        if (r.hovered) tooltip(fmt::format("{} of {} friends online", online, lists.friends.size()));
        x = dot.x - 12;
    }
    return x;
}

// Draws the user's avatar, name and status at the left end. x is the left edge of what the header
// already placed on the right, so the text may only reach up to it.
void own_entry(const launcher::LauncherApp& app, const toolkit::Context& ctx, ImDrawList* painter, const hub::Hub& hub,
               const social::Profile& me, const Header& h, float x, launcher::Actions& actions)
{
    const toolkit::Rect& D = h.dock;
    const float yc = D.min.y + 30;
    const bool dnd_on = dnd::is_on(app.state.dnd, app.presence.any_running(), unix_now());
    // The order decides which status wins: an unreachable server hides do not disturb, which in
    // turn hides the presence text.
    PresenceLine status;
    if (!h.reachable) status = {"Friends offline", ui::style::text_dim};
    else if (dnd_on) status = {"Do not disturb", ui::style::do_not_disturb};
    else status = presence_text(app.apps, me.user, unix_now());

    const toolkit::Rect avatar{ImVec2(D.min.x + 28 - 17, yc - 17), ImVec2(D.min.x + 28 + 17, yc + 17)};
    const float x2 = D.min.x + 55;
    // The width left for the text. In an open, reachable dock from 0 to 300 the header hands over
    // x = 178, so 178 - 55 - 4 leaves 119.
    const float A = x - x2 - 4;
    const toolkit::FontId name_font = ui::semibold_font(14);
    const toolkit::FontId status_font{toolkit::proportional, 12};
    // The click area ends just past the wider of the two lines, so the bar beneath stays clickable
    // to the right of a short name.
    const float widest = std::max(text_width_within(ctx, me.user.display_name, name_font, A),
                                  text_width_within(ctx, status.text, status_font, A));
    const ImGuiID id = dock_id("me");
    const ui::Response r = area(id, ImVec2(D.min.x + 8, D.min.y + 8), ImVec2(x2 + widest + 8, D.min.y + 52));
    const float t = ctx.animate_bool(id, r.hovered, 0.1f);
    // An empty profile compares unequal to any id, so the entry isn't highlighted when no profile
    // page is shown.
    const bool own_page = h.profile == me.user.id;
    painter->AddRectFilled(r.rect.min, r.rect.max,
                           own_page ? ui::style::hover : ui::style::blend(ui::style::transparent, ui::style::hover, t), 6);

    draw_avatar(ctx, painter, avatar, hub, me.user, me.user.avatar_frame, false, actions);
    // The small status mark needs a reachable server; without one the avatar stands alone and the
    // text says offline.
    if (h.reachable) {
        const ImU32 ring = ui::style::blend(ui::style::card, ui::style::hover, t);
        if (dnd_on) {
            const ImVec2 c(avatar.max.x - 3, avatar.max.y - 3);
            painter->AddCircleFilled(c, 7, ring, 24);
            dnd::pulse_badge(ctx, painter, ui::style::do_not_disturb, c, 5);
        } else {
            const ImVec2 c(avatar.max.x - 3.15f, avatar.max.y - 3.15f);
            painter->AddCircleFilled(c, 6.5f, ring, 24);
            painter->AddCircleFilled(c, 4.5f, ui::style::players_dot, 24);
        }
    }
    ui::paint_text(ctx, painter, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, me.user.display_name, name_font, x2, yc - 8, A,
               ui::style::text);
    ui::paint_text(ctx, painter, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, status.text, status_font, x2, yc + 9, A, status.colour);

    const std::int64_t fresh = hub.new_comment_count();
    if (fresh >= 1) count_badge(ctx, painter, fresh, ImVec2(avatar.max.x - 1, avatar.min.y + 3));
    if (r.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(fresh >= 1 ? fmt::format("Your profile · {} new comments", fresh) : std::string("Your profile"));
    }
    if (r.clicked) push_social_action(actions, SocialAction::OpenProfile{me.user.id});
}

// Lays the header out from right to left, each item moving x on by its width. The user's own entry
// comes last because it takes whatever width remains.
void header(const launcher::LauncherApp& app, const DockState& dock, const toolkit::Context& ctx, ImDrawList* painter,
            const hub::Hub& hub, const social::Friends& lists, const FriendGroups& groups, const Header& h,
            launcher::Actions& actions)
{
    const toolkit::Rect& D = h.dock;
    const float yc = D.min.y + 30;
    const ImGuiID bar_id = dock_id("bar");
    // The bar is submitted first and allows overlap, so the chevron, the buttons and the own entry
    // placed on it later get the pointer. Without that, a click on one of them would be the bar's
    // and toggle the dock.
    const ui::Response bar = area(bar_id, D.min, ImVec2(D.max.x, D.min.y + header_height), true);
    const float tb = ctx.animate_bool(bar_id, bar.hovered, 0.1f);
    painter->AddRectFilled(ImVec2(D.min.x + 5, D.min.y + 5), ImVec2(D.max.x - 5, D.min.y + header_height - 5),
                           ui::style::blend(ui::style::transparent, ui::style::panel, 0.6 * tb), 8);
    if (bar.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(h.open ? "Hide friends" : "Show friends");
    }
    if (bar.clicked) push_social_action(actions, SocialAction::SetFriendsOpen{!h.open});

    chevron(ctx, painter, ImVec2(D.max.x - 24, yc), h.turn, h.open, actions);

    // The chevron's circle reaches 38 pixels in from the right edge, which leaves a gap of 4.
    float x = D.max.x - 42;
    const auto me = hub.me();
    if (me) {
        x -= 6;
        dnd::dnd_button(dnd::menu_view(launcher::core_view(app), app.dnd_state.held.size()), ctx, dock_id("dnd"),
                        actions, ImVec2(x - 13, yc));
        x = x - 26 - 20;
    }
    if (h.open && h.reachable) {
        const bool searching = dock.people_search;
        if (circle_icon_button(ctx, "+", searching ? "Stop finding people" : "Find people", ImVec2(x - 10, yc),
                               dock_id("add"), ui::style::transparent)
                .clicked)
            push_social_action(actions, SocialAction::ToggleFindPeople{});
        x -= 28;
    }
    // The closed header has no body to show the party and the counts in, so they stand here; the
    // open one uses the space for the search button instead.
    if (!h.open && h.reachable) {
        x = party::draw_party_line(ctx, hub, "party", x, yc, actions);
        x = closed_counts(ctx, painter, lists, groups, x, yc);
    }

    // Without an own profile there is no avatar or name to draw, so a plain title takes the place.
    if (!me) {
        ui::paint_text(ctx, painter, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, "Friends", ui::semibold_font(14), D.min.x + 18, yc, 200,
                   ui::style::text);
        return;
    }
    own_entry(app, ctx, painter, hub, *me, h, x, actions);
}

// Lays the body out for max_height, not for the window's present height, so that nothing reflows
// while the dock grows or shrinks. The clip rectangle cuts off what doesn't fit yet.
void body(const launcher::LauncherApp& app, DockState& dock, const toolkit::Context& ctx, const hub::Hub& hub,
          const social::Friends& lists, const FriendGroups& groups, const Header& h, float max_height,
          launcher::Actions& actions)
{
    const toolkit::Rect& D = h.dock;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddLine(ImVec2(D.min.x + 1, D.min.y + 60.5f), ImVec2(D.max.x - 1, D.min.y + 60.5f),
                     ui::style::scaled(ui::style::outline, h.turn), 1);

    ImGui::SetCursorScreenPos(ImVec2(D.min.x + 8, D.min.y + 61));
    ImGui::PushClipRect(ImVec2(D.min.x, D.min.y + 61), D.max, true);
    // A child size of zero or less would mean "fill the rest" to ImGui. At the smallest max_height
    // of 60 the subtraction gives -1, so it is held at 1.
    const float room = std::max(max_height - 61, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::transparent);
    if (ImGui::BeginChild("friends-dock-body", ImVec2(dock_width - 16, room), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground)) {
        // Taken before the first padding, so the measured height includes it.
        const float top = ImGui::GetCursorScreenPos().y;
        std::optional<float> used;
        ImGui::Dummy(ImVec2(0, 6));
        if (!h.reachable) {
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::Dummy(ImVec2(0, 6));
            toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 12.5f});
            ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text_dim);
            // Zero wraps at the right edge of the child.
            ImGui::PushTextWrapPos(0);
            ImGui::TextUnformatted("Can't reach the friends server right now. It'll keep trying.");
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
            ImGui::Dummy(ImVec2(0, 12));
        } else {
            if (dock.people_search) {
                ImGui::Dummy(ImVec2(0, 2));
                // The field edits the text in place, so a copy from before is needed to push a
                // search only on a real change.
                const std::string before = dock.search_text;
                ui::dark_frame(ctx, dock.search_text, "Find people");
                // The hub sends the search once the typing pauses.
                if (dock.search_text != before) push_social_action(actions, SocialAction::Search{dock.search_text});
                ImGui::Dummy(ImVec2(0, 2));
            }
            party::draw_dock_section(app, hub, ctx, actions);
            // What is left beneath the items above, with 8 for the bottom padding. With the dock's
            // top at 100, a max_height of 560 and the cursor at 300 that is 352. The top and the
            // cursor move together during the animation, so the result holds steady.
            const float list_max = std::max(D.min.y + max_height - ImGui::GetCursorScreenPos().y - 8, 60.0f);
            // Before the list was ever measured it may take all the room it has.
            float& content = ctx.memory().temp_or<float>(dock_id("list"), list_max);
            // A short list gets its own height and a long one scrolls: with 352 to spare, a
            // content of 40 gives 40 and one of 900 gives 352.
            const float list_height = std::clamp(content, 1.0f, list_max);
            const float list_top = ImGui::GetCursorScreenPos().y;
            toolkit::Rect visible;
            float offset = 0, rest = 0;
            if (ImGui::BeginChild("friends-dock-list", ImVec2(0, list_height), ImGuiChildFlags_None,
                                  ImGuiWindowFlags_NoBackground)) {
                const float start = ImGui::GetCursorPosY();
                draw_list(app, ctx, dock, hub, actions, lists, groups, h.profile);
                // The cursor position is relative to the content, not the screen, so the
                // difference is the full height even when the list is scrolled.
                content = ImGui::GetCursorPosY() - start;
                offset = ImGui::GetScrollY();
                rest = ImGui::GetScrollMaxY() - offset;
                // Has to be read inside the child, while the window calls still refer to the list.
                visible = {ImGui::GetWindowPos(),
                           ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                  ImGui::GetWindowPos().y + ImGui::GetWindowHeight())};
            }
            ImGui::EndChild();
            // The shadows that tell there is more above or below.
            ImDrawList* list = ImGui::GetWindowDrawList();
            if (offset > 0.5f)
                ui::vertical_gradient(list, {visible.min, ImVec2(visible.max.x, visible.min.y + 28)}, ui::style::card,
                                      ui::style::transparent);
            if (rest > 0.5f)
                ui::vertical_gradient(list, {ImVec2(visible.min.x, visible.max.y - 28), visible.max},
                                      ui::style::transparent, ui::style::card);
            ImGui::Dummy(ImVec2(0, 8));
            // What the body needs with the list as tall as measured in this very frame (the
            // list's own height follows one frame later).
            used = list_top - top + std::clamp(content, 1.0f, list_max) + 8;
        }
        // draw_dock reads this on the next frame. The unreachable branch sets no height of its
        // own, so there it is the distance the cursor moved.
        ctx.memory().set_temp<float>(dock_id("body"), used ? *used : ImGui::GetCursorScreenPos().y - top);
    }
    // ImGui wants EndChild whether or not BeginChild returned true, so it stands outside the
    // condition.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::PopClipRect();
}

} // namespace

// Seven tenths of the screen within limits: 600 gives 420, 1080 would give 756 and is held at 560,
// and a tiny screen still leaves the header's 60.
float dock_max_height(float screen_height) { return std::clamp(0.7f * screen_height, 60.0f, 560.0f); }

// The height the animation heads for. body_height counts from beneath the header, so 61 is added:
// a body of 214 asks for 275. Before any measurement 321 stands in.
float dock_target_height(float screen_height, bool open, std::optional<float> body_height)
{
    if (!open) return header_height;
    const float max = dock_max_height(screen_height);
    const float wanted = body_height ? *body_height + 61 : 321;
    // A NaN would pass through std::min and into the window's geometry, so a height that isn't
    // finite becomes the maximum.
    if (!std::isfinite(wanted)) return max;
    return std::min(wanted, max);
}

void draw_dock(ui::SocialUi& own, const launcher::LauncherApp& app, const toolkit::Context& ctx,
               launcher::Actions& actions)
{
    auto& memory = ctx.memory();
    const bool ready = app.library.is<launcher::LibraryState::Ready>();
    const auto status = app.hub ? app.hub->status() : hub::ServerStatus::Stopped;
    const bool shown = ready && app.hub &&
                       (status == hub::ServerStatus::Reachable || status == hub::ServerStatus::Unreachable);
    // Dropping the rectangle keeps a hidden dock's old place from being found under its id.
    if (!shown) {
        memory.remove_temp<toolkit::Rect>(dock_id());
        return;
    }
    const hub::Hub& hub = *app.hub;
    const bool open = app.state.friends_open;
    // An active item or a text field has first claim on Escape. Key repeat is off, so holding the
    // key counts once.
    if (open && !ImGui::IsAnyItemActive() && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGuiKey_Escape, false))
        push_social_action(actions, SocialAction::SetFriendsOpen{false});

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const toolkit::Rect S{viewport->WorkPos,
                          ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y)};
    const float M = dock_max_height(S.height());
    // This is the previous frame's measurement, null until a body has been drawn, so the target
    // trails the content by a frame.
    const float* body_height = memory.temp<float>(dock_id("body"));
    const float target = dock_target_height(S.height(), open,
                                            body_height ? std::optional<float>(*body_height) : std::nullopt);
    const float H = ctx.animate_value(dock_id("height"), target, 0.2f);
    const float turn = ctx.animate_bool(dock_id("turn"), open, 0.2f);

    // The bottom right corner stays fixed and only the top moves with H. On a 1920 by 1080 work
    // area at the origin the closed dock runs from (1604, 1004) to (1904, 1064).
    const ImVec2 max(S.max.x - 16, S.max.y - 16);
    const toolkit::Rect D{ImVec2(max.x - dock_width, max.y - H), max};
    memory.set_temp<toolkit::Rect>(dock_id(), D);

    // Static, because lists may refer to it when the snapshot carries none.
    static const social::Friends no_lists;
    // Lists and version come from one snapshot, so the groups are never asked for with a version
    // from another moment.
    const hub::VersionedFriends snapshot = hub.versioned_friends();
    const social::Friends& lists = snapshot.lists ? *snapshot.lists : no_lists;
    const FriendGroups& groups = friend_groups(ctx, dock_id("groups"), lists, snapshot.version);
    Header h{D, open, status == hub::ServerStatus::Reachable, turn,
             ui::shows_profile(own, app) ? std::optional(own.profile->user) : std::nullopt};

    ImGui::SetNextWindowPos(D.min);
    ImGui::SetNextWindowSize(ImVec2(D.width(), D.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::card);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    // NoFocusOnAppearing keeps the dock from taking the keyboard focus when it first shows.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##friends-dock", nullptr, flags)) {
        toolkit::paint_window_shadow(toolkit::Shadow{{0, 8}, 24, 0, ui::style::scrim(120)});
        ImDrawList* painter = ImGui::GetWindowDrawList();
        header(app, own.dock, ctx, painter, hub, lists, groups, h, actions);
        // A closed dock is exactly 60 high, so this skips the body then. It tests the animated
        // height, not open, so the body stays visible while the dock is still closing.
        if (H > 60.5f) body(app, own.dock, ctx, hub, lists, groups, h, M, actions);
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

// Stores a one-pixel rectangle under the dock's own key, its top right corner at the given point.
// draw_dock replaces or removes that entry whenever it runs, so the point lasts only until then.
void pin_dock_point(const toolkit::Context& ctx, float right, float top)
{
    ctx.memory().set_temp<toolkit::Rect>(dock_id(), toolkit::Rect{ImVec2(right - 1, top), ImVec2(right, top + 1)});
}

} // namespace friends
