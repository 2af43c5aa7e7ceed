/*
 * Checks the JSON number formatters and the streaming writer against exact expected text. The
 * number tables go through json::format_f64 and json::format_f32, and the finite doubles are read
 * back with json::read. The writer tests build documents with chained calls and look at finish(),
 * which gives either the text or an error for misuse made earlier in the chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json.hpp"

namespace {

using Style = json::Writer::Style;

TEST(JsonNumbers, ShortestRoundTripForms)
{
    struct Case {
        double value;
        const char* text;
    };
    // The rows around 1e15 and 1e16, and around 0.00001 and 1e-6, pin where doubles change from
    // plain digits to an exponent.
    const Case f64_cases[] = {
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e17, "1.5e17"},
        {0.00001, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1.8446744073709552e19, "1.8446744073709552e19"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {static_cast<double>(0.3f), "0.30000001192092896"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : f64_cases) EXPECT_EQ(json::format_f64(c.value), c.text) << c.text;

    struct Case32 {
        float value;
        const char* text;
    };
    // Floats change form elsewhere: 1e-6f is still 0.000001 and 1e13f already has an exponent.
    // 0.3f gives 0.3 here but 0.30000001192092896 once widened to double, so the two formatters
    // can't stand in for each other.
    const Case32 f32_cases[] = {
        {0.15f, "0.15"},
        {1.0f, "1.0"},
        {0.3f, "0.3"},
        {0.5f, "0.5"},
        {16777216.0f, "16777216.0"},
        {1e13f, "1e13"},
        {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},
        {-0.0f, "-0.0"},
    };
    for (const auto& c : f32_cases) EXPECT_EQ(json::format_f32(c.value), c.text) << c.text;

    // Every form reads back as the same value.
    for (const auto& c : f64_cases) {
        // NaN and infinity are written as null, which is no number to read back.
        if (!std::isfinite(c.value)) continue;
        // -0.0 and 0.0 compare equal, so the sign of zero is pinned by the text comparison alone.
        EXPECT_EQ(json::read(c.text, json::f64).value(), c.value) << c.text;
    }
}

TEST(JsonWriter, PrettyKeepsTheGivenOrder)
{
    json::Writer w(Style::Pretty);
    w.begin_object();
    w.member("zeta", "z");
    w.key("installed").begin_object();
    w.key("app").begin_object().member("version", "1.2").member("path", "/a b/c").end_object();
    w.end_object();
    w.key("empty_list").begin_array().end_array();
    w.key("empty_map").begin_object().end_object();
    w.key("list").begin_array().value(1).value(-2).value(true).null().value(0.15f).value(2.0).end_array();
    // An empty optional is written as null under its key, not left out.
    w.member("alpha", std::optional<std::string>());
    w.end_object();
    EXPECT_EQ(w.finish().value(), R"({
  "zeta": "z",
  "installed": {
    "app": {
      "version": "1.2",
      "path": "/a b/c"
    }
  },
  "empty_list": [],
  "empty_map": {},
  "list": [
    1,
    -2,
    true,
    null,
    0.15,
    2.0
  ],
  "alpha": null
})");

    json::Writer state(Style::Pretty);
    state.begin_object().key("installed").begin_object().end_object().end_object();
    EXPECT_EQ(state.finish().value(), "{\n  \"installed\": {}\n}");
}

TEST(JsonWriter, CompactTextsAndValues)
{
    json::Writer w;
    w.begin_object();
    w.member("text", "q\"b\\s/\n\t\r\b\f\x01\x1f\x7f é 🎮");
    // 2^64-1 has no exact double, so these digits show that integers aren't written by way of one.
    w.member("big", std::numeric_limits<std::uint64_t>::max());
    w.member("low", std::numeric_limits<std::int64_t>::min());
    w.member("nan", std::nan(""));
    w.key("b").value(false);
    w.end_object();
    EXPECT_EQ(w.finish().value(),
              "{\"text\":\"q\\\"b\\\\s/\\n\\t\\r\\b\\f\\u0001\\u001f\x7f é 🎮\",\"big\":18446744073709551615,"
              "\"low\":-9223372036854775808,\"nan\":null,\"b\":false}");

    // A buffered value is written as it was read, repeated keys and number kinds included.
    const char* text = R"({"b":[1,-1,1.5,"x",null,{}],"a":true,"b":{"c":[]}})";
    auto value = json::read(text, json::any).value();
    EXPECT_EQ(json::write(value).value(), text);
    EXPECT_EQ(json::read(json::write(value, Style::Pretty).value(), json::any).value(), value);
}

TEST(JsonWriter, MisuseAndInvalidTextFail)
{
    json::Writer invalid;
    // The byte 0xFF can't occur in UTF-8. The chain still runs to its end, and finish() reports
    // the error.
    invalid.begin_object().member("path", "/home/\xFF").end_object();
    EXPECT_EQ(invalid.finish().error().to_string(), "a text to write is not valid UTF-8");

    json::Writer outside;
    outside.key("a");
    EXPECT_FALSE(outside.finish());

    json::Writer keyless;
    keyless.begin_object().value(1).end_object();
    EXPECT_FALSE(keyless.finish());

    json::Writer unclosed;
    unclosed.begin_array().value(1);
    EXPECT_FALSE(unclosed.finish());

    json::Writer nothing;
    EXPECT_FALSE(nothing.finish());

    json::Writer twice;
    // A document holds one top-level value, so a second one makes the whole text fail.
    twice.value(1).value(2);
    EXPECT_FALSE(twice.finish());

    json::Writer scalar(Style::Pretty);
    scalar.value("x");
    EXPECT_EQ(scalar.finish().value(), "\"x\"");
}

} // namespace
