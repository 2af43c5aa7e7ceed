/*
 * Turns leaderboard and lobby data into the texts, groupings and button states that the cards
 * draw, keeping no state between calls. On the leaderboard side a board list is filtered and
 * grouped by name prefix, and the groups are then weighed to choose where the picker's columns
 * part. On the lobby side metadata values become short tags that are joined into one line, and the
 * app's install state is weighed against the lobby's version and room to choose a button. Missing
 * or unusable input yields an empty text, no value or a disabled button rather than an error.
 */
#include "ui/games/board_logic.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "json/value.hpp"
#include "presence/join.hpp"
#include "util/text.hpp"

namespace games {

// ---- leaderboards -------------------------------------------------------------------------

std::string score_text(social::BoardFormat format, std::int64_t value) { return social::score_text(value, format); }

// Splits at whichever separator occurs earliest, not at the first one listed: "World: 1 - Time"
// has ": " at 5 and " - " at 8, so it gives "World" and "1 - Time".
BoardName split_board_name(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> separators{" · ", ": ", " — ", " – ", " - "};
    std::size_t best = std::string_view::npos;
    // Bytes, not characters: the dot and the dashes take several bytes in UTF-8, so the label's
    // start must come from the matched separator's own size.
    std::size_t length = 0;
    for (std::string_view sep : separators) {
        const std::size_t at = name.find(sep);
        // A separator that is not found gives npos, the largest size_t, which is never below best,
        // so misses need no test of their own.
        if (at < best) {
            best = at;
            length = sep.size();
        }
    }
    if (best != std::string_view::npos) {
        const std::string_view prefix = util::trim(name.substr(0, best));
        const std::string_view label = util::trim(name.substr(best + length));
        // An empty side or a prefix over 20 characters means the separator is taken as part of the
        // name. The whole name then becomes the label; later separators are not tried.
        if (!prefix.empty() && !label.empty() && util::char_count(prefix) <= 20)
            return BoardName{std::string(prefix), std::string(label)};
    }
    return BoardName{std::nullopt, std::string(name)};
}

std::vector<BoardGroup> board_matches_search(const std::vector<social::BoardDef>& boards, std::string_view search)
{
    const std::string needle = util::to_lower(util::trim(search));
    // Starting with the group that has no prefix keeps it first even when a prefixed board comes
    // earlier in the list. If no board lands in it, the erase at the end removes it.
    std::vector<BoardGroup> groups{BoardGroup{}};
    for (std::size_t i = 0; i < boards.size(); ++i) {
        // Matches against the full name, so a search for a prefix finds the boards under it. An
        // empty needle lets every board through.
        if (!needle.empty() && util::to_lower(boards[i].name).find(needle) == std::string::npos) continue;
        BoardName split = split_board_name(boards[i].name);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const BoardGroup& g) { return g.prefix == split.prefix; });
        if (it == groups.end()) {
            groups.push_back(BoardGroup{split.prefix, {}});
            // push_back may have moved the groups, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        // The index counts in the unfiltered list, so a pick from the filtered popup still names
        // the right board.
        it->boards.emplace_back(i, std::move(split.label));
    }
    std::erase_if(groups, [](const BoardGroup& g) { return g.boards.empty(); });
    return groups;
}

// Adds groups in order while that brings the left column no further from half the total height.
// Weights 3, 4 and 5 have half 6: going from 3 to 7 cuts the distance from 3 to 1, going on to 12
// raises it to 6, so the result is 2.
std::size_t left_column_groups(const std::vector<BoardGroup>& groups)
{
    if (groups.empty()) return 0;
    // Height in lines: one for each board, plus one for the heading when the group has a prefix.
    auto weight = [](const BoardGroup& g) { return static_cast<double>(g.boards.size() + (g.prefix ? 1 : 0)); };
    double total = 0;
    for (const BoardGroup& g : groups) total += weight(g);
    const double half = total / 2;
    double left = weight(groups[0]);
    std::size_t k = 1;
    while (k < groups.size()) {
        const double next = left + weight(groups[k]);
        // The strict comparison gives a tie to the left column: with weights 1 and 2, half is 1.5
        // and both distances are 1.5 for 3 and 0.5 for 1, so it stops, while two weights of 0
        // would not.
        if (std::abs(next - half) > std::abs(left - half)) break;
        left = next;
        ++k;
    }
    return k;
}

// A chosen id that is no longer in the list falls back to the first board. An empty list also
// gives 0, so callers must check for boards before they index with the result.
std::size_t current_board(const std::vector<social::BoardDef>& boards, const std::optional<std::string>& chosen)
{
    if (chosen)
        for (std::size_t i = 0; i < boards.size(); ++i)
            if (boards[i].id == *chosen) return i;
    return 0;
}

std::string reset_text(std::int64_t seconds_left)
{
    // A reset time already past counts as zero and reads "within the hour".
    const std::int64_t s = std::max<std::int64_t>(seconds_left, 0);
    if (s < 3600) return "within the hour";
    if (s < 86400) return fmt::format("in {} h", s / 3600);
    // Hours are cut down but days are rounded up: 7199 seconds gives "in 1 h", 86401 gives "in 2
    // days".
    return fmt::format("in {} days", (s + 86399) / 86400);
}

std::string footer_text(const social::BoardPage& top, bool this_week, std::int64_t now)
{
    std::string players;
    // A total of 0 leaves the text empty, so the footer then holds the reset time alone or
    // nothing.
    if (top.total == 1) players = "1 player";
    else if (top.total != 0) players = score_text(social::BoardFormat::Plain, top.total) + " players";
    if (!this_week || !top.resets_at) return players;
    std::string reset = "Resets " + reset_text(*top.resets_at - std::max<std::int64_t>(now, 0));
    return players.empty() ? reset : players + " · " + reset;
}

ExtraBlock extra_block(const social::BoardPage& top, const std::optional<social::BoardPage>& around)
{
    ExtraBlock block;
    const std::optional<std::int64_t> last =
        top.entries.empty() ? std::nullopt : std::optional<std::int64_t>(top.entries.back().rank);
    // Without a top page the floor is 0, so around-me entries from rank 1 on are kept.
    const std::int64_t floor = last.value_or(0);
    if (around)
        for (const social::BoardEntry& entry : around->entries)
            if (entry.rank > floor) block.rows.push_back(entry);
    // The user's own entry is a fallback for when no around-me row was left, and it is added only
    // if it ranks below the top page, since otherwise it would be shown twice.
    if (block.rows.empty() && top.me && last && top.me->rank > *last) block.rows.push_back(*top.me);
    // Compares the rank that would follow directly with the first extra row: after rank 10, a row
    // at 11 needs no separator and a row at 12 does. It looks at the front row only, so it relies
    // on the around-me entries being in rank order.
    if (!block.rows.empty()) block.separator = (last ? *last + 1 : 1) < block.rows.front().rank;
    return block;
}

// ---- lobbies ------------------------------------------------------------------------------

std::string first_word(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = util::decode_utf8(text, pos);
        if (util::is_whitespace(c)) {
            // decode_utf8 moves pos past the character, so start is where the white space begins
            // and the cut leaves it out.
            if (start > 0) return std::string(text.substr(0, start));
            // Leading white space: the first piece is empty; skip to the next non-space.
            std::size_t next = pos;
            while (next < text.size()) {
                std::size_t at = next;
                if (!util::is_whitespace(util::decode_utf8(text, next))) {
                    // Decoding has already stepped past the first character of the word, so next
                    // goes back to its start.
                    next = at;
                    break;
                }
            }
            // The rest is empty or starts with a non-space, so this recursion goes one level deep
            // at most. Text of nothing but white space ends as an empty string.
            return first_word(text.substr(next));
        }
    }
    return std::string(text);
}

namespace {

std::string spaced_key(std::string_view key)
{
    std::string out(key);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

// Looks at decoded code points, not bytes, because UTF-8 continuation bytes overlap the 0x80 to
// 0x9F range and would be mistaken for control characters.
bool has_control(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = util::decode_utf8(text, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

} // namespace

std::optional<std::string> lobby_tag_text(std::string_view key, const json::Value& value)
{
    // A flag shows as its key alone when true and disappears when false, so "ranked": true gives
    // "ranked".
    if (const bool* flag = value.as_bool()) {
        if (!*flag) return std::nullopt;
        return spaced_key(key);
    }
    std::string text;
    if (const auto* u = value.as_unsigned()) text = std::to_string(*u);
    else if (const auto* i = value.as_signed()) text = std::to_string(*i);
    else if (const auto* f = value.as_float()) text = fmt::format("{}", *f);
    else if (const auto* s = value.as_string()) text = *s;
    else return std::nullopt;
    const std::string_view trimmed = util::trim(text);
    // A control character such as a line break inside the value would upset the single-line row,
    // so the whole tag is dropped.
    if (trimmed.empty() || has_control(trimmed)) return std::nullopt;
    return fmt::format("{} {}", spaced_key(key), trimmed);
}

std::string lobby_tags_line(const social::LobbySummary& lobby)
{
    std::string line;
    int count = 0;
    for (const auto& [key, value] : lobby.metadata) {
        auto text = lobby_tag_text(key, value);
        if (!text) continue;
        if (count > 0) line += " · ";
        line += *text;
        // Counts shown tags only, so entries that were left out do not use up the four places.
        if (++count == 4) break;
    }
    return line;
}

std::string lobby_friends_text(const std::vector<social::UserSummary>& friends)
{
    if (friends.empty()) return {};
    const std::string first = first_word(friends[0].display_name);
    if (friends.size() == 1) return fmt::format("{} is in it", first);
    if (friends.size() == 2) return fmt::format("{} and {} are in it", first, first_word(friends[1].display_name));
    return fmt::format("{} and {} other friends are in it", first, friends.size() - 1);
}

bool lobby_has_room(const social::LobbySummary& lobby) { return lobby.member_count < lobby.max_players; }

// The order of the checks decides which reason the user sees: a running job comes before
// everything else in either install state, and a version mismatch comes before a full lobby.
LobbyButton lobby_button(const LobbyApp& app, const social::LobbySummary& lobby)
{
    constexpr std::uint32_t neutral = 0x2C2C32, accent = 0x0074E4, positive = 0x58A028;
    const bool room = lobby_has_room(lobby);
    if (!app.installed_version) {
        // Without an installed version, the lobby's version is not compared, since there is no
        // local one to compare it with.
        if (app.busy_text) return {*app.busy_text, neutral, false, "", LobbyButton::Click::None};
        if (app.needs_install)
            return {"Install & join", accent, room, fmt::format("Install {} and join {}", app.name, lobby.name),
                    room ? LobbyButton::Click::InstallAndJoin : LobbyButton::Click::None};
        return {"Not available", neutral, false, "", LobbyButton::Click::None};
    }
    if (app.busy_text) return {*app.busy_text, neutral, false, "", LobbyButton::Click::None};
    const std::string local = app.dev_user ? std::string("dev") : *app.installed_version;
    // A lobby that states no version accepts any local one. Otherwise the strings must be equal;
    // there is no ordering of older and newer.
    if (!lobby.version.empty() && lobby.version != local)
        return {fmt::format("Needs {}", lobby.version), neutral, false,
                fmt::format("This lobby plays version {}; you have {}", lobby.version, local), LobbyButton::Click::None};
    if (room)
        return {"Join", positive, true, fmt::format("Launch {} into {}", app.name, lobby.name),
                LobbyButton::Click::LaunchAndJoin};
    return {"Full", neutral, false, "", LobbyButton::Click::None};
}

std::string lobby_join_link(const social::LobbySummary& lobby)
{
    // Both conditions are needed: a code held by a lobby of another visibility must not end up in
    // its link, and a code lobby without a code still gets a link from its id.
    const bool with_code = lobby.visibility == social::LobbyVisibility::Code && lobby.code;
    return launcher::format_join_string(lobby.id, with_code ? lobby.code : std::nullopt);
}

} // namespace games
