#pragma once
// The badges a user has earned and the references to them a person features beside their name,
// with the texts the interface names them by. Read, never written. The tier enumeration and its
// reader are in social/enums.hpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/enums.hpp"
#include "util/error.hpp"

namespace social {

// "Bronze", "Silver", "Gold".
std::string_view display_word(BadgeTier tier);
// The tier's colour as 0xRRGGBB.
std::uint32_t tier_colour(BadgeTier tier);
// The medallion colour of an untiered badge, by its icon.
std::uint32_t icon_colour(std::string_view icon);

// One badge one user has earned ("struct EarnedBadge"): id and badge required.
struct EarnedBadge {
    std::string id;    // this earned badge; featured badges point to it
    std::string badge; // the kind of badge: a catalog badge's id
    std::optional<std::string> app;
    std::optional<BadgeTier> tier;
    std::string label;
    std::string description;
    std::string icon;
    std::int64_t earned_at = 0; // shown only above 0
    std::optional<std::string> board;

    // The label, and for a tiered badge " ({tier in lower case})": "Night Owl (gold)".
    std::string display_name() const;
    bool operator==(const EarnedBadge&) const = default;
};

// A featured badge ("struct BadgeRef"): id and badge required.
struct BadgeRef {
    std::string id;    // the earned badge's id
    std::string badge; // the kind of badge
    std::optional<std::string> app;
    std::optional<BadgeTier> tier;
    std::string icon;
    std::optional<std::string> board;
    bool operator==(const BadgeRef&) const = default;
};

// The reference a featured earned badge makes.
BadgeRef badge_ref_of(const EarnedBadge& badge);

// The display name of the app with an id: its name in the launcher's app list, or the id itself.
using AppNames = std::function<std::string(std::string_view app_id)>;

// `text` with every whole-word `app_id` replaced by `app_name`; a word boundary is the end of the
// text or a character that is not a letter, a digit, "-" or "_". Unchanged when the name is the id.
std::string fill_app_name(std::string_view text, std::string_view app_id, std::string_view app_name);
// An earned badge's description with its app's display name put in.
std::string described(const EarnedBadge& badge, const AppNames& app_names);
// A badge id as a title: "_" as blanks and the first byte in upper case when it is ASCII
// ("night_owl" gives "Night owl").
std::string title_of_badge_id(std::string_view badge);

// Both readers serve reply bodies and buffered values (json::read_buffered) alike.
const json::Record<EarnedBadge>& earned_badge_reader();
const json::Record<BadgeRef>& badge_ref_reader();

util::Result<EarnedBadge> read_earned_badge(std::string_view body);

} // namespace social
