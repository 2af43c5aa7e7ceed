/*
 * Converts between calendar dates and day numbers, names months and weekdays, and reads dates and
 * timestamps from text. Parsing rests on split and digits_value: one bad piece makes the whole
 * result std::nullopt, so a caller gets a complete value or none. parse_timestamp peels off white
 * space, date, zone and fraction in that order, then has days_from_civil count the days and adds
 * the time of day. The calendar work is left to <chrono>, after floor_div has brought the year or
 * day into a single 400-year cycle. Nothing is kept between calls.
 */
#include "util/time.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "util/text.hpp"

namespace util {

namespace {

constexpr std::int64_t kDaysPer400Years = 146097;
// Bounds the year so that the day count stays near 3.7 * 10^14 and fits 64 bits; the
// multiplication by 86400 is what needs more room.
constexpr std::int64_t kMaxYear = 1'000'000'000'000;

// ASCII digits only, not empty, fitting a signed 64-bit value.
std::optional<std::int64_t> digits_value(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Tested before multiplying, because signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 still fits (the exact maximum), while 8 lowers the
        // bound to ...579 and is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Empty pieces are kept: "a--b" gives "a", "" and "b", and an empty text gives one empty piece.
// Callers can therefore check the count first and let digits_value refuse the empty ones. The
// views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Seconds east of UTC for "±HH", "±HHMM" or "±HH:MM" (the sign included).
std::optional<std::int64_t> zone_offset(std::string_view zone)
{
    if (zone.empty() || (zone.front() != '+' && zone.front() != '-')) return std::nullopt;
    std::string digits;
    for (char c : zone.substr(1))
        if (c != ':') digits += c;
    if (digits.size() != 2 && digits.size() != 4) return std::nullopt;
    auto hours = digits_value(std::string_view(digits).substr(0, 2));
    auto minutes = digits.size() == 4 ? digits_value(std::string_view(digits).substr(2, 2)) : std::optional<std::int64_t>(0);
    if (!hours || !minutes) return std::nullopt;
    // "+05:30" becomes the digits "0530" and gives 5 * 3600 + 30 * 60 = 19800; "-0530" gives
    // -19800.
    const std::int64_t offset = *hours * 3600 + *minutes * 60;
    return zone.front() == '-' ? -offset : offset;
}

// "YYYY-MM-DDTHH:MM:SS" with only digits in the number places.
bool full_form(std::string_view text)
{
    if (text.size() < 19) return false;
    for (std::size_t i = 0; i < 19; ++i) {
        // A '0' here stands for any digit; the other characters must match exactly. Text after the
        // first 19 bytes is left to the caller.
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != want) return false;
    }
    return true;
}

// The whole text as an unsigned decimal number (at most 19 digits), after one "+" when allowed.
std::optional<std::uint64_t> date_number(std::string_view text, SignedNumbers signs)
{
    if (signs == SignedNumbers::Allowed && text.starts_with('+')) text.remove_prefix(1);
    // The length limit counts leading zeros too, so twenty digits are refused even when their
    // value is small.
    if (text.size() > 19) return std::nullopt;
    auto value = digits_value(text);
    if (!value) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

} // namespace

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    // C++ division truncates towards zero: -1 / 400 is 0 with remainder -1, and the differing
    // signs bring it down to -1. Exact quotients stay as they are.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day)
{
    // <chrono> holds years up to ±32767: whole 400-year cycles (146097 days each) are counted
    // apart from the year within its cycle.
    const std::int64_t cycles = floor_div(year, 400);
    // Flooring keeps this within 0 to 399 for negative years too: year -1 is cycle -1, year 399.
    const int year_in_cycle = static_cast<int>(year - cycles * 400);
    const std::chrono::sys_days first{std::chrono::year_month_day{
        std::chrono::year{year_in_cycle}, std::chrono::month{month}, std::chrono::day{1}}};
    // The day is added as a plain count instead of going through <chrono>, so 2026-02-31 is 1
    // February plus 30 days, which is 3 March.
    return cycles * kDaysPer400Years + first.time_since_epoch().count() + (static_cast<std::int64_t>(day) - 1);
}

CivilDate civil_from_days(std::int64_t day)
{
    // The rest is 0 to 146096, a date from 1970 to 2369, which the cycles then shift back. Day -1
    // is cycle -1 with rest 146096: 2369-12-31 less 400 years, 1969-12-31.
    const std::int64_t cycles = floor_div(day, kDaysPer400Years);
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{day - cycles * kDaysPer400Years}}};
    return {static_cast<std::int64_t>(static_cast<int>(date.year())) + cycles * 400,
            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

std::string_view month_abbrev(unsigned month)
{
    static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? names[month - 1] : std::string_view();
}

std::string_view month_name(unsigned month)
{
    static constexpr std::array<std::string_view, 12> names = {"January", "February", "March",     "April",
                                                               "May",     "June",     "July",      "August",
                                                               "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? names[month - 1] : std::string_view();
}

std::optional<DateNumbers> read_date(std::string_view text, SignedNumbers signs)
{
    const auto parts = split(text, '-');
    if (parts.size() != 3) return std::nullopt;
    auto year = date_number(parts[0], signs);
    auto month = date_number(parts[1], signs);
    auto day = date_number(parts[2], signs);
    // The month is range-checked while still 64 bits wide, so the narrowing below cannot turn a
    // huge number into a valid month.
    if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
    return DateNumbers{*year, static_cast<unsigned>(*month), *day};
}

std::string_view weekday_abbrev(unsigned weekday)
{
    static constexpr std::array<std::string_view, 7> names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return weekday < names.size() ? names[weekday] : std::string_view();
}

std::optional<std::int64_t> parse_timestamp(std::string_view text, MissingZone missing)
{
    text = trim(text);
    const auto split_at = text.find_first_of("T ");
    if (split_at == std::string_view::npos) return std::nullopt;
    std::string_view date = text.substr(0, split_at);
    std::string_view time = text.substr(split_at + 1);

    auto ymd = split(date, '-');
    if (ymd.size() != 3) return std::nullopt;
    auto year = digits_value(ymd[0]);
    auto month = digits_value(ymd[1]);
    auto day = digits_value(ymd[2]);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    if (*year > kMaxYear) return std::nullopt; // past any 64-bit count of seconds

    // Stays 0 for "Z" and for a zoneless text that is accepted as UTC.
    std::int64_t offset = 0;
    if (time.ends_with('Z')) {
        time.remove_suffix(1);
    } else if (const auto sign_at = time.find_last_of("+-"); sign_at != std::string_view::npos) {
        // The sign is looked for in the time part alone, as the date has "-" of its own.
        auto zone = zone_offset(time.substr(sign_at));
        if (!zone) return std::nullopt;
        offset = *zone;
        time = time.substr(0, sign_at);
    } else if (missing == MissingZone::Refused || !full_form(text)) {
        // Also reached with MissingZone::Utc when the text is not in the full form, for example
        // with a space in place of the "T".
        return std::nullopt;
    }

    // The zone has to be off by now: cutting "12:00:00.5+02:00" at the "." first would lose the
    // offset.
    time = time.substr(0, time.find('.'));
    auto hms = split(time, ':');
    if (hms.size() < 2) return std::nullopt;
    auto hour = digits_value(hms[0]);
    auto minute = digits_value(hms[1]);
    std::optional<std::int64_t> second = 0;
    if (hms.size() >= 3) second = digits_value(hms[2]);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    // Computed in 128 bits because the largest accepted year gives about 3 * 10^19 seconds, beyond
    // 64 bits. The offset is subtracted, so 12:00 at +02:00 is 10:00 UTC; a second of 60 lands on
    // the next minute's start.
    const __int128 seconds = static_cast<__int128>(days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day))) * 86400 +
                             *hour * 3600 + *minute * 60 + *second - offset;
    if (seconds < std::numeric_limits<std::int64_t>::min() || seconds > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

} // namespace util
