// The Stats page: entry and report cache; body and layouts; summary cards; most played; the
// empty state.

#include "ui/stats/page.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "ui/kit.hpp"
#include "playtime/texts.hpp"
#include "ui/app_icon.hpp"
#include "ui/stats/charts.hpp"
#include "ui/stats/draw.hpp"
#include "ui/toolkit/memory.hpp"
#include "util/fingerprint.hpp"
#include "util/time.hpp"

namespace stats {

namespace {

namespace d = draw;

// A clock set before 1970 gives 0 here, so the page code gets no negative time from it.
std::int64_t now_secs()
{
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::max<std::int64_t>(now.count(), 0);
}

// The length goes in front of the text so that neighbouring fields cannot run together: without it
// the ids "ab" and "c" would give the same bytes as "a" and "bc".
void put_text(std::string& out, std::string_view text)
{
    util::append_u64(out, text.size());
    out.append(text);
}

std::string days_text(std::uint32_t days) { return days == 1 ? "1 day" : fmt::format("{} days", days); }

// `centre_y` is the middle of the line, so half the measured height is taken off to get the top
// that paint_text wants. The width is raised to at least 1 because callers subtract paddings and
// text widths from theirs and can end up at zero or below.
void paint_centred_y(const toolkit::Context& ctx, ImDrawList* list, float x, float centre_y, std::string_view text,
                     toolkit::FontId font, ImU32 colour, float width)
{
    std::string shown = ui::fit_text(ctx, text, font, std::max(width, 1.f));
    ImVec2 size = ui::text_size(ctx, shown, font);
    ui::paint_text(ctx, list, ImVec2(x, centre_y - size.y / 2), shown, font, colour);
}

// Paints one card 96 px high through the draw list, which leaves the ImGui cursor alone; the
// caller reserves the room. `third` paints the bottom line and is handed the card's left edge, the
// line's centre and the full card width, so it has to apply the 18 px side padding itself.
void summary_card(const toolkit::Context& ctx, ImDrawList* list, ImVec2 a, float width, const char* label,
                  const std::string& value, const std::function<void(float x, float y, float w)>& third)
{
    list->AddRectFilled(a, ImVec2(a.x + width, a.y + 96), ui::style::card, 12);
    list->AddRect(a, ImVec2(a.x + width, a.y + 96), ui::style::outline, 12, 0, 1);
    paint_centred_y(ctx, list, a.x + 18, a.y + 24, label, d::semibold(11), ui::style::text_dim, width - 36);
    paint_centred_y(ctx, list, a.x + 18, a.y + 52, value, d::bold(26), ui::style::text, width - 36);
    third(a.x, a.y + 77, width);
}

// `index` is the app's place in core.apps, not its rank: name and icon come from there, the
// figures from `total`. The two measures in a row have different bases: the percentage is a share
// of report.all_time, the bar a share of `largest`.
void most_played_row(const PlayReport& report, const launcher::CoreView& core, ui::Actions& actions, const toolkit::Context& ctx,
                     const AppTotal& total, std::size_t index, std::uint64_t largest, std::int64_t now)
{
    // The button below has the same name in each row, so the app id on the stack is what keeps
    // clicks and hover fades apart. Being an id and not a position, it also lets a fade follow its
    // app when the ranking changes.
    ImGui::PushID(total.app.c_str());
    ImVec2 p = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    bool clicked = ImGui::InvisibleButton("row", ImVec2(width, 54));
    float fade = ctx.animate_bool(ImGui::GetItemID(), ImGui::IsItemHovered(), 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Adding 0.5 before the cast rounds to the nearest alpha: a fade of 0.5 gives 127.5 + 0.5 =
    // 128.
    if (fade > 0) {
        list->AddRectFilled(p, ImVec2(p.x + width, p.y + 54),
                            ui::style::with_alpha(ui::style::row_hover,
                                                      static_cast<ImU32>(fade * 255 + 0.5f)),
                            10);
    }
    const float mid = p.y + 27;
    ui::app_icon(ctx, list, {ImVec2(p.x + 8, mid - 18), ImVec2(p.x + 44, mid + 18)}, core.apps[index]);

    const float right = p.x + width - 12;
    std::string duration = playtime::duration_text(total.total_secs);
    const toolkit::FontId duration_font = d::semibold(14);
    ImVec2 ds = ui::text_size(ctx, duration, duration_font);
    ui::paint_text(ctx, list, ImVec2(right - ds.x, mid - 9 - ds.y / 2), duration, duration_font, ui::style::text);
    // 5400 s out of 36000 s gives 15%. Raising the divisor to at least 1 avoids a division by
    // zero, and a share under 1 is written as "<1%" so that rounding cannot turn a short play time
    // into "0%".
    double share = static_cast<double>(total.total_secs) * 100.0 /
                   static_cast<double>(std::max<std::uint64_t>(report.all_time, 1));
    std::string share_text = share < 1 ? std::string("<1%") : fmt::format("{}%", std::llround(share));
    const toolkit::FontId small = d::regular(12);
    ImVec2 ss = ui::text_size(ctx, share_text, small);
    ui::paint_text(ctx, list, ImVec2(right - ss.x, mid + 10 - ss.y / 2), share_text, small, ui::style::text_dim);

    const float name_x = p.x + 56;
    // The name has to stop 16 px before the duration, so the duration is measured first.
    paint_centred_y(ctx, list, name_x, mid - 10, core.apps[index].app.name, d::semibold(14), ui::style::text,
                    right - ds.x - 16 - name_x);
    float played_end = name_x;
    // A last_played of 0 means no time is known: the text is left out and the bar starts 10 px
    // right of the name's edge.
    if (total.last_played >= 1) {
        std::string played = ui::fit_text(ctx, playtime::last_played_text(now, total.last_played), small, 110);
        ImVec2 ps = ui::text_size(ctx, played, small);
        ui::paint_text(ctx, list, ImVec2(name_x, mid + 10 - ps.y / 2), played, small, ui::style::text_dim);
        played_end = name_x + ps.x;
    }
    // The played text is fitted to 110 px, and 10 px of gap makes 120, the furthest the bar may
    // start. The start moves with the text, so tracks differ in length between rows and a fill
    // reads as a share of its own track.
    float x0 = std::min(std::max(played_end + 10, name_x), name_x + 120);
    float x1 = p.x + width - 64;
    // A track of 30 px or less is dropped as the row gets narrow; this also covers x1 lying left
    // of x0.
    if (x1 - x0 > 30) {
        list->AddRectFilled(ImVec2(x0, mid + 8), ImVec2(x1, mid + 12), ui::style::track, 2);
        // On a 200 px track, 1800 s against a largest of 7200 s fills 50 px. Tiny totals still get
        // 4 px so that they show, and the end is capped at x1.
        float fill = std::max(static_cast<float>((x1 - x0) * static_cast<double>(total.total_secs) /
                                                 static_cast<double>(std::max<std::uint64_t>(largest, 1))),
                              4.f);
        list->AddRectFilled(ImVec2(x0, mid + 8), ImVec2(std::min(x0 + fill, x1), mid + 12),
                            rgb(app_colour(report, total.app)), 2);
    }
    // The click is queued for the caller to handle, so nothing the remaining rows read changes
    // while the list is being drawn.
    if (clicked) actions.push_back(ui::UiAction::OpenApp{core.apps[index].app.id});
    ImGui::PopID();
}

// Fills the 44 px square whose top left corner is `p`; the caller must have reserved it.
void empty_glyph(ImDrawList* list, ImVec2 p)
{
    ImVec2 c(p.x + 22, p.y + 22);
    list->AddCircleFilled(c, 22, ui::style::track, 32);
    const float lefts[] = {-7, -2, 3};
    const float heights[] = {7, 11, 14};
    // The bars share a bottom edge 7 px below the centre and grow upwards from it. Being 3.6 px
    // wide at steps of 5 px, they stand 1.4 px apart.
    for (int i = 0; i < 3; ++i) {
        float x = c.x + lefts[i];
        list->AddRectFilled(ImVec2(x, c.y + 7 - heights[i]), ImVec2(x + 3.6f, c.y + 7), ui::style::text, 1);
    }
}

} // namespace

// ---- Entry and report cache ---------------------------------------------------------------

std::uint64_t report_fingerprint(std::int64_t today, const launcher::History& history,
                                 const std::unordered_map<std::string, launcher::PlayTime>& playtime)
{
    // Whatever should cause a rebuild has to be added to these bytes. The day is part of them
    // because the 7-day windows, the month and the streak move with it even when nothing was
    // played.
    std::string bytes;
    util::append_u64(bytes, static_cast<std::uint64_t>(today));
    for (const auto& [id, intervals] : history) {
        put_text(bytes, id);
        // The count and the last interval stand in for the whole list, which keeps the hash cheap
        // enough for each frame. An appended session or a longer last one changes it; an edit to
        // an earlier interval alone does not.
        util::append_u64(bytes, intervals.size());
        bytes.push_back(intervals.empty() ? '\0' : '\1');
        if (!intervals.empty()) {
            util::append_u64(bytes, static_cast<std::uint64_t>(intervals.back().first));
            util::append_u64(bytes, static_cast<std::uint64_t>(intervals.back().second));
        }
    }
    // An unordered_map may list equal contents in different orders, which would change the hash
    // and rebuild the report for nothing. Sorting pointers gives a fixed order without copying the
    // entries; they stay valid because the map is not touched meanwhile.
    std::vector<const std::pair<const std::string, launcher::PlayTime>*> totals;
    for (const auto& entry : playtime) totals.push_back(&entry);
    std::sort(totals.begin(), totals.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : totals) {
        put_text(bytes, entry->first);
        util::append_u64(bytes, entry->second.total_secs);
        util::append_u64(bytes, static_cast<std::uint64_t>(entry->second.last_played));
    }
    return util::siphash13(bytes);
}

// Keeps one report at a time, replaced as soon as the fingerprint differs. The result is shared,
// so a caller's report outlives its replacement in the memory slot.
std::shared_ptr<const PlayReport> cached_report(const toolkit::Context& ctx, const launcher::State& state,
                                                std::int64_t now, const UtcOffset& offset)
{
    using Cached = std::pair<std::uint64_t, std::shared_ptr<const PlayReport>>;
    const toolkit::Id id = toolkit::make_id("stats-report");
    // The day goes into the fingerprint, not `now`: the passing seconds would otherwise force a
    // rebuild on each draw.
    const std::uint64_t fingerprint = report_fingerprint(day_of(now, offset), state.history, state.playtime);
    if (const Cached* cached = ctx.memory().temp<Cached>(id); cached && cached->second && cached->first == fingerprint) {
        return cached->second;
    }
    auto report = std::make_shared<const PlayReport>(build_report(state.history, state.playtime, now, offset));
    ctx.memory().set_temp(id, Cached{fingerprint, report});
    return report;
}

// The colour follows the app's place in `ranked`, not in `entries`, so an app keeps its colour
// however a period orders its entries. With `ranked` a, b and entries b, a, the first result gets
// the second colour.
std::vector<SeriesEntry> series_colors(const launcher::CoreView& core, const AppSeconds& entries,
                                       const std::vector<std::string>& ranked)
{
    std::vector<SeriesEntry> out;
    out.reserve(entries.size());
    for (const auto& [id, value] : entries) {
        const auto at = std::find(ranked.begin(), ranked.end(), id);
        const auto k = static_cast<std::size_t>(at - ranked.begin());
        out.push_back({ui::app_name(core.apps, id), value, rank_colour(k)});
    }
    return out;
}

// Intervals of 3600 s and 1800 s give 2 sessions with an average of 2700 s. The early return for
// an empty list also keeps the division by `n` from being one by zero.
std::optional<std::string> sessions_line(const launcher::History& history, std::string_view app)
{
    auto found = history.find(std::string(app));
    if (found == history.end() || found->second.empty()) return std::nullopt;
    const std::uint64_t n = found->second.size();
    std::uint64_t total = 0;
    // An interval that ends at or before its start still counts as a session but adds no time.
    // Without the test a negative difference would turn into a huge unsigned number.
    for (const auto& [start, end] : found->second)
        if (end > start) total += static_cast<std::uint64_t>(end - start);
    return fmt::format("{} {} · {} avg", n, n == 1 ? "session" : "sessions", playtime::duration_text(total / n));
}

void sessions_text(const launcher::State& state, const CatalogApp& app, const toolkit::Context& ctx)
{
    if (auto line = sessions_line(state.history, app.id))
        ui::label(ctx, ui::styled_text_owned(std::move(*line), {toolkit::proportional, 13}, ui::style::text_dim));
}

void draw_page(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions)
{
    draw_page_at(core, ctx, actions, now_secs(), utc_offset);
}

void draw_page_at(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions, std::int64_t now,
                  const UtcOffset& offset)
{
    // This local pointer keeps the report alive until the whole page is drawn.
    auto report = cached_report(ctx, core.state, now, offset);
    // The next local midnight starts another day: draw once more then, even when idle.
    std::int64_t local = now + offset(now);
    // The second modulo keeps the remainder from going negative for times before 1970. At 23:59:30
    // local time the remainder is 86370, so 30 s are left; at midnight itself it is a full day.
    // Waits over an hour are cut to one hour, and the redraw then works the rest out again with
    // the offset valid at that time.
    std::int64_t to_midnight = 86'400 - (((local % 86'400) + 86'400) % 86'400);
    ctx.request_repaint_after(std::chrono::seconds(std::clamp<std::int64_t>(to_midnight, 1, 3600)));

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, d::item_spacing);
    // ImGui reads the padding and background when the child begins, so they are pushed before
    // BeginChild and popped right after it; otherwise the children inside would inherit them. The
    // item spacing is meant for the contents and stays until after EndChild. A child without a
    // border ignores the padding unless AlwaysUseWindowPadding is set.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 30));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::transparent);
    ImGui::BeginChild("stats-page", ImGui::GetContentRegionAvail(), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // draw_body has an early return, so EndChild and the last pop belong out here, where they run
    // on either path.
    draw_body(*report, actions, core, ctx);
    // Leaves 84 px below the last item, 30 of which come from the child's own padding.
    d::space(84 - 30);
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// ---- Body and layouts ---------------------------------------------------------------------

void draw_body(const PlayReport& report, ui::Actions& actions, const launcher::CoreView& core, const toolkit::Context& ctx)
{
    d::text(ctx, "Stats", d::bold(30), ui::style::text);
    d::space(4);
    d::text(ctx, "Your play time in apps started from the launcher", d::regular(14), ui::style::text_secondary);
    d::space(22);
    // all_time also includes stored totals without recorded intervals, so such an app is enough to
    // bring up the full page, even with an empty chart.
    if (report.all_time == 0) {
        draw_empty_state(ctx, actions);
        return;
    }
    draw_summary_cards(report, ctx);
    d::space(16);
    draw_chart(core, report, ctx);
    d::space(16);
    const float w = ImGui::GetContentRegionAvail().x;
    // Side by side needs 340 px for the list next to the 453 px heat column and the 16 px gap, so
    // from a width of 809. The groups make SameLine place the column beside the whole card instead
    // of beside its last item.
    if (w - 453 - 16 >= 340) {
        ImGui::BeginGroup();
        d::begin_card("stats-most-played", w - 473);
        draw_most_played(report, core, actions, ctx);
        d::end_card();
        ImGui::EndGroup();
        ImGui::SameLine(0, 16);
        ImGui::BeginGroup();
        ImGui::PushID("heat-column");
        ImGui::BeginChild("heat-column", ImVec2(453, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        draw_heat_map(report, 26, ctx);
        ImGui::EndChild();
        ImGui::PopID();
        ImGui::EndGroup();
    } else {
        d::begin_card("stats-most-played");
        draw_most_played(report, core, actions, ctx);
        d::end_card();
        d::space(16);
        // A width of 400 gives 337 / 15, so 22 weeks; 100 gives 2, raised to 4. The 26 weeks of
        // the wide layout are reached at 453, which is the width of its column.
        int weeks = static_cast<int>(std::floor((w - 36 - 30 + 3) / 15));
        draw_heat_map(report, std::clamp(weeks, 4, 26), ctx);
    }
}

// 5400 s after 3600 s is a ratio of 0.5, shown as up 50%; 1800 s after 3600 s is down 50%. An
// unchanged week counts as up, with 0%. With nothing in the earlier week there is no ratio to
// form, so `shown` stays false and the card prints `text` alone.
WeekChange week_change(const PlayReport& report)
{
    WeekChange change;
    if (report.previous_7_days == 0) {
        change.text = report.last_7_days > 0 ? "Nothing the week before" : "Nothing this week yet";
        return change;
    }
    double ratio = static_cast<double>(report.last_7_days) / static_cast<double>(report.previous_7_days) - 1;
    change.shown = true;
    change.up = ratio >= 0;
    // The sign is dropped because `up` already carries it. Rounding comes before the limit, so
    // 999.6 becomes 1000 and shows as "999+%".
    double p = std::round(std::abs(ratio) * 100);
    change.percent = p >= 1000 ? std::string("999+%") : fmt::format("{}%", static_cast<long long>(p));
    change.text = "vs the 7 days before";
    return change;
}

void draw_summary_cards(const PlayReport& report, const toolkit::Context& ctx)
{
    ImVec2 o = ImGui::GetCursorScreenPos();
    const float W = ImGui::GetContentRegionAvail().x;
    // Four columns start where each card gets (728 - 48) / 4 = 170 px.
    const int columns = W >= 728 ? 4 : 2;
    const int rows = 4 / columns;
    const float P = (W - static_cast<float>(columns - 1) * 16) / static_cast<float>(columns);
    // Painting through the draw list takes up no layout space, so the block is reserved here,
    // after its origin was read. Two rows need 2 * 96 + 16 = 208 px.
    ImGui::Dummy(ImVec2(W, static_cast<float>(rows) * 96 + static_cast<float>(rows - 1) * 16));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const toolkit::FontId third_font = d::regular(12);
    // Makes a painter for a plain third line. It owns its text but refers to `ctx`, which is
    // enough because summary_card calls it before returning.
    auto plain = [&](std::string text) {
        return [&ctx, list, text = std::move(text), third_font](float x, float y, float w) {
            paint_centred_y(ctx, list, x + 18, y, text, third_font, ui::style::text_dim, w - 36);
        };
    };
    // A row step of 112 is the card height plus the gap. In two columns, card 3 lands in column 1
    // of row 1.
    auto place = [&](int i) {
        int column = i % columns;
        int row = i / columns;
        return ImVec2(o.x + static_cast<float>(column) * (P + 16), o.y + static_cast<float>(row) * 112);
    };

    WeekChange change = week_change(report);
    summary_card(ctx, list, place(0), P, "LAST 7 DAYS", duration_text(report.last_7_days),
                 [&](float x, float y, float w) {
                     if (!change.shown) return plain(change.text)(x, y, w);
                     ImU32 colour = change.up ? ui::style::rise : ui::style::danger;
                     float l = x + 18;
                     if (change.up) {
                         // Both triangles list their corners clockwise on screen, which ImGui's
                         // anti-aliased fill depends on.
                         list->AddTriangleFilled(ImVec2(l + 4, y - 3.5f), ImVec2(l + 8, y + 3.5f), ImVec2(l, y + 3.5f),
                                                 colour);
                     } else {
                         list->AddTriangleFilled(ImVec2(l, y - 3.5f), ImVec2(l + 8, y - 3.5f), ImVec2(l + 4, y + 3.5f),
                                                 colour);
                     }
                     const toolkit::FontId percent_font = d::semibold(12);
                     ImVec2 ps = ui::text_size(ctx, change.percent, percent_font);
                     ui::paint_text(ctx, list, ImVec2(x + 30, y - ps.y / 2), change.percent, percent_font, colour);
                     float after = x + 30 + ps.x + 6;
                     // What is left up to the right padding can be nothing in a narrow card;
                     // paint_centred_y raises such a width to 1.
                     paint_centred_y(ctx, list, after, y, change.text, third_font, ui::style::text_dim, x + w - 18 - after);
                 });
    summary_card(ctx, list, place(1), P, "THIS MONTH", duration_text(report.this_month),
                 plain(fmt::format("In {}", util::month_name(civil_from_days(report.today).month))));
    // Counts the apps in the report, including those draw_most_played leaves out because the core
    // no longer finds them.
    summary_card(ctx, list, place(2), P, "ALL TIME", duration_text(report.all_time),
                 plain(fmt::format("Across {} {}", report.apps.size(), report.apps.size() == 1 ? "app" : "apps")));
    // The 5 minutes in the text repeat streak_day_secs; the two have to be changed together.
    summary_card(ctx, list, place(3), P, "DAILY STREAK", days_text(report.streak),
                 plain(report.best_streak > 0 ? fmt::format("Best {}", days_text(report.best_streak))
                                              : std::string("Play 5 min a day to start one")));
}

// ---- Most played --------------------------------------------------------------------------

void draw_most_played(const PlayReport& report, const launcher::CoreView& core, ui::Actions& actions, const toolkit::Context& ctx)
{
    d::text(ctx, "Most played", d::bold(18), ui::style::text);
    d::space(12);
    struct Row {
        const AppTotal* total;
        std::size_t index;
    };
    // The rows point into report.apps, which must not change while they are in use. Apps that
    // index_of does not find have no name or icon to show and are skipped.
    std::vector<Row> rows;
    for (const auto& total : report.apps) {
        if (auto index = core.index_of(total.app)) rows.push_back({&total, *index});
    }
    // The report is sorted by total, so the first row kept is the longest and sets the scale of
    // the bars. The fallback of 1 keeps the divisor above zero.
    std::uint64_t largest = rows.empty() || rows.front().total->total_secs == 0 ? 1 : rows.front().total->total_secs;
    const std::int64_t now = now_secs();
    for (std::size_t i = 0; i < rows.size() && i < 6; ++i) {
        most_played_row(report, core, actions, ctx, *rows[i].total, rows[i].index, largest, now);
    }
    // With nine rows, six are drawn and the line reads "+3 more" with the summed time of the last
    // three.
    if (rows.size() > 6) {
        std::uint64_t rest = 0;
        for (std::size_t i = 6; i < rows.size(); ++i) rest += rows[i].total->total_secs;
        d::space(6);
        d::text(ctx, fmt::format("+{} more · {}", rows.size() - 6, playtime::duration_text(rest)), d::regular(12.5f),
                ui::style::text_dim);
    }
}

// ---- The empty state ----------------------------------------------------------------------

void draw_empty_state(const toolkit::Context& ctx, ui::Actions& actions)
{
    // Allows 520 px of content plus the 32 px padding on both sides.
    float width = std::min(ImGui::GetContentRegionAvail().x, 520.f + 64);
    // The child takes these styles as it begins, so they are popped right after BeginChild to keep
    // the button and text inside free of them. The pop counts must match the pushes: three
    // variables, two colours.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 14);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(32, 30));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::with_alpha(ui::style::row_hover, 153));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    ImGui::BeginChild("stats-empty", ImVec2(width, 0),
                      ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(44, 44));
    empty_glyph(ImGui::GetWindowDrawList(), p);
    d::space(14);
    d::text(ctx, "No play time yet", d::bold(20), ui::style::text);
    d::space(2);
    {
        // The braces end the font scope before the button is drawn. TextUnformatted does not wrap
        // by itself; a wrap position of 0 breaks the sentence at the child's right edge.
        toolkit::FontScope scope(ctx, d::regular(14));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text_secondary);
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(
            "Play something and your time shows up here: each day by game, your streaks and what you play most.");
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    d::space(18);
    if (ui::colored_button(ctx, "Browse the Store", ui::style::accent, 0, 40, 14).clicked) {
        actions.push_back(ui::UiAction::ShowPage{ui::Page::Store});
    }
    ImGui::EndChild();
}

} // namespace stats
