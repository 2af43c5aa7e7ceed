/*
 * Checks the conversion between date texts, Unix seconds and day numbers. Timestamps are parsed
 * under both rules for a missing zone, day numbers are converted forward and back, and plain dates
 * are read with and without plus signs. Most expected values are written out as numbers, so a
 * mistake shared by two conversions still shows up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "util/time.hpp"

namespace {

using util::MissingZone;

TEST(Timestamp, OffsetsFractionsAndLeapDays)
{
    const std::int64_t leap_noon = 1709208000; // 2024-02-29T12:00:00Z
    struct Case {
        const char* text;
        std::optional<std::int64_t> refused;  // MissingZone::Refused
        std::optional<std::int64_t> utc;      // MissingZone::Utc
    };
    // The offset is taken off the local time, so 13:00+01:00 and 07:00-05 are both noon UTC.
    // Fractions are dropped, not rounded: .999999 stays in the same second. Second 60 is accepted
    // and runs on, so 23:59:60 is the next midnight, 12 * 3600 s after noon.
    const Case cases[] = {
        {"2024-02-29T12:00:00Z", leap_noon, leap_noon},
        {"2024-02-29T12:00:00.999999Z", leap_noon, leap_noon},
        {"2024-02-29T13:00:00+01:00", leap_noon, leap_noon},
        {"2024-02-29T17:30:00.5+0530", leap_noon, leap_noon},
        {"2024-02-29T07:00:00-05", leap_noon, leap_noon},
        {"2024-02-29T23:59:60Z", leap_noon + 12 * 3600, leap_noon + 12 * 3600},
        {"2024-03-01T00:30:00+01:00", leap_noon + 11 * 3600 + 1800, leap_noon + 11 * 3600 + 1800},
        {"2000-02-29T00:00:00Z", 951782400, 951782400},
        {"1900-03-01T00:00:00Z", -2203891200, -2203891200},
        {"1900-02-29T00:00:00Z", -2203891200, -2203891200}, // no such day: runs on into March
        {"1969-12-31T23:59:59Z", -1, -1},
        {"2024-02-29 12:00Z", leap_noon, leap_noon},
        // Without a zone: UTC only in the full form.
        {"2024-02-29T12:00:00", std::nullopt, leap_noon},
        {"2024-02-29T12:00:00.25", std::nullopt, leap_noon},
        {"2024-02-29 12:00:00", std::nullopt, std::nullopt},
        {"2024-02-29T12:00", std::nullopt, std::nullopt},
        // Bad input.
        {"2024-02-29T12:00:00 UTC", std::nullopt, std::nullopt},
        {"2024-02-29T12:00:00+1", std::nullopt, std::nullopt},
        {"2024-02-29T12:00:00+01:0", std::nullopt, std::nullopt},
        {"2024-02-29T12:00:00+x", std::nullopt, std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2024-02-30T24:00:00Z", std::nullopt, std::nullopt},
        {"2024-02-29T12:61:00Z", std::nullopt, std::nullopt},
        {"2024-02-29", std::nullopt, std::nullopt},
        {"29 Feb 2024 12:00", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999999-01-01T00:00:00Z", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The call without a second argument must behave as MissingZone::Refused.
        EXPECT_EQ(util::parse_timestamp(c.text), c.refused) << c.text;
        EXPECT_EQ(util::parse_timestamp(c.text, MissingZone::Utc), c.utc) << c.text;
    }
}

TEST(Calendar, DayNumbersBothWays)
{
    struct Case {
        std::int64_t year;
        unsigned month, day;
        std::int64_t number;
    };
    // Day 0 is 1970-01-01 and earlier days are negative. Year 0 exists, so the day before 0-01-01
    // is in year -1. The last row is the day that holds the largest 64-bit count of seconds.
    const Case cases[] = {
        {1970, 1, 1, 0},        {1969, 12, 31, -1},      {2000, 2, 29, 11016},    {2000, 3, 1, 11017},
        {2100, 3, 1, 47541},    {2024, 12, 31, 20088},   {0, 1, 1, -719528},      {-1, 12, 31, -719529},
        {-400, 3, 1, -865565},  {10000, 1, 1, 2932897},  {292277026596, 12, 4, 106751991167300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::days_from_civil(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        // Going back from the expected number, not from the computed one, tests the two directions
        // independently.
        const util::CivilDate back = util::civil_from_days(c.number);
        EXPECT_EQ(back.year, c.year) << c.number;
        EXPECT_EQ(back.month, c.month) << c.number;
        EXPECT_EQ(back.day, c.day) << c.number;
    }
    // The day is not checked against the month: February 2023 has 28 days, so its day 31 is 3
    // March.
    EXPECT_EQ(util::days_from_civil(2023, 2, 31), util::days_from_civil(2023, 3, 3));
    // The smallest 64-bit count of seconds must still give a year without overflow.
    EXPECT_EQ(util::civil_from_days(util::floor_div(INT64_MIN, 86400)).year, -292277022657);
}

TEST(Calendar, MonthNamesAndFloorDivision)
{
    EXPECT_EQ(util::month_abbrev(1), "Jan");
    EXPECT_EQ(util::month_abbrev(12), "Dec");
    EXPECT_EQ(util::month_name(9), "September");
    // Months count from 1 and weekdays from 0, which is Monday. A number out of range gives an
    // empty name.
    EXPECT_EQ(util::month_abbrev(0), "");
    EXPECT_EQ(util::month_name(13), "");
    EXPECT_EQ(util::weekday_abbrev(0), "Mon");
    EXPECT_EQ(util::weekday_abbrev(6), "Sun");
    EXPECT_EQ(util::weekday_abbrev(7), "");
    // Plain C++ division would give 0 here. Rounding down puts the second before the epoch in day
    // -1.
    EXPECT_EQ(util::floor_div(-1, 86400), -1);
    EXPECT_EQ(util::floor_div(86400, 86400), 1);
    EXPECT_EQ(util::floor_div(-86400, 86400), -1);
    // The quotient -3.5 rounds down to -4, also with a negative divisor.
    EXPECT_EQ(util::floor_div(7, -2), -4);
}

TEST(Calendar, DateNumbersFillTheWholeText)
{
    using util::SignedNumbers;
    struct Case {
        const char* text;
        bool refused_ok; // read with SignedNumbers::Refused
        bool allowed_ok; // read with SignedNumbers::Allowed
        std::uint64_t year;
        unsigned month;
        std::uint64_t day;
    };
    // Just one row differs between the two modes: a single plus before a number is accepted when
    // signs are allowed. A minus is always read as the separator, so "2026--3-05" has an empty
    // month and fails.
    const Case cases[] = {
        {"2026-03-05", true, true, 2026, 3, 5},
        {"2026-3-5", true, true, 2026, 3, 5},
        {"2026-02-31", true, true, 2026, 2, 31}, // the day is not checked against the month
        {"2026-12-0", true, true, 2026, 12, 0},
        {"+2026-+1-5", false, true, 2026, 1, 5},
        {"2026-13-05", false, false, 0, 0, 0},
        {"2026-00-05", false, false, 0, 0, 0},
        {"2026-03", false, false, 0, 0, 0},
        {"2026-03-05-01", false, false, 0, 0, 0},
        {"2026--3-05", false, false, 0, 0, 0},
        {"2026-03-05T10:00", false, false, 0, 0, 0},
        {"-03-05", false, false, 0, 0, 0},
        {"2026-++3-05", false, false, 0, 0, 0},
        {"2026-03- 5", false, false, 0, 0, 0},
        {"99999999999999999999-01-01", false, false, 0, 0, 0}, // past 64 bits
        {"", false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        for (const auto signs : {SignedNumbers::Refused, SignedNumbers::Allowed}) {
            const auto date = util::read_date(c.text, signs);
            const bool ok = signs == SignedNumbers::Refused ? c.refused_ok : c.allowed_ok;
            // A wrong outcome ends the test here, because the checks below read the date.
            ASSERT_EQ(date.has_value(), ok) << c.text;
            // Refused rows stop here, so their zeros are never compared.
            if (!date) continue;
            EXPECT_EQ(date->year, c.year) << c.text;
            EXPECT_EQ(date->month, c.month) << c.text;
            EXPECT_EQ(date->day, c.day) << c.text;
        }
    }
}

} // namespace
