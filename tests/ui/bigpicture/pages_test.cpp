// The page layouts: grid maths, the pages' texts and rows, New & updated, tile labels, the clock.

#include "bp_fixture.hpp"

#include "playtime/playtime.hpp"

namespace {

using bigpicture::PageLayout;

// Keeps the layout's own order, so a test can compare the whole list, as the friends test does to
// prove that the heading is the only text.
std::vector<std::string> texts(const PageLayout& layout)
{
    std::vector<std::string> out;
    for (const auto& t : layout.texts) out.push_back(t.text);
    return out;
}

// Matches a whole text, never a part of one: "Installed" is not found inside "Not installed", and
// a line joined with dots has to be given in full.
bool has_text(const PageLayout& layout, const std::string& text)
{
    const auto all = texts(layout);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// The expected values leave 64 points free on each side and use tiles 168 wide. At 1280, 1152
// points remain and six tiles fill them: (1152 - 168) / 5 = 196.8. At 1920 the same sum gives
// (1792 - 168) / 8 = 203.
TEST(BigPictureGrid, ColumnsAndPitch)
{
    struct Case {
        float width;
        std::size_t columns;
        float pitch;
    };
    // At 800 three tiles do not stretch to the edge: a pitch of 212 covers 168 + 2 * 212 = 592 of
    // the 672 points. With a single column the pitch is just the tile's width, 168.
    for (const Case& c : std::vector<Case>{{1280, 6, 196.8f}, {800, 3, 212}, {400, 1, 168}, {1920, 9, 203}}) {
        const auto g = bigpicture::pages::grid_geometry(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.pitch, c.pitch, 1e-3) << c.width;
    }
}

// Cards share the width between the 64-point margins, with 22 points between neighbours. At 860
// that is (732 - 22) / 2 = 355, and at 1280 (1152 - 44) / 3 = 369.333. A 3000-point width still
// has three columns, so there the cards grow instead.
TEST(BigPictureGrid, FriendCards)
{
    struct Case {
        float width;
        std::size_t columns;
        float card;
    };
    for (const Case& c : std::vector<Case>{{1280, 3, 369.333f}, {800, 1, 672}, {860, 2, 355}, {3000, 3, 942.667f}}) {
        const auto g = bigpicture::pages::friend_grid(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.card_width, c.card, 1e-2) << c.width;
    }
}

TEST(BigPictureGrid, TilesAndRaggedLastRow)
{
    // These are positions in the catalogue, not ids. Eight of them at six columns give a full row
    // and a row of two.
    const std::vector<std::size_t> apps{0, 1, 2, 3, 4, 5, 6, 7};
    const PageLayout layout = bigpicture::pages::grid_page("Store", "8 apps", apps, 1280);
    ASSERT_EQ(layout.rows.size(), 2u);
    EXPECT_EQ(layout.rows[0].items.size(), 6u);
    EXPECT_EQ(layout.rows[1].items.size(), 2u);
    const auto& second = layout.rows[0].items[1].rect;
    EXPECT_NEAR(second.min_x, 64 + 196.8f, 1e-3);
    EXPECT_FLOAT_EQ(second.min_y, 212);
    EXPECT_NEAR(second.max_x - second.min_x, 168, 1e-3);
    EXPECT_FLOAT_EQ(second.max_y, 212 + 224);
    // Rows start 306 apart: 212 + 306 = 518. A row's bottom lies 282 below its top, which is 58
    // more than the 224-point tile.
    EXPECT_FLOAT_EQ(layout.rows[1].top, 518);
    EXPECT_FLOAT_EQ(layout.rows[1].bottom, 518 + 282);
    EXPECT_FLOAT_EQ(layout.content_height, 212 + 2 * 306 + 56);
    EXPECT_TRUE(layout.wraps());
    EXPECT_FALSE(layout.remembers());
    // With no rows only the 212 above the grid and the 56 below it are left, 268 in all.
    EXPECT_FLOAT_EQ(bigpicture::pages::grid_page("Store", "", {}, 1280).content_height, 268);
}

TEST(BigPictureTexts, Clock)
{
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Hours 0 and 12 both read as 12, and 23 becomes 11 PM. An hour of -1 is out of range and
    // reads as midnight's 12 instead of giving a negative number.
    for (const Case& c : std::vector<Case>{{0, 5, "12:05 AM"}, {11, 59, "11:59 AM"}, {12, 0, "12:00 PM"},
                                           {23, 9, "11:09 PM"}, {1, 0, "1:00 AM"}, {-1, 0, "12:00 AM"}})
        EXPECT_EQ(bigpicture::clock_text(c.hour, c.minute), c.text) << c.hour << ":" << c.minute;
}

// The fixture's apps() numbers the ids in the order given, so "a1" is the app at index 1, whatever
// its name sorts to.
class BigPicturePages : public test::BigPictureFixture {};

TEST_F(BigPicturePages, BeforeTheLibraryIsReady)
{
    enter();
    struct Case {
        launcher::LibraryState state;
        const char* title;
        const char* body;
    };
    const std::vector<Case> cases = {
        {{launcher::LibraryState::Loading{}}, "Loading your library…", ""},
        {{launcher::LibraryState::Failed{"boom"}}, "Couldn't load the library",
         "Exit Big Picture from the menu to see what went wrong."},
        {{launcher::LibraryState::SignedOut{}}, "Not signed in", "Exit Big Picture from the menu to sign in."},
    };
    for (const Case& c : cases) {
        core.library = c.state;
        const PageLayout l = layout();
        EXPECT_EQ(l.empty_title, c.title);
        EXPECT_EQ(l.empty_body, c.body);
        EXPECT_TRUE(l.rows.empty());
        EXPECT_EQ(l.nav_mode, bigpicture::NavMode::Remember);
    }
}

TEST_F(BigPicturePages, StoreAndLibrary)
{
    std::vector<std::string> names;
    // Names run backwards, "App 12" first, so sorting by name and keeping the catalogue's order
    // give different first tiles.
    for (int i = 0; i < 12; ++i) names.push_back(fmt::format("App {:02}", 12 - i));
    apps(names);
    enter();
    record().tab = bigpicture::Tab::Store;
    PageLayout store = layout();
    EXPECT_TRUE(has_text(store, "12 apps"));
    // By name: "App 01" is the last app of the catalogue.
    EXPECT_EQ(std::get<bigpicture::target::Open>(store.rows[0].items[0].target).app, 11u);
    // A layout is a snapshot, so the count of updates shows only in a new layout() call, not in
    // the one held in store.
    install("a0", "1.0");
    install("a1", "1.0");
    EXPECT_TRUE(has_text(layout(), "12 apps  ·  2 with updates"));

    // Library: nothing installed shows the Store button as the only item.
    core.state.installed.clear();
    record().tab = bigpicture::Tab::Library;
    PageLayout library = layout();
    EXPECT_TRUE(has_text(library, "0 installed"));
    EXPECT_TRUE(has_text(library, "Nothing installed yet"));
    ASSERT_EQ(library.rows.size(), 1u);
    ASSERT_EQ(library.rows[0].items.size(), 1u);
    // The button changes the tab in the record itself, which is why no action is pushed for the
    // application.
    code(pad::NavCode::Activate);
    EXPECT_EQ(record().tab, bigpicture::Tab::Store);
    EXPECT_TRUE(actions.empty());
}

TEST_F(BigPicturePages, HomeFeaturedAndShelves)
{
    apps({"Zed", "Alpha", "Beta"});
    enter();
    PageLayout home = layout();
    EXPECT_EQ(home.app, 0u) << "nothing played and no favourites: the first of the catalogue";
    EXPECT_EQ(home.texts[0].text, "FEATURED");
    EXPECT_EQ(home.texts[1].text, "Zed");
    EXPECT_EQ(home.hero_height, 430);
    EXPECT_TRUE(home.remembers());
    ASSERT_EQ(home.rows.size(), 2u) << "the buttons and New & updated";
    EXPECT_TRUE(has_text(home, "New & updated"));
    EXPECT_EQ(std::get<bigpicture::item::ActionCard>(home.rows[0].items[0].kind).label, "↓  Install");

    // The featured app is picked by precedence, and each step here adds a stronger reason without
    // removing the weaker one: first of the catalogue, then a favourite, then the last played.
    core.state.favorites.insert("a2");
    EXPECT_EQ(layout().app, 2u) << "a favourite wins over the catalogue";
    core.state.playtime["a1"] = launcher::PlayTime{3600, playtime::now_secs() - 60};
    home = layout();
    EXPECT_EQ(home.app, 1u) << "the last played wins";
    EXPECT_TRUE(home.texts[0].text.starts_with("CONTINUE PLAYING  ·  ")) << home.texts[0].text;
    EXPECT_TRUE(has_text(home, "Recently played"));
    EXPECT_TRUE(has_text(home, "Favorites"));
    ASSERT_EQ(home.rows.size(), 4u);
    EXPECT_FLOAT_EQ(home.rows[1].top, 436);
    // One shelf takes 42 + 200 + 58 + 26 = 326 points, so the next starts at 762.
    EXPECT_FLOAT_EQ(home.rows[2].top, 436 + 42 + 200 + 58 + 26);
}

TEST_F(BigPicturePages, NewAndUpdatedOrderAndLimit)
{
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) names.push_back(fmt::format("Game {:02}", i));
    apps(names);
    install("a5", "1.0");
    install("a9", "1.0");
    install("a3", "2.0"); // up to date
    // By catalogue order 5 would come before 9, so only this mark can put 9 first.
    core.unseen_updates.insert("a9");
    const auto badges = bigpicture::pages::tile_badges(view());
    // Thirteen of the fourteen apps qualify, all but the up-to-date one, so the list is really cut
    // at ten.
    ASSERT_EQ(badges.size(), 10u);
    EXPECT_EQ(badges[0], (bigpicture::pages::Badged{9, "UPDATE"})) << "an update just found comes first";
    EXPECT_EQ(badges[1], (bigpicture::pages::Badged{5, "UPDATE"}));
    EXPECT_EQ(badges[2], (bigpicture::pages::Badged{0, "NEW TO YOU"}));
    for (const auto& b : badges) EXPECT_NE(b.app, 3u) << "installed and up to date";
}

TEST_F(BigPicturePages, DetailsPage)
{
    apps({"Alpha"});
    core.apps[0].app.description = "A game about letters.";
    enter();
    bigpicture::open_app_details(record(), view(), 0);
    PageLayout details = layout();
    EXPECT_EQ(details.app, 0u);
    EXPECT_EQ(details.hero_height, 450);
    EXPECT_TRUE(has_text(details, "Games"));
    EXPECT_TRUE(has_text(details, "A game about letters."));
    EXPECT_TRUE(has_text(details, "Not installed"));
    EXPECT_TRUE(has_text(details, "No friends are playing right now."));
    ASSERT_EQ(details.rows.size(), 1u);
    ASSERT_EQ(details.rows[0].items.size(), 2u);
    EXPECT_FLOAT_EQ(details.rows[0].items[1].rect.min_x, 330) << "the star beside the action without an update";
    EXPECT_FLOAT_EQ(details.content_height, 746);

    install("a0", "2.0");
    // Total seconds played, then the time of the last play in seconds: 7200 reads as "2 hrs".
    core.state.playtime["a0"] = launcher::PlayTime{7200, playtime::now_secs() - 10};
    details = layout();
    EXPECT_TRUE(has_text(details, "2 hrs played  ·  Last played just now  ·  Version 2.0  ·  Games"))
        << ::testing::PrintToString(texts(details));
    EXPECT_FALSE(has_text(details, "Installed"));

    // An app gone from the catalogue: nothing shows, nothing is focusable.
    core.set_apps({test::sample_app("other", "Other")});
    details = layout();
    EXPECT_TRUE(details.rows.empty());
    EXPECT_TRUE(details.texts.empty());
    EXPECT_FALSE(details.empty_title);
}

TEST_F(BigPicturePages, TileStatusLines)
{
    apps({"Alpha", "Beta"});
    // Without a newest version there is nothing to install, which gives a different status from an
    // app merely not installed.
    core.apps[1].newest.reset();
    EXPECT_EQ(bigpicture::big_picture_tile_status(view(), 0), (bigpicture::StatusText{"Not installed", bigpicture::rgb(0x696973)}));
    EXPECT_EQ(bigpicture::big_picture_tile_status(view(), 1).text, "Not available");
    install("a0", "1.0");
    EXPECT_EQ(bigpicture::big_picture_tile_status(view(), 0), (bigpicture::StatusText{"Update available", bigpicture::rgb(0x0074e4)}));
    install("a0", "2.0");
    EXPECT_EQ(bigpicture::big_picture_tile_status(view(), 0).text, "Installed");
    // Play time takes the place of "Installed" once there is any. Only the ending is compared, so
    // the wording of the amount stays free.
    core.state.playtime["a0"] = launcher::PlayTime{3600, 1};
    EXPECT_TRUE(bigpicture::big_picture_tile_status(view(), 0).text.ends_with(" played"));
    EXPECT_EQ(bigpicture::pages::tile_action_chip(view(), 0), (bigpicture::item::ActionCard{"▶  Play", bigpicture::rgb(0x58a028)}));
}

TEST_F(BigPicturePages, FriendsWithoutASocialServer)
{
    apps({"Alpha"});
    enter();
    record().tab = bigpicture::Tab::Friends;
    const PageLayout friends = layout();
    EXPECT_EQ(friends.empty_title, "Friends aren't available");
    // The heading stays on the page, while the message is held in empty_title and is not among the
    // texts.
    EXPECT_EQ(texts(friends), (std::vector<std::string>{"Friends"}));
    EXPECT_TRUE(friends.rows.empty());
}

} // namespace
