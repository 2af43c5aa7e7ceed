/*
 * Tests the rules for typed texts, the form of accent colors, a deadline that re-arms itself and
 * the counting of poll votes. Text cases go through expect_checks, which compares either the
 * cleaned text or the exact refusal. Cleaning comes before the limits, so trimmed spaces and
 * dropped lines do not count against them. Times and polls are passed in as values, so the tests
 * need neither a running clock nor a server.
 */
#include <gtest/gtest.h>

#include <string>

#include "social/checks.hpp"

namespace {

using social::TextRule;

struct CheckCase {
    TextRule rule;
    std::string typed;
    std::string result; // the cleaned text, or the message when `refused`
    // Last and false by default, so that accepted cases can leave it out.
    bool refused = false;
};

// Each case's text through its rule: the cleaned text, or the refusal with its message.
template <std::size_t N>
void expect_checks(const CheckCase (&cases)[N])
{
    for (const auto& c : cases) {
        const auto checked = social::check_text(c.rule, c.typed);
        if (c.refused) {
            // A failed assertion returns from this function, which keeps error() from being asked
            // of a success; the rest of the table is then not run.
            ASSERT_FALSE(checked) << c.typed;
            EXPECT_EQ(checked.error(), c.result) << c.typed;
        } else {
            // The streamed error() is evaluated only when the assertion fails, which is when there
            // is an error to show.
            ASSERT_TRUE(checked) << c.typed << ": " << checked.error();
            EXPECT_EQ(*checked, c.result) << c.typed;
        }
    }
}

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TextChecks, OneLineTexts)
{
    // Ends are trimmed before the control check, so "back soon\n" passes while "a\nb" is refused.
    // A no-break space is trimmed at the end but kept inside. The text with a zero byte is built
    // with its length, 3, or it would stop after the "a". A text of only spaces becomes empty and
    // is not refused.
    const CheckCase cases[] = {
        {social::display_name_rule, "  Alice  ", "Alice"},
        {social::display_name_rule, repeat("\u00e9", 40), repeat("\u00e9", 40)}, // 80 bytes, 40 characters
        {social::display_name_rule, repeat("a", 41), "Display name is 41 characters; the limit is 40.", true},
        {social::display_name_rule, " " + repeat("a", 40) + "\u00a0", repeat("a", 40)},
        {social::status_rule, "away\tnow", "Status can't contain line breaks or control characters.", true},
        {social::status_rule, "back soon\n", "back soon"},
        {social::status_rule, "a\nb", "Status can't contain line breaks or control characters.", true},
        {social::status_rule, "a\u007fb", "Status can't contain line breaks or control characters.", true},
        {social::status_rule, "a\u009fb", "Status can't contain line breaks or control characters.", true},
        {social::status_rule, std::string("a\0b", 3), "Status can't contain line breaks or control characters.", true},
        {social::status_rule, "a\u00a0b", "a\u00a0b"},
        {social::status_rule, "   ", ""},
        {social::showcase_title_rule, repeat("x", 41), "Showcase title is 41 characters; the limit is 40.", true},
        // The control check comes before the length check.
        {social::display_name_rule, repeat("a", 50) + "\t" + "b", "Display name can't contain line breaks or control characters.", true},
    };
    expect_checks(cases);
}

TEST(TextChecks, SeveralLineTexts)
{
    // CRLF and a lone CR both become LF, and a run of empty lines is cut to two. Spaces and tabs
    // at a line's end go, but indentation by spaces on later lines stays, and a tab elsewhere is
    // refused. In the case with a, b and c, 13 typed lines shrink to 7, under the limit of 10. A
    // final line break adds no line, so ten times "line\n" passes.
    const CheckCase cases[] = {
        {social::bio_rule, "First para.  \r\n\r\n\r\n\r\n\r\n\r\nSecond para.\r\n", "First para.\n\n\nSecond para."},
        {social::bio_rule, "\n\n  indented  \n\tsecond\n", "Bio can't contain control characters.", true},
        {social::bio_rule, "\n\n  first  \n  indented \t\n\n", "first\n  indented"},
        {social::bio_rule, "old\rmac\r\rends", "old\nmac\n\nends"},
        {social::comment_rule, "nice\tgame", "Comment can't contain control characters.", true},
        {social::comment_rule, "a\u0085b", "Comment can't contain control characters.", true},
        {social::comment_rule, repeat("a", 501), "Comment is 501 characters; the limit is 500.", true},
        {social::bio_rule, repeat("line\n", 10), repeat("line\n", 9) + "line"},
        {social::bio_rule, repeat("line\n", 11), "Bio can have at most 10 lines.", true},
        // Empty lines count as lines; the ones dropped do not.
        {social::bio_rule, "a\n\n\n\n\n\n\nb\n\n\n\n\nc", "a\n\n\nb\n\n\nc"},
        // The line rule comes before the length rule.
        {social::review_rule, repeat(repeat("x", 60) + "\n", 41), "Your review can have at most 40 lines.", true},
        {social::review_rule, "  \r\n \n ", ""},
    };
    expect_checks(cases);
}

TEST(AccentColor, Form)
{
    using Rgb = std::array<std::uint8_t, 3>;
    // Hex digits may be in either case, and each pair gives one byte.
    EXPECT_EQ(social::parse_accent_color("#1a2B3c"), (Rgb{0x1A, 0x2B, 0x3C}));
    EXPECT_EQ(social::parse_accent_color("#FFFFFF"), (Rgb{255, 255, 255}));
    // Some of these have the right length of 7 but lack the leading #, or hold a character that is
    // no hex digit. Spaces are not trimmed here.
    for (const char* bad : {"#1a2b3", "1a2b3c4", "#1a2b3g", "#1a2b3c ", "", "#", "##1a2b3"}) {
        EXPECT_FALSE(social::is_valid_accent_color(bad)) << bad;
        EXPECT_EQ(social::parse_accent_color(bad), std::nullopt) << bad;
    }
}

TEST(RearmIfDue, MovesTheDeadlineOnlyWhenDue)
{
    using namespace std::chrono_literals;
    // Counted from the clock's epoch and not from now, so the result does not depend on when the
    // test runs.
    const auto start = std::chrono::steady_clock::time_point{} + 100s;
    social::RearmTimer timer{30s, start};
    EXPECT_FALSE(social::rearm_if_due(timer, start - 1ms));
    EXPECT_EQ(timer.deadline, start);
    // The exact moment of the deadline already counts as due.
    EXPECT_TRUE(social::rearm_if_due(timer, start));
    EXPECT_EQ(timer.deadline, start + 30s);
    EXPECT_TRUE(social::rearm_if_due(timer, start + 95s)); // late: counted from now, not from the old deadline
    EXPECT_EQ(timer.deadline, start + 125s);
}

TEST(PollVote, MovesTheUsersVote)
{
    social::Poll poll;
    poll.id = 1;
    poll.options = {{1, "One", std::nullopt, 3}, {2, "Two", std::nullopt, 5}};
    poll.total = 8;
    poll.mine = 1;
    // Reads the first two options by position, so the poll must have at least two.
    const auto votes = [](const social::Poll& p) {
        return std::vector<std::int64_t>{p.options[0].votes, p.options[1].votes, p.total};
    };

    // The old option loses a vote, 3 to 2, the new one gains it, 5 to 6, and the total stays 8.
    const auto moved = social::apply_vote(poll, 2);
    EXPECT_EQ(votes(moved), (std::vector<std::int64_t>{2, 6, 8}));
    EXPECT_EQ(moved.mine, 2);
    // Withdrawing takes the vote from option 2, 6 to 5, and from the total, 8 to 7.
    const auto withdrawn = social::apply_vote(moved, std::nullopt);
    EXPECT_EQ(votes(withdrawn), (std::vector<std::int64_t>{2, 5, 7}));
    EXPECT_EQ(withdrawn.mine, std::nullopt);
    // Voting again for the same option changes nothing.
    EXPECT_EQ(social::apply_vote(moved, 2), moved);

    // Counts never go below 0; an option the poll lacks gets nothing, but the total still moves.
    social::Poll odd = poll;
    odd.options[0].votes = 0;
    odd.total = 0;
    // Taking the old vote away leaves option 1 and the total at 0 instead of -1; the new vote then
    // makes the total 1. Without that floor it would end at 0.
    const auto elsewhere = social::apply_vote(odd, 9);
    EXPECT_EQ(votes(elsewhere), (std::vector<std::int64_t>{0, 5, 1}));
    EXPECT_EQ(elsewhere.mine, 9);
    EXPECT_EQ(social::apply_vote(social::Poll{}, std::nullopt), social::Poll{});
}

} // namespace
