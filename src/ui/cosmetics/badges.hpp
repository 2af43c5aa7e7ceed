#pragma once
// Badge medallions: a dark disc tinted with the badge's tier colour, a ring, and a small vector
// icon picked by the badge's icon name (any unknown name draws a star); the badge's hover
// tooltip; and the copy of an earned badge whose description names its app by display name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "social/badges.hpp"
#include "ui/cosmetics/colour.hpp"
#include "ui/toolkit/context.hpp"

namespace cosmetics {

// By tier; an untiered badge by its icon ("wrench" blue, "seedling" green, others grey).
Rgba tier_colour(std::optional<social::BadgeTier> tier, std::string_view icon);
// "Bronze", "Silver", "Gold".
std::string_view tier_word(social::BadgeTier tier);

// The medallion of radius R centred at (x, y), its icon included.
void paint_badge(ImDrawList* list, std::string_view icon, std::optional<social::BadgeTier> tier, ImVec2 centre,
                 float radius);
// The icon alone in colour a at size s (the trophy of achievement tiles, for one).
void paint_badge_icon(ImDrawList* list, std::string_view icon, Rgba colour, ImVec2 centre, float size);

// Points i0..i1 of n divisions of the arc from a0 to a1.
std::vector<ImVec2> arc_points(ImVec2 centre, float radius, double a0, double a1, int n, int i0, int i1);

// A copy of the badge whose description has every whole-word occurrence of its app id replaced
// by resolve(app id). A badge without an app, with an empty app id, or whose app resolves to its
// own id is copied unchanged.
using ResolveApp = std::function<std::string(std::string_view app_id)>;
social::EarnedBadge fill_app_name(const social::EarnedBadge& badge, const ResolveApp& resolve);

// The body of a badge's hover tooltip: the title row, the description, and "Earned {date}".
void earned_tooltip(const toolkit::Context& ctx, std::string_view label, std::optional<social::BadgeTier> tier,
                    std::string_view description, bool earned, std::int64_t earned_at);
void tooltip_title(const toolkit::Context& ctx, std::string_view label, std::optional<social::BadgeTier> tier);

} // namespace cosmetics
