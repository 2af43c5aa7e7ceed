// The Stats page's play-time chart and activity heat map.
//
// Sections: scale, labels and colours; the play-time card; its tooltip and legend; the heat map.

#include "ui/stats/charts.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "ui/kit.hpp"
#include "ui/stats/draw.hpp"
#include "ui/stats/page.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "util/time.hpp"

namespace stats {

namespace {

namespace d = draw;

// Used for both the chart's scale and the tooltip's headline, so the two agree with the height the
// segments stack up to.
std::uint64_t bucket_total(const ChartBucket& bucket)
{
    std::uint64_t sum = 0;
    for (const auto& [app, secs] : bucket.apps) sum += secs;
    return sum;
}

// Rounds up without forming a + b - 1, which could wrap for large values; b must not be zero. 5400
// over 1800 gives 3, 5401 gives 4.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

// Each channel, alpha included, of the premultiplied colour × 0.75: in straight alpha only the
// alpha changes.
ImU32 dimmed(ImU32 colour)
{
    ImU32 alpha = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    // The added 0.5 makes the truncating cast round to the nearest value: alpha 255 becomes 191,
    // alpha 179 becomes 134.
    return ui::style::with_alpha(colour, static_cast<ImU32>(alpha * 0.75f + 0.5f));
}

// `width` 0: as wide as the contents.
void tip_frame_begin(float width)
{
    // The extra 24 px are the left and right window padding pushed below, so the contents get
    // exactly `width`; height 0 leaves that axis to fit itself.
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width + 24, 0));
    // Four style variables and two colours are pushed here and popped by the same counts in
    // tip_frame_end, so a push added to one needs the other changed. They come before BeginTooltip
    // because ImGui reads them as the window begins.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, d::item_spacing);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::style::dialog);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    ImGui::BeginTooltip();
}

void tip_frame_end()
{
    ImGui::EndTooltip();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
}

// A 20 px row: a dot, the name, the seconds right-aligned.
void draw_tip_row(const toolkit::Context& ctx, ImU32 colour, std::string_view name, std::uint64_t seconds,
                  float width)
{
    ImVec2 p = ImGui::GetCursorScreenPos();
    // Only this item takes part in the layout; the dot and the texts are painted over it, so the
    // row stays 20 px high whatever the font measures.
    ImGui::Dummy(ImVec2(width, 20));
    ImDrawList* list = ImGui::GetWindowDrawList();
    float cy = p.y + 10;
    list->AddCircleFilled(ImVec2(p.x + 4, cy), 4, colour);
    std::string secs = duration_text(seconds);
    const toolkit::FontId font = d::regular(12);
    ImVec2 ss = ui::text_size(ctx, secs, font);
    ui::paint_text(ctx, list, ImVec2(p.x + width - ss.x, cy - ss.y / 2), secs, font, ui::style::text_secondary);
    // The seconds are never cut; the name gets what is left after them, a 10 px gap and 14 px for
    // the dot. In a 230 px row with 40 px of seconds that is 166 px. The floor of 1 keeps the
    // width positive.
    float name_width = std::max(width - ss.x - 10 - 14, 1.f);
    ImVec2 ns = ui::text_size(ctx, name, font);
    d::paint_fit(ctx, list, ImVec2(p.x + 14, cy - ns.y / 2), name, font, ui::style::text, name_width);
}

void draw_bar_tip(const launcher::CoreView& core, const PlayReport& report, const ChartBucket& bucket, StatsRange range,
                  const toolkit::Context& ctx)
{
    const float width = 230;
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 20));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const toolkit::FontId font = d::semibold(13);
    // The total is measured and painted first because the title is then cut to the room beside it.
    std::string total = duration_text(bucket_total(bucket));
    ImVec2 ts = ui::text_size(ctx, total, font);
    ui::paint_text(ctx, list, ImVec2(p.x + width - ts.x, p.y + 10 - ts.y / 2), total, font, ui::style::text);
    std::string title = tip_title(report, bucket, range);
    d::paint_fit(ctx, list, ImVec2(p.x, p.y + 10 - ts.y / 2), title, font, ui::style::text,
                 std::max(width - ts.x - 10, 1.f));
    if (bucket.apps.empty()) {
        d::text(ctx, "Nothing played", d::regular(12), ui::style::text_dim);
        return;
    }
    d::space(2);
    // The rows keep the bucket's own order, not the ranking order in which draw_bar_chart stacks
    // the segments.
    for (std::size_t i = 0; i < bucket.apps.size() && i < 6; ++i) {
        const auto& [id, secs] = bucket.apps[i];
        draw_tip_row(ctx, rgb(app_colour(report, id)), ui::app_name(core.apps, id), secs, width);
    }
    // Everything past the sixth app is folded into one row, so the rows still add up to the
    // headline: eight apps give six rows and "2 more" with the seconds of the last two.
    if (bucket.apps.size() > 6) {
        std::uint64_t rest = 0;
        for (std::size_t i = 6; i < bucket.apps.size(); ++i) rest += bucket.apps[i].second;
        draw_tip_row(ctx, ui::style::chart_rest, fmt::format("{} more", bucket.apps.size() - 6), rest, width);
    }
}

void draw_range_chips(const toolkit::Context& ctx, StatsRange& range, float right, float centre_y)
{
    struct Choice {
        const char* label;
        StatsRange range;
    };
    // Laid out right to left so that they read 7 days, 30 days, 12 months.
    const Choice choices[] = {{"12 months", StatsRange::Months12}, {"30 days", StatsRange::Days30},
                              {"7 days", StatsRange::Days7}};
    float x = right;
    std::optional<StatsRange> picked;
    for (const auto& choice : choices) {
        ImVec2 ts = ui::text_size(ctx, choice.label, ui::semibold_font(13));
        // Chips are placed by their top left corner while the layout runs from the right edge, so
        // the size must be known before drawing. It is the text plus 26 by 14 px, which has to
        // agree with what ui::chip draws.
        float w = 26 + ts.x;
        float h = ts.y + 14;
        x -= w;
        ImGui::SetCursorScreenPos(ImVec2(x, centre_y - h / 2));
        if (ui::chip(ctx, choice.label, range == choice.range).clicked) picked = choice.range;
        x -= 6;
    }
    // Applied after the loop so that one frame draws all the chips against the same selection.
    // Changing it midway from 7 days to 12 months would leave no chip lit, as the 12 months chip
    // has been drawn by then.
    if (picked) range = *picked;
}

void draw_chart_legend(const launcher::CoreView& core, const PlayReport& report, const std::vector<ChartBucket>& buckets,
                       const toolkit::Context& ctx)
{
    // The legend covers exactly the days the chart shows; without buckets it falls back to today
    // alone.
    std::int64_t first = buckets.empty() ? report.today : buckets.front().first_day;
    std::int64_t last = buckets.empty() ? report.today : buckets.back().last_day;
    AppSeconds totals = app_totals_between(report, first, last);
    std::uint64_t others = 0;
    AppSeconds kept = retain_by_name(totals, report);
    // Seconds of apps outside the report's first six go to `others`, so the kept entries and
    // "Others" together make up the whole span's play time.
    for (const auto& [id, secs] : totals) {
        bool named = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == id; });
        if (!named) others += secs;
    }
    struct Entry {
        std::string name;
        ImU32 colour;
        std::uint64_t seconds;
    };
    std::vector<std::string> ranked;
    for (const auto& total : report.apps) ranked.push_back(total.app);
    std::vector<Entry> entries;
    for (auto& series : series_colors(core, kept, ranked))
        entries.push_back({std::move(series.name), rgb(series.colour), series.value});
    if (others > 0) entries.push_back({"Others", ui::style::chart_rest, others});

    const toolkit::FontId font = d::regular(12.5f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float right = origin.x + ImGui::GetContentRegionAvail().x;
    float x = origin.x;
    float y = origin.y;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // The same 160 px limit cuts the name below, so the seconds start right after a long
        // name's shortened form.
        float name_width = std::min(ui::text_size(ctx, entry.name, font).x, 160.f);
        std::string secs = duration_text(entry.seconds);
        float width = 14 + name_width + 6 + ui::text_size(ctx, secs, font).x;
        // The first test keeps an entry that is wider than the whole row on its line; without it
        // such an entry would wrap at once and leave an empty row above.
        if (x > origin.x && x + width > right) {
            x = origin.x;
            y += 18 + 6;
        }
        float cy = y + 9;
        list->AddRectFilled(ImVec2(x, cy - 4.5f), ImVec2(x + 9, cy + 4.5f), entry.colour, 3);
        std::string shown = ui::fit_text(ctx, entry.name, font, 160);
        ImVec2 ns = ui::text_size(ctx, shown, font);
        ui::paint_text(ctx, list, ImVec2(x + 14, cy - ns.y / 2), shown, font, ui::style::text_secondary);
        ui::paint_text(ctx, list, ImVec2(x + 14 + name_width + 6, cy - ns.y / 2), secs, font, ui::style::text_dim);
        // The full name is offered only when it was cut. The window test keeps the tooltip away
        // while another window lies over the legend.
        if (shown != entry.name && ImGui::IsMouseHoveringRect(ImVec2(x, y), ImVec2(x + width, y + 18)) &&
            ImGui::IsWindowHovered()) {
            ImGui::SetTooltip("%s", entry.name.c_str());
        }
        x += width + 18;
    }
    // Painted texts do not move ImGui's cursor, so this reserves the rows' height: two rows take
    // 24 + 18 = 42 px, no entries take none.
    ImGui::Dummy(ImVec2(std::max(right - origin.x, 1.f), entries.empty() ? 0.f : y + 18 - origin.y));
}

// Derives the scale from the largest bucket, then paints grid, hover band, segments and labels in
// that order, since later shapes cover earlier ones in the draw list. The tooltip comes last.
void draw_bar_chart(const launcher::CoreView& core, const PlayReport& report, const std::vector<ChartBucket>& buckets,
                    StatsRange range, const toolkit::Context& ctx)
{
    ImVec2 o = ImGui::GetCursorScreenPos();
    const float W = std::max(ImGui::GetContentRegionAvail().x, 60.f);
    ImGui::Dummy(ImVec2(W, 212));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(ImVec2(o.x - 4, o.y - 4), ImVec2(o.x + W + 4, o.y + 216), true);

    const float left = o.x + 40;
    const float right = o.x + W;
    const float top = o.y + 8;
    const float bottom = o.y + 190;
    std::uint64_t m = 0;
    for (const auto& bucket : buckets) m = std::max(m, bucket_total(bucket));
    const ChartScale scale = chart_scale(m);
    // 182 is the plot's height, bottom minus top, so a value equal to scale.top touches the upper
    // line and half of it rises 91 px. chart_scale never returns a top of zero, which keeps the
    // division valid.
    auto height_of = [&](std::uint64_t v) {
        return bottom - static_cast<float>(static_cast<double>(v) * 182.0 / static_cast<double>(scale.top));
    };

    const toolkit::FontId small = d::regular(11);
    for (std::uint64_t l = 0; l <= scale.steps; ++l) {
        float gy = height_of(l * scale.step);
        list->AddLine(ImVec2(left, gy), ImVec2(right, gy), l == 0 ? ui::style::outline : ui::style::with_alpha(ui::style::outline, 179), 1);
        std::string label = duration_text(l * scale.step);
        ImVec2 ls = ui::text_size(ctx, label, small);
        ui::paint_text(ctx, list, ImVec2(left - 10 - ls.x, gy - ls.y / 2), label, small, ui::style::text_dim);
    }

    const std::size_t c = buckets.size();
    const float slot = c ? (right - left) / static_cast<float>(c) : 0;
    // Up to 12 buckets leave wider gaps than a 30-day chart. A 100 px slot would give a 56 px bar
    // and is capped at 44; a 20 px slot among 30 gives 13.2.
    const float bar = std::min(slot * (c <= 12 ? 0.56f : 0.66f), 44.f);
    std::optional<std::size_t> hovered;
    ImVec2 mouse = ImGui::GetIO().MousePos;
    // The whole column counts as hovered, label strip included, not just the bar. Testing c first
    // avoids dividing by a zero slot, and the min guards against float rounding at the right edge
    // giving an index past the last bucket.
    if (c && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(o, ImVec2(o.x + W, o.y + 212), false) &&
        mouse.y >= top && mouse.x >= left && mouse.x < right) {
        hovered = std::min(static_cast<std::size_t>((mouse.x - left) / slot), c - 1);
    }

    std::map<std::string, std::size_t> rank;
    // Ranks start at 1 because the sort below uses 0 for an app that is not in the ranking; such
    // apps end up at the bottom of the bar.
    for (std::size_t i = 0; i < report.apps.size(); ++i) rank.emplace(report.apps[i].app, i + 1);
    for (std::size_t i = 0; i < c; ++i) {
        const auto& bucket = buckets[i];
        float cx = left + (static_cast<float>(i) + 0.5f) * slot;
        if (hovered == i) {
            list->AddRectFilled(ImVec2(cx - slot / 2 + 1, top), ImVec2(cx + slot / 2 - 1, bottom),
                                ui::style::with_alpha(ui::style::row_hover, 153), 6);
        }
        AppSeconds apps = bucket.apps;
        // Works on a copy, since the bucket is const and the tooltip reads its own order. Being
        // stable, it leaves unranked apps, which all compare equal, in the bucket's order.
        std::stable_sort(apps.begin(), apps.end(), [&](const auto& a, const auto& b) {
            auto ra = rank.find(a.first);
            auto rb = rank.find(b.first);
            return (ra == rank.end() ? 0 : ra->second) < (rb == rank.end() ? 0 : rb->second);
        });
        std::uint64_t sum = 0;
        for (std::size_t s = 0; s < apps.size(); ++s) {
            const auto& [id, secs] = apps[s];
            // Both edges come from the running sum, so neighbouring segments share the same edge
            // and rounding opens no gap between them.
            float y0 = height_of(sum);
            sum += secs;
            float y1 = height_of(sum);
            ImU32 colour = rgb(app_colour(report, id));
            if (hovered && *hovered != i) colour = dimmed(colour);
            ImVec2 a(cx - bar / 2, y1);
            ImVec2 b(cx + bar / 2, y0);
            if (s + 1 == apps.size()) {
                // Keeps the topmost segment at least 2 px high so that short play remains visible:
                // 30 seconds on a 7200 second scale would be about 0.76 px. Growing upwards leaves
                // the segments below untouched.
                a.y = std::min(a.y, b.y - 2);
                list->AddRectFilled(a, b, colour, 4, ImDrawFlags_RoundCornersTop);
            } else {
                list->AddRectFilled(a, b, colour);
                // A line in the card's colour along the upper edge separates this segment from the
                // next one.
                list->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, a.y), ui::style::card, 1);
            }
        }
        std::string label = bucket_label(report, buckets, i, range);
        if (!label.empty()) {
            // Recognises today by the text bucket_label returns, so both places must use the same
            // word. The 12-month range gives month names only and never matches.
            bool today = label == "Today";
            toolkit::FontId font = today ? d::semibold(11) : small;
            ImU32 colour = today || hovered == i ? ui::style::text_secondary : ui::style::text_dim;
            ImVec2 ls = ui::text_size(ctx, label, font);
            ui::paint_text(ctx, list, ImVec2(cx - ls.x / 2, bottom + 13 - ls.y / 2), label, font, colour);
        }
    }

    if (m == 0) {
        const char* span = range == StatsRange::Days7    ? "the last 7 days"
                           : range == StatsRange::Days30 ? "the last 30 days"
                                                         : "the last 12 months";
        // With no daily records at all the message says when charts will begin; otherwise it names
        // the chosen range, which is merely empty.
        std::string message = report.days.empty() ? std::string("Daily charts start with your next session")
                                                   : fmt::format("No play in {}", span);
        const toolkit::FontId font = d::regular(14);
        ImVec2 ms = ui::text_size(ctx, message, font);
        ui::paint_text(ctx, list, ImVec2((left + right - ms.x) / 2, (top + bottom - ms.y) / 2), message, font,
                       ui::style::text_secondary);
    }
    list->PopClipRect();

    // At most one column can be hovered, and the index was limited to the buckets above, so this
    // access stays in range.
    if (hovered) {
        tip_frame_begin(230);
        draw_bar_tip(core, report, buckets[*hovered], range, ctx);
        tip_frame_end();
    }
}

} // namespace

// ---- Scale, labels and colours ------------------------------------------------------------

StatsRange chosen_range(const toolkit::Context& ctx)
{
    const std::uint8_t* stored = ctx.memory().temp<std::uint8_t>(toolkit::make_id("stats-range"));
    // Missing or above 2 falls back to Days7 before the cast. A range added with a higher value
    // needs this bound raised, or it would be read back as Days7.
    if (!stored || *stored > 2) return StatsRange::Days7;
    return static_cast<StatsRange>(*stored);
}

ChartScale chart_scale(std::uint64_t largest_bucket)
{
    // The floor of half an hour gives an empty or barely used chart a readable scale: 600 second
    // steps, three of them, top 1800.
    const std::uint64_t u = std::max<std::uint64_t>(largest_bucket, 1800);
    constexpr std::array<std::uint64_t, 13> steps = {600,   900,   1800,   3600,   7200,   10800, 14400,
                                                     21600, 36000, 72000, 180000, 360000, 720000};
    std::uint64_t step = 0;
    // Takes the smallest step that reaches the value in at most four. For 18000 seconds, 3600
    // would need five, so 7200 is chosen with three steps and a top of 21600.
    for (std::uint64_t s : steps) {
        if (ceil_div(u, s) <= 4) {
            step = s;
            break;
        }
    }
    // Beyond 2880000, four of the largest listed steps, the step becomes a multiple of 720000. For
    // 3000000 it is 1440000, giving three steps and a top of 4320000.
    if (step == 0) step = 720000 * std::max<std::uint64_t>(1, ceil_div(u, 2880000));
    std::uint64_t n = std::max<std::uint64_t>(1, ceil_div(u, step));
    return {step, n, n * step};
}

std::string bucket_label(const PlayReport& report, const std::vector<ChartBucket>& buckets, std::size_t index,
                         StatsRange range)
{
    const ChartBucket& bucket = buckets[index];
    if (range == StatsRange::Months12) return std::string(util::month_abbrev(civil_from_days(bucket.first_day).month));
    if (bucket.first_day == report.today) return "Today";
    if (range == StatsRange::Days7) return std::string(util::weekday_abbrev(weekday(bucket.first_day)));
    // Counts back from the newest bucket so that labels keep a fixed distance from its end. With
    // 30 buckets, indexes 24, 19, 14, 9 and 4 get a date and the others stay blank.
    std::size_t back = buckets.size() - 1 - index;
    if (back == 5 || back == 10 || back == 15 || back == 20 || back == 25) {
        Civil c = civil_from_days(bucket.first_day);
        return fmt::format("{} {}", util::month_abbrev(c.month), c.day);
    }
    return "";
}

std::string tip_title(const PlayReport& report, const ChartBucket& bucket, StatsRange range)
{
    if (range == StatsRange::Months12) {
        Civil c = civil_from_days(bucket.first_day);
        return fmt::format("{} {}", util::month_name(c.month), c.year);
    }
    // Skips the first five characters of day_label's text, so this depends on the length of its
    // leading part; substr throws if the text is shorter than that.
    if (bucket.first_day == report.today) return "Today, " + day_label(report.today).substr(5);
    return day_label(bucket.first_day);
}

AppSeconds retain_by_name(const AppSeconds& list, const PlayReport& report)
{
    AppSeconds kept;
    for (const auto& entry : list) {
        // Follows the order of `list`, not the ranking's. The break keeps an entry from being
        // added twice should the ranking repeat its app.
        for (std::size_t i = 0; i < report.apps.size() && i < 6; ++i) {
            if (report.apps[i].app == entry.first) {
                kept.push_back(entry);
                break;
            }
        }
    }
    return kept;
}

ImU32 rgb(std::uint32_t value) { return IM_COL32((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 255); }

// Each level starts at its bound: 1199 seconds still has the first heat level, 1200 has the
// second. The heat map's legend passes these same lower bounds and must change with them.
ImU32 heat_colour(std::uint64_t v)
{
    if (v == 0) return ui::style::panel;
    if (v < 1200) return ui::style::heat_levels[0];
    if (v < 3600) return ui::style::heat_levels[1];
    if (v < 7200) return ui::style::heat_levels[2];
    return ui::style::heat_levels[3];
}

// ---- The play-time card -------------------------------------------------------------------

void draw_chart(const launcher::CoreView& core, const PlayReport& report, const toolkit::Context& ctx)
{
    d::begin_card("stats-chart");
    StatsRange range = chosen_range(ctx);
    ImVec2 top = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    d::text(ctx, "Play time", d::bold(18), ui::style::text);
    ImVec2 after = ImGui::GetCursorScreenPos();
    draw_range_chips(ctx, range, top.x + width, (top.y + after.y) / 2);
    // The chips were placed by hand and left the cursor beside them. This returns it to the left
    // edge, below the title or the last chip, whichever reaches lower; the empty item after it
    // makes ImGui take the moved cursor into the layout.
    ImGui::SetCursorScreenPos(ImVec2(after.x, std::max(after.y, ImGui::GetItemRectMax().y)));
    ImGui::Dummy(ImVec2(0, 0));
    // Stored after the chips may have changed it and before the buckets are built from the same
    // variable, so a click shows in this frame and is found by chosen_range in the next.
    ctx.memory().set_temp(toolkit::make_id("stats-range"), static_cast<std::uint8_t>(range));
    d::space(14);
    auto buckets = chart_buckets(report, range);
    draw_bar_chart(core, report, buckets, range, ctx);
    d::space(12);
    draw_chart_legend(core, report, buckets, ctx);
    d::end_card();
}

// ---- The heat map -------------------------------------------------------------------------

void draw_heat_map(const PlayReport& report, int weeks, const toolkit::Context& ctx)
{
    // Guarantees at least the current week, so the caption, the reserved width and the grid agree
    // for zero or negative input.
    weeks = std::max(weeks, 1);
    d::begin_card("stats-heat");
    ImVec2 top = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    d::text(ctx, "Activity", d::bold(18), ui::style::text);
    {
        std::string label = fmt::format("Last {} weeks", weeks);
        const toolkit::FontId font = d::regular(12.5f);
        ImVec2 ls = ui::text_size(ctx, label, font);
        float title_h = ImGui::GetItemRectSize().y;
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(top.x + width - ls.x, top.y + (title_h - ls.y) / 2),
                       label, font, ui::style::text_dim);
    }
    d::space(12);

    // Day 0 was a Thursday, so adding 3 makes Mondays divisible by 7; the second modulo keeps
    // negative day numbers right. Day 10 gives 13 % 7 = 6 and hence Monday, day 4.
    const std::int64_t monday = report.today - (((report.today + 3) % 7) + 7) % 7;
    ImVec2 o = ImGui::GetCursorScreenPos();
    // Each week takes 15 px, a 12 px cell and a 3 px gap, after 30 px for the row names; the last
    // gap is dropped, hence 27. The height is likewise 16 + 7 × 15 - 3 = 118.
    ImGui::Dummy(ImVec2(static_cast<float>(weeks) * 15 + 27, 118));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const toolkit::FontId small = d::regular(10.5f);
    // Monday, Wednesday and Friday name their rows.
    for (unsigned r = 0; r < 5; r += 2) {
        const std::string_view row = util::weekday_abbrev(r);
        ImVec2 ls = ui::text_size(ctx, row, small);
        ui::paint_text(ctx, list, ImVec2(o.x, o.y + 16 + static_cast<float>(r) * 15 + 6 - ls.y / 2), row, small,
                       ui::style::text_dim);
    }

    ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool window_hovered = ImGui::IsWindowHovered();
    std::optional<std::int64_t> hovered_day;
    // Starts infinitely far left so that the distance test cannot reject the first label.
    float last_label = -std::numeric_limits<float>::infinity();
    unsigned previous_month = 0;
    for (int k = 0; k < weeks; ++k) {
        // The last column is the current week and earlier weeks run to the left, seven days apart.
        std::int64_t first = monday - static_cast<std::int64_t>(weeks - 1 - k) * 7;
        float cx = o.x + 30 + static_cast<float>(k) * 15;
        // The column's Sunday decides its month, so a new month's name stands over the week that
        // contains its first day.
        unsigned month = civil_from_days(first + 6).month;
        // The first column only sets the month to compare with. Labels need more than 28 px
        // between their starts, which means at least two columns, or 30 px.
        if (k > 0 && month != previous_month && cx > last_label + 28) {
            ui::paint_text(ctx, list, ImVec2(cx, o.y), util::month_abbrev(month), small, ui::style::text_dim);
            last_label = cx;
        }
        previous_month = month;
        for (int r = 0; r < 7; ++r) {
            std::int64_t day = first + r;
            if (day > report.today) continue;
            ImVec2 a(cx, o.y + 16 + static_cast<float>(r) * 15);
            ImVec2 b(a.x + 12, a.y + 12);
            list->AddRectFilled(a, b, heat_colour(day_total(report, day)), 3);
            if (day == report.today) {
                list->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), ui::style::text_secondary, 4, 0, 1);
            }
            // Widening each cell by half of the 3 px gap makes neighbours meet, so the tooltip
            // does not flicker while the mouse crosses the grid.
            if (window_hovered && mouse.x >= a.x - 1.5f && mouse.x <= b.x + 1.5f && mouse.y >= a.y - 1.5f &&
                mouse.y <= b.y + 1.5f) {
                list->AddRect(a, b, ui::style::text, 3, 0, 1.5f);
                hovered_day = day;
            }
        }
    }

    d::space(10);
    {
        const toolkit::FontId font = d::regular(11);
        d::text(ctx, "Less", font, ui::style::text_dim);
        // One value from each of heat_colour's cases, lowest first, so the squares show the very
        // colours the cells use.
        for (std::uint64_t v : {0ull, 1ull, 1200ull, 3600ull, 7200ull}) {
            ImGui::SameLine(0, 4);
            ImVec2 p = ImGui::GetCursorScreenPos();
            // Read before the Dummy replaces the last item. Each square passes the height of
            // "Less" on to the next, which keeps the row centred on the text.
            float lh = ImGui::GetItemRectSize().y;
            ImGui::Dummy(ImVec2(11, lh));
            float y = p.y + (lh - 11) / 2;
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, y), ImVec2(p.x + 11, y + 11), heat_colour(v), 3);
        }
        ImGui::SameLine(0, 4);
        d::text(ctx, "More", font, ui::style::text_dim);
    }
    d::end_card();

    // Set only by a cell that was painted, so days after today never open a tooltip.
    if (hovered_day) {
        tip_frame_begin(0);
        std::uint64_t secs = day_total(report, *hovered_day);
        d::text(ctx, secs == 0 ? std::string("No play") : duration_text(secs), d::semibold(13), ui::style::text);
        d::text(ctx, day_label(*hovered_day), d::regular(12), ui::style::text_secondary);
        tip_frame_end();
    }
}

} // namespace stats
