/*
 * Looks up badges and frames in the loaded catalog, decides whether earned badges unlock a frame,
 * and builds the texts that name them. The lookups are linear scans that return pointers into the
 * catalog's own vectors, and the unlock and text functions build on them. When the catalog lacks a
 * badge, the texts fall back on its id. The readers at the end nest: the catalog's reader uses
 * those of badges and frames, and the badge's uses the tier's.
 */
#include "social/catalog.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

namespace {

// Works from left to right and never searches the inserted text again. The searched text must not
// be empty, or the loop would find the same position forever.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
        out.append(text.substr(from, at - from));
        out.append(with);
    }
    out.append(text.substr(from));
    return out;
}

} // namespace

// The pointer leads into tiers, so it holds only while the badge lives and its tiers stay
// unchanged.
const CatalogTier* CatalogBadge::tier_entry(BadgeTier tier) const
{
    for (const auto& entry : tiers) {
        if (entry.tier == tier) return &entry;
    }
    return nullptr;
}

const CatalogBadge* Catalog::badge(std::string_view id) const
{
    for (const auto& b : badges) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const CatalogFrame* Catalog::frame(std::string_view id) const
{
    for (const auto& f : frames) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// A badge of too low a tier doesn't end the search, as a later entry for the same badge may have a
// higher one. The comparison relies on BadgeTier's values rising with rank.
bool meets(const Unlock& unlock, const std::vector<EarnedBadge>& earned)
{
    for (const auto& badge : earned) {
        if (badge.badge != unlock.badge) continue;
        if (!unlock.tier) return true;
        if (badge.tier && *badge.tier >= *unlock.tier) return true;
    }
    return false;
}

bool Catalog::frame_available(std::string_view frame_id, const std::vector<EarnedBadge>& earned) const
{
    const CatalogFrame* f = frame(frame_id);
    // An id the catalog doesn't list is not available, and that goes for "none" too.
    if (!f) return false;
    return !f->unlock || meets(*f->unlock, earned);
}

std::optional<std::string> Catalog::unlock_text(const CatalogFrame& f) const
{
    if (!f.unlock) return std::nullopt;
    const CatalogBadge* b = badge(f.unlock->badge);
    // Without a catalog entry the id itself is made readable: "night_owl" becomes "night owl".
    const std::string name = b ? b->label : replace_all(f.unlock->badge, "_", " ");
    if (!f.unlock->tier) return fmt::format("Unlock: {}", name);
    return fmt::format("Unlock: {} {}", name, util::ascii_lower(display_word(*f.unlock->tier)));
}

BadgeText featured_badge_text(const BadgeRef& ref, const std::vector<EarnedBadge>* earned, const Catalog* catalog,
                              const AppNames& app_names)
{
    // Earned badges are matched by the full id, while the catalog below is searched by the kind of
    // badge. The tier shown comes from ref in either case.
    if (earned) {
        for (const auto& badge : *earned) {
            if (badge.id == ref.id) return BadgeText{badge.label, ref.tier, described(badge, app_names), badge.earned_at};
        }
    }
    if (catalog) {
        if (const CatalogBadge* b = catalog->badge(ref.badge)) {
            const CatalogTier* entry = ref.tier ? b->tier_entry(*ref.tier) : nullptr;
            // An untiered badge, or a tier the catalog doesn't describe, gets the badge's general
            // description, in which "{app}" is not replaced. The time 0 means no earned time is
            // shown.
            if (!entry) return BadgeText{b->label, ref.tier, b->description, 0};
            // app_names may be an empty function; the app's id then stands in for its name.
            const std::string app = ref.app ? (app_names ? app_names(*ref.app) : *ref.app) : "an app";
            return BadgeText{b->label, ref.tier, replace_all(entry->description, "{app}", app), 0};
        }
    }
    return BadgeText{title_of_badge_id(ref.badge), ref.tier, "", 0};
}

const json::Record<CatalogTier>& catalog_tier_reader()
{
    // Built on the first call; the language makes that safe when several threads call at once. The
    // other readers below work the same way.
    static const auto& reader = *new json::Record<CatalogTier>{"struct CatalogTier", {
        json::required("tier", &CatalogTier::tier, badge_tier_reader()),
        json::defaulted("threshold", &CatalogTier::threshold),
        json::defaulted("unit", &CatalogTier::unit),
        json::defaulted("description", &CatalogTier::description),
    }};
    return reader;
}

const json::Record<CatalogBadge>& catalog_badge_reader()
{
    static const auto& reader = *new json::Record<CatalogBadge>{"struct CatalogBadge", {
        json::required("id", &CatalogBadge::id),
        json::defaulted("label", &CatalogBadge::label),
        json::defaulted("icon", &CatalogBadge::icon),
        json::defaulted("per_app", &CatalogBadge::per_app),
        json::defaulted("description", &CatalogBadge::description),
        json::defaulted("tiers", &CatalogBadge::tiers, json::list(catalog_tier_reader())),
    }};
    return reader;
}

const json::Record<CatalogFrame>& catalog_frame_reader()
{
    static const auto& reader = *new json::Record<CatalogFrame>{"struct CatalogFrame", {
        json::required("id", &CatalogFrame::id),
        json::defaulted("label", &CatalogFrame::label),
        json::optional_defaulted("unlock", &CatalogFrame::unlock, unlock_reader()),
    }};
    return reader;
}

const json::Record<Catalog>& catalog_reader()
{
    static const auto& reader = *new json::Record<Catalog>{"struct Catalog", {
        json::defaulted("version", &Catalog::version),
        json::defaulted("badges", &Catalog::badges, json::list(catalog_badge_reader())),
        json::defaulted("frames", &Catalog::frames, json::list(catalog_frame_reader())),
    }};
    return reader;
}

util::Result<Catalog> read_catalog(std::string_view body) { return json::read(body, catalog_reader()); }

} // namespace social
