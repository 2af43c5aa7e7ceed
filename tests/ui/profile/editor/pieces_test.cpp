// The editor's arithmetic and small rules: the banner crop window, the gamerpic grid, lock
// labels, the account word, which picture is selected, the focus read-out and the texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "social/people.hpp"
#include "ui/profile/editor.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/profile/gamerpics.hpp"
#include "ui/stats/lists.hpp"

namespace {

TEST(BannerCrop, PictureWindowAndTravel)
{
    // crop is the window's height before it is capped: the loop compares against the smaller of
    // crop and the picture's height, since the window cannot be taller than the picture. Width and
    // height come from fitting the art into 260 by 120 with its shape kept.
    struct Case {
        const char* name;
        ImVec2 art;
        float window;
        float width, height, crop;
    };
    const std::vector<Case> cases = {
        // 1920 × 620 hero: a = 3.097; H = min(83.95, 120); C = 260 · 240 / (1200 − 264)
        {"hero in a 1200 px window", {1920, 620}, 1200, 260, 260 / (1920.f / 620), 260 * 240 / 936.f},
        // 600 × 900 cover: H = 120 (260 / 0.667 = 390 is too tall), W = 80
        {"cover", {600, 900}, 1200, 80, 120, 80 * 240 / 936.f},
        // narrower than 664: the banner is taken as 400 wide
        {"narrow window", {600, 900}, 500, 80, 120, 80 * 240 / 400.f},
        // a picture shaped like the banner has no travel
        {"banner shaped", {1000, 100}, 1200, 260, 26, 26},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        const auto g = profile::crop_geometry(c.art, c.window);
        EXPECT_NEAR(g.width, c.width, 1e-3);
        EXPECT_NEAR(g.height, c.height, 1e-3);
        EXPECT_NEAR(g.window, std::min(c.crop, c.height), 1e-3);
        // Travel is how far the window can slide down the picture. For the hero that is 83.96 −
        // 66.67, about 17.3 px; for the cover in the narrow window it is 120 − 48 = 72.
        EXPECT_NEAR(g.travel, g.height - g.window, 1e-4);
    }
    EXPECT_FLOAT_EQ(profile::crop_geometry({1000, 100}, 1200).travel, 0) << "E = H";
    // A very wide window makes the window short.
    EXPECT_LT(profile::crop_geometry({600, 900}, 4000).window, profile::crop_geometry({600, 900}, 1200).window);
    // A picture with no height is taken as one pixel high.
    EXPECT_TRUE(std::isfinite(profile::crop_geometry({10, 0}, 1200).height));
}

TEST(BannerCrop, DraggingCentresTheWindowOnThePointerWithinTheEnds)
{
    const auto g = profile::crop_geometry({600, 900}, 1200); // H 120, E 20.5, T 99.5
    const float top = 300;
    // The focus is the pointer's distance below the top, less half the window, divided by the
    // travel and held to 0..1. At 300 + 10.25 that is 0; 49.75 px further down, half the travel,
    // it is 0.5.
    EXPECT_FLOAT_EQ(profile::focus_at(g, top + g.window / 2, top), 0);
    EXPECT_FLOAT_EQ(profile::focus_at(g, top + g.window / 2 + g.travel / 2, top), 0.5f);
    EXPECT_FLOAT_EQ(profile::focus_at(g, top - 50, top), 0) << "above the picture";
    EXPECT_FLOAT_EQ(profile::focus_at(g, top + 500, top), 1) << "below it";
}

TEST(FocusWords, NamesTheEndsAndTheCentre)
{
    struct Case {
        float focus;
        const char* words;
    };
    // 0.2 and 0.8 themselves still read as percentages; the words for the ends begin just outside
    // them. The centre's word is pinned from 0.46 to 0.54, and 0.56 is a percentage again.
    for (const Case c : {Case{0.0f, "Top"}, Case{0.19f, "Top"}, Case{0.2f, "20%"}, Case{0.46f, "Center"},
                         Case{0.5f, "Center"}, Case{0.54f, "Center"}, Case{0.56f, "56%"}, Case{0.8f, "80%"},
                         Case{0.81f, "Bottom"}, Case{1.0f, "Bottom"}})
        EXPECT_EQ(profile::focus_words(c.focus), c.words) << c.focus;
}

// Picture ids and URLs are built from the pack's id and an index, so pack("b", 2) holds "b0" and
// "b1" and no two packs with different ids share a picture.
social::AvatarPack pack(std::string id, std::size_t count, bool available = true, std::string availability = "Free")
{
    social::AvatarPack p;
    p.id = id;
    p.name = id;
    p.available = available;
    p.availability = std::move(availability);
    for (std::size_t i = 0; i < count; ++i) p.avatars.push_back({id + std::to_string(i), "http://pics/" + id + std::to_string(i)});
    return p;
}

TEST(GamerpicGrid, ColumnsCellsAndRows)
{
    const auto g = gamerpics::grid_geometry(340, {pack("a", 3), pack("b", 7), pack("c", 12)});
    // The count is rounded up so that cells shrink to fill the width and never grow past 68 px:
    // five columns leave 340 − 4 · 8 = 308, or 61.6 each.
    EXPECT_EQ(g.columns, 5); // (340 + 8) / 76 = 4.58, up
    EXPECT_FLOAT_EQ(g.cell, 61.6f);
    EXPECT_FLOAT_EQ(g.rows_shown, 2.6f) << "12 in 5 columns need 3 rows; 2.6 show";
    EXPECT_FLOAT_EQ(gamerpics::grid_height(3, g), 61.6f);
    // Rows are the pictures divided by the columns, rounded up, with an 8 px gap between rows but
    // none after the last. Seven pictures make two rows and one gap; none at all make 0, not a
    // negative gap.
    EXPECT_FLOAT_EQ(gamerpics::grid_height(7, g), 2 * 61.6f + 8);
    EXPECT_FLOAT_EQ(gamerpics::grid_height(12, g), 3 * 61.6f + 16);
    EXPECT_FLOAT_EQ(gamerpics::grid_height(0, g), 0);
    EXPECT_FLOAT_EQ(gamerpics::grid_geometry(340, {pack("a", 3)}).rows_shown, 1);
    // 68 is the edge case: (68 + 8) / 76 is exactly 1, so one column takes the full 68. At 100 the
    // count goes up to 2 and the cells drop to 46.
    for (float width : {10.f, 68.f, 100.f, 340.f, 500.f, 1234.f}) {
        const auto w = gamerpics::grid_geometry(width, {pack("a", 1)});
        EXPECT_LE(w.cell, 68.0f) << width;
        EXPECT_GE(w.columns, 1);
    }
}

TEST(GamerpicLocks, LabelsAndTheAccountWord)
{
    EXPECT_EQ(gamerpic_unlock_label(pack("a", 1)), std::nullopt);
    // Only the prefix "unlock:" with its colon names a condition; underscores and dashes in the
    // rest become spaces. Other text on an unavailable pack, a bare "unlock" included, gives the
    // plain "Locked".
    EXPECT_EQ(gamerpic_unlock_label(pack("a", 1, false, "unlock:first_win-streak")), "Unlock: first win streak");
    EXPECT_EQ(gamerpic_unlock_label(pack("a", 1, false, "unlock:")), "Unlock: ");
    EXPECT_EQ(gamerpic_unlock_label(pack("a", 1, false, "Play Starfall for 10 hours")), "Locked");
    EXPECT_EQ(gamerpic_unlock_label(pack("a", 1, false, "unlock")), "Locked");
    // The word depends on the number's range alone: zero and below, 1 up to one short of a million
    // million, and from there on.
    EXPECT_EQ(gamerpics::account_word(0), "account");
    EXPECT_EQ(gamerpics::account_word(-5), "account");
    EXPECT_EQ(gamerpics::account_word(1), "GitLab");
    EXPECT_EQ(gamerpics::account_word(999'999'999'999), "GitLab");
    EXPECT_EQ(gamerpics::account_word(1'000'000'000'000), "Discord");
}

TEST(GamerpicSelection, ByTheDraftElseByTheSavedPicture)
{
    social::AvatarPacks packs;
    packs.packs = {pack("a", 2), pack("b", 2)};
    social::Profile saved;
    hub::ProfileDraft draft;
    EXPECT_EQ(gamerpics::selected_gamerpic(draft, saved, packs), std::nullopt) << "no picture: the account card";
    saved.user.avatar_url = "http://pics/b1";
    // While the draft holds no choice, the saved picture's URL is looked up among the packs'
    // pictures. One found in no pack selects nothing, as the next check shows.
    EXPECT_EQ(gamerpics::selected_gamerpic(draft, saved, packs), "b1");
    saved.user.avatar_url = "http://elsewhere/me.png";
    EXPECT_EQ(gamerpics::selected_gamerpic(draft, saved, packs), std::nullopt);
    draft.avatar = {hub::AvatarChoice::Kind::Gamerpic, "a0", "http://pics/a0"};
    EXPECT_EQ(gamerpics::selected_gamerpic(draft, saved, packs), "a0");
    draft.avatar = {hub::AvatarChoice::Kind::Account, "", std::nullopt};
    // The saved URL matches "b1" again on purpose: an account choice in the draft must win over
    // that match.
    saved.user.avatar_url = "http://pics/b1";
    EXPECT_EQ(gamerpics::selected_gamerpic(draft, saved, packs), std::nullopt);
}

TEST(EditorTexts, CapitalsHintsAndCounts)
{
    // One letter can become two in capitals, so the result may be longer than the input.
    EXPECT_EQ(profile::capitalize_first(std::string_view("ß")), "SS");
    EXPECT_EQ(profile::capitalize_first(std::string_view("")), "");
    EXPECT_EQ(profile::capitalize_first(std::string_view("élan vital")), "Élan vital");
    // Of these 43 characters only the 40 between the outer spaces count.
    EXPECT_EQ(profile::counted_chars("  " + std::string(40, 'a') + " "), 40u);
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "é";
    // Characters are counted, not bytes: 40 of these letters take 80 bytes in UTF-8.
    EXPECT_EQ(profile::counted_chars(accented), 40u);
    EXPECT_EQ(profile::title_hint(social::ShowcaseStyle::Playtime), "Most played");
    EXPECT_EQ(profile::apps_phrase(social::ShowcaseStyle::Spotlight), "the first one in the spotlight");
    EXPECT_EQ(profile::apps_phrase(social::ShowcaseStyle::Badges), "not shown in the badges style");
}

} // namespace
