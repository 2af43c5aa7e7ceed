#pragma once
// The HQ page's texts that follow from numbers: an option's share of the votes, the vote count
// and the time left before a poll closes.

#include <cstdint>
#include <optional>
#include <string>

namespace hq {

// min(max(votes, 0), total) as a share of total, rounded half up; 0 when total ≤ 0.
std::int64_t percentage(std::int64_t votes, std::int64_t total);
// "1 vote" or "{} votes".
std::string votes_text(std::int64_t total);
// "Open until we close it", "Closing now", "Closes in {} min", "Closes in {} h",
// "Closes tomorrow", "Closes in {} days" or "Closes {date}".
std::string close_text(std::optional<std::int64_t> closes_at, std::int64_t now);
// "Closed {date}  ·  {votes}" or "Closed  ·  {votes}" for a result card.
std::string closed_text(std::optional<std::int64_t> closes_at, std::int64_t total);
// "{}%  ·  {}" with the percentage and the option's votes.
std::string counts_text(std::int64_t votes, std::int64_t total);

} // namespace hq
