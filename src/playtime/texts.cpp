/*
 * Turns Unix times and play lengths into short interface labels; ages of a week or more fall
 * through from last_played_text to date_text.
 */
#include "playtime/texts.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/time.hpp"

namespace playtime {

std::string last_played_text(std::int64_t now, std::int64_t then)
{
    std::int64_t d = 0;
    // Extreme times can overflow the subtraction, so d is pinned to the end it ran past: a `then`
    // far in the future reads "just now", one far in the past gets a date.
    if (__builtin_sub_overflow(now, then, &d))
        d = then > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    if (d < 60) return "just now";
    if (d < 3'600) return fmt::format("{} min ago", d / 60);
    if (d < 86'400) return fmt::format("{} h ago", d / 3'600);
    if (d < 172'800) return "Yesterday";
    if (d < 604'800) return fmt::format("{} days ago", d / 86'400);
    return date_text(then);
}

std::string duration_text(std::uint64_t seconds)
{
    // Minutes round down but never below 1: 0 s gives "1 min", 3,599 s gives "59 min".
    if (seconds < 3'600) return fmt::format("{} min", std::max<std::uint64_t>(1, seconds / 60));
    const double hours = static_cast<double>(seconds) / 3'600.0;
    if (hours < 10.0) {
        // Rounding comes before the whole-number tests: 5,400 s gives "1.5 hrs", while 35,900 s
        // (9.97 h) becomes 10.0 and so "10 hrs".
        const double rounded = std::round(hours * 10.0) / 10.0;
        if (rounded == 1.0) return "1 hr";
        if (rounded == std::floor(rounded)) return fmt::format("{} hrs", static_cast<std::uint64_t>(rounded));
        return fmt::format("{:.1f} hrs", rounded);
    }
    return fmt::format("{} hrs", static_cast<std::uint64_t>(std::floor(hours)));
}

std::string date_text(std::int64_t seconds)
{
    // Floor division keeps times before 1970 on the right day: -1 s is day -1, Dec 31, 1969.
    const util::CivilDate date = util::civil_from_days(util::floor_div(seconds, 86'400));
    // A year before 0 has no three-number form ("-1-03-05"): it stays in the numeric form.
    if (date.year < 0) return fmt::format("{}-{:02}-{:02}", date.year, date.month, date.day);
    return fmt::format("{} {}, {}", util::month_abbrev(date.month), date.day, date.year);
}

} // namespace playtime
