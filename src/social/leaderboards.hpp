#pragma once
// Leaderboards: an app's boards, one page of a board's entries, a user's placings, and how a
// board's scores are shown. Read, never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/enums.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// A score as the board's format shows it: Plain "-1,234" (groups of three), Count "1234567",
// TimeMs "1:05.123" (minutes, seconds, milliseconds; a negative time as "0:00.000").
std::string score_text(std::int64_t score, BoardFormat format);

// One board of an app ("struct BoardDef"): id required.
struct BoardDef {
    std::string id;
    std::string name;
    BoardFormat format = BoardFormat::Plain;
    std::string reset; // only exactly "weekly" means anything

    bool weekly() const { return reset == "weekly"; }
    bool operator==(const BoardDef&) const = default;
};

// The reply of an app's boards ("struct Boards").
struct Boards {
    std::vector<BoardDef> boards;
    bool operator==(const Boards&) const = default;
};

// One row of a board ("struct BoardEntry"): rank, user and score required.
struct BoardEntry {
    std::int64_t rank = 0; // 1 for the best
    UserSummary user;
    std::int64_t score = 0;
    std::int64_t at = 0;
    bool operator==(const BoardEntry&) const = default;
};

// One page of a board ("struct BoardPage"): board required.
struct BoardPage {
    BoardDef board;
    std::string period;
    std::optional<std::int64_t> resets_at;
    std::vector<BoardEntry> entries; // best place first
    std::optional<BoardEntry> me;    // the signed-in user's own entry
    std::int64_t total = 0;          // players with a score; no count shown for 0

    // The user's own entry lies below the last row of the page.
    bool me_below_entries() const { return me && !entries.empty() && me->rank > entries.back().rank; }
    bool operator==(const BoardPage&) const = default;
};

// A user's all-time placing on one board ("struct Rank"): app, board and rank required.
struct Rank {
    std::string app;
    std::string board;
    std::string name;
    BoardFormat format = BoardFormat::Plain;
    std::int64_t rank = 0;
    std::int64_t score = 0;
    bool operator==(const Rank&) const = default;
};

// The reply of a user's placings ("struct RanksReply").
struct RanksReply {
    std::vector<Rank> ranks;
    bool operator==(const RanksReply&) const = default;
};

const json::Record<BoardDef>& board_def_reader();
const json::Record<Boards>& boards_reader();
const json::Record<BoardEntry>& board_entry_reader();
const json::Record<BoardPage>& board_page_reader();
const json::Record<Rank>& rank_reader();
const json::Record<RanksReply>& ranks_reply_reader();

util::Result<Boards> read_boards(std::string_view body);
util::Result<BoardPage> read_board_page(std::string_view body);
util::Result<RanksReply> read_ranks(std::string_view body);

} // namespace social
