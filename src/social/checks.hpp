#pragma once
// Small local rules of the social features, applied before anything is sent: the checks of the
// texts people type (each gives the cleaned text to send, or one sentence naming the text by its
// label), the accent colour's form, a person's default avatar frame and the refresh pacing.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "social/polls.hpp"

namespace social {

// The cleaned text, or the sentence that says what is wrong with it.
using TextCheck = std::expected<std::string, std::string>;

// Each typed text with its label and limits (characters are code points, never bytes).
struct TextRule {
    std::string_view label;
    std::size_t max_chars = 0;
    std::size_t max_lines = 1; // 1: a one-line text
};
inline constexpr TextRule display_name_rule{"Display name", 40, 1};
inline constexpr TextRule status_rule{"Status", 80, 1};
inline constexpr TextRule showcase_title_rule{"Showcase title", 40, 1};
inline constexpr TextRule bio_rule{"Bio", 280, 10};
inline constexpr TextRule comment_rule{"Comment", 500, 10};
inline constexpr TextRule review_rule{"Your review", 2000, 40};

// Trims Unicode white space from both ends; refuses control characters (U+0000 to U+001F and
// U+007F to U+009F, line breaks and tabs included), then more than `max_chars` characters.
TextCheck check_single_line_text(std::string_view label, std::string_view text, std::size_t max_chars);
// Makes every line end "\n", trims the whole text and each line's end (indentation stays), keeps
// at most two empty lines in a row; then refuses control characters other than "\n", more than
// `max_lines` lines, and more than `max_chars` characters, in that order.
TextCheck check_multiline_text(std::string_view label, std::string_view text, std::size_t max_chars,
                               std::size_t max_lines);
// By the rule's kind: one line when max_lines is 1.
TextCheck check_text(const TextRule& rule, std::string_view text);

// Exactly "#" and six hexadecimal digits (either case): red, green, blue.
bool is_valid_accent_color(std::string_view text);
std::optional<std::array<std::uint8_t, 3>> parse_accent_color(std::string_view text);

// A person's avatar frame when the server leaves it out: "none", no frame.
std::string_view default_avatar_frame();

// The poll as it stands right after the user votes for `choice` (none: takes the vote back):
// the earlier vote comes off its option and the total (never below 0), the new one goes onto
// its option (when the poll has it) and the total, and mine follows. Voting again for the
// option already chosen changes nothing.
Poll apply_vote(const Poll& poll, std::optional<std::int64_t> choice);

// A repeating deadline on the monotonic clock.
struct RearmTimer {
    std::chrono::steady_clock::duration period{};
    std::chrono::steady_clock::time_point deadline{};
};
// At or after the deadline: moves it to now + period and says true; before it changes nothing.
bool rearm_if_due(RearmTimer& timer, std::chrono::steady_clock::time_point now);

} // namespace social
