/*
 * Turns an ISO 8601 time into Unix seconds by cutting it at fixed positions. parse_time has field
 * read each number, takes the offset from zone_offset and the day count from days_from_civil, and
 * adds them up; a part that cannot be read makes the whole result none.
 */
#include "changelog/time.hpp"

#include <charconv>

namespace changelog {

namespace {

// A signed decimal number filling the whole field; a leading "+" or "-" is part of it.
std::optional<std::int64_t> field(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus sign itself, so without this check "--5" would pass once the
    // first sign is removed.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // Years start in March here, which puts the leap day last. 1970-01-01 falls in year 1969, era
    // 4, day 135080 of the era: 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The zone after the seconds (fractions already skipped), as seconds east of UTC.
std::optional<std::int64_t> zone_offset(std::string_view zone)
{
    if (zone.empty() || zone == "Z") return 0;
    if (zone.front() != '+' && zone.front() != '-') return std::nullopt;
    const std::int64_t sign = zone.front() == '-' ? -1 : 1;
    if (zone.size() < 3) return std::nullopt;
    auto hours = field(zone.substr(1, 2));
    if (!hours) return std::nullopt;
    std::optional<std::int64_t> minutes;
    // "+05:30" has its minutes at index 4, "+0530" at index 3; both give 19800 seconds.
    const bool separated = zone.size() >= 6 && (zone[3] < '0' || zone[3] > '9');
    if (separated) minutes = field(zone.substr(4, 2));
    if (!minutes && zone.size() >= 5) minutes = field(zone.substr(3, 2));
    return sign * (*hours * 3600 + minutes.value_or(0) * 60);
}

} // namespace

std::optional<std::int64_t> parse_time(std::string_view text)
{
    if (text.size() < 19 || text[4] != '-' || text[10] != 'T') return std::nullopt;
    auto year = field(text.substr(0, 4));
    auto month = field(text.substr(5, 2));
    auto day = field(text.substr(8, 2));
    auto hour = field(text.substr(11, 2));
    auto minute = field(text.substr(14, 2));
    auto second = field(text.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Fractions are skipped, not rounded: 10.999 seconds count as 10.
    std::size_t pos = 19;
    while (pos < text.size() && (text[pos] == '.' || (text[pos] >= '0' && text[pos] <= '9'))) ++pos;
    auto offset = zone_offset(text.substr(pos));
    if (!offset) return std::nullopt;
    // Local time east of UTC runs ahead, so the offset is subtracted: 22:41:10+05:30 is 17:11:10
    // UTC.
    return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
}

} // namespace changelog
