/*
 * Covers earned badges, the shorter references made from them, and the text and colours they are
 * shown with. Each text in the two presence tables is read twice, once directly and once through
 * json::any and read_buffered, and both paths must agree with the same expected verdict. The later
 * tests call the naming functions on structs and strings built in place, with no JSON involved.
 */
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "social/badges.hpp"

namespace {

using social::BadgeRef;
using social::BadgeTier;
using social::EarnedBadge;

// The one verdict is checked against both the direct and the buffered read.
struct BadgesCase {
    const char* text;
    bool reads;
};

TEST(BadgeRead, EarnedBadgePresences)
{
    // Only id and badge are required. app, tier and board take null, while label, description,
    // icon and earned_at may be absent but not null. Tier words must match exactly in lower case,
    // and an empty one is refused instead of meaning no tier. In the array row, null fills the
    // place of app so that "gold" lands on tier.
    const BadgesCase cases[] = {
        {R"({"id": "e1", "badge": "host"})", true},
        {R"({"badge": "host"})", false},
        {R"({"id": "e1"})", false},
        {R"({"id": "e1", "badge": "host", "app": null, "tier": null, "board": null})", true},
        {R"({"id": "e1", "badge": "host", "tier": "silver"})", true},
        {R"({"id": "e1", "badge": "host", "tier": "Silver"})", false},
        {R"({"id": "e1", "badge": "host", "tier": ""})", false},
        {R"({"id": "e1", "badge": "host", "tier": 1})", false},
        {R"({"id": "e1", "badge": "host", "label": null})", false},
        {R"({"id": "e1", "badge": "host", "description": null})", false},
        {R"({"id": "e1", "badge": "host", "icon": null})", false},
        {R"({"id": "e1", "badge": "host", "earned_at": null})", false},
        {R"({"id": "e1", "badge": "host", "earned_at": -5})", true},
        {R"({"id": "e1", "badge": "host", "earned_at": 1.5})", false},
        {R"({"id": "e1", "badge": "host", "earned_at": 9223372036854775808})", false},
        {R"({"id": "e1", "badge": "host", "badge": "host"})", false},
        {R"({"id": "e1", "badge": "host", "new_key": {"a": [1, 2, {"b": "c"}]}})", true},
        {R"(["e1", "host", null, "gold", "Host"])", true},
        {R"(["e1"])", false},
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::earned_badge_reader());
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
        // The buffered reader accepts and refuses the same.
        auto value = json::read(c.text, json::any);
        // Refused texts must still parse as plain JSON, or the buffered check would have nothing
        // to read. The generic value must therefore keep a repeated key and an integer beyond 64
        // signed bits in a form that lets the reader refuse them.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(bool(json::read_buffered(*value, social::earned_badge_reader())), c.reads) << c.text;
    }
}

TEST(BadgeRead, BadgeRefPresences)
{
    // A reference has fewer keys than an earned badge, so a label of the wrong type is skipped
    // here like any unknown key. A repeated tier fails even though both values are equal.
    const BadgesCase cases[] = {
        {R"({"id": "e1", "badge": "host"})", true},
        {R"({"id": "e1"})", false},
        {R"({"badge": "host"})", false},
        {R"({"id": "e1", "badge": "host", "icon": null})", false},
        {R"({"id": "e1", "badge": "host", "tier": "gold", "app": "g", "board": null})", true},
        {R"({"id": "e1", "badge": "host", "tier": "bronze", "tier": "bronze"})", false},
        {R"({"id": "e1", "badge": "host", "tier": "copper"})", false},
        {R"({"id": "e1", "badge": "host", "label": 5})", true}, // not a key of a reference
    };
    for (const auto& c : cases) {
        auto read = json::read(c.text, social::badge_ref_reader());
        EXPECT_EQ(bool(read), c.reads) << c.text << (read ? "" : ": " + read.error().to_string());
        auto value = json::read(c.text, json::any);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(bool(json::read_buffered(*value, social::badge_ref_reader())), c.reads) << c.text;
    }
    auto list = json::read(R"([{"id": "b", "badge": "x"}, {"id": "a", "badge": "y", "tier": "gold"}])",
                           json::list(social::badge_ref_reader()));
    ASSERT_TRUE(list);
    // The nullopt holds the place of app, which comes before tier; entries stay in the order of
    // the text.
    EXPECT_EQ(*list, (std::vector<BadgeRef>{{"b", "x"}, {"a", "y", std::nullopt, BadgeTier::Gold}}));
}

TEST(BadgeRead, DefaultsAndTheReferenceOfAnEarnedBadge)
{
    auto bare = social::read_earned_badge(R"({"badge": "host", "id": "e1"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (EarnedBadge{.id = "e1", .badge = "host"}));
    // An empty label gives an empty display name; it does not fall back to the badge id.
    EXPECT_EQ(bare->display_name(), "");

    auto full = social::read_earned_badge(R"({"id": "e2", "badge": "night_owl", "app": "cosmo", "tier": "gold",
        "label": "Night Owl", "description": "Played late", "icon": "moon", "earned_at": 1700000000,
        "board": "laps"})");
    ASSERT_TRUE(full) << full.error().to_string();
    EXPECT_EQ(*full, (EarnedBadge{"e2", "night_owl", "cosmo", BadgeTier::Gold, "Night Owl", "Played late", "moon",
                                  1700000000, "laps"}));
    // The reference keeps icon and board but drops label, description and earned_at.
    EXPECT_EQ(social::badge_ref_of(*full), (BadgeRef{"e2", "night_owl", "cosmo", BadgeTier::Gold, "moon", "laps"}));
}

TEST(BadgeNames, DisplayNamesWordsAndColours)
{
    struct NameCase {
        std::optional<BadgeTier> tier;
        const char* name;
    };
    // The label is the base of the name and the tier word is added in lower case; without a tier
    // there are no brackets. The id night_owl plays no part.
    const NameCase names[] = {
        {std::nullopt, "Night Owl"},
        {BadgeTier::Bronze, "Night Owl (bronze)"},
        {BadgeTier::Silver, "Night Owl (silver)"},
        {BadgeTier::Gold, "Night Owl (gold)"},
    };
    for (const auto& c : names) {
        EarnedBadge b{.id = "e", .badge = "night_owl", .tier = c.tier, .label = "Night Owl"};
        EXPECT_EQ(b.display_name(), c.name);
    }
    // The word for display is capitalised, unlike the lower-case one used in JSON and in
    // display_name(), so the two are not interchangeable.
    EXPECT_EQ(social::display_word(BadgeTier::Silver), "Silver");
    // The colours are spelled out as literals, so changing one in the code means changing it here
    // too.
    EXPECT_EQ(social::tier_colour(BadgeTier::Bronze), 0xcd8c5cu);
    EXPECT_EQ(social::tier_colour(BadgeTier::Silver), 0xbec8d6u);
    EXPECT_EQ(social::tier_colour(BadgeTier::Gold), 0xecc05cu);
    EXPECT_EQ(social::icon_colour("wrench"), 0x70a0ecu);
    EXPECT_EQ(social::icon_colour("seedling"), 0x7ec676u);
    EXPECT_EQ(social::icon_colour("moon"), 0xb0b6c6u);
    // Tiers must compare by rank, bronze lowest.
    EXPECT_TRUE(BadgeTier::Bronze < BadgeTier::Silver && BadgeTier::Silver < BadgeTier::Gold);
}

TEST(BadgeNames, TitlesFromIds)
{
    // Each underscore becomes a space and only the very first character is raised. In "_x_" that
    // character is the underscore, so the x stays small and the result is " x ".
    const std::pair<const char*, const char*> cases[] = {
        {"night_owl", "Night owl"}, {"host", "Host"}, {"_x_", " x "}, {"", ""}, {"9lives", "9lives"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}, // a first letter of two bytes stays as it is
    };
    for (const auto& [id, title] : cases) EXPECT_EQ(social::title_of_badge_id(id), title) << id;
}

// The id is replaced only as a whole word. A letter, digit, hyphen or underscore next to it blocks
// the replacement, so "cosmo-mod" and "cosmo2" stay, while spaces, commas, full stops and brackets
// let it through.
TEST(BadgeNames, AppNameInDescriptions)
{
    struct FillCase {
        const char* text;
        const char* filled;
    };
    // Looking at the high bit of a neighbouring byte is not enough: an accented letter blocks the
    // replacement, but quotation marks and a dash, also several bytes long, do not. The literals
    // are split after the escapes because a hex escape takes in every hex digit that follows, and
    // the c of "cosmo" is one.
    const FillCase cases[] = {
        {"Reached level 5 in cosmo", "Reached level 5 in Cosmo Racer"},
        {"cosmo", "Cosmo Racer"},
        {"cosmo, then cosmo.", "Cosmo Racer, then Cosmo Racer."},
        {"cosmo-mod and cosmo_2", "cosmo-mod and cosmo_2"},
        {"xcosmo cosmos cosmo2", "xcosmo cosmos cosmo2"},
        {"(cosmo)", "(Cosmo Racer)"},
        {"\xc3\xa9" "cosmo cosmo\xc3\xa9", "\xc3\xa9" "cosmo cosmo\xc3\xa9"}, // letters outside ASCII
        {"\xc2\xab" "cosmo\xc2\xbb \xe2\x80\x94" "cosmo", "\xc2\xab" "Cosmo Racer\xc2\xbb \xe2\x80\x94" "Cosmo Racer"}, // marks
        {"no app here", "no app here"},
    };
    for (const auto& c : cases) EXPECT_EQ(social::fill_app_name(c.text, "cosmo", "Cosmo Racer"), c.filled) << c.text;
    // An app the list lacks shows by its id: nothing changes.
    EXPECT_EQ(social::fill_app_name("Reached level 5 in cosmo", "cosmo", "cosmo"), "Reached level 5 in cosmo");

    // Unknown ids come back unchanged, so replacing the id with its name then has no visible
    // effect.
    const social::AppNames names = [](std::string_view id) {
        return id == "cosmo" ? std::string("Cosmo Racer") : std::string(id);
    };
    EarnedBadge b{.id = "e", .badge = "lvl", .app = "cosmo", .description = "Reached level 5 in cosmo"};
    EXPECT_EQ(social::described(b, names), "Reached level 5 in Cosmo Racer");
    // The lookup returns "other" for this id, so the text stays the same.
    b.app = "other";
    b.description = "Reached level 5 in other";
    EXPECT_EQ(social::described(b, names), "Reached level 5 in other");
    // With no app there is no id to look for, and the description must come back as it is.
    b.app.reset();
    EXPECT_EQ(social::described(b, names), "Reached level 5 in other");
}

} // namespace
