#include "playtime/texts.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace playtime {

namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};

// Days since 1970-01-01 to the proleptic Gregorian calendar.
CivilDate civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

std::string last_played_text(std::int64_t now, std::int64_t then)
{
    std::int64_t d = 0;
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
    if (seconds < 3'600) return fmt::format("{} min", std::max<std::uint64_t>(1, seconds / 60));
    const double hours = static_cast<double>(seconds) / 3'600.0;
    if (hours < 10.0) {
        const double rounded = std::round(hours * 10.0) / 10.0;
        if (rounded == 1.0) return "1 hr";
        if (rounded == std::floor(rounded)) return fmt::format("{} hrs", static_cast<std::uint64_t>(rounded));
        return fmt::format("{:.1f} hrs", rounded);
    }
    return fmt::format("{} hrs", static_cast<std::uint64_t>(std::floor(hours)));
}

std::string date_text(std::int64_t seconds)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilDate date = civil_from_days(floor_div(seconds, 86'400));
    // A year before 0 has no three-number form ("-1-03-05"): it stays in the numeric form.
    if (date.year < 0) return fmt::format("{}-{:02}-{:02}", date.year, date.month, date.day);
    return fmt::format("{} {}, {}", months[date.month - 1], date.day, date.year);
}

} // namespace playtime
