#pragma once
// Unicode-aware text helpers (utf8proc underneath). All texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

bool is_valid_utf8(std::string_view text);
// Bytes that are not valid UTF-8 become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Full Unicode case mapping, one code point at a time (invalid bytes pass through).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Only A-Z / a-z change.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_iends_with(std::string_view text, std::string_view suffix);

// Unicode white space (White_Space property) at either end is removed.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
bool is_whitespace(char32_t code_point);
// A letter, a number or a combining mark by Unicode general category (L*, Nd, Nl, No, Mn, Mc).
bool is_alphanumeric(char32_t code_point);

// Number of code points (invalid bytes count one each).
std::size_t char_count(std::string_view text);

// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD and advance by one.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);

// The lines of `text`, split at "\n" (a "\r" before it stays); a final "\n" starts no line.
std::vector<std::string_view> split_lines(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

} // namespace util
