/*
 * Draws the badges and play-time sections and supplies small pieces they build on: spacing, the
 * heading row and app lookup by id. Each section returns before it adds space or a heading when it
 * has nothing to show, so an empty one leaves no gap. For play time, one pass over the entries
 * first settles the rows, the longest total and the sum; drawing then scales each bar against that
 * longest total. Layout follows ImGui's cursor, so the order of the calls is the order on screen.
 */
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"
#include "social/people.hpp"
#include "ui/app_icon.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/profile/page.hpp"
#include "ui/profile/parts.hpp"
#include "ui/profile/people.hpp"
#include "ui/style/style.hpp"

namespace profile {

// ImGui adds the item spacing after the dummy, so it is taken off here: 28 with a spacing of 4
// makes a dummy of 24. A height below the spacing gives a dummy of 0, and the spacing itself
// remains.
void space(float height) { ImGui::Dummy(ImVec2(0, std::max(0.f, height - ImGui::GetStyle().ItemSpacing.y))); }

// `index` is written only on a match, so a caller's value survives a miss. The returned pointer
// leads into `core.apps`.
const launcher::LibraryEntry* entry_of(const launcher::CoreView& core, std::string_view id, std::size_t* index)
{
    for (std::size_t i = 0; i < core.apps.size(); ++i)
        if (core.apps[i].app.id == id) {
            if (index) *index = i;
            return &core.apps[i];
        }
    return nullptr;
}

AppNames app_names(const launcher::CoreView& core)
{
    // Holds `core` by reference, so the function returned must not outlive it.
    return [&core](std::string_view id) { return ui::app_name(core.apps, id); };
}

void heading_row(const toolkit::Context& ctx, std::string_view heading, std::optional<std::string> detail)
{
    ui::label(ctx, ui::styled_text(heading, ui::bold_font(18), ui::style::text));
    if (!detail) return;
    // Read before the next item is submitted, since that item's rectangle would take its place.
    const ImVec2 heading_max = ImGui::GetItemRectMax();
    ImGui::SameLine();
    // The height is needed to set the detail's top from the heading's bottom: a bottom at 100 and
    // a height of 15 put the top at 83.
    const ImVec2 ds = ui::text_size(ctx, *detail, {toolkit::proportional, 13});
    // On the heading's baseline side: the detail's bottom a little above the heading's.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, heading_max.y - ds.y - 2));
    ui::label(ctx, ui::styled_text_owned(std::move(*detail), {toolkit::proportional, 13}, ui::style::text_dim));
}

void draw_badges(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& shown)
{
    if (shown.badges.empty()) return;
    space(28);
    heading_row(ctx, "Badges", std::to_string(shown.badges.size()));
    space(10);
    const AppNames names = app_names(core);
    wrap_row(ImVec2(8, 8), [&](WrapRow& row) {
        for (const social::EarnedBadge& earned : shown.badges) {
            const social::EarnedBadge badge = cosmetics::fill_app_name(earned, names);
            std::optional<std::string> detail;
            if (badge.app) detail = names(*badge.app);
            // The width is measured from the same filled-in badge and detail that are drawn next,
            // so the two must change together.
            row.next(cosmetics::badge_row_width(ctx, badge, detail));
            cosmetics::draw_badge_row(ctx, badge, detail);
        }
    });
}

// The rows point into `profile.playtime`, so the profile must outlive them. They are the first
// eight in the profile's order, not the longest eight, and `largest` covers just these, so no
// shown total exceeds it.
PlayTimeRows play_time_rows(const social::Profile& profile)
{
    PlayTimeRows rows;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    for (const social::AppPlaytime& entry : profile.playtime) {
        const std::int64_t total = std::max<std::int64_t>(entry.total_secs, 0);
        // Compares with the room left instead of adding first, because signed overflow is
        // undefined. `sum` stays between 0 and `top`, so the subtraction can't overflow.
        rows.sum = total > top - rows.sum ? top : rows.sum + total;
        if (entry.total_secs > 0 && rows.shown.size() < 8) {
            rows.shown.push_back(&entry);
            rows.largest = std::max(rows.largest, entry.total_secs);
        }
    }
    return rows;
}

float play_time_bar(float track, std::int64_t total, std::int64_t largest)
{
    // A `largest` of zero or less gives share 0 instead of a division by zero. On a track of 200,
    // 30 of 120 gives 50, while 1 of 120 gives about 1.7 and is raised to 6.
    const double share = largest > 0 ? static_cast<double>(total) / static_cast<double>(largest) : 0.0;
    return std::max(static_cast<float>(track * share), 6.0f);
}

void draw_play_time(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& fetched,
                    ImU32 accent)
{
    const PlayTimeRows rows = play_time_rows(fetched);
    if (rows.shown.empty()) return;
    space(28);
    heading_row(ctx, "Play time",
                fmt::format("{} in all", playtime::duration_text(static_cast<std::uint64_t>(rows.sum))));
    space(8);
    const std::int64_t now = std::max<std::int64_t>(playtime::now_secs(), 0);
    const ImU32 fill = scaled(accent, 0.85);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (const social::AppPlaytime* entry : rows.shown) {
        ImGui::PushID(entry->app.c_str());
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        ImGui::InvisibleButton("row", ImVec2(width, 40));
        ImGui::PopID();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const float cy = (min.y + max.y) / 2;
        const ui::Rect icon{ImVec2(min.x, cy - 14), ImVec2(min.x + 28, cy + 14)};
        // An app that isn't in the app list gets a plain square, so the names stay aligned.
        if (const launcher::LibraryEntry* e = entry_of(core, entry->app)) ui::app_icon(ctx, list, icon, *e);
        else list->AddRectFilled(icon.min, icon.max, ui::style::hover, 6);
        const float name_x = icon.max.x + 12;
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                            ui::app_name(core.apps, entry->app), ui::semibold_font(14), name_x, cy, 170,
                            ui::style::text);
        const float x0 = name_x + 186;
        // Keeps 190 on the right for the duration and the last-played text. In a row from 0 to 700
        // the name starts at 40 and the track at 226, which leaves 284.
        const float track = std::max(max.x - 190 - x0, 40.0f);
        list->AddRectFilled(ImVec2(x0, cy - 3), ImVec2(x0 + track, cy + 3), ui::style::track, 3);
        list->AddRectFilled(ImVec2(x0, cy - 3), ImVec2(x0 + play_time_bar(track, entry->total_secs, rows.largest), cy + 3),
                            fill, 3);
        // The painted rectangle is kept because the duration's width varies and the last-played
        // text starts 10 after it.
        const toolkit::Rect duration = ui::paint_text(
            ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
            playtime::duration_text(static_cast<std::uint64_t>(entry->total_secs)), {toolkit::proportional, 13},
            x0 + track + 14, cy, 200, ui::style::text_secondary);
        // A missing, zero or negative time shows no last-played text.
        if (entry->last_played && *entry->last_played > 0)
            ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                                playtime::last_played_text(now, *entry->last_played), {toolkit::proportional, 12},
                                duration.max.x + 10, duration.center().y, 200, ui::style::text_dim);
    }
}

// The choice at 0 has no app, so the app at index i of the list is choice i + 1; the list's own
// order is kept.
std::vector<BannerChoice> banner_app_choices(const launcher::CoreView& core)
{
    std::vector<BannerChoice> out{{std::nullopt, "None"}};
    for (const launcher::LibraryEntry& e : core.apps) out.push_back({e.app.id, e.app.name});
    return out;
}

} // namespace profile
