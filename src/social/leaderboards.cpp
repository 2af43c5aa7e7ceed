/*
 * Turns reply bodies into the leaderboard structs and turns scores into text. Each reader is a
 * table that pairs a JSON key with a struct field, and the larger readers are built from the
 * smaller ones: a page reads its board through board_def_reader and its rows through
 * board_entry_reader. The read functions at the end hand a body to the outermost reader for that
 * reply. score_text shares nothing with the readers and works from the score and format alone.
 */
#include "social/leaderboards.hpp"

#include <fmt/format.h>

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

namespace {

// The magnitude of a score, also of the lowest one, whose negation does not fit.
std::uint64_t magnitude(std::int64_t score)
{
    // Unsigned subtraction wraps by definition: -5 converts to 2^64 - 5, and 0 minus that is 5
    // again. Negating the signed value instead would overflow for INT64_MIN.
    return score < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(score) : static_cast<std::uint64_t>(score);
}

std::string grouped(std::int64_t score)
{
    const std::string digits = fmt::format("{}", magnitude(score));
    std::string out = score < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that holds at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        // The test for i != 0 keeps 123456 from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::string score_text(std::int64_t score, BoardFormat format)
{
    switch (format) {
    case BoardFormat::Count: return fmt::format("{}", score);
    case BoardFormat::TimeMs: {
        // Clamped first, since the remainders below would carry a minus sign of their own for a
        // negative time.
        const std::int64_t ms = score < 0 ? 0 : score;
        // Minutes are not carried into hours, so 3600000 shows as 60:00.000.
        return fmt::format("{}:{:02}.{:03}", ms / 60000, ms / 1000 % 60, ms % 1000);
    }
    case BoardFormat::Plain: break;
    }
    return grouped(score);
}

const json::Record<BoardDef>& board_def_reader()
{
    // The table is built on the first call; a function-local static is initialised once even when
    // two threads arrive together.
    static const auto& reader = *new json::Record<BoardDef>{"struct BoardDef", {
        json::required("id", &BoardDef::id),
        json::defaulted("name", &BoardDef::name),
        json::defaulted("format", &BoardDef::format, board_format_reader()),
        json::defaulted("reset", &BoardDef::reset),
    }};
    return reader;
}

const json::Record<Boards>& boards_reader()
{
    static const auto& reader = *new json::Record<Boards>{"struct Boards", {
        json::defaulted("boards", &Boards::boards, json::list(board_def_reader())),
    }};
    return reader;
}

const json::Record<BoardEntry>& board_entry_reader()
{
    static const auto& reader = *new json::Record<BoardEntry>{"struct BoardEntry", {
        json::required("rank", &BoardEntry::rank),
        json::required("user", &BoardEntry::user, user_summary_reader()),
        json::required("score", &BoardEntry::score),
        json::defaulted("at", &BoardEntry::at),
    }};
    return reader;
}

const json::Record<BoardPage>& board_page_reader()
{
    static const auto& reader = *new json::Record<BoardPage>{"struct BoardPage", {
        json::required("board", &BoardPage::board, board_def_reader()),
        json::defaulted("period", &BoardPage::period),
        json::optional_defaulted("resets_at", &BoardPage::resets_at),
        json::defaulted("entries", &BoardPage::entries, json::list(board_entry_reader())),
        json::optional_defaulted("me", &BoardPage::me, board_entry_reader()),
        json::defaulted("total", &BoardPage::total),
    }};
    return reader;
}

const json::Record<Rank>& rank_reader()
{
    static const auto& reader = *new json::Record<Rank>{"struct Rank", {
        json::required("app", &Rank::app),
        json::required("board", &Rank::board),
        json::defaulted("name", &Rank::name),
        json::defaulted("format", &Rank::format, board_format_reader()),
        json::required("rank", &Rank::rank),
        json::defaulted("score", &Rank::score),
    }};
    return reader;
}

const json::Record<RanksReply>& ranks_reply_reader()
{
    static const auto& reader = *new json::Record<RanksReply>{"struct RanksReply", {
        json::defaulted("ranks", &RanksReply::ranks, json::list(rank_reader())),
    }};
    return reader;
}

util::Result<Boards> read_boards(std::string_view body) { return json::read(body, boards_reader()); }
util::Result<BoardPage> read_board_page(std::string_view body) { return json::read(body, board_page_reader()); }
util::Result<RanksReply> read_ranks(std::string_view body) { return json::read(body, ranks_reply_reader()); }

} // namespace social
