// What the leaderboards and lobby cards decide before drawing: score texts, board name splits,
// popup groups and columns, footers, the rows after the top ten, lobby tags and the join button.

#include <gtest/gtest.h>

#include "json/value.hpp"
#include "ui/games/board_logic.hpp"

namespace {

using games::BoardName;
using games::LobbyButton;
using social::BoardFormat;

// A user of 0 means "pick one": the id becomes 1000 plus the rank, 1012 for rank 12, so entries of
// different ranks are different people unless a test says otherwise.
social::BoardEntry entry(std::int64_t rank, std::int64_t user = 0)
{
    social::BoardEntry e;
    e.rank = rank;
    e.user.id = user ? user : 1000 + rank;
    return e;
}

// Fills in only the entries; a test that needs the user's own entry, a total or a reset time sets
// it afterwards.
social::BoardPage page(std::vector<std::int64_t> ranks)
{
    social::BoardPage p;
    for (auto r : ranks) p.entries.push_back(entry(r));
    return p;
}

std::vector<std::int64_t> ranks_of(const std::vector<social::BoardEntry>& rows)
{
    std::vector<std::int64_t> out;
    for (auto& r : rows) out.push_back(r.rank);
    return out;
}

social::BoardDef board(std::string name, std::string reset = "")
{
    social::BoardDef b;
    // The id is copied from the name before the name is moved away.
    b.id = name;
    b.name = std::move(name);
    b.reset = std::move(reset);
    return b;
}

// Plain groups thousands and keeps the sign, Count prints the bare number. Times are minutes,
// seconds and milliseconds: 65123 is 1:05.123, an hour stays 60 minutes instead of gaining a
// field, and a negative time reads as zero.
TEST(BoardTexts, ScoresTimesAndCounts)
{
    struct Case {
        BoardFormat format;
        std::int64_t value;
        const char* text;
    } cases[] = {
        {BoardFormat::Plain, 1234567, "1,234,567"}, {BoardFormat::Plain, -1234, "-1,234"},
        {BoardFormat::Count, 1234, "1234"},         {BoardFormat::TimeMs, -5, "0:00.000"},
        {BoardFormat::TimeMs, 3600000, "60:00.000"}, {BoardFormat::TimeMs, 65123, "1:05.123"},
    };
    for (const Case& c : cases) EXPECT_EQ(games::score_text(c.format, c.value), c.text) << c.value;
}

// The reset is named only for the weekly view, and a total of 0 drops the players part, so both
// can be missing and leave an empty text. Days are rounded up, 86401 seconds to 2 and 86400 to 1.
// A reset 90 seconds away reads "within the hour", and so does one already 50 seconds past.
TEST(BoardTexts, FooterGivesPlayersAndTheWeeklyReset)
{
    const std::int64_t now = 1'000'000;
    struct Case {
        std::int64_t total;
        bool this_week;
        std::optional<std::int64_t> reset_in;
        const char* text;
    } cases[] = {
        {0, true, 90, "Resets within the hour"},
        {1, false, std::nullopt, "1 player"},
        {1500, true, 86401, "1,500 players · Resets in 2 days"},
        {2, true, 86400, "2 players · Resets in 1 days"},
        {2, true, 7200, "2 players · Resets in 2 h"},
        {2, false, 7200, "2 players"},
        {0, false, std::nullopt, ""},
        {3, true, -50, "3 players · Resets within the hour"},
    };
    for (const Case& c : cases) {
        social::BoardPage p;
        p.total = c.total;
        // With no value in the case the page keeps its reset time unset, which is different from a
        // reset that is due now.
        if (c.reset_in) p.resets_at = now + *c.reset_in;
        EXPECT_EQ(games::footer_text(p, c.this_week, now), c.text) << c.total;
    }
}

TEST(BoardRows, TheExtraBlockFollowsTheTopPage)
{
    // A function instead of one shared page, as some of the blocks below add the user's own entry
    // to theirs.
    const auto top10 = [] { return page({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); };
    {
        SCOPED_TRACE("11th: ranks 11 and 12 straight after the top, no separator");
        // Rank 10 is on both pages and must appear once, so it is dropped from the block; 11
        // follows on from 10, so there is no gap to mark.
        auto extra = games::extra_block(top10(), page({10, 11, 12}));
        EXPECT_EQ(ranks_of(extra.rows), (std::vector<std::int64_t>{11, 12}));
        EXPECT_FALSE(extra.separator);
    }
    {
        SCOPED_TRACE("42nd: a separator before 41");
        // Nothing overlaps here, and 41 does not follow 10, so all three rows stay and the gap is
        // marked.
        auto extra = games::extra_block(top10(), page({41, 42, 43}));
        EXPECT_EQ(ranks_of(extra.rows), (std::vector<std::int64_t>{41, 42, 43}));
        EXPECT_TRUE(extra.separator);
    }
    {
        SCOPED_TRACE("12th without the around-me page: the user's own entry");
        auto top = top10();
        // Without the page around the user, the entry carried by the top page is used. Rank 12
        // leaves 11 out, so it needs the separator.
        top.me = entry(12, 42);
        auto extra = games::extra_block(top, std::nullopt);
        ASSERT_EQ(extra.rows.size(), 1u);
        EXPECT_EQ(extra.rows[0].user.id, 42);
        EXPECT_TRUE(extra.separator);
    }
    {
        SCOPED_TRACE("no entries: nothing, even with me");
        auto top = page({});
        // An empty top page gives no extra rows, whatever the user's own entry says.
        top.me = entry(3, 42);
        EXPECT_TRUE(games::extra_block(top, std::nullopt).rows.empty());
    }
}

// Only the first separator splits, so "Time - Level 2 · Hard" keeps the dot in its second half. A
// name stays whole, with no prefix, when the colon has no space after it, when the part in front
// would be empty, or when that part is as long as 27 characters.
TEST(BoardPicker, NamesSplitAtTheEarliestSeparator)
{
    struct Case {
        const char* name;
        BoardName split;
    } cases[] = {
        {"Level 1 · Best time", {"Level 1", "Best time"}},
        {"Time - Level 2 · Hard", {"Time", "Level 2 · Hard"}},
        {"Boss:Time", {std::nullopt, "Boss:Time"}},
        {"A name of twenty-seven char: Time", {std::nullopt, "A name of twenty-seven char: Time"}},
        {" · Time", {std::nullopt, " · Time"}},
        {"Speed", {std::nullopt, "Speed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(games::split_board_name(c.name), c.split) << c.name;
}

// Each group holds pairs of a board's index in the original list and its name without the prefix.
// The index has to survive the grouping: "Coins" is the second of its group but still board 3.
// Named groups follow in the order in which their prefixes first occur.
TEST(BoardPicker, GroupsPutUnprefixedBoardsFirstAndFilterBySearch)
{
    std::vector<social::BoardDef> boards{board("Level 1 · Time"), board("Score"), board("Level 2 · Time"),
                                         board("Level 1 · Coins")};
    auto groups = games::board_matches_search(boards, "");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].prefix, std::nullopt);
    EXPECT_EQ(groups[0].boards, (std::vector<std::pair<std::size_t, std::string>>{{1, "Score"}}));
    EXPECT_EQ(groups[1].prefix, "Level 1");
    EXPECT_EQ(groups[1].boards, (std::vector<std::pair<std::size_t, std::string>>{{0, "Time"}, {3, "Coins"}}));
    EXPECT_EQ(groups[2].prefix, "Level 2");

    // The search ignores case and the spaces around it. Groups left without a match are dropped,
    // so one group remains here and none for "nothing".
    auto coins = games::board_matches_search(boards, "  COINS ");
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].prefix, "Level 1");
    EXPECT_TRUE(games::board_matches_search(boards, "nothing").empty());
}

TEST(BoardPicker, TheLeftColumnTakesGroupsWhileThatNearsHalfTheWeight)
{
    // Each pair says whether a group has a prefix and how many boards it holds. The prefix text is
    // the same throughout, as only its presence adds to the weight.
    auto groups = [](std::vector<std::pair<bool, int>> spec) {
        std::vector<games::BoardGroup> out;
        for (auto [named, count] : spec) {
            games::BoardGroup g;
            if (named) g.prefix = "P";
            for (int i = 0; i < count; ++i) g.boards.emplace_back(i, "b");
            out.push_back(g);
        }
        return out;
    };
    // Weights 5, 1 and 4 (named groups weigh one more): 5 is already half of 10.
    EXPECT_EQ(games::left_column_groups(groups({{false, 5}, {true, 0 + 0}, {true, 3}})), 1u);
    // The same weights without prefixes: the first group reaches 5 of 10, and adding the next
    // would give 6 and move away from half, so one group is taken.
    EXPECT_EQ(games::left_column_groups(groups({{false, 5}, {false, 1}, {false, 4}})), 1u);
    // Weights 2, 3, 5: 2 → 5 reaches half exactly (a tie takes the group).
    EXPECT_EQ(games::left_column_groups(groups({{false, 2}, {false, 3}, {false, 5}})), 2u);
    // A single group goes to the left column, though that puts all the weight there.
    EXPECT_EQ(games::left_column_groups(groups({{false, 9}})), 1u);
}

// The result is an index into the list. An id that is no longer there falls back to the first
// board, just as no choice does.
TEST(BoardPicker, TheCurrentBoardIsTheChosenOneElseTheFirst)
{
    std::vector<social::BoardDef> boards{board("a"), board("b")};
    EXPECT_EQ(games::current_board(boards, std::string("b")), 1u);
    EXPECT_EQ(games::current_board(boards, std::string("gone")), 0u);
    EXPECT_EQ(games::current_board(boards, std::nullopt), 0u);
    // The reset word is compared with its case: "Weekly" does not count as weekly.
    EXPECT_FALSE(board("x", "Weekly").weekly());
    EXPECT_TRUE(board("x", "weekly").weekly());
}

// An empty version asks for none in particular, so the lobby fits whatever version is installed.
// Members and maximum decide whether there is room.
social::LobbySummary lobby(std::uint32_t members, std::uint32_t max, std::string version = "")
{
    social::LobbySummary l;
    l.id = "abcdefghijkm";
    l.name = "Night run";
    l.member_count = members;
    l.max_players = max;
    l.version = std::move(version);
    return l;
}

TEST(LobbyButtons, TheTableFirstMatchWins)
{
    // The first optional is the installed version and the second the text of a job under way. The
    // variants below are copies with one field changed, so each shows what that field alone does.
    games::LobbyApp installed{"Starfall", std::string("1.3"), std::nullopt, false, false};
    games::LobbyApp busy = installed;
    busy.busy_text = "Installing…";
    games::LobbyApp missing{"Starfall", std::nullopt, std::nullopt, true, false};
    games::LobbyApp elsewhere{"Starfall", std::nullopt, std::nullopt, false, false};
    games::LobbyApp busy_missing = missing;
    busy_missing.busy_text = "Downloading 40%";
    games::LobbyApp dev = installed;
    dev.dev_user = true;
    using C = LobbyButton::Click;
    // The order of the checks is what the cases pin down. A busy text comes first, installed or
    // not; next comes an app that is not installed, then a version mismatch, and room last. A full
    // lobby keeps the "Install & join" label, colour and tooltip, but the button is disabled and
    // its click does nothing. 0 of 0 has no free place, so it reads "Full". A development user
    // counts as version "dev" even with 1.3 installed, so a 1.3 lobby is refused and a "dev" lobby
    // fits.
    struct Case {
        const char* name;
        games::LobbyApp app;
        social::LobbySummary lobby;
        LobbyButton want;
    } cases[] = {
        {"busy, not installed", busy_missing, lobby(1, 4), {"Downloading 40%", 0x2C2C32, false, "", C::None}},
        {"can install, room", missing, lobby(1, 4),
         {"Install & join", 0x0074E4, true, "Install Starfall and join Night run", C::InstallAndJoin}},
        {"can install, full", missing, lobby(4, 4),
         {"Install & join", 0x0074E4, false, "Install Starfall and join Night run", C::None}},
        {"not for this machine", elsewhere, lobby(1, 4), {"Not available", 0x2C2C32, false, "", C::None}},
        {"installed, busy", busy, lobby(1, 4), {"Installing…", 0x2C2C32, false, "", C::None}},
        {"other version", installed, lobby(1, 4, "1.2"),
         {"Needs 1.2", 0x2C2C32, false, "This lobby plays version 1.2; you have 1.3", C::None}},
        {"join", installed, lobby(1, 4, "1.3"), {"Join", 0x58A028, true, "Launch Starfall into Night run", C::LaunchAndJoin}},
        {"full", installed, lobby(4, 4), {"Full", 0x2C2C32, false, "", C::None}},
        {"no room at 0 of 0", installed, lobby(0, 0), {"Full", 0x2C2C32, false, "", C::None}},
        {"dev joins dev", dev, lobby(1, 4, "dev"), {"Join", 0x58A028, true, "Launch Starfall into Night run", C::LaunchAndJoin}},
        {"dev and a numbered version", dev, lobby(1, 4, "1.3"),
         {"Needs 1.3", 0x2C2C32, false, "This lobby plays version 1.3; you have dev", C::None}},
    };
    // The whole button is compared, so a wrong colour, tooltip or click fails as surely as a wrong
    // label.
    for (const Case& c : cases) EXPECT_EQ(games::lobby_button(c.app, c.lobby), c.want) << c.name;
}

TEST(LobbyTexts, JoinLinksTagsAndFriends)
{
    auto l = lobby(1, 4);
    l.code = "QX7P";
    l.visibility = social::LobbyVisibility::Code;
    EXPECT_EQ(games::lobby_join_link(l), "ovra://lobby/abcdefghijkm?code=QX7P");
    // The lobby still has its code, but the link carries it only when the visibility is Code.
    l.visibility = social::LobbyVisibility::Friends;
    EXPECT_EQ(games::lobby_join_link(l), "ovra://lobby/abcdefghijkm");

    // Underscores in a key become spaces and a number follows its key. A true value leaves just
    // the key; a false or blank one leaves no tag.
    l.metadata = {{"best_of", json::Value(3)}, {"map", json::Value("  ")}, {"ranked", json::Value(true)},
                  {"voice_chat", json::Value(false)}};
    EXPECT_EQ(games::lobby_tags_line(l), "best of 3 · ranked");
    // Six tags go in, and the line stops after four.
    l.metadata = {{"a", json::Value("1")}, {"b", json::Value("2")}, {"c", json::Value("3")},
                  {"d", json::Value("4")}, {"e", json::Value("5")}, {"f", json::Value("6")}};
    EXPECT_EQ(games::lobby_tags_line(l), "a 1 · b 2 · c 3 · d 4");
    // A text with a control character and a null value both yield no tag.
    EXPECT_FALSE(games::lobby_tag_text("mode", json::Value("bad\x07text")));
    EXPECT_FALSE(games::lobby_tag_text("mode", json::Value()));
    EXPECT_EQ(games::lobby_tag_text("speed", json::Value(1.5)), "speed 1.5");

    // Friends go by the first word of their names. With three, one is named and the others
    // counted; with two, both are named; with one, the verb turns singular. Shrinking the list
    // keeps the earlier names in place.
    std::vector<social::UserSummary> friends(3);
    friends[0].display_name = "Juno Park";
    friends[1].display_name = "Bram";
    friends[2].display_name = "Ilse";
    EXPECT_EQ(games::lobby_friends_text(friends), "Juno and 2 other friends are in it");
    friends.resize(2);
    EXPECT_EQ(games::lobby_friends_text(friends), "Juno and Bram are in it");
    friends.resize(1);
    EXPECT_EQ(games::lobby_friends_text(friends), "Juno is in it");
    // Leading spaces are skipped, and the accented letter comes through whole.
    EXPECT_EQ(games::first_word("  Tomás  Ruiz"), "Tomás");
    EXPECT_EQ(games::first_word("Mae"), "Mae");
}

} // namespace
