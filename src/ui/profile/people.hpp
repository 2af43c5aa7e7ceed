#pragma once
// How the profile page shows people and badges: the avatar and presence line of the friends
// pages, plain featured-badge medallions, badge rows and cards, and the count badge of unseen
// comments as a clickable area.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>
#include <string>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace launcher {
struct LibraryEntry;
}
namespace social {
struct UserSummary;
struct EarnedBadge;
struct BadgeRef;
} // namespace social

namespace profile {

// The person's avatar in the square, wearing their frame.
void paint_person(const toolkit::Context& ctx, hub::Hub& hub, ImDrawList* list, ui::Rect rect,
                  const social::UserSummary& user);

struct PresenceLine {
    std::string text;
    ImU32 color = 0;
};
// The presence line of the friends pages: its text and colour.
PresenceLine presence_line(const social::UserSummary& user, const std::vector<launcher::LibraryEntry>& apps);

// A medallion in the badge's tier (or icon) colour.
void paint_medallion(ImDrawList* list, ImVec2 centre, float radius, std::uint32_t rgb);
std::uint32_t badge_rgb(const social::EarnedBadge& badge);
std::uint32_t badge_rgb(const social::BadgeRef& badge);

// One earned badge as a pill: medallion, label and the app's name; hovering shows its text.
ui::Response badge_row(const toolkit::Context& ctx, const social::EarnedBadge& badge, const std::string* detail);
// One earned badge as a card `width` wide.
ui::Response badge_card(const toolkit::Context& ctx, const social::EarnedBadge& badge, float width);

// The round count of unseen comments in a 24 × 24 area at the cursor.
ui::Response count_badge(const toolkit::Context& ctx, std::int64_t count);

} // namespace profile
