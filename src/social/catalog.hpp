#pragma once
// The catalog of every badge that can be earned, with its tiers, and of every avatar frame, with
// the condition that makes it available; and the texts that name badges and locked frames by it.
// Read, never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/achievements.hpp"
#include "social/badges.hpp"
#include "social/enums.hpp"
#include "util/error.hpp"

namespace social {

// One tier of a catalog badge ("struct CatalogTier"): tier required.
struct CatalogTier {
    BadgeTier tier = BadgeTier::Bronze;
    std::int64_t threshold = 0;
    std::string unit;
    std::string description; // "{app}" stands for the badge's app
    bool operator==(const CatalogTier&) const = default;
};

// One kind of badge ("struct CatalogBadge"): id required.
struct CatalogBadge {
    std::string id;
    std::string label;
    std::string icon;
    bool per_app = false;
    std::string description;
    std::vector<CatalogTier> tiers;

    // The first entry for a tier, if any.
    const CatalogTier* tier_entry(BadgeTier tier) const;
    bool operator==(const CatalogBadge&) const = default;
};

// One avatar frame ("struct CatalogFrame"): id required; "none" stands for no frame.
struct CatalogFrame {
    std::string id;
    std::string label;
    std::optional<Unlock> unlock; // none: available to everyone
    bool operator==(const CatalogFrame&) const = default;
};

// The reply of the catalog ("struct Catalog"); no key required.
struct Catalog {
    std::int64_t version = 0;
    std::vector<CatalogBadge> badges;
    std::vector<CatalogFrame> frames; // in the frame picker's order

    // The first entry with an id, if any.
    const CatalogBadge* badge(std::string_view id) const;
    const CatalogFrame* frame(std::string_view id) const;
    // Whether a frame the catalog lists is available to a user with these earned badges.
    bool frame_available(std::string_view frame_id, const std::vector<EarnedBadge>& earned) const;
    // "Unlock: Party Host silver", "Unlock: night owl"; none for a frame without a condition.
    std::optional<std::string> unlock_text(const CatalogFrame& frame) const;
    bool operator==(const Catalog&) const = default;
};

// Whether earned badges meet an unlock condition: one of them is the badge and, when a tier is
// named, has that tier or a higher one (an untiered badge meets no tiered condition).
bool meets(const Unlock& unlock, const std::vector<EarnedBadge>& earned);

// What a featured badge's tooltip shows: a title, the tier beside it, a text below when not
// empty, and for a badge found among the person's earned ones, its earned time ("Earned {}"
// only above 0).
struct BadgeText {
    std::string title;
    std::optional<BadgeTier> tier;
    std::string text;
    std::int64_t earned_at = 0;
    bool operator==(const BadgeText&) const = default;
};

// Names a featured badge from the viewed person's earned badges (null when none are at hand),
// else from the catalog (null while none is loaded), else from its id.
BadgeText featured_badge_text(const BadgeRef& ref, const std::vector<EarnedBadge>* earned, const Catalog* catalog,
                              const AppNames& app_names);

const json::Record<CatalogTier>& catalog_tier_reader();
const json::Record<CatalogBadge>& catalog_badge_reader();
const json::Record<CatalogFrame>& catalog_frame_reader();
const json::Record<Catalog>& catalog_reader();

util::Result<Catalog> read_catalog(std::string_view body);

} // namespace social
