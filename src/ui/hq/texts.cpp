/*
 * Formats vote counts and poll deadlines as display strings and keeps no state. closed_text and
 * counts_text build on votes_text and percentage, and dates come from playtime::date_text;
 * close_text picks its wording by the whole seconds left.
 */
#include "ui/hq/texts.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "playtime/texts.hpp"

namespace hq {

// Half of total is added before dividing: 1 of 3 gives (100 + 1) / 3 = 33, 2 of 3 gives (200 + 1)
// / 3 = 67.
std::int64_t percentage(std::int64_t votes, std::int64_t total)
{
    if (total <= 0) return 0;
    const std::int64_t v = std::clamp<std::int64_t>(votes, 0, total);
    // In 128 bits: votes × 100 must not overflow for huge counts.
    const __int128 share = (static_cast<__int128>(v) * 100 + total / 2) / total;
    return static_cast<std::int64_t>(share);
}

std::string votes_text(std::int64_t total)
{
    return total == 1 ? std::string("1 vote") : fmt::format("{} votes", total);
}

std::string close_text(std::optional<std::int64_t> closes_at, std::int64_t now)
{
    if (!closes_at) return "Open until we close it";
    std::int64_t r = 0;
    // An overflowing difference saturates toward its true sign, so the tests below still pick the
    // right end.
    if (__builtin_sub_overflow(*closes_at, now, &r))
        r = *closes_at > now ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    if (r < 60) return "Closing now";
    // Divisions truncate: 7199 s left reads "Closes in 1 h".
    if (r < 3600) return fmt::format("Closes in {} min", r / 60);
    if (r < 86400) return fmt::format("Closes in {} h", r / 3600);
    if (r < 172800) return "Closes tomorrow";
    if (r < 1209600) return fmt::format("Closes in {} days", r / 86400);
    return fmt::format("Closes {}", playtime::date_text(*closes_at));
}

std::string closed_text(std::optional<std::int64_t> closes_at, std::int64_t total)
{
    const std::string closed = closes_at ? fmt::format("Closed {}", playtime::date_text(*closes_at)) : "Closed";
    return fmt::format("{}  ·  {}", closed, votes_text(total));
}

std::string counts_text(std::int64_t votes, std::int64_t total)
{
    return fmt::format("{}%  ·  {}", percentage(votes, total), votes);
}

} // namespace hq
