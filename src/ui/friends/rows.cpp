/*
 * Provides the building blocks of the friends rows: the person row itself, the small buttons and
 * badges laid over it, section headings and the split into online and offline. person_row settles
 * the text line and accent, then friend_row lays down the hit area first and paints over it,
 * returning the response that callers use to place their buttons. Hover fades and the friend
 * groups live in the toolkit's per-id storage, so ids must stay stable from frame to frame and
 * differ between elements. Clicks are only reported; callers queue actions through
 * push_social_action.
 */
#include "ui/friends/rows.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "social/checks.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/style/style.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/memory.hpp"

namespace friends {

namespace {

// An invisible button at `min` of `size` under `id`, with its response.
ui::Response hit_area(ImGuiID id, ImVec2 min, ImVec2 size, bool enabled = true)
{
    // The cursor is put back at the end, so a button placed over a finished row does not move the
    // rows that follow.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(min);
    // Every button here has the label "##hit", so the caller's id is what tells them apart.
    ImGui::PushID(static_cast<int>(id));
    if (!enabled) ImGui::BeginDisabled();
    ui::Response r;
    // ImGui does not accept an invisible button with a zero side, hence the minimum of 1.
    r.clicked = ImGui::InvisibleButton("##hit", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    if (!enabled) ImGui::EndDisabled();
    // The flag keeps hover working on a disabled button, which lets callers explain in a tooltip
    // why it is disabled.
    r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    r.held = ImGui::IsItemActive();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    ImGui::SetCursorScreenPos(cursor);
    return r;
}

} // namespace

void push_social_action(launcher::Actions& actions, launcher::SocialAction action)
{
    // Only appends to the frame's list; nothing is carried out at this point.
    actions.push_back(launcher::UiAction::Social{std::move(action)});
}

// 99 is still written out and 100 becomes "99+", which bounds the width of a badge.
std::string count_text(std::int64_t count) { return count >= 100 ? "99+" : std::to_string(count); }

void count_badge(const toolkit::Context& ctx, ImDrawList* painter, std::int64_t count, ImVec2 centre)
{
    const std::string text = count_text(count);
    const toolkit::FontId font{ui::bold, 10.5f};
    const ImVec2 size = ui::text_size(ctx, text, font);
    // The least width equals the height of 18, so with the corner radius of 9 a single digit sits
    // in a full circle. Text 22 wide makes a badge of 32.
    const float w = std::max(size.x + 10, 18.0f);
    painter->AddRectFilled(ImVec2(centre.x - w / 2, centre.y - 9), ImVec2(centre.x + w / 2, centre.y + 9),
                           ui::style::accent, 9);
    ui::paint_text(ctx, painter, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), text, font, ui::style::white);
}

ui::Response circle_icon_button(const toolkit::Context& ctx, std::string_view icon, std::string_view tooltip,
                                ImVec2 centre, ImGuiID id, ImU32 base)
{
    // The clickable area is the 24 by 24 square around the circle, corners included.
    ui::Response r = hit_area(id, ImVec2(centre.x - 12, centre.y - 12), ImVec2(24, 24));
    // The same id keys the hover fade, so two buttons sharing one would also fade together.
    const float t = ctx.animate_bool(id, r.hovered, 0.1f);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddCircleFilled(centre, 12, ui::style::blend(base, ui::style::hover, t), 32);
    const toolkit::FontId font = ui::semibold_font(13);
    const ImVec2 size = ui::text_size(ctx, icon, font);
    ui::paint_text(ctx, painter, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), icon, font,
                   ui::style::blend(ui::style::text_secondary, ui::style::text, t));
    if (r.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // A string_view need not end in a zero byte, so the length is passed along; the fixed
        // format also keeps a % in the text from being interpreted.
        ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
    }
    return r;
}

ui::Response pill_button(const toolkit::Context& ctx, std::string_view label, ImU32 colour, bool enabled,
                         ImVec2 anchor, ImGuiID id)
{
    const toolkit::FontId font = ui::semibold_font(12);
    const ImVec2 text = ui::text_size(ctx, label, font);
    const ImVec2 size(text.x + 20, text.y + 10);
    // The anchor is the middle of the pill's right edge, so longer labels grow to the left. Text
    // of 30 by 14 at anchor (300, 100) gives a pill of 50 by 24 with its corner at (250, 88).
    const ImVec2 min(anchor.x - size.x, anchor.y - size.y / 2);
    ui::Response r = hit_area(id, min, size, enabled);
    if (!enabled) r.clicked = false;
    // A disabled pill can be hovered but does not light up, so the fade follows both conditions.
    const float t = ctx.animate_bool(id, r.hovered && enabled, 0.1f);
    const float radius = std::round(size.y / 2);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    painter->AddRectFilled(min, max, enabled ? ui::style::blend(colour, ui::style::white, 0.12 * t) : ui::style::hover, radius);
    ui::paint_text(ctx, painter, ImVec2(min.x + 10, min.y + 5), label, font,
                   enabled ? ui::style::white : ui::style::text_dim);
    if (r.hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

float text_width_within(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float available)
{
    // The natural width when the text fits, otherwise the space it would be cut to.
    return std::min(available, ui::text_size(ctx, text, font).x);
}

void section_heading(const toolkit::Context& ctx, std::string_view title, std::size_t count)
{
    ImGui::Dummy(ImVec2(0, 6));
    // Uses the owned form of the text because the upper-cased string is a temporary.
    ui::label(ctx, ui::styled_text_owned(util::to_upper(title), ui::semibold_font(11), ui::style::text_dim));
    ImGui::SameLine();
    ui::label(ctx, ui::styled_text_owned(std::to_string(count), toolkit::FontId{toolkit::proportional, 11},
                                         ui::style::text_dim));
}

const FriendGroups& friend_groups(const toolkit::Context& ctx, toolkit::Id id, const social::Friends& lists,
                                  std::uint64_t version)
{
    FriendGroups& groups = ctx.memory().temp_or<FriendGroups>(id);
    // The cached groups stand as long as the version is unchanged, so a caller must pass a new
    // version whenever the lists change. The returned reference points into the toolkit's memory
    // under `id`; different lists need different ids.
    if (groups.version == version) return groups;
    groups.version = version;
    groups.online.clear();
    groups.offline.clear();
    // Stores positions instead of copies of people, in the order of the list, so the groups make
    // sense only together with the lists of the same version.
    for (std::size_t i = 0; i < lists.friends.size(); ++i)
        (lists.friends[i].presence.online ? groups.online : groups.offline).push_back(static_cast<std::uint32_t>(i));
    return groups;
}

std::size_t badges_that_fit(std::size_t featured, float name_width, float width)
{
    // Tries three badges first, then fewer. Each takes 13, with 3 between them and 6 after the
    // name. A name 100 wide in 140 needs 151 for three and 135 for two, so two are shown.
    for (std::size_t k = std::min<std::size_t>(featured, 3); k > 0; --k)
        if (width >= static_cast<float>(k - 1) * 3 + static_cast<float>(k) * 13 + name_width + 6) return k;
    return 0;
}

namespace {

ui::Response friend_row(const toolkit::Context& ctx, bool selected, ImU32 accent, const PresenceLine& line,
                        const hub::Hub& hub, const social::UserSummary& person, float reserved,
                        const std::vector<launcher::LibraryEntry>& apps, bool show_detail, ui::Actions& actions)
{
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Hashed on top of the caller's ID stack, so the same person in two sections gets two ids for
    // the fade and the pad list.
    const ImGuiID id = ImGui::GetID(fmt::format("person-{}", person.id).c_str());
    ImGui::PushID(static_cast<int>(id));
    ui::Response r;
    ImGui::SetNextItemAllowOverlap(); // the buttons drawn over the row's right end take the pointer
    // The fixed height of 42 is what lets the lists measure one row and skip the rest.
    r.clicked = ImGui::InvisibleButton("##row", ImVec2(width, 42));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    const toolkit::Rect R = r.rect;
    const float t = ctx.animate_bool(id, r.hovered, 0.1f);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float y0 = (R.min.y + R.max.y) / 2;
    const float x1 = R.min.x + 46;

    painter->AddRectFilled(R.min, R.max, selected ? ui::style::hover : ui::style::blend(ui::style::transparent, ui::style::panel, t),
                           8);
    // A bar 3 wide at the left edge, shortened by 10 at each end, so 22 high in a row of 42.
    if (selected) painter->AddRectFilled(ImVec2(R.min.x, R.min.y + 10), ImVec2(R.min.x + 3, R.max.y - 10), accent, 2);

    const bool online = person.presence.online;
    // A square of 28 centred 22 from the left edge. It ends at 36, which leaves 10 before the text
    // column at 46.
    const toolkit::Rect avatar{ImVec2(R.min.x + 22 - 14, y0 - 14), ImVec2(R.min.x + 22 + 14, y0 + 14)};
    draw_avatar(ctx, painter, avatar, hub, person, person.avatar_frame, !online, actions);
    if (online) {
        const ImVec2 dot(avatar.max.x - 2.8f, avatar.max.y - 2.8f);
        // The larger disc underneath leaves a rim 2 wide that separates the dot from the picture.
        painter->AddCircleFilled(dot, 6, ui::style::card, 24);
        painter->AddCircleFilled(dot, 4, ui::style::players_dot, 24);
    }

    // The width both text lines may use. A row 300 wide with 48 reserved for a button leaves 300 -
    // 46 - 10 - 48 = 196.
    const float W = R.max.x - x1 - 10 - reserved;
    const toolkit::FontId name_font = ui::semibold_font(13.5f);
    const toolkit::Rect name = ui::paint_text(ctx, painter, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, person.display_name, name_font,
                                          x1, y0 - 8, W, online ? ui::style::text : ui::style::text_secondary);
    // Measures the uncut name: one that is wider than W leaves no room for badges, so they never
    // follow a shortened name.
    const float natural = ui::text_size(ctx, person.display_name, name_font).x;
    if (const std::size_t shown = badges_that_fit(person.featured_badges.size(), natural, W); shown > 0) {
        const std::vector<social::BadgeRef> featured(person.featured_badges.begin(),
                                                     person.featured_badges.begin() + static_cast<std::ptrdiff_t>(shown));
        // The catalog only names a medallion in its tooltip, under the pointer: copied out then alone.
        std::optional<social::Catalog> catalog;
        if (ImGui::IsMouseHoveringRect(R.min, R.max)) catalog = hub.catalog();
        // Points at the local catalog above, so the context must not be kept beyond this block.
        const cosmetics::BadgeContext context{nullptr, catalog ? &*catalog : nullptr,
                                              [&apps](std::string_view app) { return ui::app_name(apps, app); }};
        ImGui::PushID(static_cast<int>(id));
        cosmetics::draw_featured_badges(ctx, featured, context, fmt::format("featured-{}", person.id),
                                        name.max.x + 6, (name.min.y + name.max.y) / 2, 6.5f);
        ImGui::PopID();
    }

    const toolkit::FontId line_font{toolkit::proportional, 12};
    std::string second = line.text;
    // In a lobby the line is chosen again to fit the width, so the member count stays readable
    // instead of being cut off at the end.
    if (show_detail && person.presence.activity && person.presence.activity->lobby) {
        second = activity_detail_text(
            apps, *person.presence.activity,
            [&](std::string_view text) { return ui::text_size(ctx, text, line_font).x; }, W);
    }
    ui::paint_text(ctx, painter, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, second, line_font, x1, y0 + 9, W, line.colour);

    auto& memory = ctx.memory();
    if (const bool* pad = memory.temp<bool>(toolkit::make_id("pad-sections-on")); pad && *pad) {
        using Items = std::vector<std::pair<toolkit::Id, bool>>;
        auto& list = memory.temp_or<Items>(toolkit::make_id("pad-sections"));
        auto& frame = memory.temp_or<std::uint64_t>(toolkit::make_id("pad-sections"));
        // The first row drawn in a new frame empties the list, and later rows add to it in drawing
        // order. Rows the clipper skips are therefore not in it.
        if (frame != memory.frame_number()) {
            list.clear();
            frame = memory.frame_number();
        }
        list.emplace_back(id, selected);
    }
    return r;
}

} // namespace

ui::Response person_row(const toolkit::Context& ctx, const std::vector<launcher::LibraryEntry>& apps, const hub::Hub& hub,
                        const social::UserSummary& person, bool selected, float reserved,
                        const std::optional<PresenceLine>& override_line, ui::Actions& actions)
{
    // A given line replaces the presence text entirely, as the request rows do.
    const PresenceLine line = override_line ? *override_line : presence_text(apps, person, unix_now());
    ImU32 accent = ui::style::accent;
    // An accent that cannot be parsed leaves the default in place.
    if (person.accent_color)
        if (auto rgb = social::parse_accent_color(*person.accent_color)) accent = IM_COL32((*rgb)[0], (*rgb)[1], (*rgb)[2], 255);
    // Detail is off when the line was given, otherwise "Friend request" would be overwritten by
    // the lobby line of someone who is playing.
    return friend_row(ctx, selected, accent, line, hub, person, reserved, apps,
                      !override_line && person.presence.online, actions);
}

} // namespace friends
