#include "ui/profile/people.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "playtime/texts.hpp"
#include "social/badges.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "main/jobs.hpp"
#include "ui/friends/avatar.hpp"
#include "ui/friends/presence.hpp"
#include "ui/friends/rows.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"

namespace profile {

namespace {

ImU32 opaque(std::uint32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

void badge_tooltip(const toolkit::Context& ctx, const social::EarnedBadge& badge)
{
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(260);
    ui::label(ctx, ui::styled_text(badge.label, ui::semibold_font(14), ui::style::text));
    if (!badge.description.empty())
        ui::label(ctx, ui::styled_text(badge.description, {toolkit::proportional, 13}, ui::style::text_secondary));
    if (badge.earned_at > 0)
        ui::label(ctx, ui::styled_text_owned(fmt::format("Earned {}", playtime::date_text(badge.earned_at)),
                                             {toolkit::proportional, 12}, ui::style::text_dim));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace

void paint_person(const toolkit::Context& ctx, hub::Hub& hub, ImDrawList* list, ui::Rect rect,
                  const social::UserSummary& user)
{
    friends::draw_avatar(ctx, list, rect, hub, user, user.avatar_frame, false);
}

PresenceLine presence_line(const social::UserSummary& user, const std::vector<launcher::LibraryEntry>& apps)
{
    friends::PresenceLine line = friends::presence_text(apps, user, friends::unix_now());
    return {std::move(line.text), line.colour};
}

std::uint32_t badge_rgb(const social::EarnedBadge& badge)
{
    return badge.tier ? social::tier_colour(*badge.tier) : social::icon_colour(badge.icon);
}

std::uint32_t badge_rgb(const social::BadgeRef& badge)
{
    return badge.tier ? social::tier_colour(*badge.tier) : social::icon_colour(badge.icon);
}

void paint_medallion(ImDrawList* list, ImVec2 centre, float radius, std::uint32_t rgb)
{
    const ImU32 tc = opaque(rgb);
    list->AddCircleFilled(centre, radius, ui::style::blend(ui::style::panel, tc, 0.22), 32);
    list->AddCircleFilled(ImVec2(centre.x, centre.y + 0.06f * radius), 0.9f * radius,
                          ui::style::blend(ui::style::panel, tc, 0.12), 32);
    list->AddCircle(centre, radius - 0.5f, tc, 32, std::max(0.09f * radius, 1.0f));
    list->AddCircleFilled(centre, 0.3f * radius, tc, 16);
}

ui::Response badge_row(const toolkit::Context& ctx, const social::EarnedBadge& badge, const std::string* detail)
{
    const toolkit::FontId label_font = ui::semibold_font(13);
    const toolkit::FontId detail_font{toolkit::proportional, 12};
    const ImVec2 ls = ui::text_size(ctx, badge.label, label_font);
    const float ds = detail ? ui::text_size(ctx, *detail, detail_font).x + 8 : 0;
    const ImVec2 size(10 + 22 + 8 + ls.x + ds + 12, 34);
    ImGui::PushID(badge.id.c_str());
    ui::Response r;
    r.clicked = ImGui::InvisibleButton("badge", size);
    r.hovered = ImGui::IsItemHovered();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, r.hovered ? ui::style::hover : ui::style::panel, 17);
    const float cy = r.rect.center().y;
    paint_medallion(list, ImVec2(r.rect.min.x + 21, cy), 11, badge_rgb(badge));
    ui::paint_text(ctx, list, ImVec2(r.rect.min.x + 40, cy - ls.y / 2), badge.label, label_font, ui::style::text);
    if (detail) {
        const ImVec2 dsz = ui::text_size(ctx, *detail, detail_font);
        ui::paint_text(ctx, list, ImVec2(r.rect.min.x + 48 + ls.x, cy - dsz.y / 2), *detail, detail_font,
                       ui::style::text_dim);
    }
    if (r.hovered) badge_tooltip(ctx, badge);
    return r;
}

ui::Response badge_card(const toolkit::Context& ctx, const social::EarnedBadge& badge, float width)
{
    ImGui::PushID(badge.id.c_str());
    ui::Response r;
    r.clicked = ImGui::InvisibleButton("badge-card", ImVec2(width, 84));
    r.hovered = ImGui::IsItemHovered();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, r.hovered ? ui::style::hover : ui::style::panel, 12);
    const float cy = r.rect.center().y;
    paint_medallion(list, ImVec2(r.rect.min.x + 38, cy), 22, badge_rgb(badge));
    const float x = r.rect.min.x + 72;
    const float w = r.rect.max.x - 12 - x;
    ui::paint_text(ctx, list, ImVec2(x, cy - 20), ui::fit_text(ctx, badge.label, ui::semibold_font(14), w),
                   ui::semibold_font(14), ui::style::text);
    ui::paint_text(ctx, list, ImVec2(x, cy + 2),
                   ui::fit_text(ctx, badge.description, {toolkit::proportional, 12}, w),
                   {toolkit::proportional, 12}, ui::style::text_secondary);
    if (r.hovered) badge_tooltip(ctx, badge);
    return r;
}

ui::Response count_badge(const toolkit::Context& ctx, std::int64_t count)
{
    ui::Response r;
    r.clicked = ImGui::InvisibleButton("new-comments", ImVec2(24, 24));
    r.hovered = ImGui::IsItemHovered();
    r.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    friends::count_badge(ctx, ImGui::GetWindowDrawList(), count, r.rect.center());
    return r;
}

} // namespace profile
