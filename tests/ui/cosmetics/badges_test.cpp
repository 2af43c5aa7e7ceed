// Badge medallions, icons, the description with the app's name, the featured medallions'
// tooltip texts and geometry, badge rows, and the frame unlock rules and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "social/catalog.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using social::BadgeTier;

// Label, icon and time are the same for each badge made here, so a test that finds "Label" or
// 1740906851 in a result knows it came from an earned badge and not from the catalogue.
social::EarnedBadge earned(std::string id, std::string badge, std::optional<BadgeTier> tier,
                           std::optional<std::string> app = std::nullopt, std::string description = "")
{
    social::EarnedBadge b;
    b.id = std::move(id);
    b.badge = std::move(badge);
    b.tier = tier;
    b.app = std::move(app);
    b.description = std::move(description);
    b.label = "Label";
    b.icon = "trophy";
    b.earned_at = 1740906851;
    return b;
}

// A tier decides the colour whatever the icon: a bronze badge with a wrench is bronze, while the
// same wrench without a tier is blue. The trophy is likewise gold under the gold tier and grey
// without one.
TEST(TierColour, ByTierElseByIcon)
{
    EXPECT_EQ(cosmetics::tier_colour(BadgeTier::Bronze, "wrench"), cosmetics::rgb(0xcd8c5c));
    EXPECT_EQ(cosmetics::tier_colour(BadgeTier::Silver, ""), cosmetics::rgb(0xbec8d6));
    EXPECT_EQ(cosmetics::tier_colour(BadgeTier::Gold, "trophy"), cosmetics::rgb(0xecc05c));
    EXPECT_EQ(cosmetics::tier_colour(std::nullopt, "wrench"), cosmetics::rgb(0x70a0ec));
    EXPECT_EQ(cosmetics::tier_colour(std::nullopt, "seedling"), cosmetics::rgb(0x7ec676));
    EXPECT_EQ(cosmetics::tier_colour(std::nullopt, "trophy"), cosmetics::rgb(0xb0b6c6));
}

TEST(FillAppName, ReplacesWholeWordsOfTheAppIdOnly)
{
    // An unknown id comes back unchanged, so replacing "gone" by its name leaves the text as it
    // was.
    const cosmetics::ResolveApp names = [](std::string_view id) {
        return id == "chess" ? std::string("Chess Club") : std::string(id);
    };
    struct Case {
        std::optional<std::string> app;
        std::string description, expected;
    };
    // A match counts if neither side is glued to more of a word. Spaces, brackets and the ends of
    // the text separate; digits, hyphens and letters do not, and accented letters count as letters
    // although they take several bytes in UTF-8.
    const std::vector<Case> cases = {
        {"chess", "Won 10 games of chess", "Won 10 games of Chess Club"},
        {"chess", "chess2, chess-night and mychess", "chess2, chess-night and mychess"},
        {"chess", "(chess)", "(Chess Club)"},
        {"chess", "chess and chess", "Chess Club and Chess Club"},
        {"chess", "échess chessé", "échess chessé"},
        {"gone", "Played gone", "Played gone"}, // not in the list: the name is the id
        {std::nullopt, "Won at chess", "Won at chess"},
        // An empty app id names no app; the text is kept as it is.
        {"", "Won at chess", "Won at chess"},
    };
    for (const Case& c : cases) {
        const auto badge = earned("e", "b", std::nullopt, c.app, c.description);
        const auto filled = cosmetics::fill_app_name(badge, names);
        EXPECT_EQ(filled.description, c.expected) << c.description;
        // The replacement is limited to the description; the label passes through as it was.
        EXPECT_EQ(filled.label, badge.label);
    }
    // Matches never overlap: after a match glued to a letter the search resumes past it.
    const cosmetics::ResolveApp dotted = [](std::string_view) { return std::string("N"); };
    // In "ax.x.x" the id "x.x" is found at index 1, right after the letter a, and is rejected. The
    // search goes on at index 4, where just ".x" is left. Resuming one character further instead
    // would find a second "x.x" at index 3 and change the text.
    EXPECT_EQ(cosmetics::fill_app_name(earned("e", "b", {}, "x.x", "ax.x.x"), dotted).description, "ax.x.x");
}

TEST(ArcPoints, StepsFromTheFirstToTheLastIndex)
{
    // Half a turn in two steps around (10, 10) with radius 2 gives the angles 0, π/2 and π, so the
    // points are (12, 10), (10, 12) and (8, 10). The last index is included, hence three points
    // for two steps.
    const auto points = cosmetics::arc_points(ImVec2(10, 10), 2, 0, 3.14159265, 2, 0, 2);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[0].x, 12, 1e-4);
    EXPECT_NEAR(points[1].y, 12, 1e-4);
    EXPECT_NEAR(points[2].x, 8, 1e-4);
}

// Gives the drawing tests a headless frame with the fonts installed, and a way to look at the raw
// vertices of a single icon.
struct BadgeDraw : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};

    // The vertices one call put on the list.
    std::vector<ImDrawVert> icon(std::string_view name, float size)
    {
        std::vector<ImDrawVert> out;
        ui.frame([&](const toolkit::Context&) {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            // The list may already hold vertices, so the ones belonging to the icon are those
            // added from this count on.
            const int v0 = list->VtxBuffer.Size;
            cosmetics::paint_badge_icon(list, name, cosmetics::rgb(0xecc05c), ImVec2(100, 100), size);
            for (int i = v0; i < list->VtxBuffer.Size; ++i) out.push_back(list->VtxBuffer[i]);
        });
        return out;
    }
};

// Compares position and colour exactly and in order. That works without a tolerance because both
// icons are painted at the same centre, size and colour.
bool same(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].col != b[i].col) return false;
    return true;
}

TEST_F(BadgeDraw, CrownAndRank1MatchAndUnknownNamesDrawTheStar)
{
    EXPECT_TRUE(same(icon("crown", 11.2f), icon("rank1", 11.2f)));
    const auto star = icon("star", 11.2f);
    EXPECT_EQ(star.size(), 11u) << "one fan of 11 vertices";
    // Names are matched with their case: "Crown" is unknown and gets the star, as does the empty
    // name.
    for (const char* name : {"Crown", "", "anything at all"}) EXPECT_TRUE(same(icon(name, 11.2f), star)) << name;
    EXPECT_FALSE(same(icon("trophy", 11.2f), star));
    // Vertex 0 is the fan's centre, so vertex 1 is the first point of the outline. Screen y grows
    // downwards, so straight up is 100 - 0.9 · 11.2 = 89.92.
    EXPECT_FLOAT_EQ(star[1].pos.y, 100 - 0.9f * 11.2f) << "the first point straight up";
}

TEST_F(BadgeDraw, FeaturedMedallionsStepByTwoRadiiAndAGap)
{
    // Four are passed on purpose: the width checked below has room for three, so the fourth is
    // left out.
    std::vector<social::BadgeRef> four(4);
    for (auto& ref : four) ref.badge = "host";
    toolkit::Rect row, small, none;
    ui.frame_in_window([&](const toolkit::Context& ctx) {
        // An empty context, with neither earned badges nor a catalogue, is enough to lay the
        // medallions out.
        const cosmetics::BadgeContext context;
        row = cosmetics::draw_featured_badges(ctx, four, context, "a", 40, 100, 10);
        small = cosmetics::draw_featured_badges(ctx, {four[0], four[1]}, context, "b", 40, 200, 4);
        none = cosmetics::draw_featured_badges(ctx, {}, context, "c", 40, 300, 10);
    });
    // The gap is 0.45 of the radius, so 4.5 here; two steps of 24.5 and the last medallion's 20
    // make 69.
    EXPECT_FLOAT_EQ(row.width(), 69); // three of them: gap 4.5, step 24.5
    EXPECT_FLOAT_EQ(row.height(), 20);
    EXPECT_FLOAT_EQ(small.width(), 2 * 8 + 3); // gap 3: 1.8 clamps up
    // An empty row takes no width but keeps the height of two radii.
    EXPECT_FLOAT_EQ(none.width(), 0);
    EXPECT_FLOAT_EQ(none.height(), 20);
}

// The text widths are measured in the same frame with the fonts the row is expected to use, so the
// check holds whatever the glyphs measure. A detail adds its own width and 6 more: 54 instead of
// 48.
TEST_F(BadgeDraw, ABadgeRowIsTheLabelAndDetailPlusItsMargins)
{
    const auto badge = earned("e1", "host", BadgeTier::Gold);
    ui::Response with, without;
    float label = 0, detail = 0;
    ui.frame_in_window([&](const toolkit::Context& ctx) {
        with = cosmetics::draw_badge_row(ctx, badge, std::string("Starfall"));
        without = cosmetics::draw_badge_row(ctx, earned("e2", "host", std::nullopt), std::nullopt);
        label = ui::text_size(ctx, "Label", ui::semibold_font(13)).x;
        detail = ui::text_size(ctx, "Starfall", toolkit::FontId{toolkit::proportional, 12}).x;
    });
    EXPECT_FLOAT_EQ(with.rect.width(), label + detail + 54);
    EXPECT_FLOAT_EQ(without.rect.width(), label + 48);
    EXPECT_FLOAT_EQ(with.rect.height(), 34);
    EXPECT_TRUE(ui.find_text("Starfall"));
}

// Follows the sources of a tooltip in order: the user's own earned badge, then the catalogue's
// text for the tier, then the catalogue's general description, and at last a name made from the
// id. The third field says whether the badge was found among the earned ones, and the time is 0 if
// not.
TEST(FeaturedText, EarnedThenCatalogueThenTheId)
{
    social::Catalog catalog;
    social::CatalogBadge host;
    host.id = "host";
    host.label = "Party Host";
    host.description = "Hosts parties";
    // Silver is the sole tier with a text of its own, so a gold reference has to fall back to the
    // badge's description.
    host.tiers = {{BadgeTier::Silver, 0, "", "Host 10 parties in {app}"}};
    catalog.badges = {host};
    const std::vector<social::EarnedBadge> mine = {earned("e1", "host", BadgeTier::Gold, "chess", "Hosted chess")};
    // The context points at the earned list and the catalogue instead of copying them, so both
    // must outlive it.
    const cosmetics::BadgeContext context{&mine, &catalog,
                                          [](std::string_view id) { return id == "chess" ? "Chess Club" : std::string(id); }};
    auto ref = [](std::string id, std::string badge, std::optional<BadgeTier> tier, std::optional<std::string> app) {
        social::BadgeRef r;
        r.id = std::move(id);
        r.badge = std::move(badge);
        r.tier = tier;
        r.app = std::move(app);
        return r;
    };
    // The reference's id "e1" matches the earned badge, so its label, description and time win
    // over the catalogue. The app's id in "Hosted chess" is replaced by the app's name.
    EXPECT_EQ(cosmetics::featured_text(ref("e1", "host", BadgeTier::Gold, "chess"), context),
              (cosmetics::FeaturedText{"Label", "Hosted Chess Club", true, 1740906851}));
    // No earned badge has the id "x", so the silver text is used; without an app the placeholder
    // becomes "an app".
    EXPECT_EQ(cosmetics::featured_text(ref("x", "host", BadgeTier::Silver, std::nullopt), context).description,
              "Host 10 parties in an app");
    EXPECT_EQ(cosmetics::featured_text(ref("x", "host", BadgeTier::Silver, "chess"), context).description,
              "Host 10 parties in Chess Club");
    EXPECT_EQ(cosmetics::featured_text(ref("x", "host", BadgeTier::Gold, "chess"), context),
              (cosmetics::FeaturedText{"Party Host", "Hosts parties", false, 0}));
    // Not in the catalogue either: the underscore becomes a space and the first letter a capital.
    EXPECT_EQ(cosmetics::featured_text(ref("x", "night_owl", std::nullopt, std::nullopt), context),
              (cosmetics::FeaturedText{"Night owl", "", false, 0}));
    EXPECT_EQ(cosmetics::featured_text(ref("x", "host", std::nullopt, std::nullopt), cosmetics::BadgeContext{}).label,
              "Host") << "no catalogue loaded yet";
}

TEST(FrameUnlocks, TheRulesAndTheirTexts)
{
    social::Catalog catalog;
    // Of the badges that unlock frames, the catalogue holds "marathon" alone. The texts for "host"
    // and "night_owl" must therefore be built from their ids.
    catalog.badges = {{"marathon", "Marathon", "", false, "", {}}};
    // An unlock without a tier asks just for the badge, and a frame without an unlock is free for
    // everyone.
    catalog.frames = {{"none", "No frame", std::nullopt},
                      {"silver", "Silver", social::Unlock{"host", BadgeTier::Silver}},
                      {"any", "Any", social::Unlock{"host", std::nullopt}},
                      {"gold", "Gold", social::Unlock{"marathon", BadgeTier::Gold}},
                      {"owl", "Owl", social::Unlock{"night_owl", std::nullopt}}};
    const auto& frames = catalog.frames;
    struct Case {
        std::string frame;
        std::vector<social::EarnedBadge> earned;
        bool unlocked;
    };
    // With a tier required, the same tier or a higher one unlocks the frame. An earned badge
    // without a tier does not reach silver, and a gold tier on another badge does not count. A
    // frame that is not in the list stays locked whatever was earned.
    const std::vector<Case> cases = {
        {"silver", {earned("1", "host", BadgeTier::Gold)}, true},
        {"silver", {earned("1", "host", BadgeTier::Silver)}, true},
        {"silver", {earned("1", "host", BadgeTier::Bronze)}, false},
        {"silver", {earned("1", "host", std::nullopt)}, false},
        {"silver", {earned("1", "other", BadgeTier::Gold)}, false},
        {"any", {earned("1", "host", std::nullopt)}, true},
        {"any", {earned("1", "host", BadgeTier::Bronze)}, true},
        {"any", {}, false},
        {"none", {}, true},
        {"missing", {earned("1", "host", BadgeTier::Gold)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cosmetics::frame_unlocked(frames, c.frame, c.earned), c.unlocked) << c.frame;
    // The result points into the list that was passed in, so it is valid as long as that list is
    // unchanged. Ids are compared with their case, which makes "Any" unknown.
    EXPECT_EQ(cosmetics::find_frame(frames, "any"), &frames[2]);
    EXPECT_EQ(cosmetics::find_frame(frames, "Any"), nullptr);
    // The badge's label is followed by the tier in lower case.
    EXPECT_EQ(cosmetics::unlock_text(catalog.badges, frames[3]), "Unlock: Marathon gold");
    // Inside the sentence the id is not capitalised, unlike in a tooltip, and no tier is appended
    // when none is required.
    EXPECT_EQ(cosmetics::unlock_text(catalog.badges, frames[4]), "Unlock: night owl");
    EXPECT_EQ(cosmetics::unlock_text(catalog.badges, frames[1]), "Unlock: host silver");
    EXPECT_EQ(cosmetics::unlock_text(catalog.badges, frames[0]), std::nullopt);
}

} // namespace
