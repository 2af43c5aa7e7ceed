#pragma once
// Small pieces of logic that other pages hand to their list and layout code: the heat map's week
// rows, a profile's "Mastery" items, the keep-test for a pad's saved layout lines and the game
// page's body under its header.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ui/stats/report.hpp"

namespace stats {

// Seven days, Monday first: seconds played, none for a day after today.
using WeekRow = std::array<std::optional<std::uint64_t>, 7>;

// `weeks` rows ending with the one that starts on `monday` (this week), oldest first.
std::vector<WeekRow> heat_map_weeks(const PlayReport& report, std::int64_t monday, int weeks);
// This week's Monday for a day number: today − ((today + 3) mod 7).
std::int64_t monday_of(std::int64_t day);

} // namespace stats

namespace profile {

// The first character upper-cased (full Unicode), the rest unchanged.
std::string capitalize_first(std::string_view text);
inline std::string capitalize_first(const std::string& text) { return capitalize_first(std::string_view(text)); }
// A track without a name gives an empty text.
inline std::string capitalize_first(const std::optional<std::string>& text)
{
    return text ? capitalize_first(std::string_view(*text)) : std::string();
}

// Up to three "<Name> <level>" items of the tracks above level 1, in the given (page) order.
// Tracks are any records with `name` and `level`.
template <class Tracks>
std::vector<std::string> mastery_items(const Tracks& tracks)
{
    std::vector<std::string> items;
    for (const auto& track : tracks) {
        if (items.size() == 3) break;
        if (track.level <= 1) continue;
        items.push_back(fmt::format("{} {}", capitalize_first(track.name), track.level));
    }
    return items;
}

} // namespace profile

namespace controllers {

// False for a saved mapping line of this pad (first field, trimmed, equal ignoring ASCII case).
bool line_is_other_pad(std::string_view pad_id, std::string_view line);

} // namespace controllers

namespace games {

// 40.5 px below the header, then `body` in a child area of the page.
void app_page_body(const std::function<void()>& body);

} // namespace games
