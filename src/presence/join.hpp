#pragma once
// Join strings: what a game is told to join. Lobby links of the social server's lobbies
// ("ovra://lobby/{id}?code={code}") are checked and written in one canonical form; anything
// else usable is an address only the game understands. A join string comes from other people,
// so it never reaches a game before parse_join_string has accepted it: it cannot pass for an
// option ("-..."), carry control characters or grow without bound.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace launcher {

struct LobbyLink {
    std::string id;                  // 12 characters of a-z and 2-7
    std::optional<std::string> code; // 6 characters of the code alphabet, upper case
    bool operator==(const LobbyLink&) const = default;
};

struct PlainAddress {
    std::string text; // as written, trimmed
    bool operator==(const PlainAddress&) const = default;
};

using JoinTarget = std::variant<LobbyLink, PlainAddress>;

// Longest usable join string, in characters.
inline constexpr std::size_t max_join_chars = 256;
inline constexpr std::string_view lobby_prefix = "ovra://lobby/";

// None when the text is unusable.
std::optional<JoinTarget> parse_join_string(std::string_view text);
// "ovra://lobby/{id}" and, with a code, "?code={CODE}".
std::string format_join_string(std::string_view id, const std::optional<std::string>& code);
// The text handed to the game after "--join": the canonical link or the address as stored.
std::string join_text(const JoinTarget& target);

// 12 characters, each a-z or 2-7.
bool is_lobby_id(std::string_view text);
// Every character from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" (the caller checks the length).
bool is_lobby_code(std::string_view text);

} // namespace launcher
