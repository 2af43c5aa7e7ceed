#pragma once
// What the reviews section of a game page keeps between frames, per app.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace reviews {

struct ReviewUi {
    enum class Recommend { Unset, Yes, No };
    std::string text;                 // the editor's text
    std::set<std::int64_t> expanded;  // authors whose review text is unfolded
    bool editing = false;             // the editor replaces the own review card
    bool confirm_delete = false;      // "Delete your review?" is asked
    Recommend recommend = Recommend::Unset;
    bool operator==(const ReviewUi&) const = default;
};

// App id → its section's record; a missing one has the defaults.
using SectionStates = std::map<std::string, ReviewUi>;

} // namespace reviews
