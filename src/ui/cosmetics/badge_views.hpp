#pragma once
// The three badge views of the social pages (featured medallions beside a name, badge rows and
// badge cards), each with the badge tooltip on hover; and the avatar-frame unlock rules the
// frame picker and the save check share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "social/badges.hpp"
#include "social/catalog.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace cosmetics {

// What the featured medallions' tooltips name badges by.
struct BadgeContext {
    const std::vector<social::EarnedBadge>* earned = nullptr; // the person's earned badges (may be empty)
    const social::Catalog* catalog = nullptr;                 // none while not loaded
    ResolveApp app_name;                                      // app id → display name
};

// Up to three medallions of radius r from `left_x`, centred on `centre_y`; the row's rectangle.
toolkit::Rect draw_featured_badges(const toolkit::Context& ctx, const std::vector<social::BadgeRef>& featured,
                                   const BadgeContext& context, std::string_view id_salt, float left_x, float centre_y,
                                   float r);
// The tooltip texts of one featured medallion.
struct FeaturedText {
    std::string label;
    std::string description;
    bool earned = false;
    std::int64_t earned_at = 0;
    bool operator==(const FeaturedText&) const = default;
};
FeaturedText featured_text(const social::BadgeRef& ref, const BadgeContext& context);

// One 34 px pill: medallion, label and the detail (the app's name) when given.
ui::Response draw_badge_row(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                            const std::optional<std::string>& detail);
// The width draw_badge_row takes for the badge and detail (for rows that wrap).
float badge_row_width(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                            const std::optional<std::string>& detail);
// One card of `width` × 84: medallion, label, tier word, description in two lines.
ui::Response draw_badge_card(const toolkit::Context& ctx, const social::EarnedBadge& badge, float width);

const social::CatalogFrame* find_frame(const std::vector<social::CatalogFrame>& frames, std::string_view id);
bool frame_unlocked(const std::vector<social::CatalogFrame>& frames, std::string_view id,
                    const std::vector<social::EarnedBadge>& earned);
// "Unlock: {badge}" or "Unlock: {badge} {tier}"; none for a frame without a condition.
std::optional<std::string> unlock_text(const std::vector<social::CatalogBadge>& badges,
                                       const social::CatalogFrame& frame);

} // namespace cosmetics
