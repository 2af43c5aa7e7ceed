#pragma once
// The Stats page: four summary cards, the play-time chart, the most-played list and the activity
// heat map, or the empty state before anything was played. The play report is cached in the
// toolkit's per-id memory and rebuilt only when its fingerprint changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "records/state.hpp"
#include "ui/actions.hpp"
#include "ui/stats/report.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace stats {

// The page entry called by the router, at the current time and the local time zone.
void draw_page(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions);
// The same at a given Unix time and offset function (tests).
void draw_page_at(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions, std::int64_t now,
                  const UtcOffset& offset);

// SipHash-1-3 with zero keys over the report day, each history app's id, interval count and last
// interval, and the play totals sorted by app id.
std::uint64_t report_fingerprint(std::int64_t today, const launcher::History& history,
                                 const std::unordered_map<std::string, launcher::PlayTime>& playtime);

// The report kept under "stats-report", rebuilt when the fingerprint changed.
std::shared_ptr<const PlayReport> cached_report(const toolkit::Context& ctx, const launcher::State& state,
                                                std::int64_t now, const UtcOffset& offset);

// One series of the play-time chart: the app's name, its value and its colour (0xRRGGBB).
struct SeriesEntry {
    std::string name;
    std::uint64_t value = 0;
    std::uint32_t colour = 0;
    bool operator==(const SeriesEntry&) const = default;
};
// The entries in input order, each coloured by its app's place among `ranked`: the six most
// played get their own colours, every other app the grey of the rest.
std::vector<SeriesEntry> series_colors(const launcher::CoreView& core, const AppSeconds& entries,
                                       const std::vector<std::string>& ranked);

// "{n} session(s) · {average} avg" over the app's recorded intervals; none without any.
std::optional<std::string> sessions_line(const launcher::History& history, std::string_view app);
// That line under the game page's play figures, 13 pt dim; nothing for an app never recorded.
void sessions_text(const launcher::State& state, const CatalogApp& app, const toolkit::Context& ctx);

void draw_body(const PlayReport& report, ui::Actions& actions, const launcher::CoreView& core,
               const toolkit::Context& ctx);
void draw_summary_cards(const PlayReport& report, const toolkit::Context& ctx);
void draw_most_played(const PlayReport& report, const launcher::CoreView& core, ui::Actions& actions,
                      const toolkit::Context& ctx);
void draw_empty_state(const toolkit::Context& ctx, ui::Actions& actions);

// "▲ 50%" and the like: the LAST 7 DAYS card's change against the week before.
struct WeekChange {
    bool shown = false; // false: a plain text line instead
    bool up = true;
    std::string percent;
    std::string text;
};
WeekChange week_change(const PlayReport& report);

} // namespace stats
