#include <gtest/gtest.h>

#include <memory>

#include "page_fixture.hpp"
#include "social/hub/profile_draft.hpp"
#include "support/screenshot.hpp"
#include "ui/style/style.hpp"

namespace {

using profiletest::juno;
using profiletest::mae;

using ProfileScreenshot = test::DisplayTest;

// Badges and a played app of the sample world's people, as the page shows them.
void dress_up(profiletest::World& world)
{
    world.with_state([](hub::HubState& s) {
        social::EarnedBadge owl;
        owl.id = "e1";
        owl.badge = "night_owl";
        owl.label = "Night Owl";
        owl.tier = social::BadgeTier::Gold;
        owl.icon = "trophy";
        owl.app = "starfall";
        owl.description = "Finished a starfall run after midnight";
        social::EarnedBadge seed = owl;
        seed.id = "e2";
        seed.label = "First Steps";
        seed.tier.reset();
        seed.icon = "seedling";
        seed.description = "Played for the first time";
        s.profiles[mae].badges = {owl, seed};
        s.profiles[mae].user.featured_badges = {social::badge_ref_of(owl), social::badge_ref_of(seed)};
        s.profiles[mae].user.avatar_frame = "beacon"; // unlocked by her night owl badge
        s.profiles[juno].user.accent_color = "#e05a9b";
        s.profiles[juno].showcase_style = social::ShowcaseStyle::Playtime;
    });
}

// PNGs: OVRA_KEEP_SCREENSHOT names the file (scripts/demo --shots keeps them).
TEST_F(ProfileScreenshot, OwnProfile)
{
    auto image = test::screenshot("Own profile", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<profiletest::World>();
        dress_up(*world);
        world->open(mae);
        return [world](const toolkit::Context& c) { world->draw_in_window(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // Her accent is the standard one: the 28 × 3 bar under her name.
    EXPECT_GE(test::count_pixels(*image, ui::style::accent), 28u * 2);
    // The gold medallion of her featured badge beside the name.
    EXPECT_GT(test::count_pixels_near(*image, 0xec, 0xc0, 0x5c, 8), 20u);
}

TEST_F(ProfileScreenshot, SomebodyElsesProfile)
{
    auto image = test::screenshot("Friend's profile", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<profiletest::World>();
        dress_up(*world);
        world->open(juno);
        return [world](const toolkit::Context& c) { world->draw_in_window(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // Juno's pink accent: the bar under the name and the "Most played" bar's end.
    EXPECT_GT(test::count_pixels_near(*image, 0xe0, 0x5a, 0x9b, 6), 28u * 2);
}

TEST_F(ProfileScreenshot, OwnCommentWall)
{
    auto image = test::screenshot("Own comment wall", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<profiletest::World>();
        dress_up(*world);
        world->open(mae);
        world->view().jump_to_wall = true; // as the unseen-comments badge opens it
        world->view().comment_draft = "See you in the lobby!";
        return [world](const toolkit::Context& c) { world->draw_in_window(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // Scrolled down to the wall: the accent "Post" button (90 × 34) is on screen.
    EXPECT_GT(test::count_pixels(*image, ui::style::accent), 60u * 20);
}

TEST_F(ProfileScreenshot, EditingOwnProfile)
{
    auto image = test::screenshot("Editing own profile", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto world = std::make_shared<profiletest::World>();
        dress_up(*world);
        world->open(mae);
        // The header previews the draft's look as it is chosen (accent and frame); the name
        // stays as saved until the save.
        hub::ProfileDraft draft = hub::profile_draft(*world->hub().profile(mae));
        draft.display_name = "Mae Rivers";
        draft.accent_color = "#36b3a8";
        draft.avatar_frame = "sprout";
        world->view().editor = draft;
        return [world](const toolkit::Context& c) { world->draw_in_window(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // The teal accent of the draft: the bar under the name and the chosen swatch.
    EXPECT_GT(test::count_pixels_near(*image, 0x36, 0xb3, 0xa8, 2), 28u * 2);
    // The editor card's fill.
    EXPECT_GT(test::count_pixels_near(*image, 0x16, 0x16, 0x19, 1), 50000u);
}

} // namespace
