#pragma once
// The calendar and timestamps, on <chrono>: day numbers (days since 1970-01-01, proleptic
// Gregorian), month names and the ISO 8601 / RFC 3339 times servers send. Only the offset written
// in a text is applied; no time-zone data is needed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1; // 1-12
    unsigned day = 1;   // 1-31
};

// The day number of a date; a day past the month's end runs on into the next month. Month 1-12;
// the year within ±10^12.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
CivilDate civil_from_days(std::int64_t day);

// Division rounding towards negative infinity; `b` is not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b);

// "Jan" … "Dec" and "January" … "December" for 1-12; "" otherwise.
std::string_view month_abbrev(unsigned month);
std::string_view month_name(unsigned month);
// "Mon" … "Sun" for 0 (Monday) to 6 (Sunday); "" otherwise.
std::string_view weekday_abbrev(unsigned weekday);

// A date written as three "-"-separated decimal numbers, year-month-day ("2026-03-05", "2026-3-5"),
// filling the whole text. The month is 1-12; the day is not checked against the month (0 and 99
// pass). With SignedNumbers::Allowed one "+" may lead each number.
struct DateNumbers {
    std::uint64_t year = 0;
    unsigned month = 1;
    std::uint64_t day = 0;
};
enum class SignedNumbers { Refused, Allowed };
std::optional<DateNumbers> read_date(std::string_view text, SignedNumbers signs = SignedNumbers::Refused);

// What a timestamp without a zone means.
enum class MissingZone {
    Refused, // the text is no timestamp
    Utc,     // UTC, read only in the full form "YYYY-MM-DDTHH:MM:SS" (fractions allowed)
};

// A timestamp as Unix seconds: white space around it ignored, "YYYY-MM-DD", "T" or a space,
// "HH:MM" with optional ":SS" (60 for a leap second), pieces after the third ignored, a fraction
// cut off, then "Z", "±HH", "±HHMM" or "±HH:MM". The month, hour, minute and second are checked;
// a day is 1-31 and may run past the month's end. None for anything else or for a time outside
// the 64-bit range.
std::optional<std::int64_t> parse_timestamp(std::string_view text, MissingZone missing = MissingZone::Refused);

} // namespace util
