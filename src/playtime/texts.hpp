#pragma once
// How the interface says when an app was last played and for how long.

#include <cstdint>
#include <string>

namespace playtime {

// "just now", "{} min ago", "{} h ago", "Yesterday", "{} days ago", then the date.
std::string last_played_text(std::int64_t now, std::int64_t then);
// "1 min" … "59 min", "1 hr", "1.5 hrs", "2 hrs", "10 hrs", "12 hrs".
std::string duration_text(std::uint64_t seconds);
// The UTC calendar date of the Unix time, as "Mar 5, 2026".
std::string date_text(std::int64_t seconds);

} // namespace playtime
