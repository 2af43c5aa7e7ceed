/*
 * Covers the badge and frame catalog from its JSON form to the texts shown for it. The first tests
 * settle which documents read and what absent keys become. The later ones ask a catalog which
 * frames a set of earned badges opens, how a frame describes its unlock, and what title and text a
 * featured badge gets. Where an id is listed twice the first entry counts, and a person's own
 * earned badge is preferred to the catalog's wording.
 */
#include <gtest/gtest.h>

#include "social/catalog.hpp"

namespace {

using social::BadgeTier;
using social::Catalog;
using social::EarnedBadge;

struct CatalogCase {
    const char* text;
    bool reads;
};

// Numbers must be written as whole numbers, so a threshold of 1.0 fails, and version must fit a
// signed 64-bit number. After the document only white space may follow; a second object is an
// error.
TEST(CatalogRead, Presences)
{
    // Keys may be absent but not null, except a frame's unlock, where null means the same as
    // absent. Badges and frames need an id, a tier entry needs its tier, and an unlock needs its
    // badge. One bad entry fails the whole catalog: an unknown tier such as "platinum" is not
    // skipped.
    const CatalogCase cases[] = {
        {"{}", true},
        {R"({"version": null})", false},
        {R"({"badges": null})", false},
        {R"({"frames": null})", false},
        {R"({"badges": [{"id": "host"}]})", true},
        {R"({"badges": [{"label": "Host"}]})", false},
        {R"({"badges": [{"id": "host", "label": null}]})", false},
        {R"({"badges": [{"id": "host", "icon": null}]})", false},
        {R"({"badges": [{"id": "host", "per_app": null}]})", false},
        {R"({"badges": [{"id": "host", "description": null}]})", false},
        {R"({"badges": [{"id": "host", "tiers": null}]})", false},
        {R"({"badges": [{"id": "host", "tiers": [{"tier": "gold"}]}]})", true},
        {R"({"badges": [{"id": "host", "tiers": [{"tier": "gold"}, {"tier": "platinum"}]}]})", false},
        {R"({"badges": [{"id": "host", "tiers": [{"threshold": 3}]}]})", false},
        {R"({"badges": [{"id": "host", "tiers": [{"tier": "gold", "threshold": null}]}]})", false},
        {R"({"badges": [{"id": "host", "tiers": [{"tier": "gold", "threshold": 1.0}]}]})", false},
        {R"({"badges": [{"id": "host", "tiers": [{"tier": "gold", "unit": null}]}]})", false},
        {R"({"frames": [{"id": "gold"}, {"label": "Forge"}]})", false},
        {R"({"frames": [{"id": "gold", "unlock": null}]})", true},
        {R"({"frames": [{"id": "gold", "label": null}]})", false},
        {R"({"frames": [{"id": "gold", "unlock": {"tier": "gold"}}]})", false},
        {R"({"frames": [{"id": "gold", "unlock": {"badge": "host", "tier": "platinum"}}]})", false},
        {R"({"version": 3, "version": 3})", false},
        {R"({"version": 3, "future": {"deep": [1, [2]]}})", true},
        {R"({"version": 9223372036854775808})", false},
        {R"({} {})", false},
        {"{}  \n", true},
    };
    for (const auto& c : cases) {
        auto read = social::read_catalog(c.text);
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
    }
}

TEST(CatalogRead, DefaultsAndValues)
{
    auto empty = social::read_catalog("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Catalog{});

    // Only the tier is required; the threshold becomes 0 and both texts become empty.
    auto tier = json::read(R"({"tier": "silver"})", social::catalog_tier_reader());
    ASSERT_TRUE(tier);
    EXPECT_EQ(*tier, (social::CatalogTier{BadgeTier::Silver, 0, "", ""}));

    // A record may also be written as an array of its fields in order: the second tier and the
    // second frame use that form, mixed with objects in the same lists.
    auto c = social::read_catalog(R"({"version": 4,
        "badges": [{"id": "host", "label": "Party Host", "icon": "crown", "per_app": true, "description": "Hosts",
                    "tiers": [{"tier": "bronze", "threshold": 1, "unit": "parties", "description": "One in {app}"},
                              ["gold", 10, "parties", "Ten in {app}"]]}],
        "frames": [{"id": "none", "label": "None"}, ["gold", "Gold", {"badge": "host", "tier": "gold"}]]})");
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(c->version, 4);
    // Stops the test on a wrong size, so the indexing below stays in range.
    ASSERT_EQ(c->badges.size(), 1u);
    EXPECT_EQ(c->badges[0].tiers.size(), 2u);
    EXPECT_EQ(c->badges[0].tier_entry(BadgeTier::Gold)->threshold, 10);
    // A tier the badge has no entry for gives a null pointer, so callers have to check before they
    // use it.
    EXPECT_EQ(c->badges[0].tier_entry(BadgeTier::Silver), nullptr);
    ASSERT_EQ(c->frames.size(), 2u);
    EXPECT_EQ(c->frames[1].unlock, (social::Unlock{"host", BadgeTier::Gold}));
}

// The id is made from the badge, "host" giving "e-host", so the two differ and a lookup that mixed
// them up would show.
EarnedBadge earned(const char* badge, std::optional<BadgeTier> tier)
{
    return EarnedBadge{.id = std::string("e-") + badge, .badge = badge, .tier = tier};
}

TEST(CatalogFrames, Availability)
{
    // The id "twice" is listed first with an unlock and then without one, so the two entries would
    // give different answers.
    auto c = social::read_catalog(R"({"frames": [
        {"id": "free"}, {"id": "nulled", "unlock": null},
        {"id": "silver_host", "unlock": {"badge": "host", "tier": "silver"}},
        {"id": "any_host", "unlock": {"badge": "host"}},
        {"id": "twice", "unlock": {"badge": "owl"}}, {"id": "twice"}]})");
    ASSERT_TRUE(c) << c.error().to_string();
    struct Avail {
        const char* frame;
        std::vector<EarnedBadge> earned;
        bool available;
    };
    // A tiered unlock takes that tier or a higher one, so silver opens with silver or gold but not
    // with bronze, nor with a badge that has no tier. One fitting badge among several is enough.
    // An unlock without a tier takes the badge in whatever form. A frame the catalog does not list
    // stays closed whatever was earned.
    const Avail cases[] = {
        {"free", {}, true},
        {"nulled", {}, true},
        {"silver_host", {earned("host", BadgeTier::Gold)}, true},
        {"silver_host", {earned("host", BadgeTier::Silver)}, true},
        {"silver_host", {earned("host", BadgeTier::Bronze)}, false},
        {"silver_host", {earned("host", std::nullopt)}, false},
        {"silver_host", {earned("host", BadgeTier::Bronze), earned("host", BadgeTier::Gold)}, true},
        {"silver_host", {earned("owl", BadgeTier::Gold)}, false},
        {"silver_host", {}, false},
        {"any_host", {earned("host", std::nullopt)}, true},
        {"any_host", {earned("host", BadgeTier::Bronze)}, true},
        {"any_host", {}, false},
        {"twice", {}, false}, // the first entry with the id wins
        {"unlisted", {earned("host", BadgeTier::Gold)}, false},
    };
    for (const auto& a : cases) {
        // The number of earned badges is printed because several cases share a frame name.
        EXPECT_EQ(c->frame_available(a.frame, a.earned), a.available) << a.frame << " " << a.earned.size();
    }
}

TEST(CatalogFrames, UnlockTexts)
{
    // Has no badges, so a title must be made from the id: "night_owl" becomes "night owl", in
    // lower case.
    Catalog without;
    Catalog with;
    with.badges.push_back(social::CatalogBadge{.id = "night_owl", .label = "Night Owl"});
    // A second entry with the same id; the texts below must still use the first label.
    with.badges.push_back(social::CatalogBadge{.id = "night_owl", .label = "Second"});
    with.badges.push_back(social::CatalogBadge{.id = "host", .label = "Party Host"});
    auto frame = [](const char* badge, std::optional<BadgeTier> tier) {
        return social::CatalogFrame{.id = "f", .unlock = social::Unlock{badge, tier}};
    };
    EXPECT_EQ(without.unlock_text(frame("night_owl", BadgeTier::Gold)), "Unlock: night owl gold");
    EXPECT_EQ(with.unlock_text(frame("night_owl", BadgeTier::Gold)), "Unlock: Night Owl gold");
    EXPECT_EQ(with.unlock_text(frame("night_owl", std::nullopt)), "Unlock: Night Owl");
    EXPECT_EQ(with.unlock_text(frame("host", BadgeTier::Silver)), "Unlock: Party Host silver");
    EXPECT_EQ(with.unlock_text(frame("host", BadgeTier::Bronze)), "Unlock: Party Host bronze");
    // A frame without an unlock gives no text at all, not an empty one.
    EXPECT_EQ(with.unlock_text(social::CatalogFrame{.id = "free"}), std::nullopt);
}

TEST(CatalogFrames, FeaturedBadgeTexts)
{
    auto c = social::read_catalog(R"({"badges": [
        {"id": "host", "label": "Party Host", "description": "Hosts parties",
         "tiers": [{"tier": "gold", "description": "Hosted 10 parties in {app}"}]}]})");
    ASSERT_TRUE(c);
    // Gives back the id itself for an app it has no name for.
    const social::AppNames names = [](std::string_view id) {
        return id == "cosmo" ? std::string("Cosmo Racer") : std::string(id);
    };
    using social::BadgeRef;
    using social::BadgeText;
    // With no app to name, the placeholder {app} becomes "an app".
    const BadgeRef gold_no_app{"r1", "host", std::nullopt, BadgeTier::Gold};
    const BadgeRef gold_cosmo{"r1", "host", "cosmo", BadgeTier::Gold};
    const BadgeRef silver{"r1", "host", "cosmo", BadgeTier::Silver};
    const BadgeRef untiered{"r1", "host"};
    const BadgeRef unknown{"r9", "night_owl"};

    EXPECT_EQ(social::featured_badge_text(gold_no_app, nullptr, &*c, names),
              (BadgeText{"Party Host", BadgeTier::Gold, "Hosted 10 parties in an app", 0}));
    EXPECT_EQ(social::featured_badge_text(gold_cosmo, nullptr, &*c, names),
              (BadgeText{"Party Host", BadgeTier::Gold, "Hosted 10 parties in Cosmo Racer", 0}));
    // The catalog has no silver tier, so the badge's own description is used; a badge without a
    // tier gets the same.
    EXPECT_EQ(social::featured_badge_text(silver, nullptr, &*c, names).text, "Hosts parties");
    EXPECT_EQ(social::featured_badge_text(untiered, nullptr, &*c, names).text, "Hosts parties");
    // For a badge the catalog lacks, the title comes from the id with a capital first letter,
    // "Night owl", and the text is empty.
    EXPECT_EQ(social::featured_badge_text(unknown, nullptr, &*c, names), (BadgeText{"Night owl", {}, "", 0}));
    // No catalog at all is allowed: the title is made from the id and the tier is kept.
    EXPECT_EQ(social::featured_badge_text(gold_cosmo, nullptr, nullptr, names), (BadgeText{"Host", BadgeTier::Gold, "", 0}));

    // The viewed person's own earned badge comes first.
    const std::vector<EarnedBadge> mine{{.id = "r1", .badge = "host", .app = "cosmo", .tier = BadgeTier::Gold,
                                         .label = "Host of Hosts", .description = "Ten in cosmo", .earned_at = 99}};
    EXPECT_EQ(social::featured_badge_text(gold_cosmo, &mine, &*c, names),
              (BadgeText{"Host of Hosts", BadgeTier::Gold, "Ten in Cosmo Racer", 99}));
    // The reference is not among the earned badges, so the title falls back to the one made from
    // the id.
    EXPECT_EQ(social::featured_badge_text(unknown, &mine, &*c, names).title, "Night owl");
}

} // namespace
