/*
 * Sorts join strings into lobby links and plain addresses and writes them back as text.
 * parse_join_string first applies the rules common to both kinds, then lets the scheme decide
 * which one it is. join_text turns either result into text again, lobby links through
 * format_join_string, which checks nothing itself and relies on the id and code it is given.
 */
#include "presence/join.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace launcher {

namespace {

// Has no I, O, 0 or 1, and no lower case: a code must go through ascii_upper before it is looked
// up.
constexpr std::string_view code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string ascii_upper(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && util::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool is_lobby_id(std::string_view text)
{
    return text.size() == 12 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7');
           });
}

bool is_lobby_code(std::string_view text)
{
    // True for empty text, as all_of is.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return code_alphabet.find(c) != std::string_view::npos; });
}

std::optional<JoinTarget> parse_join_string(std::string_view text)
{
    const std::string_view t = util::trim(text);
    // Tested after trimming, so leading spaces can't hide the dash.
    if (t.empty() || t.front() == '-') return std::nullopt;
    std::size_t pos = 0, chars = 0;
    while (pos < t.size()) {
        if (is_control(util::decode_utf8(t, pos))) return std::nullopt;
        if (++chars > max_join_chars) return std::nullopt;
    }

    if (!ascii_istarts_with(t, "ovra://")) return PlainAddress{std::string(t)};
    // The scheme is ours: it must be a well-formed lobby link, never an address.
    if (!ascii_istarts_with(t, lobby_prefix)) return std::nullopt;
    const std::string_view rest = t.substr(lobby_prefix.size());

    if (auto q = rest.find('?'); q != std::string_view::npos) {
        const std::string_view id = rest.substr(0, q);
        const std::string_view after = rest.substr(q + 1);
        if (!is_lobby_id(id) || !after.starts_with("code=")) return std::nullopt;
        std::string code = ascii_upper(after.substr(5));
        if (code.size() != 6 || !is_lobby_code(code)) return std::nullopt;
        return LobbyLink{std::string(id), std::move(code)};
    }
    if (!is_lobby_id(rest)) return std::nullopt;
    return LobbyLink{std::string(rest), std::nullopt};
}

std::string format_join_string(std::string_view id, const std::optional<std::string>& code)
{
    std::string out(lobby_prefix);
    out += id;
    if (code) {
        out += "?code=";
        // Upper-cased here too, so a code that didn't come from parse_join_string still gets the
        // canonical form.
        out += ascii_upper(*code);
    }
    return out;
}

std::string join_text(const JoinTarget& target)
{
    if (const auto* lobby = std::get_if<LobbyLink>(&target)) return format_join_string(lobby->id, lobby->code);
    return std::get<PlainAddress>(target).text;
}

} // namespace launcher
