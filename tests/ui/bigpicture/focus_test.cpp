// The focus grid over rows of items, the keys of big picture mode, and the navigation handler
// over real page layouts.

#include "bp_fixture.hpp"

#include "support/core_parts.hpp"

namespace {

using bigpicture::Direction;
using bigpicture::FocusGrid;
using bigpicture::focus::move_focus;
using pad::NavCode;

// One row of the move table: the grid before the move, the arguments of the call, and the result
// expected. `row` and `col` are checked after a refused move too, so a refusal must leave a focus
// that was already inside the grid where it was.
struct MoveCase {
    const char* name;
    std::vector<std::size_t> counts;
    FocusGrid from;
    Direction dir;
    bool wrap;
    bool remember;
    bool moved;
    std::size_t row, col;
};

// Runs `move_focus` over one table of cases, mostly on the same ragged grid, so the rules for
// edges, wrapping and clamping can be read side by side. New rules are best added as another line
// with its own name, because the name is what a failure prints.
TEST(FocusGrid, MovesAtEdgesAndOnRaggedRows)
{
    // Three rows, the last one shorter, so that columns 3 and 4 exist above it but not in it.
    // Moving down from row 1, column 4 must therefore end at column 2.
    const std::vector<std::size_t> grid{5, 5, 3};
    // After the empty first member, the numbers in a `FocusGrid` are row, column and `last_col`,
    // the column a vertical move aims for. In the clamping case, row 7, column 9 first becomes row
    // 2, column 2, the last tile of the grid, and the step left then gives column 1.
    const std::vector<MoveCase> cases = {
        {"right inside a row", grid, {{}, 0, 1, 1}, Direction::Right, true, false, true, 0, 2},
        {"right off a row's end wraps to the next row", grid, {{}, 0, 4, 4}, Direction::Right, true, false, true, 1, 0},
        {"left off a row's start wraps to the previous row's end", grid, {{}, 1, 0, 0}, Direction::Left, true, false,
         true, 0, 4},
        {"right on the very last tile is refused", grid, {{}, 2, 2, 2}, Direction::Right, true, false, false, 2, 2},
        {"left on the very first tile is refused", grid, {{}, 0, 0, 0}, Direction::Left, true, false, false, 0, 0},
        {"down onto a ragged last row keeps inside it", grid, {{}, 1, 4, 4}, Direction::Down, true, false, true, 2, 2},
        {"down from the last row is refused", grid, {{}, 2, 1, 1}, Direction::Down, true, false, false, 2, 1},
        {"up from the first row is refused", grid, {{}, 0, 3, 3}, Direction::Up, true, false, false, 0, 3},
        {"without wrap a row's end is refused", grid, {{}, 0, 4, 4}, Direction::Right, false, false, false, 0, 4},
        {"empty rows are skipped", {2, 0, 3}, {{}, 0, 1, 1}, Direction::Down, false, false, true, 2, 1},
        {"a focus past the rows is clamped first", grid, {{}, 7, 9, 0}, Direction::Left, true, false, true, 2, 1},
        {"nothing to focus", {0, 0}, {}, Direction::Down, true, true, false, 0, 0},
    };
    for (const MoveCase& c : cases) {
        // `move_focus` changes the grid it is given, so the case works on a copy and the table
        // stays as written.
        FocusGrid g = c.from;
        const auto result = move_focus(g, c.counts, c.dir, c.wrap, c.remember);
        EXPECT_EQ(result.moved, c.moved) << c.name;
        // `blocked` names the refused direction, so it is compared only when nothing moved.
        if (!result.moved) {
            EXPECT_EQ(result.blocked, c.dir) << c.name;
        }
        EXPECT_EQ(g.row, c.row) << c.name;
        EXPECT_EQ(g.col, c.col) << c.name;
    }
}

// Compares the two ways a vertical move picks its column: with `remember` set, a row gets back the
// column it was left at; without it, the last horizontal column is carried along and cut to the
// row's length.
TEST(FocusGrid, RowsThatRememberTheirColumn)
{
    // Home: a button row, then two shelves.
    const std::vector<std::size_t> counts{2, 6, 6};
    FocusGrid g{{}, 1, 3, 3};
    // Row 2 has six tiles, so column 3 would fit there. Landing on column 0 shows that the column
    // is not carried over from the shelf above when rows remember their own.
    ASSERT_TRUE(move_focus(g, counts, Direction::Down, false, true).moved);
    EXPECT_EQ(g.row, 2u);
    EXPECT_EQ(g.col, 0u) << "a shelf never visited starts at its first tile";
    ASSERT_TRUE(move_focus(g, counts, Direction::Up, false, true).moved);
    EXPECT_EQ(g.row, 1u);
    EXPECT_EQ(g.col, 3u) << "back up returns to the fourth tile";

    // The details page remembers nothing: the last horizontal column is used.
    FocusGrid d{{}, 0, 2, 2};
    // Row 1 has a single item, so column 2 is cut to 0 while `last_col` stays 2. If the vertical
    // move overwrote `last_col` with 0, the way back up would end on the first item instead of the
    // third.
    ASSERT_TRUE(move_focus(d, {3, 1, 1}, Direction::Down, false, false).moved);
    EXPECT_EQ(d.row, 1u);
    EXPECT_EQ(d.col, 0u);
    EXPECT_EQ(d.last_col, 2u);
    ASSERT_TRUE(move_focus(d, {3, 1, 1}, Direction::Up, false, false).moved);
    EXPECT_EQ(d.col, 2u);
}

// Clamping has to cope with a focus whose row has become empty: it looks at later rows first, then
// at earlier ones, and fits the column to the row it finds.
TEST(FocusGrid, ClampingFindsTheNextNonEmptyRow)
{
    // Row 1 is empty, so the focus goes on to row 2, where column 5 is cut to 2, the last of three
    // items.
    FocusGrid g{{}, 1, 5, 0};
    bigpicture::focus::clamp(g, {2, 0, 3});
    EXPECT_EQ(g.row, 2u);
    EXPECT_EQ(g.col, 2u);
    g = {{}, 2, 0, 0};
    bigpicture::focus::clamp(g, {2, 4, 0});
    EXPECT_EQ(g.row, 1u) << "no row after it: the nearest before";
}

// The keys go through a real headless frame, so the toolkit's own input trail is read.
TEST(BigPictureKeys, KeyTable)
{
    toolkit::Headless ui;
    struct Case {
        ImGuiKey key;
        bool shift;
        pad::NavEvent event;
    };
    // For `Move`, the first number is the direction: 0 up, 1 down, 2 left, 3 right. The other
    // codes carry 0 there. Tab is the one key listed both with and without shift, which turns the
    // next section into the previous one.
    const std::vector<Case> cases = {
        {ImGuiKey_UpArrow, false, {NavCode::Move, 0, 0}},     {ImGuiKey_DownArrow, false, {NavCode::Move, 1, 0}},
        {ImGuiKey_LeftArrow, false, {NavCode::Move, 2, 0}},   {ImGuiKey_RightArrow, false, {NavCode::Move, 3, 0}},
        {ImGuiKey_Enter, false, {NavCode::Activate, 0, 0}},   {ImGuiKey_Space, false, {NavCode::Activate, 0, 0}},
        {ImGuiKey_Escape, false, {NavCode::Back, 0, 0}},      {ImGuiKey_Backspace, false, {NavCode::Back, 0, 0}},
        {ImGuiKey_X, false, {NavCode::Details, 0, 0}},        {ImGuiKey_F, false, {NavCode::Favourite, 0, 0}},
        {ImGuiKey_PageUp, false, {NavCode::PrevSection, 0, 0}}, {ImGuiKey_Q, false, {NavCode::PrevSection, 0, 0}},
        {ImGuiKey_PageDown, false, {NavCode::NextSection, 0, 0}}, {ImGuiKey_E, false, {NavCode::NextSection, 0, 0}},
        {ImGuiKey_Tab, false, {NavCode::NextSection, 0, 0}},  {ImGuiKey_Tab, true, {NavCode::PrevSection, 0, 0}},
        {ImGuiKey_M, false, {NavCode::Menu, 0, 0}},           {ImGuiKey_F10, false, {NavCode::Menu, 0, 0}},
        {ImGuiKey_F11, false, {NavCode::BackStart, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<pad::NavEvent> seen;
        // Shift goes down before the key, so that it already counts as held when the key's press
        // is read.
        if (c.shift) ui.key(ImGuiMod_Shift, true);
        ui.key(c.key, true);
        ui.frame([&](const toolkit::Context&) { seen = bigpicture::key_nav_events(bigpicture::frame_key_presses()); });
        ui.key(c.key, false);
        if (c.shift) ui.key(ImGuiMod_Shift, false);
        std::vector<pad::NavEvent> released;
        // This second frame takes in the releases, so the next case starts with no key held, and
        // it proves that letting go is not read as another press.
        ui.frame([&](const toolkit::Context&) { released = bigpicture::key_nav_events(bigpicture::frame_key_presses()); });
        // Stops the test on a wrong count, because the next check reads `seen[0]`.
        ASSERT_EQ(seen.size(), 1u) << ImGui::GetKeyName(c.key);
        EXPECT_EQ(seen[0], c.event) << ImGui::GetKeyName(c.key);
        EXPECT_TRUE(released.empty()) << "a release gives nothing: " << ImGui::GetKeyName(c.key);
    }
    // Other keys give nothing; two presses in one frame give two events in order.
    std::vector<pad::NavEvent> seen;
    // A has no meaning in this mode and must drop out without disturbing the two keys pressed
    // after it.
    ui.key(ImGuiKey_A, true);
    ui.key(ImGuiKey_DownArrow, true);
    ui.key(ImGuiKey_Enter, true);
    ui.frame([&](const toolkit::Context&) { seen = bigpicture::key_nav_events(bigpicture::frame_key_presses()); });
    EXPECT_EQ(seen, (std::vector<pad::NavEvent>{{NavCode::Move, 1, 0}, {NavCode::Activate, 0, 0}}));
}

// Holding a key down repeats it after the toolkit's repeat delay, like typing; a tap gives one.
TEST(BigPictureKeys, HeldKeysRepeat)
{
    toolkit::Headless ui; // 16 ms frames
    std::vector<std::vector<pad::NavEvent>> per_frame;
    // Keeps one list per frame, empty ones included, so an index into `per_frame` is also a time:
    // frame `f` comes `f` × 16 ms after the press.
    const auto collect = [&](const toolkit::Context&) {
        per_frame.push_back(bigpicture::key_nav_events(bigpicture::frame_key_presses()));
    };
    ui.key(ImGuiKey_DownArrow, true);
    ui.frames(30, collect); // 480 ms held
    ui.key(ImGuiKey_DownArrow, false);
    ui.frames(5, collect);
    ASSERT_EQ(per_frame.size(), 35u);
    EXPECT_EQ(per_frame[0], (std::vector<pad::NavEvent>{{NavCode::Move, 1, 0}})) << "the press itself";
    std::size_t early = 0, held = 0, after = 0;
    for (std::size_t f = 1; f < 30; ++f) {
        // A repeat must be the same event as the press. Frames 1 to 14 count as early, up to 14 ×
        // 16 = 224 ms after the press, and frames 15 to 29 as held.
        for (const pad::NavEvent& e : per_frame[f]) EXPECT_EQ(e, (pad::NavEvent{NavCode::Move, 1, 0}));
        (f < 15 ? early : held) += per_frame[f].size(); // 240 ms: still inside the repeat delay
    }
    for (std::size_t f = 30; f < 35; ++f) after += per_frame[f].size();
    EXPECT_EQ(early, 0u) << "no repeat before the delay";
    // A lower bound rather than an exact count, so the test does not depend on the precise repeat
    // rate.
    EXPECT_GE(held, 2u) << "repeats while held";
    EXPECT_EQ(after, 0u) << "nothing once released";

    // The lists of the held key must go first, since the total below adds up all that is stored.
    per_frame.clear();
    ui.key(ImGuiKey_Enter, true);
    ui.frame(collect);
    ui.key(ImGuiKey_Enter, false);
    // The same 30 frames in which a held key repeats, so a key wrongly taken as still down would
    // show up in the total.
    ui.frames(30, collect);
    std::size_t total = 0;
    for (const auto& events : per_frame) total += events.size();
    EXPECT_EQ(total, 1u) << "a tap is one press";
}

// Gives these tests a suite name of their own. GoogleTest builds a new fixture for each test, so
// the record, the core and the collected `actions` do not carry over from one to the next.
class BigPictureNavigation : public test::BigPictureFixture {};

// Walks the focus between page and tab strip. `focus_in_page` decides what a direction means:
// inside the page it moves over items, on the strip left and right go from tab to tab.
TEST_F(BigPictureNavigation, TabStripAndBack)
{
    apps({"Alpha", "Beta"});
    enter();
    ASSERT_TRUE(record().focus_in_page);
    move(Direction::Up);
    EXPECT_FALSE(record().focus_in_page) << "up from the first row climbs onto the tab strip";
    move(Direction::Left);
    EXPECT_EQ(record().tab, bigpicture::Tab::Home) << "left on Home does nothing";
    // The section codes go round the ends, from Home back to Friends, whereas left and right stop
    // there.
    code(NavCode::PrevSection);
    EXPECT_EQ(record().tab, bigpicture::Tab::Friends) << "previous tab wraps";
    move(Direction::Right);
    EXPECT_EQ(record().tab, bigpicture::Tab::Friends) << "right on Friends does nothing";
    // Back on another tab leads to Home first; it does not leave the mode.
    code(NavCode::Back);
    EXPECT_EQ(record().tab, bigpicture::Tab::Home);
    code(NavCode::Back);
    EXPECT_EQ(record().tab, bigpicture::Tab::Home) << "back on Home's tab strip does nothing";
    EXPECT_FALSE(record().focus_in_page);
    move(Direction::Down);
    EXPECT_TRUE(record().focus_in_page);

    // The details page: up at its top stays, back closes it even from the tab strip.
    bigpicture::open_app_details(record(), view(), 1);
    move(Direction::Up);
    EXPECT_TRUE(record().focus_in_page);
    // Set by hand, because moving up on the details page does not reach the strip, as the check
    // above shows.
    record().focus_in_page = false;
    code(NavCode::Back);
    EXPECT_FALSE(record().details);
    // Moving about and closing pages changes the record alone and must not ask the launcher to do
    // anything.
    EXPECT_TRUE(actions.empty());
}

// `code()` returns true when the press asks to leave big picture. Opening the menu changes the
// record and returns false.
TEST_F(BigPictureNavigation, LeavingCodesAndTheMenu)
{
    apps({"Alpha"});
    enter();
    for (NavCode c : {NavCode::View, NavCode::BackStart, NavCode::Guide}) EXPECT_TRUE(code(c));
    EXPECT_FALSE(code(NavCode::Scroll));
    EXPECT_FALSE(code(NavCode::Menu));
    ASSERT_TRUE(record().menu);
    EXPECT_EQ(record().menu->title, "Big Picture");
    EXPECT_TRUE(code(NavCode::BackStart)) << "with a menu open and no game page, still leaves";
}

TEST_F(BigPictureNavigation, ActionsOfTheStoreGrid)
{
    apps({"Beta", "Alpha", "Gamma"});
    // The installed version equals the newest build, so Gamma's main action is Play.
    install("a2", "2.0");
    enter();
    record().tab = bigpicture::Tab::Store;
    // Store by name: Alpha (a1), Beta (a0), Gamma (a2).
    code(NavCode::Favourite);
    // `actions` gathers requests as data; nothing is installed or launched here, and the test
    // looks at what was asked for.
    ASSERT_EQ(actions.size(), 1u);
    const auto* fav = actions[0].get<launcher::UiAction::SetFavorite>();
    ASSERT_TRUE(fav);
    EXPECT_EQ(fav->app, "a1");
    EXPECT_TRUE(fav->starred);
    // On a store tile, activating opens the app's page. It takes a second press, on that page, to
    // run the main action.
    code(NavCode::Activate);
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a1");

    // The details page: primary action of an app not installed installs it.
    actions.clear();
    // The page opens with its focus on the main button, so no move is needed before this press.
    code(NavCode::Activate);
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].get<launcher::UiAction::Install>());
    EXPECT_EQ(actions[0].get<launcher::UiAction::Install>()->app, "a1");

    // Gamma is installed: Play.
    record().details.reset();
    // The store's focus is still on Alpha, the first tile, so two steps right pass Beta and reach
    // Gamma.
    move(Direction::Right);
    move(Direction::Right);
    code(NavCode::Activate);
    // Cleared between the two presses, so the count below covers the one on the details page
    // alone.
    actions.clear();
    code(NavCode::Activate);
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].get<launcher::UiAction::Launch>());
    EXPECT_EQ(actions[0].get<launcher::UiAction::Launch>()->app, "a2");
}

TEST_F(BigPictureNavigation, UpdateButtonAndRefusals)
{
    apps({"Alpha"});
    install("a0", "1.0"); // the newest is 2.0
    enter();
    bigpicture::open_app_details(record(), view(), 0);
    // The buttons' order matters to the steps that follow: one move right from Play must land on
    // the update.
    const auto details = layout();
    ASSERT_EQ(details.rows.size(), 1u);
    ASSERT_EQ(details.rows[0].items.size(), 3u) << "play, update and the star";
    EXPECT_TRUE(std::holds_alternative<bigpicture::target::Update>(details.rows[0].items[1].target));
    move(Direction::Right);
    code(NavCode::Activate);
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].get<launcher::UiAction::Install>()) << "the update installs the newest build";

    // A download under way: the update and the primary action are refused.
    actions.clear();
    core.apps[0].job.state = launcher::InstallJob::Downloading{0.43f};
    EXPECT_EQ(bigpicture::pages::tile_action_label(view().core, 0).text, "Downloading 43%");
    // Dispatched directly, without a layout, to reach targets that a page might not offer. The
    // first two are refused because of the download; the others have no join text, an index past
    // the one-app list, or a friend the test never set up.
    for (const bigpicture::ItemTarget& t : std::vector<bigpicture::ItemTarget>{
             bigpicture::target::Primary{0}, bigpicture::target::Update{0}, bigpicture::target::JoinLan{std::nullopt, 0},
             bigpicture::target::Primary{7}, bigpicture::target::JoinFriend{3}})
        bigpicture::dispatch_action(view(), record(), t, actions);
    EXPECT_TRUE(actions.empty());

    // A LAN game with a join text and nothing in flight is joined.
    core.apps[0].job.state = launcher::InstallJob::None{};
    bigpicture::dispatch_action(view(), record(), bigpicture::target::JoinLan{"lan:1.2.3.4:7777", 0}, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* join = actions[0].get<launcher::UiAction::LaunchAndJoin>();
    ASSERT_TRUE(join);
    // The join text must reach the action unchanged, address and port included.
    EXPECT_EQ(join->join, "lan:1.2.3.4:7777");
}

TEST_F(BigPictureNavigation, FavouriteOnAFriendCardIsRefused)
{
    apps({"Alpha"});
    enter();
    // Built by hand with a single friend card, so `handle_frame` finds the focus on it without any
    // friends having to be loaded.
    bigpicture::PageLayout friends;
    bigpicture::PageRow row;
    social::UserSummary person;
    person.id = 5;
    row.items.push_back({bigpicture::item::FriendCard{person}, bigpicture::target::JoinFriend{5}, {}});
    friends.rows.push_back(row);
    // Both codes act on an app, and a friend card stands for a person. The menu is checked as well
    // as the actions, since a code could also have an effect by opening one.
    for (NavCode c : {NavCode::Favourite, NavCode::Details})
        bigpicture::handle_frame(view(), record(), friends, {c, 0, 0}, actions);
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(record().menu);
}

// The tile's primary action reads the core alone.
TEST(BigPicturePrimaryAction, Texts)
{
    test::CoreParts core;
    core.set_apps({test::sample_app("a0", "Alpha"), test::sample_app("a1", "Beta")});
    // Beta gets no build, which is why its tile shows a plain status while Alpha's offers an
    // install.
    core.apps[0].newest = test::sample_build("a0", "2.0");
    using Kind = bigpicture::TileAction::Kind;
    EXPECT_EQ(bigpicture::pages::tile_action_label(core.view(), 0).kind, Kind::Install);
    EXPECT_EQ(bigpicture::pages::tile_action_label(core.view(), 1), (bigpicture::TileAction{Kind::Status, "Not available"}));
    core.apps[0].job.state = launcher::InstallJob::Installing{};
    EXPECT_EQ(bigpicture::pages::tile_action_label(core.view(), 0).text, "Installing…");
    core.apps[0].job.state = launcher::InstallJob::Checking{};
    EXPECT_EQ(bigpicture::pages::tile_action_label(core.view(), 0).text, "Checking…");
    // The job is still `Checking` here. Once the app is installed, Play takes precedence over that
    // state, so a check does not keep the user from starting it.
    core.install("a0", "2.0");
    EXPECT_EQ(bigpicture::pages::tile_action_label(core.view(), 0).kind, Kind::Play) << "checking an installed app";
    const auto primary = bigpicture::tile_primary_action(core.view(), 0);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->label, "Play");
    EXPECT_TRUE(primary->action.is<launcher::UiAction::Launch>());
    // A tile that only shows a status has no action to give, and an index equal to the number of
    // apps is answered the same way.
    EXPECT_FALSE(bigpicture::tile_primary_action(core.view(), 1));
    EXPECT_FALSE(bigpicture::tile_primary_action(core.view(), 2)) << "outside the list";
}

} // namespace
