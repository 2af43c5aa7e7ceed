// The quick menu: its rows and labels, the volume and mute rules and the controller settings
// (saved to state.json), and the menus of a game opened over it.

#include "bp_fixture.hpp"

#include <fstream>

#include "controllers/mapping.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/test_support.hpp"
#include "toasts/stack.hpp"
#include "ui/controllers/fake_pads.hpp"

namespace {

using bigpicture::Direction;
using bigpicture::RowKind;
using bigpicture::Setting;
using bigpicture::SettingsScope;
using pad::NavCode;

// Opens big picture mode over two games, a0 (Alpha) and a1 (Beta), with no social hub. Key presses
// and setting steps only push into `actions`, and the app's state and state.json change when
// `drain` applies them. Tests can therefore look at the state before and after that step.
class QuickMenu : public test::BigPictureAppFixture {
protected:
    void SetUp() override
    {
        apps({"Alpha", "Beta"});
        enter();
    }
    // Asks for the label of each row as it stands now, so a label that depends on a setting
    // follows the state. A menu must be open.
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const auto& row : record().menu->rows) out.push_back(bigpicture::menu_rows(view(), row));
        return out;
    }
    // Puts the selection on a row by kind, without key presses. When the menu has no such row the
    // selection stays where it was, and the next Activate would act on that row.
    void select(RowKind kind)
    {
        const auto& rows = record().menu->rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == kind) record().menu->selected = i;
    }
    // Reads the file afresh on each call, so a comparison shows what was written and not what the
    // app holds in memory.
    launcher::State saved() { return launcher::State::load_from(fx.data_dir() / "state.json"); }
    // What the menu asked for, applied as the drain does after the frame.
    void drain()
    {
        // A vector that was moved from is left in an unspecified state, so it is cleared before
        // the next key press pushes into it.
        apply(std::move(actions));
        actions.clear();
    }
    // One controller setting's step, applied.
    bool set(const SettingsScope& scope, std::optional<pad::PadFamily> family, Setting setting, int step)
    {
        // The result says whether the step counted as a change. It is taken before the drain, and
        // applying the actions doesn't alter it.
        const bool changed = bigpicture::apply_setting(scope, family, view(), setting, step, actions);
        drain();
        return changed;
    }
};

TEST_F(QuickMenu, BigPictureMenuRowsAndMoves)
{
    code(NavCode::Menu);
    ASSERT_TRUE(record().menu);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Resume", "UI sounds: On", "Volume", "Controllers", "Exit Big Picture"}));
    move(Direction::Up);
    EXPECT_EQ(record().menu->selected, 0u) << "up on the first row stays";
    // Six steps from row 0 are more than the five rows allow, so the selection must stop at index
    // 4.
    for (int i = 0; i < 6; ++i) move(Direction::Down);
    EXPECT_EQ(record().menu->selected, 4u) << "no wrapping at the end";
    // `code` returns true when the press leaves the mode. The record can still be used here, so
    // the test selects Resume next and expects false.
    EXPECT_TRUE(code(NavCode::Activate)) << "Exit Big Picture leaves the mode";
    record().menu->selected = 0;
    EXPECT_FALSE(code(NavCode::Activate));
    EXPECT_FALSE(record().menu) << "Resume closes the menu";
}

// A notice card that arrives while the menu is open lies under the menu's overlay; with the menu
// closed it lies above the screen again.
TEST_F(QuickMenu, NoticeCardsStackUnderTheOpenMenu)
{
    toasts::Notice notice{.kind = toasts::Notice::Kind::FriendOnline, .user_id = 7};
    notice.name = "Ada";
    toasts::show(app().notices, notice);
    std::vector<pad::NavEvent> pad_events;
    // Hides the fixture's own `frame`, hence the qualified call inside. Draining after each frame
    // applies what that frame asked for before the next one is drawn.
    auto frame = [&](const toolkit::Context& ctx) {
        for (ui::UiAction& action : BigPictureAppFixture::frame(ctx, pad_events)) actions.push_back(std::move(action));
        drain();
    };
    // The place in the frame's drawing order of the list that drew the text: later lists lie above.
    auto layer = [&](std::string_view text) -> int {
        // Gives -1 for text that isn't drawn. A missing card would then count as lying below
        // everything, so the tests first make sure that the text is there.
        const toolkit::DrawnText* drawn = ui.find_text(text);
        if (!drawn) return -1;
        const ImDrawData* data = ui.draw_data();
        for (int i = 0; i < data->CmdListsCount; ++i)
            if (data->CmdLists[i] == drawn->list) return i;
        return -1;
    };

    code(NavCode::Menu);
    ASSERT_TRUE(record().menu);
    // A copy, because the menu that owns the title is reset before the title is looked for again.
    const std::string title = record().menu->title;
    ui.frames(6, frame);
    ASSERT_GE(layer("Ada"), 0);
    ASSERT_GE(layer(title), 0);
    EXPECT_LT(layer("Ada"), layer(title));
    ASSERT_TRUE(ui.find_text("Close"));
    EXPECT_LT(layer("Ada"), layer("Close")) << "the hints bar stays over the cards too";

    // Closes the menu directly, without a key press, so the change of layers is the only thing
    // tested.
    record().menu.reset();
    ui.frames(2, frame);
    ASSERT_TRUE(ui.find_text("Ada"));
    EXPECT_FALSE(ui.find_text(title));
    EXPECT_GT(layer("Ada"), layer("Menu")) << "over the screen and its hints";
}

TEST_F(QuickMenu, VolumeAndMuteRulesAreSaved)
{
    code(NavCode::Menu);
    select(RowKind::Volume);
    // One key press with the volume and mute flag expected after it. The steps are run in order on
    // the same state, so each starts from the result of the one before: 60 to 50, down to 0, then
    // up to 10.
    struct Step {
        const char* name;
        Direction dir;
        std::optional<std::uint8_t> volume;
        bool muted;
    };
    // From an unset volume (60).
    const std::vector<Step> steps = {
        {"left from unset gives 50", Direction::Left, 50, false},
        {"left", Direction::Left, 40, false},
        {"left", Direction::Left, 30, false},
        {"left", Direction::Left, 20, false},
        {"left", Direction::Left, 10, false},
        {"left at 10 gives 0 and mutes", Direction::Left, 0, true},
        {"left at 0 stays 0", Direction::Left, 0, true},
        {"right from 0 while muted gives 10 and unmutes", Direction::Right, 10, false},
    };
    for (const Step& s : steps) {
        // Copied before the press, since the check below is that the press alone leaves the state
        // untouched.
        const std::optional<std::uint8_t> before = app().state.ui_volume;
        move(s.dir);
        EXPECT_EQ(app().state.ui_volume, before) << "nothing changes before the drain";
        drain();
        EXPECT_EQ(app().state.ui_volume, s.volume) << s.name;
        EXPECT_EQ(app().state.ui_muted, s.muted) << s.name;
        // Each step is checked in memory and in the file, so a change that is applied but not
        // saved fails at the step that caused it.
        const launcher::State on_disk = saved();
        EXPECT_EQ(on_disk.ui_volume, s.volume) << s.name;
        EXPECT_EQ(on_disk.ui_muted, s.muted) << s.name;
    }
    // Set directly to reach the upper bound without ten more presses. A step to the right must not
    // go past 100.
    app().state.ui_volume = 100;
    move(Direction::Right);
    drain();
    EXPECT_EQ(app().state.ui_volume, 100) << "right at 100 stays 100";

    // Sounds back on after the volume went to 0: the default volume comes back.
    app().state.ui_volume = 0;
    // Volume 0 together with mute is what stepping down to silence leaves behind. Turning the
    // sounds on with the volume still at 0 would be inaudible.
    app().state.ui_muted = true;
    select(RowKind::UiSounds);
    EXPECT_EQ(labels()[1], "UI sounds: Off");
    code(NavCode::Activate);
    drain();
    EXPECT_FALSE(app().state.ui_muted);
    // The volume goes back to unset rather than to a number, so the default applies again, and the
    // file must hold it as unset too.
    EXPECT_FALSE(app().state.ui_volume);
    EXPECT_EQ(labels()[1], "UI sounds: On");
    EXPECT_FALSE(saved().ui_volume);
    // The same row switches both ways: this second press mutes again.
    code(NavCode::Activate);
    drain();
    EXPECT_TRUE(saved().ui_muted);
}

TEST_F(QuickMenu, ControllerSettingsSteps)
{
    const SettingsScope global = SettingsScope::global();
    // A reference to the live settings, so each check sees what the drain inside `set` has just
    // applied.
    auto& input = app().state.input;

    // 0.40 is the upper bound of the deadzone. A step up is reported as a change although the
    // value stays.
    input.deadzone = 0.40f;
    EXPECT_TRUE(set(global, std::nullopt, Setting::Deadzone, +1))
        << "stepping past the bound still counts as a change";
    EXPECT_FLOAT_EQ(input.deadzone, 0.40f);
    // A step of 0 stands for Activate, which does nothing on a value that moves in steps. On the
    // choices and switches further down the same 0 does change them.
    EXPECT_FALSE(set(global, std::nullopt, Setting::Deadzone, 0)) << "activate: no change";
    EXPECT_TRUE(set(global, std::nullopt, Setting::Deadzone, -1));
    // One step is 0.05, so 0.40 goes to 0.35.
    EXPECT_FLOAT_EQ(input.deadzone, 0.35f);
    EXPECT_TRUE(set(global, std::nullopt, Setting::Rumble, -1));
    EXPECT_FLOAT_EQ(input.rumble, 0.9f);

    using controllers::GlyphStyle;
    // The styles form a ring: left from Auto wraps to Nintendo, and Activate moves on from
    // Nintendo back to Auto.
    EXPECT_TRUE(set(global, std::nullopt, Setting::Glyphs, -1));
    EXPECT_EQ(input.glyphs, GlyphStyle::Nintendo) << "left from auto";
    EXPECT_TRUE(set(global, std::nullopt, Setting::Glyphs, 0));
    EXPECT_EQ(input.glyphs, GlyphStyle::Auto) << "activate from nintendo";

    // Swap: unset counts as on for a Nintendo pad, off otherwise; the result is stored as set.
    EXPECT_TRUE(set(global, pad::PadFamily::Nintendo, Setting::SwapConfirm, 0));
    // The setting is optional, and an unset one doesn't compare equal to false. This therefore
    // checks that an explicit "off" was stored, not that the value was merely cleared.
    EXPECT_EQ(input.swap_confirm, false);
    // Back to unset, so the next step starts from the default for a pad of no known family. That
    // default is off, and the step stores true.
    input.swap_confirm.reset();
    EXPECT_TRUE(set(global, std::nullopt, Setting::SwapConfirm, +1));
    EXPECT_EQ(input.swap_confirm, true);

    EXPECT_TRUE(set(global, std::nullopt, Setting::Fullscreen, -1));
    EXPECT_FALSE(input.fullscreen);
    const launcher::State on_disk = saved();
    // Compares the whole input block at once, so all the steps above must have reached the file.
    EXPECT_EQ(on_disk.input, input) << "every change is saved";

    // One game's settings change only its override.
    const SettingsScope alpha = SettingsScope::app("a0");
    // The game's scope writes into its own entry under "a0" and leaves the global value as it was.
    // `at` throws when no entry was made, which fails the test as well.
    EXPECT_TRUE(set(alpha, std::nullopt, Setting::InvertY, 0));
    EXPECT_TRUE(input.per_app.at("a0").invert_y.value_or(false));
    EXPECT_FALSE(input.invert_y);
    // With no scope there is nowhere to store the value, so the step must report no change.
    EXPECT_FALSE(set(SettingsScope::none(), std::nullopt, Setting::InvertY, 0));
}

TEST_F(QuickMenu, SettingRowsThroughEvents)
{
    record().menu = bigpicture::controller_menu(view(), SettingsScope::app("a0"));
    EXPECT_EQ(record().menu->title, "Controller settings · Alpha");
    // The rows of a game's menu in order. "Stick deadzone" is at index 2, which the test relies on
    // further down.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Open games in fullscreen", "Start games in controller mode",
                                                  "Stick deadzone", "Rumble strength", "Swap confirm and back",
                                                  "Invert Y axis", "Button glyphs", "Test rumble",
                                                  "Reset to default"}));
    select(RowKind::ResetToDefault);
    code(NavCode::Activate);
    // Resetting a game that has no override must not push an action, nor leave an empty entry for
    // it behind.
    EXPECT_TRUE(actions.empty()) << "nothing to reset";
    EXPECT_FALSE(app().state.input.per_app.contains("a0"));
    record().menu->selected = 2; // Stick deadzone
    move(Direction::Right);
    drain();
    // The game starts from the global 0.15 and one step makes it 0.20. The global value has to
    // stay at 0.15, since only the override was written.
    EXPECT_FLOAT_EQ(app().state.input.effective_for("a0").deadzone, 0.20f);
    EXPECT_FLOAT_EQ(app().state.input.deadzone, 0.15f);
    // Now there is an override to remove, so the same row does push an action, and the override
    // must be gone from memory and from the file.
    select(RowKind::ResetToDefault);
    code(NavCode::Activate);
    drain();
    EXPECT_FALSE(app().state.input.has_app_override("a0"));
    EXPECT_FALSE(saved().input.has_app_override("a0"));

    EXPECT_EQ(bigpicture::controller_menu(view(), SettingsScope::global()).title, "Controllers");
    // One row fewer than the nine of a game's menu, as no pad is connected here either.
    EXPECT_EQ(bigpicture::controller_menu(view(), SettingsScope::global()).rows.size(), 8u);
}

// With a pad whose layout was saved: the menu offers to remove it; the removal itself is the
// controllers' own action, applied after the frame like the controllers page's "Remove".
TEST_F(QuickMenu, RemoveSavedLayoutGoesThroughTheControllersAction)
{
    test::FakePads pads;
    pads.plug(0, "Pad Wireless");
    app().pads.emplace(pads.reader());
    // The pad is not there the moment the reader is set up, so the test polls until it is listed.
    // Its guid can't be read before that.
    ASSERT_TRUE(test::eventually([&] { return app().pads->connected_pads().size() == 1; }));
    // The saved line has to start with the guid of the connected pad, since that is what ties a
    // layout to it. The guid is therefore taken from the pad, not written into the test.
    const std::string guid = controller::guid_hex(app().pads->connected_pads()[0].guid);
    const std::string line = guid + ",Pad Wireless,a:b0,b:b1,platform:Linux,";
    // A layout saved for another pad, there to show that the removal takes out only the line with
    // the matching guid.
    const std::string other = "0123456789abcdef0123456789abcdef,Other Pad,a:b0,platform:Linux,";
    app().state.input.mappings = {line, other};

    record().menu = bigpicture::controller_menu(view(), SettingsScope::app("a0"));
    EXPECT_EQ(labels().back(), "Reset to default");
    // The row stands just before "Reset to default", so after its removal the same index points at
    // the reset row.
    EXPECT_EQ(labels()[labels().size() - 2], "Remove saved layout");
    select(RowKind::RemoveSavedLayout);
    const std::size_t rows_before = record().menu->rows.size();
    code(NavCode::Activate);

    ASSERT_EQ(actions.size(), 1u);
    const auto* pushed = actions[0].get<launcher::UiAction::Controllers>();
    ASSERT_TRUE(pushed);
    const auto* remove = std::get_if<controllers::ControllerAction::RemoveLayout>(&pushed->controller.action);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->guid, guid);
    EXPECT_EQ(app().state.input.mappings.size(), 2u) << "nothing changes before the drain";
    // The menu drops the row at the press, while the mapping itself waits for the drain. A second
    // press therefore can't ask for the same removal again.
    ASSERT_EQ(record().menu->rows.size(), rows_before - 1) << "the row goes at once";
    for (const auto& row : record().menu->rows) EXPECT_NE(row.kind, RowKind::RemoveSavedLayout);
    // The selection must still name an existing row after the list got shorter. Here it lands on
    // the row that moved up into the gap.
    EXPECT_LT(record().menu->selected, record().menu->rows.size());
    EXPECT_EQ(bigpicture::menu_rows(view(), *record().menu->selected_row()), "Reset to default");

    // Applied directly rather than through `drain()`, with the same two steps: hand the actions
    // over, then clear the moved-from vector.
    apply(std::move(actions));
    actions.clear();
    EXPECT_EQ(app().state.input.mappings, std::vector<std::string>{other});
    EXPECT_EQ(saved().input.mappings, std::vector<std::string>{other});
    EXPECT_EQ(controllers.notice, "Removed the saved layout.");

    // Nothing saved for the pad any more: the row is gone from a fresh menu too.
    record().menu = bigpicture::controller_menu(view(), SettingsScope::global());
    for (const auto& row : record().menu->rows) EXPECT_NE(row.kind, RowKind::RemoveSavedLayout);
    // The app outlives this test's local `pads`, and its reader came from there, so the app's side
    // is dropped first.
    app().pads.reset();
}

TEST_F(QuickMenu, TileMenuRowsAndActions)
{
    // Version 1.0 is installed, which brings the "Update" row next to "Play". Being a favourite
    // turns the favourite row into "Remove from favorites".
    fx.install("a0", "1.0");
    app().state.favorites.insert("a0");
    record().menu = bigpicture::tile_menu(view(), false, 0);
    EXPECT_EQ(record().menu->title, "Alpha");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Play", "Update", "Remove from favorites", "Game details",
                                                  "Controller settings"}));
    // Beta isn't installed, so one "Install" row takes the place of Play and Update. This menu has
    // no "Game details" row.
    EXPECT_EQ(bigpicture::tile_menu(view(), true, 1).rows.size(), 3u) << "Install, favourite, settings";

    select(RowKind::Update);
    code(NavCode::Activate);
    EXPECT_FALSE(record().menu);
    ASSERT_EQ(actions.size(), 1u);
    // An update is pushed as the same Install action that a first install uses.
    EXPECT_EQ(actions[0].get<launcher::UiAction::Install>()->app, "a0");

    // Activate closed the menu, so a fresh one is made for each of the actions tried here.
    record().menu = bigpicture::tile_menu(view(), false, 0);
    select(RowKind::Favorite);
    code(NavCode::Activate);
    // Nothing is drained in this test, so the actions pile up and the new one is at index 1.
    ASSERT_EQ(actions.size(), 2u);
    // a0 was a favourite, so the press asks for the star to be taken away.
    EXPECT_FALSE(actions[1].get<launcher::UiAction::SetFavorite>()->starred);

    record().menu = bigpicture::tile_menu(view(), false, 0);
    select(RowKind::GameDetails);
    code(NavCode::Activate);
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a0");
}

// A game started from the launcher, its menu opened over it with the guide button.
TEST_F(QuickMenu, GameMenuOverARunningGame)
{
    // Leaves the mode that the fixture entered, so that opening the game's page enters it anew
    // with the game menu showing.
    bigpicture::exit(big_picture, ui.ctx());
    bigpicture::open_app_page(view(), big_picture, ui.ctx(), "a1");
    ASSERT_TRUE(big_picture);
    EXPECT_EQ(record().menu->title, "Beta");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Return to game", "Achievements", "Controller settings", "Quit game"}));

    // Back from the controller settings returns to the game menu; back from that, to the game.
    select(RowKind::ControllerSettings);
    code(NavCode::Activate);
    EXPECT_EQ(record().menu->title, "Controller settings · Beta");
    code(NavCode::Back);
    // A menu opened from the game menu goes one level back. Only Back on the game menu itself
    // leaves for the game.
    EXPECT_EQ(record().menu->title, "Beta");
    EXPECT_TRUE(actions.empty());
    code(NavCode::Back);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<launcher::UiAction::BigPicture>());
    // Guide does the same as Back did: it pushes a second action and returns false, so the mode
    // isn't left by the press.
    EXPECT_FALSE(code(NavCode::Guide)) << "the guide over the game goes back to it, not out of the mode";
    EXPECT_EQ(actions.size(), 2u);

    // No achievements without a social server.
    actions.clear();
    // The fixture sets up no hub, so the achievements menu has only the row that asks to sign in.
    select(RowKind::Achievements);
    code(NavCode::Activate);
    EXPECT_EQ(record().menu->title, "Achievements · Beta");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Sign in to see achievements"}));
    code(NavCode::Back);
    EXPECT_EQ(record().menu->title, "Beta");

    // Quit: keep playing first; keep playing returns to the game menu.
    select(RowKind::QuitGame);
    code(NavCode::Activate);
    // "Keep playing" comes first and is selected, so pressing Activate twice on "Quit game"
    // returns to the game menu and stops nothing.
    EXPECT_EQ(record().menu->title, "Quit Beta?");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Keep playing", "Quit Beta"}));
    code(NavCode::Activate);
    EXPECT_EQ(record().menu->title, "Beta");
    EXPECT_TRUE(actions.empty());
    select(RowKind::QuitGame);
    code(NavCode::Activate);
    // Quitting takes a deliberate step down to the second row. Only then is Stop pushed, and the
    // menu closes with it.
    move(Direction::Down);
    code(NavCode::Activate);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].get<launcher::UiAction::Stop>()->app, "a1");
    EXPECT_FALSE(record().menu);
    EXPECT_FALSE(record().outside);
    EXPECT_TRUE(big_picture) << "quitting leaves the player in big picture mode";
}

// The same controller menu goes back to the game menu when a game's page is open. Without one
// there is no menu to return to, so Back closes it and pushes no action.
TEST_F(QuickMenu, BackWithoutAGamePageClosesTheMenu)
{
    code(NavCode::Menu);
    select(RowKind::Controllers);
    code(NavCode::Activate);
    EXPECT_EQ(record().menu->title, "Controllers");
    code(NavCode::Back);
    EXPECT_FALSE(record().menu);
    EXPECT_TRUE(actions.empty());
}

} // namespace
