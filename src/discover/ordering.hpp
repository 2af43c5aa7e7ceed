#pragma once
// The store's rankings and the "NEW & UPDATED" pick. Everything here is a pure computation over
// figures gathered once per frame, so the pages can call it every frame without waiting.
//
// Review and server play figures come from the social hub; callers that have none (no hub, or a
// stopped one) leave them empty and the rules fall back to what is known locally.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/store_sort.hpp"
#include "gitlab/records.hpp"

namespace discover {

// The review counts of one app as the social server sums them.
struct ReviewCounts {
    std::int64_t positive = 0;
    std::int64_t total = 0;
};

// The figures one app is ranked by; one per app of the whole library, in app-list order.
struct OrderFacts {
    std::optional<std::int64_t> played;      // server-wide play seconds; none without a server record
    std::optional<std::int64_t> newest_date; // Unix seconds of the newest dated build
    std::string name;                        // display name
    std::int64_t total = 0;                  // reviews; 0 without a summary
    std::int64_t positive = 0;               // positive reviews; 0 without a summary
    std::uint64_t local_secs = 0;            // the user's own play seconds
};

// What the social hub knows of one app, when it knows anything; left empty while there is no
// active hub.
struct SocialFigures {
    std::optional<std::int64_t> played;
    std::optional<ReviewCounts> reviews;
};

// The build facts the orders and the pick read.
struct BuildSummary {
    std::optional<std::int64_t> newest_date;
    std::optional<std::int64_t> first_published;
    std::string version;

    bool operator==(const BuildSummary&) const = default;
};

enum class Order { First, After, Equal };

// The facts of one app from what is at hand this frame.
OrderFacts order_facts(std::string name, const BuildSummary& builds, std::uint64_t local_secs,
                       const SocialFigures& social = {});

// Lower-cased names by UTF-8 bytes, shorter first on a shared prefix.
Order by_name(const OrderFacts& a, const OrderFacts& b);
// The lower bound of the 95 % Wilson score interval; 0 without reviews.
double wilson_lower_bound(std::int64_t positive, std::int64_t total);
Order by_rating(std::span<const OrderFacts> facts, std::size_t a, std::size_t b);
// `any_played`: at least one app of the whole library has a server play figure.
Order by_plays(std::span<const OrderFacts> facts, bool any_played, std::size_t a, std::size_t b);
Order by_updated(std::span<const OrderFacts> facts, std::size_t a, std::size_t b);
// The keys of the name order: each visible app's lower-cased name with its position in `visible`.
std::vector<std::pair<std::string, std::size_t>> order_keys(std::span<const OrderFacts> facts,
                                                            std::span<const std::size_t> visible);

std::vector<BuildSummary> build_summaries(std::span<const std::vector<gitlab::Build>> apps);

struct NewsBadge {
    enum class Kind { New, Updated, Version };
    Kind kind = Kind::New;
    std::string version; // empty for New

    bool operator==(const NewsBadge&) const = default;
};

inline constexpr std::size_t max_fresh_picks = 6;
inline constexpr std::size_t max_version_picks = 3;

// At most 6 new or freshly updated apps, latest first; with none fresh, the 3 apps with the
// latest dated builds. `now` is Unix seconds.
std::vector<std::pair<std::size_t, NewsBadge>> new_and_updated(std::span<const BuildSummary> summaries,
                                                               std::int64_t now);

std::string badge_text(const NewsBadge& badge);
std::string version_label(std::string_view version);

} // namespace discover

namespace library {

// The build summary of one app from all its published builds.
discover::BuildSummary order_key(std::span<const gitlab::Build> builds);

// Reorders `visible` (app indices in catalogue order) by `sort` and returns it; every order is
// stable, so catalogue order ends every tie.
std::vector<std::size_t>& sort_apps(discover::StoreSort sort, std::span<const discover::OrderFacts> facts,
                                    std::vector<std::size_t>& visible);

} // namespace library
