/*
 * Draws a user's profile page, rebuilt each frame: a scrolling area holding either a loading state
 * or a banner, a header with its buttons, and a body of sections. draw_page reads the profile from
 * the hub and passes two versions down, the one as fetched and the one to show, which differ only
 * while the editor is open. Hub data is read through a const reference; clicks and
 * acknowledgements go into the actions list instead. State that outlives a frame sits in PageState
 * (editor, comment draft) and in the context's memory, where measured widths wait for the next
 * frame's layout.
 */
#include "ui/profile/page.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/app.hpp"
#include "main/social_action.hpp"
#include "playtime/texts.hpp"
#include "social/achievements.hpp"
#include "social/checks.hpp"
#include "social/catalog.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/profile_draft.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "ui/achievements/section.hpp"
#include "ui/art/paint.hpp"
#include "ui/art_cache.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/list.hpp"
#include "ui/kit.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/profile/page_state.hpp"
#include "ui/profile/parts.hpp"
#include "ui/profile/editor.hpp"
#include "ui/profile/people.hpp"
#include "ui/safety/menus.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"

namespace profile {

namespace {

// Both the loading state and the loaded banner reserve this height, so content below doesn't jump
// when the profile arrives.
constexpr float banner_height = 240;
// The banner's gradients end in this colour, and header() also fills the discs behind the avatar
// and the online dot with it, so they look cut out of the banner's lower edge.
constexpr ImU32 banner_floor = IM_COL32(16, 16, 18, 255);
constexpr ImU32 loading_top = IM_COL32(22, 22, 25, 255);

// A gap on the current line: SameLine with zero spacing makes the next item start exactly `width`
// to the right, without ImGui's item spacing added.
void hspace(float width)
{
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::SameLine(0, 0);
}

// Whether a save of the editor's draft was reported done; the drain resets the report.
bool take_profile_saved(const hub::Hub& hub, ui::Actions& actions)
{
    // The hub is const here, so the report can only be cleared by queueing an action. Calling this
    // therefore consumes the report: a caller that gets true has to act on it at once.
    if (hub.profile_save_status().kind != hub::ProfileSaveStatus::Kind::Saved) return false;
    push_social(actions, launcher::SocialAction::ProfileSavedSeen{});
    return true;
}

// An OpenApp action with no app is what leaves the page. The button goes into the caller's draw
// list at the banner's corner, so callers draw it after the banner and then set the cursor again.
void back_button(const toolkit::Context& ctx, ImDrawList* list, ImVec2 origin, ui::Actions& actions)
{
    if (ui::back_to_library_button(ctx, list, origin).clicked) actions.push_back(ui::UiAction::OpenApp{std::nullopt});
}

// Centres the user's load error if there is one, otherwise a spinner. The offset is clamped at 0,
// so an error wider than the region starts at its left edge; in a region 800 wide the 28-wide
// spinner is moved (800 - 28) / 2 = 386.
void draw_loading(const toolkit::Context& ctx, const hub::Hub& hub, std::int64_t user)
{
    if (const auto error = hub.user_error(user)) {
        const ImVec2 size = ui::text_size(ctx, *error, {toolkit::proportional, 14});
        ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - size.x) / 2, 0.0f) + ImGui::GetCursorPosX());
        ui::label(ctx, ui::styled_text(*error, {toolkit::proportional, 14}, ui::style::text_dim));
        return;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((ImGui::GetContentRegionAvail().x - 28) / 2, 0.0f));
    ui::spinner(ctx, 28, ui::style::text_secondary);
}

void loading_state(const toolkit::Context& ctx, const hub::Hub& hub, std::int64_t user, ui::Actions& actions)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::vertical_gradient(list, {origin, ImVec2(origin.x + width, origin.y + banner_height)}, loading_top, banner_floor);
    back_button(ctx, list, origin, actions);
    // Painting into the draw list takes no layout space, so the cursor goes back to the corner and
    // a dummy reserves the banner's height for what follows.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, banner_height));
    space(30);
    draw_loading(ctx, hub, user);
}

// Paints in layers: game art or an accent gradient, then a fade to the floor colour, then the back
// button. Leaves the cursor below the banner, which header() relies on for its own origin.
void banner(const toolkit::Context& ctx, const launcher::LauncherApp& app, const social::Profile& shown, ImU32 accent,
            ui::Actions& actions)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ui::Rect rect{origin, ImVec2(origin.x + width, origin.y + banner_height)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(rect.min, rect.max, true);
    const toolkit::Texture* art = nullptr;
    // Null when the profile names no banner game or the launcher has no entry for it; either way
    // the accent gradient is drawn.
    const launcher::LibraryEntry* entry = shown.banner_app ? entry_of(app, *shown.banner_app) : nullptr;
    if (entry) {
        const bool hero = shown.banner_source == social::BannerSource::Hero;
        // The profile's chosen kind of art is tried first and the other kind second, so one
        // missing texture doesn't lose the picture. With neither, the banner looks as it does
        // without a game.
        art = ui::art_texture(ctx, *entry, hero ? art::ArtKind::Hero : art::ArtKind::Cover);
        if (!art) art = ui::art_texture(ctx, *entry, hero ? art::ArtKind::Cover : art::ArtKind::Hero);
    }
    if (art) {
        // Cropped around the profile's focus; it tilts with the pointer by the art's depth.
        const ImVec2 tilt = ui::banner_pointer_offset(ctx, rect);
        // Dereferencing entry is valid because art is only ever set inside the branch that checked
        // it.
        art::paint_cover(list, ctx, rect, *entry, *art, tilt.x, tilt.y, shown.banner_focus);
        list->AddRectFilled(rect.min, rect.max, ui::style::scrim(60));
    } else {
        ui::vertical_gradient(list, rect, scaled(accent, 0.35), banner_floor);
        const float mid = rect.min.x + width / 2;
        const ImU32 clear = ui::style::transparent;
        // A faint sheen over the left half: only the top-left vertex has any colour (10 of 255),
        // and it fades to nothing at the middle and at the bottom. The two triangles share the
        // diagonal from that corner.
        const toolkit::Vertex v[4] = {{rect.min, {}, ui::style::from_premultiplied(10, 10, 10, 10)},
                                      {ImVec2(mid, rect.min.y), {}, clear},
                                      {ImVec2(mid, rect.max.y), {}, clear},
                                      {ImVec2(rect.min.x, rect.max.y), {}, clear}};
        const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        toolkit::add_colored_mesh(list, v, idx);
    }
    // Starts 240 * 0.4 = 96 below the top and becomes opaque at the lower edge, so the art runs
    // into the floor colour without a seam.
    ui::vertical_gradient(list, {ImVec2(rect.min.x, rect.min.y + banner_height * 0.4f), rect.max},
                          ui::style::with_alpha(banner_floor, 0), banner_floor);
    list->PopClipRect();
    // Drawn after the fade and outside the clip rectangle, so neither darkens nor cuts the button.
    back_button(ctx, list, origin, actions);
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, banner_height));
}

// Controls are placed from their right edge, so a button's width has to be known before it is
// drawn. This is the label in the button font plus the frame padding on both sides; a change to
// the button's font or padding has to be made here too.
float secondary_width(const toolkit::Context& ctx, std::string_view text)
{
    return ui::text_size(ctx, text, ui::semibold_font(14)).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// The same for colored_button, with 32 of horizontal padding in total instead of the style's frame
// padding.
float colored_width(const toolkit::Context& ctx, std::string_view text)
{
    return ui::text_size(ctx, text, ui::semibold_font(14)).x + 32;
}

// Controls placed from the right end of the row to the left.
struct RightToLeft {
    // Right edge open to the next control; starts at the row's right end.
    float right;
    float top;
    float height;
    // Left edge of the last control placed. It starts equal to the row's right end, which is how
    // button_row recognises an empty row.
    float left;
    // The control's top-left corner for a control `width` × `h`.
    void place(float width, float h)
    {
        // With right = 1000 and a spacing of 8, a control 100 wide lands at 900 and the next one's
        // right edge is 892. `left` is taken before the spacing is subtracted, so the row's used
        // width has no trailing gap.
        right -= width;
        // Centred vertically: a 24-high badge in a 36-high row starts 6 below the top.
        ImGui::SetCursorScreenPos(ImVec2(right, top + (height - h) / 2));
        left = right;
        right -= ImGui::GetStyle().ItemSpacing.x;
    }
};

// Opens the popup `id` of a fixed width under the last button.
bool begin_menu(const char* id, float width)
{
    // A height of 0 lets the popup fit its items. The size applies to the next window only, so it
    // has to be set right before BeginPopup. Callers call EndPopup only when this returns true.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    return ImGui::BeginPopup(id);
}

// The header's safety menu at the row's next place, as wide as it was the frame before (the block
// state changes its width); keeps this frame's width for the next.
void safety_menu(const toolkit::Context& ctx, const hub::Hub& hub, const social::UserSummary& user, RightToLeft& at,
                  ui::Actions& actions)
{
    // The user's id is part of the key, so one profile's width isn't used to place another's menu.
    // Before any width is stored, the plain "⋯" button is the estimate.
    const toolkit::Id id = toolkit::make_id(toolkit::make_id("profile-safety-menu"), static_cast<std::uint64_t>(user.id));
    const float last = ctx.memory().temp_or<float>(id, secondary_width(ctx, "⋯"));
    at.place(last, ImGui::GetFrameHeight());
    // The group turns whatever the menu draws into a single item, so GetItemRectSize below
    // measures all of it. A changed width moves the control one frame later.
    ImGui::BeginGroup();
    safety::draw_user_menu(hub, user, ctx, actions);
    ImGui::EndGroup();
    ctx.memory().set_temp<float>(id, ImGui::GetItemRectSize().x);
}

// header() needs both: the width decides the next frame's layout, and `empty` whether a row below
// the name takes up height.
struct ButtonRow {
    float width = 0; // what the row used
    bool empty = true;
};

// Gathers the facts, lets header_controls choose the controls, then places them in the returned
// order, so the first one ends up rightmost. Each click only queues an action; the buttons change
// once the hub reports a new state.
ButtonRow button_row(const toolkit::Context& ctx, const launcher::LauncherApp& app, const hub::Hub& hub,
                     const social::Profile& shown, const PageState& view, bool is_self, ImU32 accent,
                     ui::Rect rect, ui::Actions& actions)
{
    const std::int64_t user = shown.user.id;
    HeaderFacts facts{shown.friendship};
    facts.editing = view.editor.has_value();
    facts.blocked = ui::take(actions, hub.is_blocked(user));
    facts.busy = hub.is_busy(fmt::format("friend:{}", user));
    // The hub's count isn't tied to a user argument, so it is used on the own page only.
    facts.new_comments = is_self ? hub.new_comment_count() : 0;
    facts.online = shown.user.presence.online;
    std::optional<std::string> join;
    std::size_t join_index = 0;
    const auto& activity = shown.user.presence.activity;
    // Joining needs the user online in an activity with a join target, and that game in this
    // library with an installed version. entry_of fills join_index before installed_version reads
    // it, so the order of the two tests matters.
    if (facts.online && activity) {
        join = activity->join_target();
        if (join && !(entry_of(app, activity->app, &join_index) && ui::installed_version(app, join_index)))
            join.reset();
    }
    facts.joinable = join.has_value();
    const std::vector<Control> controls = header_controls(facts);

    // Controls are centred in 36 even though the rectangle beside the name is 44 high, which keeps
    // them near its top.
    RightToLeft at{rect.max.x, rect.min.y, 36, rect.max.x};
    // Scopes the buttons' and popups' ids. OpenPopup and BeginPopup have to run under the same id
    // stack, or the menu would never open.
    ImGui::PushID("profile-buttons");
    for (Control control : controls) {
        switch (control) {
        case Control::EditProfile:
            at.place(secondary_width(ctx, "Edit profile"), ImGui::GetFrameHeight());
            if (ui::secondary_button(ctx, "Edit profile").clicked)
                push_social(actions, launcher::SocialAction::EditProfile{});
            break;
        case Control::NewComments: {
            at.place(24, 24);
            const ui::Response r = count_badge(ctx, facts.new_comments);
            if (r.hovered) ImGui::SetTooltip("%s", new_comments_text(facts.new_comments).c_str());
            if (r.clicked) push_social(actions, launcher::SocialAction::OpenProfile{user});
            break;
        }
        case Control::Spinner:
            at.place(20, 20);
            ui::spinner(ctx, 20, ui::style::text_secondary);
            break;
        case Control::AddFriend:
            at.place(colored_width(ctx, "Add friend"), 36);
            if (ui::colored_button(ctx, "Add friend", accent, 0, 36, 14).clicked)
                push_social(actions, launcher::SocialAction::AddFriend{user});
            break;
        // Accepting sends the same action as adding a friend. Likewise declining, cancelling a
        // request and unfriending all send RemoveFriend; only the label follows the relation.
        case Control::Accept:
            at.place(colored_width(ctx, "Accept"), 36);
            if (ui::colored_button(ctx, "Accept", accent, 0, 36, 14).clicked)
                push_social(actions, launcher::SocialAction::AddFriend{user});
            break;
        case Control::Decline:
            at.place(secondary_width(ctx, "Decline"), ImGui::GetFrameHeight());
            if (ui::secondary_button(ctx, "Decline").clicked)
                push_social(actions, launcher::SocialAction::RemoveFriend{user});
            break;
        case Control::Requested:
            at.place(secondary_width(ctx, "Requested ▾"), ImGui::GetFrameHeight());
            // The click is true for one frame, so it only opens the popup; begin_menu has to run
            // every frame to keep the open menu drawn.
            if (ui::secondary_button(ctx, "Requested ▾").clicked) ImGui::OpenPopup("requested-menu");
            if (begin_menu("requested-menu", 200)) {
                if (ui::menu_item(ctx, "Cancel request")) push_social(actions, launcher::SocialAction::RemoveFriend{user});
                ImGui::EndPopup();
            }
            break;
        case Control::FriendsMenu:
            at.place(secondary_width(ctx, "Friends ▾"), ImGui::GetFrameHeight());
            if (ui::secondary_button(ctx, "Friends ▾").clicked) ImGui::OpenPopup("friends-menu");
            if (begin_menu("friends-menu", 200)) {
                if (ui::menu_item(ctx, "Unfriend")) push_social(actions, launcher::SocialAction::RemoveFriend{user});
                ImGui::EndPopup();
            }
            break;
        case Control::InviteTo:
            at.place(secondary_width(ctx, "Invite to…"), ImGui::GetFrameHeight());
            if (ui::secondary_button(ctx, "Invite to…").clicked) ImGui::OpenPopup("invite-menu");
            if (begin_menu("invite-menu", 220)) {
                friends::draw_invite_to_menu(app, hub, ctx, user, actions);
                ImGui::EndPopup();
            }
            break;
        // Offered only when facts.joinable is set, so activity, *join and join_index are all valid
        // in this case.
        case Control::Join: {
            at.place(colored_width(ctx, "Join"), 36);
            const ui::Response r = ui::colored_button(ctx, "Join", IM_COL32(0x58, 0xa0, 0x28, 255), 0, 36, 14);
            if (r.hovered)
                ImGui::SetTooltip("%s", fmt::format("Join them in {}", app.apps[join_index].app.name).c_str());
            if (r.clicked) push_social(actions, launcher::SocialAction::JoinFriend{activity->app, *join});
            break;
        }
        case Control::SafetyMenu: safety_menu(ctx, hub, shown.user, at, actions); break;
        }
    }
    ImGui::PopID();
    ButtonRow out;
    out.width = rect.max.x - at.left;
    // Exact comparison of floats works here: `left` was copied from rect.max.x and only place()
    // changes it.
    out.empty = at.left == rect.max.x;
    return out;
}

// Positions everything by absolute coordinates around the banner's lower edge, then reserves the
// space used. The button row's width is known only after drawing it, so the layout uses the width
// from the frame before.
void header(const toolkit::Context& ctx, const launcher::LauncherApp& app, const hub::Hub& hub, const social::Profile& shown,
            ImU32 accent, const PageState& view, bool is_self, ui::Actions& actions)
{
    banner(ctx, app, shown, accent, actions);
    const float y0 = ImGui::GetCursorScreenPos().y;
    const float L = ImGui::GetCursorScreenPos().x;
    const float R = L + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const std::int64_t user = shown.user.id;

    // Avatar, overlapping the banner's lower edge.
    const bool framed = !shown.user.avatar_frame.empty() && shown.user.avatar_frame != "none";
    // The centre is 4 above the banner's end and the radius 52, so the avatar reaches from 56
    // above it to 48 below.
    const ImVec2 ac(L + 92, y0 - 4);
    const ui::Rect avatar{ImVec2(ac.x - 52, ac.y - 52), ImVec2(ac.x + 52, ac.y + 52)};
    // Leaves a dark ring of 4 around a plain avatar; a framed one gets a larger disc, and the text
    // beside it starts 4 further right.
    list->AddCircleFilled(ac, framed ? 62.28f : 56.0f, banner_floor, 64);
    friends::draw_avatar(ctx, list, avatar, hub, shown.user, shown.user.avatar_frame, false, actions);
    if (shown.user.presence.online) {
        const ImVec2 dot(avatar.max.x - 5.6f, avatar.max.y - 5.6f);
        list->AddCircleFilled(dot, 10, banner_floor);
        list->AddCircleFilled(dot, 8, ui::style::players_dot);
    }

    // Geometry: the stored width of the button row decides whether it fits beside the name.
    const float x0 = avatar.max.x + 20 + (framed ? 4 : 0);
    const toolkit::Id width_id = toolkit::make_id(toolkit::make_id("profile-buttons"), static_cast<std::uint64_t>(user));
    // Zero on a profile's first frame, so the row is first assumed to fit and corrected on the
    // next.
    const float W = ctx.memory().temp_or<float>(width_id, 0.0f);
    const float free = R - 40 - x0 - W;
    // With L = 0, R = 1000 and no frame, x0 is 164. A row 300 wide leaves 1000 - 40 - 164 - 300 =
    // 496, so it stays beside the name, which gets 472. A row 600 wide leaves 196, so it moves
    // below and the name gets the full 796.
    const bool narrow = free < 240;
    const float N = narrow ? R - 40 - x0 : free - 24;
    const std::size_t k = std::min<std::size_t>(shown.user.featured_badges.size(), 3);
    // Each medallion is 22 wide with gaps of 4.95, so three take 66 + 9.9 = 75.9. The test for 0
    // also keeps the unsigned k - 1 from wrapping.
    const float B = k == 0 ? 0 : 22.0f * k + 4.95f * (k - 1);

    // Room for the medallions and their gap of 14 is taken off the name's width, but the name
    // keeps at least 120.
    const toolkit::Rect name = ui::paint_text(ctx, list, 0, shown.user.display_name, ui::bold_font(28), x0, y0 + 2,
                                                   std::max(N - (B > 0 ? B + 14 : 0), 120.0f), ui::style::text);
    if (k > 0) {
        // The medallions of the featured badges after the name.
        const std::optional<social::Catalog> catalog = hub.catalog();
        // Holds a pointer into the local catalog copy, so that copy has to live until the badges
        // are drawn. Without a catalog the pointer is null.
        const cosmetics::BadgeContext badges{&shown.badges, catalog ? &*catalog : nullptr, app_names(app)};
        cosmetics::draw_featured_badges(ctx, shown.user.featured_badges, badges, fmt::format("profile-featured-{}", user),
                                        name.max.x + 14, name.center().y + 1, 11);
    }
    list->AddRectFilled(ImVec2(name.min.x, name.max.y + 4), ImVec2(name.min.x + 28, name.max.y + 7), accent, 2);
    // Capped at half the width so that a long handle leaves room for the presence text, which gets
    // what remains up to x0 + N.
    const toolkit::Rect handle = ui::paint_text(ctx, list, 0, fmt::format("@{}", shown.user.username),
                                                     {toolkit::proportional, 13}, x0, name.max.y + 14, N * 0.5f,
                                                     ui::style::text_dim);
    float x = handle.max.x + 10;
    if (shown.user.presence.online) {
        list->AddCircleFilled(ImVec2(x + 4, handle.center().y), 4, ui::style::players_dot);
        x += 14;
    }
    const PresenceLine presence = presence_line(shown.user, app.apps);
    const toolkit::Rect presence_rect = ui::paint_text(ctx, list, 0, presence.text, {toolkit::proportional, 13}, x,
                                                            name.max.y + 14, N + x0 - x, presence.color);

    // Controls fill from the right, so the narrow row ends at x0 + W to make its leftmost control
    // start at x0: with x0 = 164 and W = 600 it ends at 764. The cap at R - 40 keeps the right
    // margin.
    const ui::Rect row = narrow ? ui::Rect{ImVec2(x0, presence_rect.max.y + 14),
                                           ImVec2(std::min(R - 40, x0 + W), presence_rect.max.y + 50)}
                                : ui::Rect{ImVec2(x0, y0), ImVec2(R - 40, y0 + 44)};
    const ButtonRow used = button_row(ctx, app, hub, shown, view, is_self, accent, row, actions);
    ctx.memory().set_temp<float>(width_id, used.width);

    // The header ends below the lower of presence text and avatar. The button row counts only when
    // it sits below them and holds a control.
    float bottom = std::max(presence_rect.max.y, avatar.max.y);
    if (narrow && !used.empty) bottom = std::max(bottom, row.max.y);
    // Controls moved the cursor about, so it returns to the header's origin and one dummy claims
    // the whole height plus 12.
    ImGui::SetCursorScreenPos(ImVec2(L, y0));
    ImGui::Dummy(ImVec2(R - L, bottom - y0 + 12));
}

// Each part is left out with its gap when it has nothing to show. The status is also left out for
// a user who is online without an activity.
void draw_about(const toolkit::Context& ctx, const social::Profile& profile)
{
    const auto& presence = profile.user.presence;
    const auto& status = profile.user.status_message;
    if (status && !status->empty() && !(presence.online && !presence.activity)) {
        ui::label(ctx, ui::styled_text_owned(fmt::format("\u201c{}\u201d", *status), {toolkit::proportional, 15},
                                             ui::style::text_secondary));
        space(6);
    }
    if (profile.bio && !profile.bio->empty()) {
        // A wrap position of 0 wraps at the region's right edge. It has to be popped, or later
        // text would wrap too.
        ImGui::PushTextWrapPos(0);
        ui::label(ctx, ui::styled_text(*profile.bio, {toolkit::proportional, 15},
                                       ui::style::from_premultiplied(208, 208, 210, 217)));
        ImGui::PopTextWrapPos();
        space(6);
    }
    // A join time of 0 or below counts as unknown and draws no line.
    if (profile.joined_at > 0)
        ui::label(ctx, ui::styled_text_owned(fmt::format("Joined {}", playtime::date_text(profile.joined_at)),
                                             {toolkit::proportional, 12}, ui::style::text_dim));
}

void draw_sections(const toolkit::Context& ctx, float column, const launcher::LauncherApp& app, const hub::Hub& hub,
                   const social::Profile& shown, PageState& view, const social::Profile& fetched, ImU32 accent,
                   ui::Actions& actions)
{
    // Height 0 with AutoResizeY makes the child as tall as its content, so the page's outer area
    // does the scrolling.
    ImGui::BeginChild("sections", ImVec2(column, 0), ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    draw_badges(ctx, app, shown);
    games::best_ranks(launcher::core_view(app), hub, fetched.user.id, ctx, actions);
    // The gap is added only when there are recent achievements, so an empty list leaves no hole
    // between sections.
    if (const auto achievements = ui::take(actions, hub.user_achievements(fetched.user.id));
        achievements && !achievements->recent.empty()) {
        space(28);
        achievements::draw_recent(app, ctx, std::min(ImGui::GetContentRegionAvail().x, 760.0f), *achievements,
                                  actions);
    }
    draw_progression(ctx, hub, fetched, app, accent, actions);
    draw_play_time(ctx, app, fetched, accent);
    draw_comments(ctx, hub, fetched, view, actions);
    ImGui::EndChild();
}

void draw_body(const toolkit::Context& ctx, const launcher::LauncherApp& app, const hub::Hub& hub, PageState& view,
               const social::Profile& fetched, const social::Profile& shown, bool is_self, ImU32 accent,
               ui::Actions& actions)
{
    hspace(40);
    // The region after the left margin loses another 40 for the right one: 1000 becomes 960, then
    // 920. In a very narrow window the body keeps 240.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 40, 240.0f);
    ImGui::BeginChild("body", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    // An error while a profile is at hand is shown above it, and the profile is still drawn; in
    // the loading state the error stands alone.
    if (const auto error = hub.user_error(view.user)) {
        ImGui::PushTextWrapPos(0);
        ui::label(ctx, ui::styled_text(*error, {toolkit::proportional, 13}, ui::style::text_dim));
        ImGui::PopTextWrapPos();
        space(6);
    }
    // Text and sections are capped at 760 for reading; the showcase isn't given this limit.
    const float C = std::min(ImGui::GetContentRegionAvail().x, 760.0f);
    if (!view.editor) {
        ImGui::BeginChild("about", ImVec2(C, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        draw_about(ctx, fetched);
        ImGui::EndChild();
    } else {
        // The editor card takes the place of the about text, so the two are never drawn together.
        draw_editor_card(app, hub, fetched, *view.editor, ctx, actions);
    }
    draw_showcase(ctx, app, shown, is_self, accent, actions);
    draw_sections(ctx, C, app, hub, shown, view, fetched, accent, actions);
    space(40);
    ImGui::EndChild();
}

} // namespace

void push_social(ui::Actions& actions, launcher::SocialAction action)
{
    actions.push_back(ui::UiAction::Social{std::move(action)});
}

// Falls back to the style's accent when the profile has no colour or its text doesn't parse. The
// result from a profile's colour is opaque.
ImU32 accent_of(const social::Profile& profile)
{
    if (profile.user.accent_color)
        if (const auto rgb = social::parse_accent_color(*profile.user.accent_color))
            return IM_COL32((*rgb)[0], (*rgb)[1], (*rgb)[2], 255);
    return ui::style::accent;
}

// Multiplies the premultiplied channels, rounding half up and clamping to 0 to 255. Alpha is
// scaled as well: an opaque colour at 0.35 gets floor(89.25 + 0.5) = 89, so what lies behind shows
// through.
ImU32 scaled(ImU32 colour, double k)
{
    const ui::style::Premultiplied c = ui::style::premultiplied(colour);
    const auto ch = [k](double v) { return std::clamp(std::floor(v * k + 0.5), 0.0, 255.0); };
    return ui::style::from_premultiplied(ui::style::Premultiplied{ch(c.r), ch(c.g), ch(c.b), ch(c.a)});
}

std::string new_comments_text(std::int64_t count)
{
    return count == 1 ? std::string("1 new comment") : fmt::format("{} new comments", count);
}

// Order is right to left on screen: an online, joinable friend gives FriendsMenu, InviteTo, Join,
// SafetyMenu, which reads safety, join, invite, friends from the left. Earlier tests win: self,
// then blocked, then busy, then the relation.
std::vector<Control> header_controls(const HeaderFacts& f)
{
    using social::Relation;
    if (f.relation == Relation::Self) {
        if (f.editing) return {};
        if (f.new_comments >= 1) return {Control::EditProfile, Control::NewComments};
        return {Control::EditProfile};
    }
    if (f.blocked) return {Control::SafetyMenu};
    // The spinner replaces the relation's buttons, so no second friend request can be clicked
    // while one is running.
    if (f.busy) return {Control::Spinner, Control::SafetyMenu};
    switch (f.relation) {
    case Relation::None: return {Control::AddFriend, Control::SafetyMenu};
    case Relation::Outgoing: return {Control::Requested, Control::SafetyMenu};
    case Relation::Incoming: return {Control::Decline, Control::Accept, Control::SafetyMenu};
    case Relation::Friends: {
        std::vector<Control> out{Control::FriendsMenu};
        if (f.online) {
            out.push_back(Control::InviteTo);
            if (f.joinable) out.push_back(Control::Join);
        }
        out.push_back(Control::SafetyMenu);
        return out;
    }
    // Already returned above; any value that gets past the switch shows the safety menu alone.
    case Relation::Self: break;
    }
    return {Control::SafetyMenu};
}

void draw_page(PageState& view, const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions)
{
    if (!app.hub) return;
    const hub::Hub& hub = *app.hub;
    // One copy serves the whole frame, so every part of the page draws from the same data.
    const std::optional<social::Profile> fetched = hub.profile(view.user);

    // Each profile keeps its own scroll position.
    const std::string salt = fmt::format("profile-{}", view.user);
    ImGui::PushID(salt.c_str());
    // Zero padding lets the banner reach the edges. Style and colour are popped right after
    // BeginChild so that popups and children inside keep the usual ones.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::background);
    ImGui::BeginChild("scroll", ImVec2(0, 0), ImGuiChildFlags_None);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // The key has no user id in it, so the scroll window of the profile being drawn is found in
    // the same place whichever profile that is.
    ctx.memory().set_temp<ImGuiID>(toolkit::make_id("profile-scroll"), ImGui::GetCurrentWindow()->ID);
    if (!fetched) {
        loading_state(ctx, hub, view.user, actions);
    } else {
        const bool is_self = fetched->friendship == social::Relation::Self;
        // An editor exists only on the own page. After a reported save it closes before `shown` is
        // computed, so this frame already draws the fetched profile. The save report is taken only
        // while an editor is open.
        if (!is_self) view.editor.reset();
        else if (view.editor && take_profile_saved(hub, actions)) view.editor.reset();
        // The draft is kept until the hub reports the comment posted, so a failed post doesn't
        // lose the text. The acknowledgement keeps later frames from clearing what is typed next.
        if (hub.comment_posted(view.user)) {
            view.comment_draft.clear();
            push_social(actions, launcher::SocialAction::CommentPostedSeen{view.user});
        }
        // While editing, the header, the showcase and the badges show the draft (the editor's
        // preview); everything else shows the profile as fetched.
        const social::Profile shown = view.editor ? hub::preview_profile(*view.editor, *fetched) : *fetched;
        // Taken from the shown profile, so a colour picked in the editor tints the page before it
        // is saved.
        const ImU32 accent = accent_of(shown);
        header(ctx, app, hub, shown, accent, view, is_self, actions);
        draw_body(ctx, app, hub, view, *fetched, shown, is_self, accent, actions);
    }
    // EndChild is required whatever BeginChild returned, which is why its result is ignored
    // throughout.
    ImGui::EndChild();
    ImGui::PopID();
}

} // namespace profile
