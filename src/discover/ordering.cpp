/*
 * Ranks store apps and picks the few that get a news badge. Each app's builds are condensed into
 * one summary, order_facts joins that summary with play and review figures, and sort_apps
 * rearranges a list of app indices by pairwise rules over those facts. The indices point straight
 * into the facts, so the span must cover every index in the visible list. The rating, plays and
 * updated rules fall back to the name when their figures tie. The news pick works from the
 * summaries alone.
 */
#include "discover/ordering.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/core.h>

#include "util/text.hpp"

namespace discover {
namespace {

// 30 × 86,400 is 2,592,000; the extra second goes with the strict "<" in new_and_updated, so an
// age of exactly 30 days still counts.
constexpr std::int64_t new_window_secs = 2'592'001;     // at most 30 days
constexpr std::int64_t updated_window_secs = 1'209'601; // at most 14 days

// Callers pass "a before b" and "b before a"; when neither holds the two tie and the caller may
// try its next figure.
Order from_less(bool a_first, bool b_first)
{
    if (a_first) return Order::First;
    if (b_first) return Order::After;
    return Order::Equal;
}

Order larger_first(auto a, auto b) { return from_less(a > b, b > a); }

} // namespace

OrderFacts order_facts(std::string name, const BuildSummary& builds, std::uint64_t local_secs,
                       const SocialFigures& social)
{
    OrderFacts facts;
    facts.played = social.played;
    facts.newest_date = builds.newest_date;
    facts.name = std::move(name);
    // Without a review summary both counts stay 0, which wilson_lower_bound scores as 0.
    if (social.reviews) {
        facts.total = social.reviews->total;
        facts.positive = social.reviews->positive;
    }
    facts.local_secs = local_secs;
    return facts;
}

// Names that differ only in what to_lower folds are Equal here, which leaves their order to the
// stable sort.
Order by_name(const OrderFacts& a, const OrderFacts& b)
{
    // std::string compares by unsigned bytes, which is UTF-8 code point order.
    const int c = util::to_lower(a.name).compare(util::to_lower(b.name));
    return from_less(c < 0, c > 0);
}

// Scores few reviews cautiously: 1 positive of 1 gives about 0.21, while 90 of 100 gives about
// 0.83 and so ranks higher despite the lower share.
double wilson_lower_bound(std::int64_t positive, std::int64_t total)
{
    // Keeps the division by n defined and gives the clamp below a valid range.
    if (total <= 0) return 0.0;
    const auto n = static_cast<double>(total);
    // Holds q within 0 to 1; a larger count would make q * (1 - q) negative and could turn the
    // square root into NaN.
    const auto p = static_cast<double>(std::clamp<std::int64_t>(positive, 0, total));
    const double q = p / n;
    constexpr double z = 1.96;
    // The square of z, 1.96 × 1.96; change the two together.
    constexpr double z2 = 3.8416;
    return (q + z2 / (2 * n) - z * std::sqrt((q * (1 - q) + z2 / (4 * n)) / n)) / (1 + z2 / n);
}

Order by_rating(std::span<const OrderFacts> facts, std::size_t a, std::size_t b)
{
    const OrderFacts& fa = facts[a];
    const OrderFacts& fb = facts[b];
    // strong_order gives doubles a total order, so the sort always gets a consistent comparison.
    const auto scores = std::strong_order(wilson_lower_bound(fa.positive, fa.total),
                                          wilson_lower_bound(fb.positive, fb.total));
    if (scores != 0) return scores > 0 ? Order::First : Order::After;
    if (const Order totals = larger_first(fa.total, fb.total); totals != Order::Equal) return totals;
    return by_name(fa, fb);
}

Order by_plays(std::span<const OrderFacts> facts, bool any_played, std::size_t a, std::size_t b)
{
    const OrderFacts& fa = facts[a];
    const OrderFacts& fb = facts[b];
    // A missing server figure counts as 0, so such an app ties with one the server lists at 0
    // seconds, and the user's own play time decides between them.
    if (any_played) {
        const Order server = larger_first(fa.played.value_or(0), fb.played.value_or(0));
        if (server != Order::Equal) return server;
    }
    if (const Order local = larger_first(fa.local_secs, fb.local_secs); local != Order::Equal) return local;
    return by_name(fa, fb);
}

Order by_updated(std::span<const OrderFacts> facts, std::size_t a, std::size_t b)
{
    const OrderFacts& fa = facts[a];
    const OrderFacts& fb = facts[b];
    // A dated app comes before an undated one; two equal dates, or none on either side, go on to
    // the name.
    if (fa.newest_date && fb.newest_date) {
        if (const Order dates = larger_first(*fa.newest_date, *fb.newest_date); dates != Order::Equal) return dates;
    } else if (fa.newest_date || fb.newest_date) {
        return fa.newest_date ? Order::First : Order::After;
    }
    return by_name(fa, fb);
}

std::vector<std::pair<std::string, std::size_t>> order_keys(std::span<const OrderFacts> facts,
                                                            std::span<const std::size_t> visible)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(visible.size());
    // The second part is the position in `visible`, not the app index. It is unique, so no two
    // keys are equal and a plain sort gives a fixed result.
    for (std::size_t pos = 0; pos < visible.size(); ++pos) keys.emplace_back(util::to_lower(facts[visible[pos]].name), pos);
    return keys;
}

std::vector<BuildSummary> build_summaries(std::span<const std::vector<gitlab::Build>> apps)
{
    std::vector<BuildSummary> out;
    out.reserve(apps.size());
    // One summary per app in the same order, so an index into the result is also the app's index.
    for (const auto& builds : apps) out.push_back(library::order_key(builds));
    return out;
}

std::vector<std::pair<std::size_t, NewsBadge>> new_and_updated(std::span<const BuildSummary> summaries,
                                                               std::int64_t now)
{
    struct Candidate {
        std::size_t app;
        std::int64_t date;
        NewsBadge badge;
    };
    // Differences are taken in 128 bits so dates far in the past or future cannot overflow.
    const auto age = [now](std::int64_t when) { return static_cast<__int128>(now) - when; };

    std::vector<Candidate> picks;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const BuildSummary& s = summaries[i];
        // New is tested first, so an app inside both windows gets only the New badge.
        if (s.first_published && age(*s.first_published) < new_window_secs) {
            // Uses the later of the two dates: an app first published 20 days ago with a build
            // dated 2 days ago is badged New but sorted as 2 days old.
            const std::int64_t date = s.newest_date && *s.newest_date >= *s.first_published ? *s.newest_date
                                                                                           : *s.first_published;
            picks.push_back({i, date, {NewsBadge::Kind::New, {}}});
        } else if (s.newest_date && age(*s.newest_date) < updated_window_secs) {
            picks.push_back({i, *s.newest_date, {NewsBadge::Kind::Updated, s.version}});
        }
    }
    std::size_t keep = max_fresh_picks;
    // Only when nothing is fresh do the latest dated builds fill in, under the smaller limit. Apps
    // without a dated build are passed over, so the result can still be empty.
    if (picks.empty()) {
        keep = max_version_picks;
        for (std::size_t i = 0; i < summaries.size(); ++i)
            if (summaries[i].newest_date)
                picks.push_back({i, *summaries[i].newest_date, {NewsBadge::Kind::Version, summaries[i].version}});
    }
    // Equal dates fall back to the app index, which is unique among the picks, so the unstable
    // sort is still deterministic. It must run before the cut, which keeps the front.
    std::ranges::sort(picks, [](const Candidate& a, const Candidate& b) {
        return a.date != b.date ? a.date > b.date : a.app < b.app;
    });
    if (picks.size() > keep) picks.resize(keep);

    std::vector<std::pair<std::size_t, NewsBadge>> out;
    out.reserve(picks.size());
    for (auto& pick : picks) out.emplace_back(pick.app, std::move(pick.badge));
    return out;
}

std::string badge_text(const NewsBadge& badge)
{
    switch (badge.kind) {
    case NewsBadge::Kind::New: return "NEW";
    case NewsBadge::Kind::Updated: return fmt::format("UPDATED {}", version_label(badge.version));
    case NewsBadge::Kind::Version: return version_label(badge.version);
    }
    return {};
}

// Adds a "v" only to text that starts with a digit and contains a dot: "1.2" becomes "v1.2", while
// "v1.2", "12" and "nightly" stay as they are.
std::string version_label(std::string_view version)
{
    if (!version.empty() && version.front() >= '0' && version.front() <= '9'
        && version.find('.') != std::string_view::npos)
        return fmt::format("v{}", version);
    return std::string(version);
}

} // namespace discover

namespace library {

// The earliest first_published is tracked apart from the newest date, so the two may come from
// different builds.
discover::BuildSummary order_key(std::span<const gitlab::Build> builds)
{
    discover::BuildSummary summary;
    const gitlab::Build* newest = nullptr;
    for (const auto& build : builds) {
        // ">=" so the last of several builds sharing the newest date gives the version.
        if (build.date && (!newest || *build.date >= *newest->date)) newest = &build;
        if (build.first_published && (!summary.first_published || *build.first_published < *summary.first_published))
            summary.first_published = build.first_published;
    }
    if (newest) {
        summary.newest_date = newest->date;
        summary.version = newest->version;
    } else if (!builds.empty()) {
        // With no dated build the first one listed supplies the version, while newest_date stays
        // empty.
        summary.version = builds.front().version;
    }
    return summary;
}

std::vector<std::size_t>& sort_apps(discover::StoreSort sort, std::span<const discover::OrderFacts> facts,
                                    std::vector<std::size_t>& visible)
{
    using discover::Order;
    using discover::StoreSort;
    // Only First counts as "less"; Equal and After both give false, as a strict ordering requires,
    // and stable_sort then keeps tied apps in their incoming order.
    const auto stable_by = [&](auto rule) {
        std::ranges::stable_sort(visible, [&](std::size_t a, std::size_t b) { return rule(a, b) == Order::First; });
    };
    switch (sort) {
    // Featured is the incoming order itself, so nothing moves.
    case StoreSort::Featured: break;
    case StoreSort::TopRated:
        stable_by([&](std::size_t a, std::size_t b) { return discover::by_rating(facts, a, b); });
        break;
    case StoreSort::MostPlayed: {
        // Looks at all facts, not just the visible apps, and is worked out once per sort rather
        // than in each comparison.
        const bool any_played = std::ranges::any_of(facts, [](const auto& f) { return f.played.has_value(); });
        stable_by([&](std::size_t a, std::size_t b) { return discover::by_plays(facts, any_played, a, b); });
        break;
    }
    case StoreSort::RecentlyUpdated:
        stable_by([&](std::size_t a, std::size_t b) { return discover::by_updated(facts, a, b); });
        break;
    case StoreSort::Name: {
        // Each name is lower-cased once; the position breaks ties, so catalogue order holds.
        auto keys = discover::order_keys(facts, visible);
        std::ranges::sort(keys);
        std::vector<std::size_t> sorted;
        sorted.reserve(keys.size());
        // Turns each position back into an app index, so `visible` must stay untouched until this
        // loop is done.
        for (const auto& key : keys) sorted.push_back(visible[key.second]);
        visible = std::move(sorted);
        break;
    }
    }
    return visible;
}

} // namespace library
