/*
 * Works on UTF-8 text: decoding and encoding, checking and repairing, case mapping, ASCII
 * comparison, character classes, trimming, splitting and counting. Loops that go by code point
 * lean on decode_utf8, which moves a byte position forward on every call, so malformed input
 * cannot stall them. Nothing here keeps state between calls. The views returned by the trimming
 * and splitting functions point into the caller's text, which must outlive them.
 */
#include "util/text.hpp"

#include <utf8proc.h>

namespace util {

// Returns the code point at pos and moves pos past it. A malformed byte yields U+FFFD and a step
// of one, so "a\xFFb" reads as a, U+FFFD, b. Callers keep pos below text.size().
char32_t decode_utf8(std::string_view text, std::size_t& pos)
{
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0 || cp < 0) {
        pos += 1;
        return U'\uFFFD';
    }
    pos += static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

// A value above U+10FFFF encodes to zero bytes, so nothing is appended.
void append_utf8(std::string& out, char32_t code_point)
{
    utf8proc_uint8_t buffer[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Asks utf8proc directly, because decode_utf8 returns U+FFFD both for a bad byte and for a real
// U+FFFD in the text.
bool is_valid_utf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                  static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
        if (n <= 0) return false;
        pos += static_cast<std::size_t>(n);
    }
    return true;
}

// Valid text comes back unchanged. Each bad byte grows into the three bytes of U+FFFD, so the
// result can outgrow the space reserved.
std::string to_valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) append_utf8(out, decode_utf8(bytes, pos));
    return out;
}

namespace {

// The map appends to out itself instead of returning a code point, which lets one character become
// several.
template <class Map>
std::string map_case(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t cp = decode_utf8(text, pos);
        // A real U+FFFD takes three bytes, so a step of only one byte marks a malformed one.
        if (cp == U'\uFFFD' && pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
            out.push_back(text[start]); // keep an invalid byte as it was
            continue;
        }
        map(out, cp);
    }
    return out;
}

// Code points whose full lower or upper case is longer than one code point.
void full_lower(std::string& out, char32_t cp)
{
    if (cp == U'\u0130') { // İ lower-cases to i + combining dot above
        out += "i\xCC\x87";
        return;
    }
    // utf8proc_tolower maps one code point to one, which is why İ is handled before it.
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
}

// The switch holds the expansions that the one-to-one utf8proc_toupper cannot give: "straße"
// becomes "STRASSE".
void full_upper(std::string& out, char32_t cp)
{
    switch (cp) {
    case U'\u00DF': out += "SS"; return;          // ß
    case U'\uFB00': out += "FF"; return;
    case U'\uFB01': out += "FI"; return;
    case U'\uFB02': out += "FL"; return;
    case U'\uFB03': out += "FFI"; return;
    case U'\uFB04': out += "FFL"; return;
    case U'\uFB05': case U'\uFB06': out += "ST"; return;
    case U'\u0149': out += "\xCA\xBCN"; return;   // ŉ
    default: break;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
}

} // namespace

std::string to_lower(std::string_view text) { return map_case(text, full_lower); }
std::string to_upper(std::string_view text) { return map_case(text, full_upper); }

// Bytes from 0x80 up are left alone, so multi-byte characters survive intact.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only A to Z are folded: "É" and "é" count as different.
bool ascii_iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ascii_iends_with(std::string_view text, std::string_view suffix)
{
    // The size test runs first, as the subtraction would wrap for a suffix longer than the text.
    return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

bool is_whitespace(char32_t cp)
{
    switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // U+2000 to U+200A are the fixed-width spaces; the zero-width space U+200B falls outside
        // and is not blank.
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Combining marks (MN, MC) count too, so an "e" followed by U+0301 is alphanumeric throughout.
bool is_alphanumeric(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: return true;
    default: return false;
    }
}

// "a\n\nb\n" gives "a", "" and "b": a final newline adds no empty line, and empty text gives none.
// A '\r' before the newline stays in the line.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

std::string_view trim_start(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding advances a copy, so pos still stands at the first non-blank character when the
        // loop breaks.
        std::size_t next = pos;
        if (!is_whitespace(decode_utf8(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text)
{
    // Walk forward, remembering where the last non-blank code point ended.
    std::size_t pos = 0, keep = 0;
    while (pos < text.size()) {
        char32_t cp = decode_utf8(text, pos);
        // For "a b  " keep ends at 3, past the inner blank; for all-blank text it stays 0 and the
        // result is empty.
        if (!is_whitespace(cp)) keep = pos;
    }
    return text.substr(0, keep);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Counts code points, not bytes or visible characters: "e" plus U+0301 is 2, and a malformed byte
// is 1.
std::size_t char_count(std::string_view text)
{
    std::size_t pos = 0, n = 0;
    while (pos < text.size()) {
        decode_utf8(text, pos);
        ++n;
    }
    return n;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

} // namespace util
