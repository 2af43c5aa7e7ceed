#pragma once
// Holding notices while the user is busy (do-not-disturb), and what comes back when they stop
// being busy: the held notice itself, or one "Busy" card that sums several up. Also the words
// with which a list of notices is summed up.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "social/people.hpp"
#include "toasts/stack.hpp"

namespace notices {

using Notice = toasts::Notice;

inline constexpr std::size_t MAX_HELD = 50;

// Keeps a notice for later: one per key (a newer one replaces the older), at most 50, the oldest
// dropped first. A Busy notice is taken apart into the notices it holds.
void hold(std::vector<Notice>& held, Notice notice);

// On becoming busy: the shown cards' notices are held and their cards go at once. Cards already
// leaving, the launcher's own problem cards and, with `invites_through`, lobby invites stay.
void hold_shown_cards(toasts::NoticeStack& stack, std::vector<Notice>& held, bool invites_through);

// What the hub knows now of the things held notices are about.
struct StillPending {
    std::set<std::string> invites;          // pending lobby invite ids
    std::optional<social::Friends> friends; // none: not loaded (every list counts as empty)
};

// On ending busy: the held notices still worth showing, lobby invites last, as the one notice to
// show: the notice itself when one is left, a Busy notice holding them when several are.
std::optional<Notice> comeback(std::vector<Notice> held, const StillPending& pending);

// "2 invites", "1 friend request", … for the counted kinds present, in a fixed order.
std::vector<std::string> count_phrases(const std::vector<Notice>& notices);
// The phrases joined with ", ".
std::string summary_line(const std::vector<Notice>& notices);

} // namespace notices
