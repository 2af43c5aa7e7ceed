#pragma once
// What the achievement pages say and in which order they show things: the display order, the
// fold of a long grid, the progress, rarity and percent texts. The desktop notice of an unlock
// (achievements::unlock_notice_text) is the launcher's own, in main/unlock_notice.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct Achievement;
struct AppAchievements;
} // namespace social

namespace achievements {

// Locked with a target above 0: progress clamped to 0..target over target.
std::optional<double> fraction(const social::Achievement& a);

// Unlocked (newest unlock first, dated before undated), in progress (larger fraction first),
// other visible locked, hidden locked; otherwise the server's order.
std::vector<social::Achievement> display_order(const social::AppAchievements& list);

// Grid columns for a section width: (width + 8) / 244, 1 to 3.
int grid_columns(float width);
// How many tiles a grid shows: all, unless folded and at least 2 would be hidden; then 2 × columns,
// at least 4.
std::size_t shown_count(std::size_t count, int columns, bool expanded);
// Whether the grid has the "Show all {}" / "Show fewer" button.
bool has_fold_button(std::size_t count, int columns);

// "1,234,567", "-12".
std::string group_digits(std::int64_t n);
// "{progress} / {target}" for a locked achievement with a target; none otherwise.
std::optional<std::string> progress_text(const social::Achievement& a);
// "0%", "<0.1%", "2.5%", "3%", "12%".
std::string percent_text(double p);
// "Unlocked by {} of players", "You're the first to unlock this", "No one has unlocked this yet".
std::string unlock_rate_text(const social::Achievement& a);

} // namespace achievements
