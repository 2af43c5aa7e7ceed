// The achievements section of a game page and the recent achievements of a profile.
//
// Sections: the tooltip; one tile; the section; the recent cards.

#include "ui/achievements/section.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "playtime/texts.hpp"
#include "social/achievements.hpp"
#include "ui/achievements/icons.hpp"
#include "ui/achievements/texts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"

namespace achievements {

namespace {

namespace style = ui::style;

toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }
// Opacity 0 to 1 as an alpha byte: 0.08 gives 20.4, rounded to 20.
ImU32 faded(ImU32 colour, double k) { return style::with_alpha(colour, static_cast<unsigned>(std::lround(255 * k))); }

// Null when the app is not in the library or the achievement names no icon; paint_icon then draws
// its own medal. Otherwise the call may queue a request to fetch the icon.
const toolkit::Texture* icon_of(const launcher::CoreView& core, const toolkit::Context& ctx,
                                const launcher::LibraryEntry* entry, const social::Achievement& a, ui::Actions& actions)
{
    if (!entry || !a.icon) return nullptr;
    return load_icon(core, ctx, *entry, *a.icon, actions);
}

void draw_tile(const launcher::CoreView& core, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
               const social::Achievement& a, float width, ui::Actions& actions)
{
    // Each tile's button is called "tile", so the achievement's id has to set them apart. Two
    // equal ids in one section would share hover and animation.
    ImGui::PushID(a.id.c_str());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the tile's room and supplies the hover; its click result is not used. All else is
    // painted over it through the draw list, which does not move the cursor.
    ImGui::InvisibleButton("tile", ImVec2(width, 74));
    const bool hovered = ImGui::IsItemHovered();
    const float hover = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.12f);
    const toolkit::Rect rect{pos, ImVec2(pos.x + width, pos.y + 74)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(rect.min, rect.max, style::blend(style::panel, style::hover, 0.6 * hover), 8);
    if (a.unlocked) {
        const ImVec2 gmin(rect.min.x + 1, rect.min.y + 1);
        // The gold glow fades to transparent over 120 from the left edge, or ends at the right
        // edge on a narrower tile. This ImGui call cannot round corners, so the area is inset by
        // 1.
        const ImVec2 gmax(std::min(rect.max.x - 1, rect.min.x + 121), rect.max.y - 1);
        list->AddRectFilledMultiColor(gmin, gmax, faded(style::achievement_gold, 0.08), 0, 0, faded(style::achievement_gold, 0.08));
        list->AddRect(rect.min, rect.max, faded(style::achievement_gold, 0.22 + 0.15 * hover), 8, 0, 1);
    }
    // The icon is 46 square with 14 around it, which is where the tile height comes from: 14 + 46
    // + 14 = 74.
    const toolkit::Rect square{ImVec2(rect.min.x + 14, rect.min.y + 14), ImVec2(rect.min.x + 60, rect.min.y + 60)};
    paint_icon(ctx, list, square, a, icon_of(core, ctx, &entry, a, actions));

    const float left = square.max.x + 12;
    // The text column is what remains between the icon and the right margin: a tile of 300 has
    // left = 72 and col = 300 - 12 - 72 = 216. The floor of 10 keeps the width positive on very
    // narrow tiles.
    const float col = std::max(10.0f, rect.max.x - 12 - left);
    const toolkit::FontId name_font = ui::semibold_font(14);
    const toolkit::FontId line_font = regular(12.5f);
    const toolkit::FontId status_font = regular(11.5f);
    const float name_h = ui::text_size(ctx, "Ag", name_font).y;
    const bool secret = a.hidden && !a.unlocked;
    // A hidden achievement that is still locked gets a fixed hint in place of its description. Its
    // name is painted as it was given.
    const std::string second = secret ? std::string("Keep playing to discover it.") : a.description;
    // Heights are measured on "Ag", which has a tall letter and a descender, so they do not depend
    // on the text shown. Without a second line its height drops out and the block stays centred.
    const float line_h = second.empty() ? 0 : ui::text_size(ctx, "Ag", line_font).y + 1;
    // Name, optional second line, a gap of 6 and a status strip of 14. Further down, mid is y + 7,
    // the middle of that strip.
    const float block = name_h + line_h + 6 + 14;
    float y = rect.center().y - block / 2;
    ui::paint_text(ctx, list, ui::ALIGN_LEFT, a.name, name_font, left, y, col,
                        a.unlocked ? style::text : faded(style::text, 0.82));
    y += name_h;
    if (!second.empty()) {
        ui::paint_text(ctx, list, ui::ALIGN_LEFT, second, line_font, left, y + 1, col, style::text_secondary);
        y += line_h;
    }
    y += 6;
    const float mid = y + 7;
    // A locked achievement with a positive target shows its progress, and this is asked before the
    // hidden case, so the "Hidden achievement" line appears only without such a target.
    if (!a.unlocked && a.target && *a.target > 0) {
        const std::string progress = progress_text(a).value_or("");
        const toolkit::FontId pf = ui::semibold_font(11.5f);
        const ImVec2 ps = ui::text_size(ctx, progress, pf);
        ui::paint_text(ctx, list, ImVec2(left + col - ps.x, mid - ps.y / 2), progress, pf, style::text_secondary);
        // The bar ends 10 before the right-aligned numbers: a column of 216 with numbers 40 wide
        // leaves 166. The max keeps it at least 1 wide when the numbers take up the column.
        const toolkit::Rect bar{ImVec2(left, mid - 2.5f), ImVec2(std::max(left + 1, left + col - ps.x - 10), mid + 2.5f)};
        paint_progress_bar(list, bar, style::blend(style::achievement_gold, style::text_secondary, 0.35),
                           static_cast<float>(fraction(a).value_or(0)));
    } else {
        std::string text;
        ImU32 colour = style::text_dim;
        if (secret) text = "Hidden achievement";
        else if (a.unlocked && a.percent > 0 && a.percent < 5) {
            text = fmt::format("Rare · {} of players", percent_text(a.percent));
            colour = faded(style::achievement_gold, 0.9);
        } else text = unlock_rate_text(a);
        const ImVec2 ts = ui::text_size(ctx, text, status_font);
        ui::paint_text(ctx, list, ui::ALIGN_LEFT, text, status_font, left, mid - ts.y / 2, col, colour);
    }
    if (hovered) {
        ImGui::BeginTooltip();
        draw_tooltip(ctx, a);
        ImGui::EndTooltip();
    }
    ImGui::PopID();
}

void draw_recent_item(const launcher::CoreView& core, const toolkit::Context& ctx, const social::Achievement& a,
                      float width, ui::Actions& actions)
{
    // Recent achievements can come from several apps, and an achievement's id need not be unique
    // across them, so the app is part of the ID.
    ImGui::PushID(fmt::format("{}/{}", a.app.value_or(""), a.id).c_str());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("recent", ImVec2(width, 108));
    const bool hovered = ImGui::IsItemHovered();
    const toolkit::Rect rect{pos, ImVec2(pos.x + width, pos.y + 108)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(rect.min, rect.max, style::panel, 8);
    list->AddRect(rect.min, rect.max, faded(style::achievement_gold, 0.16), 8, 0, 1);
    const float cx = rect.center().x;
    const toolkit::Rect square{ImVec2(cx - 22, rect.min.y + 12), ImVec2(cx + 22, rect.min.y + 56)};
    // Stays null when the achievement names no app or the app is not in the library. The card is
    // still drawn then, with the medal in place of the icon. The pointer leads into core.apps and
    // is used only within this call.
    const launcher::LibraryEntry* entry = nullptr;
    if (a.app)
        if (auto index = core.index_of(*a.app)) entry = &core.apps[*index];
    paint_icon(ctx, list, square, a, icon_of(core, ctx, entry, a, actions));
    const toolkit::FontId nf = ui::semibold_font(12.5f);
    const float ny = square.max.y + 9;
    ui::paint_text(ctx, list, ui::ALIGN_CENTER_X, a.name, nf, cx, ny, width - 16, style::text);
    if (a.app)
        ui::paint_text(ctx, list, ui::ALIGN_CENTER_X, ui::app_name(core.apps, *a.app), regular(11.5f), cx,
                            ny + ui::text_size(ctx, "Ag", nf).y + 1, width - 16, style::text_dim);
    if (hovered) {
        ImGui::BeginTooltip();
        draw_tooltip(ctx, a);
        ImGui::EndTooltip();
    }
    ImGui::PopID();
}

} // namespace

// Shared by the tiles and the recent cards; both open the tooltip before the call and close it
// after.
void draw_tooltip(const toolkit::Context& ctx, const social::Achievement& a)
{
    // Wraps at 280 from the cursor, so a long description breaks into lines where it would
    // otherwise widen the tooltip. It must be popped at the end.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 280);
    ui::label(ctx, ui::styled_text(a.name, ui::semibold_font(14), style::text));
    // Hides the description by the same test as the tile, so hovering does not reveal what the
    // tile holds back.
    if (a.hidden && !a.unlocked)
        ui::label(ctx, ui::styled_text("Its details show once you unlock it.", regular(13), style::text_secondary));
    else if (!a.description.empty())
        ui::label(ctx, ui::styled_text(a.description, regular(13), style::text_secondary));
    if (auto progress = progress_text(a))
        ui::label(ctx, ui::styled_text_owned(fmt::format("Progress: {}", *progress), regular(12), style::text_secondary));
    ui::label(ctx, ui::styled_text_owned(unlock_rate_text(a), regular(12), style::text_dim));
    // A time of zero or less counts as unknown and gets no line.
    if (a.unlocked_at && *a.unlocked_at > 0)
        ui::label(ctx, ui::styled_text_owned(fmt::format("Unlocked {}", playtime::date_text(*a.unlocked_at)), regular(12),
                                             faded(style::achievement_gold, 0.9)));
    ImGui::PopTextWrapPos();
}

void draw_section(const launcher::CoreView& core, const toolkit::Context& ctx, float width,
                  const social::AppAchievements& list, const launcher::LibraryEntry& entry, ui::Actions& actions)
{
    ImGui::PushID("achievements");
    // With no item spacing the Dummy heights below are the exact distances: 24 for the header, 8,
    // 6 for the bar and 12 put the grid 50 below the start.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Header: title left, the count right.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const toolkit::FontId title_font = ui::bold_font(18);
    const ImVec2 ts = ui::text_size(ctx, "Achievements", title_font);
    ui::paint_text(ctx, dl, ImVec2(pos.x, pos.y + (24 - ts.y) / 2), "Achievements", title_font, style::text);
    const std::string count = fmt::format("{}", list.unlocked);
    const std::string of = fmt::format(" / {}", list.total);
    // Without the check on total, an empty list of 0 out of 0 would read "all unlocked".
    const char* tail = list.total > 0 && list.unlocked >= list.total ? "  all unlocked" : "  unlocked";
    const toolkit::FontId sb = ui::semibold_font(14);
    const toolkit::FontId small = regular(13);
    const ImVec2 s1 = ui::text_size(ctx, count, sb), s2 = ui::text_size(ctx, of, sb), s3 = ui::text_size(ctx, tail, small);
    // The three pieces differ in font or colour, so each is painted on its own. Their summed width
    // gives the start that makes the last one end at the right edge.
    float x = pos.x + width - (s1.x + s2.x + s3.x);
    ui::paint_text(ctx, dl, ImVec2(x, pos.y + (24 - s1.y) / 2), count, sb, list.unlocked >= 1 ? style::achievement_gold : style::text_secondary);
    x += s1.x;
    ui::paint_text(ctx, dl, ImVec2(x, pos.y + (24 - s2.y) / 2), of, sb, style::text_secondary);
    x += s2.x;
    ui::paint_text(ctx, dl, ImVec2(x, pos.y + (24 - s3.y) / 2), tail, small, style::text_dim);
    ImGui::Dummy(ImVec2(width, 24));
    ImGui::Dummy(ImVec2(0, 8));
    const ImVec2 bar = ImGui::GetCursorScreenPos();
    // A total below 1 avoids the division, and the clamp covers a count outside the total: 3 of 12
    // gives 0.25, 13 of 12 gives 1.
    const float filled = list.total < 1 ? 0.0f
                                        : static_cast<float>(std::clamp<std::int64_t>(list.unlocked, 0, list.total)) /
                                              static_cast<float>(list.total);
    paint_progress_bar(dl, toolkit::Rect{bar, ImVec2(bar.x + width, bar.y + 6)}, style::achievement_gold, filled);
    ImGui::Dummy(ImVec2(width, 6));
    ImGui::Dummy(ImVec2(0, 12));

    const int columns = grid_columns(width);
    // The columns share what the gaps of 8 leave over: 760 in three columns is (760 - 16) / 3 =
    // 248. grid_columns must return at least 1, as it is used as a divisor here and in the loop.
    const float tile_w = (width - 8 * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const auto ordered = display_order(list);
    // The app's id is part of the flag's ID, so each game remembers on its own whether its list is
    // unfolded.
    const toolkit::Id flag_id = toolkit::make_id(toolkit::make_id("achievements-all"), entry.app.id);
    // A reference into the context's memory: flipping it at the end of this function is what
    // carries the choice into the next frame.
    bool& expanded = ctx.memory().temp_or<bool>(flag_id, false);
    // Must not exceed the number of ordered entries, since the loop indexes without a check.
    const std::size_t shown = shown_count(ordered.size(), columns, expanded);
    const ImVec2 grid = ImGui::GetCursorScreenPos();
    float row_y = grid.y;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t column = i % static_cast<std::size_t>(columns);
        // A new row starts at each first column but the very first. With three columns, i = 4 is
        // column 1 of the second row, 82 below the grid's start.
        if (column == 0 && i > 0) row_y += 74 + 8;
        ImGui::SetCursorScreenPos(ImVec2(grid.x + static_cast<float>(column) * (tile_w + 8), row_y));
        draw_tile(core, ctx, entry, ordered[i], tile_w, actions);
    }
    // The cursor was placed by hand for each tile, so it is set under the last row at the left
    // edge before anything follows.
    if (shown > 0) ImGui::SetCursorScreenPos(ImVec2(grid.x, row_y + 74));
    if (has_fold_button(ordered.size(), columns)) {
        ImGui::Dummy(ImVec2(0, 6));
        const std::string text = expanded ? std::string("Show fewer") : fmt::format("Show all {}", ordered.size());
        const toolkit::FontId bf = ui::semibold_font(13);
        const ImVec2 bs = ui::text_size(ctx, text, bf);
        const ImVec2 bp = ImGui::GetCursorScreenPos();
        // The button is the text plus 10 on each side and 6 above and below; the background and
        // the text position below use the same numbers.
        const bool clicked = ImGui::InvisibleButton("fold", ImVec2(bs.x + 20, bs.y + 12));
        const bool hovered = ImGui::IsItemHovered();
        const float h = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        dl->AddRectFilled(bp, ImVec2(bp.x + bs.x + 20, bp.y + bs.y + 12), style::blend(style::transparent, style::panel, h), 8);
        ui::paint_text(ctx, dl, ImVec2(bp.x + 10, bp.y + 6), text, bf, style::blend(style::text_secondary, style::text, h));
        // Flipped after drawing, so this frame still shows the old label and tiles and the next
        // one the new state.
        if (clicked) expanded = !expanded;
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void draw_game_section(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                       ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    // The hub is tested for null before its status is read, and the index is checked before it is
    // used on core.apps below.
    if (!hub || hub->status() != hub::ServerStatus::Reachable || index >= core.apps.size()) return;
    const launcher::LibraryEntry& entry = core.apps[index];
    auto list = ui::take(actions, hub->app_achievements(entry.app.id));
    // Returns before the spacing is added, so a game without achievements leaves no gap on its
    // page.
    if (!list || list->achievements.empty()) return;
    ImGui::Dummy(ImVec2(0, 28));
    // Takes the available width up to 760, so the tiles do not stretch without limit in a wide
    // window.
    draw_section(core, ctx, std::min(ImGui::GetContentRegionAvail().x, 760.0f), *list, entry, actions);
}

void draw_recent(const launcher::CoreView& core, const toolkit::Context& ctx, float width,
                 const social::UserAchievements& user, ui::Actions& actions)
{
    ImGui::PushID("recent-achievements");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const toolkit::FontId tf = ui::bold_font(18);
    const ImVec2 ts = ui::text_size(ctx, "Recent achievements", tf);
    ui::paint_text(ctx, dl, ImVec2(pos.x, pos.y + (24 - ts.y) / 2), "Recent achievements", tf, style::text);
    // This count stands for all unlocked ones, not just the cards below, and is left out when it
    // is zero.
    const std::int64_t total = user.unlocked_count();
    if (total > 0) {
        const std::string text = fmt::format("{} unlocked", total);
        const ImVec2 cs = ui::text_size(ctx, text, regular(13));
        ui::paint_text(ctx, dl, ImVec2(pos.x + width - cs.x, pos.y + (24 - cs.y) / 2), text, regular(13), style::text_dim);
    }
    ImGui::Dummy(ImVec2(width, 24));
    ImGui::Dummy(ImVec2(0, 10));
    // A card of 116 and its gap of 8 make 124; the 8 added to the width makes up for the last card
    // having no gap after it. A width of 760 gives 768 / 124 = 6.19, so 6.
    const int c = std::clamp(static_cast<int>(std::floor((width + 8) / 124)), 1, 6);
    const std::size_t n = std::min(static_cast<std::size_t>(c), user.recent.size());
    // Too few cards to fill the row keep the base width of 116. Otherwise they stretch to fill it:
    // 760 with six columns gives (760 - 40) / 6 = 120.
    const float card_w = user.recent.size() < static_cast<std::size_t>(c)
                             ? 116.0f
                             : (width - 8 * static_cast<float>(c - 1)) / static_cast<float>(c);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < n; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(row.x + static_cast<float>(i) * (card_w + 8), row.y));
        draw_recent_item(core, ctx, user.recent[i], card_w, actions);
    }
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (n ? 108.0f : 0.0f)));
    // Moving the cursor alone does not extend the window's content in ImGui; this item of no
    // height makes the new position count.
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::PopStyleVar();
    ImGui::PopID();
}

} // namespace achievements
