/*
 * Cleans and checks the texts people type, parses accent colours, works out a poll after a vote
 * and paces a repeating timer. The text checks clean first and judge the cleaned text, so white
 * space that is dropped never counts against a limit. check_text picks the one-line or the
 * multi-line check by the rule. Apart from rearm_if_due, which moves the timer it is given, the
 * functions leave their arguments unchanged.
 */
#include "social/checks.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "util/text.hpp"

namespace social {
namespace {

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Tests code points rather than bytes: "À" is C3 80 in UTF-8, and a byte test would take the 80
// for a control character. decode_utf8 moves pos forward.
bool has_control(std::string_view text, bool line_feed_allowed)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = util::decode_utf8(text, pos);
        if (is_control(cp) && !(line_feed_allowed && cp == U'\n')) return true;
    }
    return false;
}

std::string too_long(std::string_view label, std::size_t count, std::size_t limit)
{
    return fmt::format("{} is {} characters; the limit is {}.", label, count, limit);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

TextCheck check_single_line_text(std::string_view label, std::string_view text, std::size_t max_chars)
{
    // Trimming comes first, so a line break after the text is dropped and only one inside it is
    // refused.
    const std::string_view trimmed = util::trim(text);
    if (has_control(trimmed, false)) {
        return std::unexpected(fmt::format("{} can't contain line breaks or control characters.", label));
    }
    const std::size_t count = util::char_count(trimmed);
    if (count > max_chars) return std::unexpected(too_long(label, count, max_chars));
    return std::string(trimmed);
}

TextCheck check_multiline_text(std::string_view label, std::string_view text, std::size_t max_chars,
                               std::size_t max_lines)
{
    std::string unified;
    unified.reserve(text.size());
    // "\r\n" becomes one "\n" and so does a lone "\r": "a\r\nb\rc" turns into "a\nb\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    const std::string_view whole = util::trim(unified);

    // The kept lines are views into unified, which must not change until they are joined.
    std::vector<std::string_view> kept;
    std::size_t empty_run = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = whole.find('\n', start);
        const std::size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
        const std::string_view line = util::trim_end(whole.substr(start, length));
        if (line.empty()) {
            ++empty_run;
            // Lines of spaces alone count as empty here. With five empty lines between "a" and
            // "b", two are kept, which makes four lines in all.
            if (empty_run <= 2) kept.push_back(line);
        } else {
            empty_run = 0;
            kept.push_back(line);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i != 0) joined += '\n';
        joined += kept[i];
    }

    // A tab at a line's end is already trimmed, but one used as indentation is still there and is
    // refused.
    if (has_control(joined, true)) return std::unexpected(fmt::format("{} can't contain control characters.", label));
    if (kept.size() > max_lines) return std::unexpected(fmt::format("{} can have at most {} lines.", label, max_lines));
    const std::size_t count = util::char_count(joined);
    if (count > max_chars) return std::unexpected(too_long(label, count, max_chars));
    return joined;
}

TextCheck check_text(const TextRule& rule, std::string_view text)
{
    if (rule.max_lines <= 1) return check_single_line_text(rule.label, text, rule.max_chars);
    return check_multiline_text(rule.label, text, rule.max_chars, rule.max_lines);
}

bool is_valid_accent_color(std::string_view text) { return parse_accent_color(text).has_value(); }

// "#1a2B3c" gives 26, 43, 60. The length test comes first, so the highest index read, 6, is in
// range.
std::optional<std::array<std::uint8_t, 3>> parse_accent_color(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[1 + 2 * i]);
        const int low = hex_digit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return rgb;
}

std::string_view default_avatar_frame() { return "none"; }

Poll apply_vote(const Poll& poll, std::optional<std::int64_t> choice)
{
    Poll out = poll;
    // Without this, a repeated vote would still come out even, except where a count of 0 is held
    // at 0 and then raised.
    if (out.mine && out.mine == choice) return out;
    const auto option = [&out](std::int64_t id) -> PollOption* {
        for (auto& o : out.options) {
            if (o.id == id) return &o;
        }
        return nullptr;
    };
    // The old vote comes off before the new one goes on. Moving from an option with 3 votes to one
    // with 5 gives 2 and 6, and a total of 8 stays 8. An option the poll doesn't list is skipped,
    // but the total still moves.
    if (out.mine) {
        if (PollOption* previous = option(*out.mine)) previous->votes = std::max<std::int64_t>(0, previous->votes - 1);
        out.total = std::max<std::int64_t>(0, out.total - 1);
    }
    if (choice) {
        if (PollOption* chosen = option(*choice)) ++chosen->votes;
        ++out.total;
    }
    out.mine = choice;
    return out;
}

bool rearm_if_due(RearmTimer& timer, std::chrono::steady_clock::time_point now)
{
    if (now < timer.deadline) return false;
    // Counts from now, not from the old deadline, so a late call causes no burst: with a period of
    // 10, a deadline of 100 and a call at 135, the next is 145.
    timer.deadline = now + timer.period;
    return true;
}

} // namespace social
