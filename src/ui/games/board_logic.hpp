#pragma once
// What the leaderboards card and the lobby card decide before they draw: score texts, the board
// picker's name split, groups and columns, the footer, the rows after the top ten, the lobby's
// tag line and the join button of a lobby row. Pure; the cards call them every frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "social/enums.hpp"
#include "social/leaderboards.hpp"
#include "social/party.hpp"

namespace json {
class Value;
}

namespace games {

// ---- leaderboards -------------------------------------------------------------------------

// A score as its board's format shows it: 1,234,567 for scores (ranks and player counts too),
// 1:05.123 for times in milliseconds, 1234 for counts.
std::string score_text(social::BoardFormat format, std::int64_t value);

// A board name's group prefix ("Level 1 · Best time": "Level 1", "Best time").
struct BoardName {
    std::optional<std::string> prefix;
    std::string label;
    bool operator==(const BoardName&) const = default;
};
BoardName split_board_name(std::string_view name);

// The boards of one prefix in the picker's popup, each with its index in the board list.
struct BoardGroup {
    std::optional<std::string> prefix; // none: the group without a heading, always first
    std::vector<std::pair<std::size_t, std::string>> boards; // (index, label)
    bool operator==(const BoardGroup&) const = default;
};
// The groups of the boards whose lower-cased name holds the trimmed, lower-cased search text.
std::vector<BoardGroup> board_matches_search(const std::vector<social::BoardDef>& boards, std::string_view search);
// How many groups go to the popup's left column (at least one when there are any).
std::size_t left_column_groups(const std::vector<BoardGroup>& groups);

// The index of the board the card shows: the chosen one, else the first.
std::size_t current_board(const std::vector<social::BoardDef>& boards, const std::optional<std::string>& chosen);

// "within the hour", "in 3 h", "in 2 days" (days rounded up).
std::string reset_text(std::int64_t seconds_left);
// The line under the card: "1,500 players · Resets in 2 days"; empty when there is nothing to say.
std::string footer_text(const social::BoardPage& top, bool this_week, std::int64_t now);

// The rows after the top page: the around-me entries below its last rank, or the user's own entry
// alone; `separator` when a gap lies between them and the top page.
struct ExtraBlock {
    std::vector<social::BoardEntry> rows;
    bool separator = false;
};
ExtraBlock extra_block(const social::BoardPage& top, const std::optional<social::BoardPage>& around);

// ---- lobbies ------------------------------------------------------------------------------

// The first piece of a text split at white space; the whole text when it has none.
std::string first_word(std::string_view text);
// One metadata entry as the lobby row shows it ("best of 3", "ranked"); none for what is left out.
std::optional<std::string> lobby_tag_text(std::string_view key, const json::Value& value);
// At most four tag texts in key order, joined with " · ".
std::string lobby_tags_line(const social::LobbySummary& lobby);
// "Juno is in it", "Juno and Bram are in it", "Juno and 2 other friends are in it"; empty without friends.
std::string lobby_friends_text(const std::vector<social::UserSummary>& friends);

// What the join button of a lobby row shows and does.
struct LobbyButton {
    enum class Click { None, LaunchAndJoin, InstallAndJoin };
    std::string text;
    std::uint32_t fill = 0; // 0xRRGGBB
    bool enabled = false;
    std::string hover;      // empty: none
    Click click = Click::None;
    bool operator==(const LobbyButton&) const = default;
};
// What the row's button needs to know of the app.
struct LobbyApp {
    std::string name;
    std::optional<std::string> installed_version; // present while the install folder exists
    std::optional<std::string> busy_text;         // the status text while a job runs
    bool needs_install = false;
    bool dev_user = false; // the hub runs under a development identity: the local version is "dev"
};
bool lobby_has_room(const social::LobbySummary& lobby);
LobbyButton lobby_button(const LobbyApp& app, const social::LobbySummary& lobby);
// The lobby's join link: its id, and its code only for code-visibility lobbies.
std::string lobby_join_link(const social::LobbySummary& lobby);

} // namespace games
