/*
 * Checks the text helpers, the error chain and the channel on small inputs with known results.
 * Table tests loop over rows and print the input when a check fails. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "util/channel.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace {

TEST(Text, CaseMappingIsFullUnicode)
{
    struct Case { const char* in; const char* lower; const char* upper; };
    // Case mapping may change the length: ß becomes SS, and İ becomes i plus the combining dot
    // U+0307. The last Σ becomes plain σ, so the place in the word has no effect.
    const Case cases[] = {
        {"Game-Linux-X64", "game-linux-x64", "GAME-LINUX-X64"},
        {"ÉCOLE Ärger", "école ärger", "ÉCOLE ÄRGER"},
        {"straße", "straße", "STRASSE"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ", "ΣΊΣΥΦΟΣ"},
        {"İ", "i\xCC\x87", "İ"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::to_lower(c.in), c.lower) << c.in;
        EXPECT_EQ(util::to_upper(c.in), c.upper) << c.in;
    }
    // Bytes outside ASCII pass through unchanged.
    EXPECT_EQ(util::ascii_lower("ÄBC"), "Äbc");
}

TEST(Text, TrimAndCount)
{
    EXPECT_EQ(util::trim("  \t a b \n"), "a b");
    EXPECT_EQ(util::trim("\u3000x\u00A0"), "x");
    EXPECT_EQ(util::trim("   "), "");
    EXPECT_EQ(util::char_count("héllo"), 5u);
    EXPECT_EQ(util::char_count("\xF0\x9F\x8E\xAE"), 1u);
    // Neither byte can start a UTF-8 character, so each counts as one.
    EXPECT_EQ(util::char_count("\xFF\xFE"), 2u);
    EXPECT_FALSE(util::is_valid_utf8("\xC3"));
    EXPECT_EQ(util::to_valid_utf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Error, ChainJoinsOutermostFirst)
{
    util::Error e("No such file or directory (os error 2)");
    e.context("reading /x").context("parsing /x");
    EXPECT_EQ(e.to_string(), "parsing /x: reading /x: No such file or directory (os error 2)");
    EXPECT_EQ(e.message(), "parsing /x");
    EXPECT_EQ(e.root_cause(), "No such file or directory (os error 2)");
}

TEST(Channel, ManySendersOneReceiver)
{
    util::Channel<int> ch;
    // The copy shares the queue: its value arrives through ch, and closing ch stops its sends.
    auto copy = ch;
    EXPECT_TRUE(copy.send(1));
    EXPECT_TRUE(ch.send(2));
    EXPECT_EQ(ch.try_recv(), 1);
    EXPECT_EQ(ch.try_recv(), 2);
    EXPECT_EQ(ch.try_recv(), std::nullopt);
    ch.close();
    EXPECT_FALSE(copy.send(3));
}

} // namespace

namespace {

TEST(Text, SplitLinesAtLineFeeds)
{
    using Lines = std::vector<std::string_view>;
    // A line feed ends a line rather than separating two, so "one\n" is one line. A carriage
    // return stays in the line.
    struct Case { std::string_view text; Lines lines; };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one\r", "two\r"}},
        {"\n\nx\n\n", {"", "", "x", ""}},
        {"\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(util::split_lines(c.text), c.lines) << c.text;
}

TEST(Text, AlphanumericByCategory)
{
    struct Case { char32_t cp; bool alnum; };
    // Combining marks such as U+0301 count as alphanumeric, and so does ½.
    const Case cases[] = {
        {U'a', true}, {U'Z', true}, {U'7', true}, {U'_', false}, {U' ', false}, {U'*', false},
        {U'é', true}, {U'ß', true}, {U'Ж', true}, {U'漢', true}, {U'٣', true}, {U'½', true},
        {U'\u0301', true}, {U'\u093F', true}, {U'·', false}, {U'€', false}, {U'\u00A0', false},
    };
    for (const auto& c : cases) EXPECT_EQ(util::is_alphanumeric(c.cp), c.alnum) << static_cast<std::uint32_t>(c.cp);
}

} // namespace
