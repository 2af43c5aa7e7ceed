// The editor body drawn headless over the sample world: featured apps and badges up to three,
// style cards with their hints, frame locks and their texts, the banner and picture blocks'
// empty and loading states, and the comments switch.
#include <gtest/gtest.h>

#include "editor_world.hpp"
#include "ui/style/style.hpp"

namespace {

using editor_test::EditorWorld;

// Every test starts with the editor open. edit() sends the EditProfile action through the hub's
// step, and draft() dereferences the editor this creates, so it has to run before anything touches
// the draft.
struct EditorBody : ::testing::Test, EditorWorld {
    EditorBody() { edit(); }
};

TEST_F(EditorBody, AtMostThreeAppsInThePickedOrder)
{
    // The sample profile already features two apps, so a single pick fills the third place. A new
    // pick goes to the end of the list.
    EXPECT_EQ(draft().showcase, (std::vector<std::string>{"starfall", "pixel-forge"}));
    click_text("Orbit Run");
    EXPECT_EQ(draft().showcase, (std::vector<std::string>{"starfall", "pixel-forge", "orbit"}));
    // The click changes the draft while its own frame is being drawn, so the colours are read only
    // after another frame.
    frame();
    const auto* tides = ui.find_text("Tides");
    ASSERT_TRUE(tides);
    EXPECT_EQ(tides->color, ui::style::text_dim) << "a fourth app is greyed";
    click_text("Tides");
    EXPECT_EQ(draft().showcase.size(), 3u);
    // Clicking a picked app takes it out and the rest close up in order. That leaves two of three
    // places used, so "Tides" gets its normal colour back.
    click_text("Pixel Forge");
    EXPECT_EQ(draft().showcase, (std::vector<std::string>{"starfall", "orbit"}));
    frame();
    EXPECT_EQ(ui.find_text("Tides")->color, ui::style::text);
}

TEST_F(EditorBody, TheStyleCardSetsTheStyleAndBothHints)
{
    frame();
    EXPECT_TRUE(ui.find_text("Up to 3 apps, shown as cards."));
    click_text("Play time");
    EXPECT_EQ(draft().showcase_style, social::ShowcaseStyle::Playtime);
    // A text field shows its hint only while it is empty, so the title is cleared first; the
    // counter then stands at 0 of 40.
    draft().showcase_title.clear();
    frame();
    EXPECT_TRUE(ui.find_text("Up to 3 apps, shown with your play time."));
    EXPECT_TRUE(ui.find_text("Most played")) << "the title's hint";
    EXPECT_TRUE(ui.find_text("0/40"));
}

TEST_F(EditorBody, LockedFramesSayHowToUnlockThemAndIgnoreClicks)
{
    // Mae holds "host" at silver and bronze and "night_owl" untiered.
    frame();
    // Holding the silver and bronze tiers does not open the gold frame, so of the three host
    // frames only gold still names its condition.
    EXPECT_TRUE(ui.find_text("Unlock: Party Host gold"));
    EXPECT_FALSE(ui.find_text("Unlock: Party Host silver"));
    EXPECT_FALSE(ui.find_text("Unlock: Party Host bronze"));
    // A click on a locked frame leaves the draft at "none", while the unlocked "Beacon" is taken
    // at once.
    click_text("Gold");
    EXPECT_EQ(draft().avatar_frame, "none");
    click_text("Beacon");
    EXPECT_EQ(draft().avatar_frame, "beacon");
    frame();
    EXPECT_EQ(ui.find_text("Gold")->color, ui::style::text_secondary);
    EXPECT_EQ(ui.find_text("Beacon")->color, ui::style::text);

    // A user without badges has every conditional frame locked; an empty frame is "none".
    draft().badges.clear();
    draft().avatar_frame = "";
    frame();
    EXPECT_TRUE(ui.find_text("Unlock: Night Owl"));
    EXPECT_TRUE(ui.find_text("bronze")) << "Unlock: Party Host bronze, wrapped in the card";
    EXPECT_TRUE(ui.find_text("No badges yet. They come with play time, hosting, friends and maintaining apps."));
}

TEST_F(EditorBody, FeaturedBadgesUpToThreeRenumberedWhenOneGoes)
{
    // The draft stores badge ids in the order of the clicks, not in the profile's order, where
    // "e-host" comes first. Two badges share the label "Party Host", so the app's name after the
    // dot tells them apart.
    click_text("Night Owl");
    click_text("Early Bird");
    click_text("Party Host · Starfall");
    EXPECT_EQ(draft().featured_badges, (std::vector<std::string>{"e-owl", "e-bird", "e-host"}));
    click_text("Party Host · Pixel Forge");
    EXPECT_EQ(draft().featured_badges.size(), 3u) << "a fourth is refused";
    frame();
    // The number drawn is the badge's place in the list. Once "e-bird" goes, "e-host" moves from
    // place 3 to place 2, so no "3" is left on screen.
    EXPECT_TRUE(ui.find_text("3"));
    click_text("Early Bird");
    EXPECT_EQ(draft().featured_badges, (std::vector<std::string>{"e-owl", "e-host"}));
    frame();
    EXPECT_TRUE(ui.find_text("2"));
    EXPECT_FALSE(ui.find_text("3"));
    EXPECT_TRUE(ui.find_text("Up to 3, shown next to your name in this order."));
}

TEST_F(EditorBody, BannerWithoutAnAppShowsOnlyTheChooserAndItsHint)
{
    draft().banner_app.reset();
    frame();
    EXPECT_TRUE(ui.find_text("None"));
    EXPECT_TRUE(ui.find_text("That app's art sits at the top of your profile."));
    EXPECT_FALSE(ui.find_text("Hero art"));
    // An app gone from the library keeps its id, shown as the id, with no crop editor.
    draft().banner_app = "retired-game";
    frame();
    EXPECT_TRUE(ui.find_text("retired-game"));
    EXPECT_TRUE(ui.find_text("That app's art sits at the top of your profile."));
    // An id that is set is enough for this text to be drawn, even though no app in the library has
    // that id.
    EXPECT_TRUE(ui.find_text("Cover art"));
}

TEST_F(EditorBody, PicturesLoadingEmptyAndLocked)
{
    frame();
    EXPECT_TRUE(ui.find_text("Profile picture"));
    EXPECT_TRUE(ui.find_text("Locked")) << "the Starfall pack is not available";
    EXPECT_TRUE(ui.find_text("Use my GitLab picture"));
    EXPECT_TRUE(ui.find_text("Your initials, until it has one"));

    // The record stays and only its list is emptied: an answer that arrived with no packs, unlike
    // the reset below, where there is no answer yet.
    hub().shared()->with([](hub::HubState& s) { s.avatars->packs.clear(); });
    frame();
    EXPECT_FALSE(ui.find_text("Profile picture"));
    EXPECT_FALSE(ui.find_text("Use my GitLab picture")) << "no packs: no block at all";

    hub().shared()->with([](hub::HubState& s) {
        // With no record and a fetch marked as running, the picture block shows a loading line
        // where the emptied list showed no block. The catalogue is dropped in the same step, so
        // the frames show their own loading line.
        s.avatars.reset();
        s.avatars_loading = true; // a fetch on its way
        s.catalog.reset();
    });
    frame();
    EXPECT_TRUE(ui.find_text("Loading pictures…"));
    EXPECT_TRUE(ui.find_text("Loading frames…"));
}

TEST_F(EditorBody, TheCommentsSwitchFlips)
{
    // The switch flips whatever is there, so the checks below hold only if the sample profile
    // starts with comments on.
    ASSERT_TRUE(draft().comments_enabled);
    click_text("Allow comments on my profile");
    EXPECT_FALSE(draft().comments_enabled);
    click_text("Allow comments on my profile");
    EXPECT_TRUE(draft().comments_enabled);
}

} // namespace

namespace {

TEST_F(EditorBody, AGamerpicClickChoosesItAndTheAccountCardTakesItBack)
{
    frame();
    const auto starter = ui.text_rect("Starter"); // the first pack's header
    ASSERT_TRUE(starter);
    // Its grid starts 26 px below the header row's top; the first cell is the fox.
    const float row_top = starter->center().y - 10;
    // The header's text is taken as centred in a row 20 px high, so its centre less 10 is the
    // row's top. With the centre at y = 400 the row starts at 390, the grid at 416, and the click
    // lands at 426, 10 px inside the first cell both ways.
    click_at(ImVec2(starter->min.x + 10, row_top + 26 + 10));
    EXPECT_EQ(draft().avatar, (hub::AvatarChoice{hub::AvatarChoice::Kind::Gamerpic, "fox",
                                                 "http://127.0.0.1:1/avatars/fox.png"}));
    // The draft keeps the picture's URL beside its id, so the preview can show the new picture
    // before anything is saved.
    EXPECT_EQ(hub::preview_profile(draft(), me()).user.avatar_url, "http://127.0.0.1:1/avatars/fox.png");
    click_text("Use my GitLab picture");
    EXPECT_EQ(draft().avatar.kind, hub::AvatarChoice::Kind::Account);
    EXPECT_EQ(hub::preview_profile(draft(), me()).user.avatar_url, std::nullopt) << "the initials: no account picture";
}

} // namespace
