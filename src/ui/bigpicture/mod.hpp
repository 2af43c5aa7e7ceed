#pragma once
// Big picture mode: the launcher full screen for a controller, over the same application state as
// the main window. The window holds a BigPicture record exactly while the mode is on; while it is
// on, the interface frame calls `frame` instead of drawing the main window. The mode reads the
// core through its View and pushes actions for every change outside its record.
//
// Sections: the record; entering and leaving; the frame; the cue; the quick menu and its rows.

#include <array>
#include <functional>
#include <memory>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "sound/synth.hpp"
#include "ui/actions.hpp"
#include "ui/bigpicture/draw.hpp"
#include "ui/bigpicture/focus.hpp"
#include "ui/bigpicture/pages.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/forward.hpp"

namespace controllers {
struct ControllersUi;
}

namespace bigpicture {

using Clock = std::chrono::steady_clock;

// ---- The record -------------------------------------------------------------------------------

// The pages of the tab strip, in order.
enum class Tab : std::uint8_t { Home = 0, Library = 1, Store = 2, Friends = 3 };
inline constexpr std::size_t tab_count = 4;
// "Home", "Library", "Store", "Friends".
const char* tab_label(Tab tab);

// The app details page over the current tab. The app is named by id so the page survives a
// reload of the catalogue.
struct AppDetails {
    std::string app_id;
    FocusGrid focus;
};

// The running game whose page was opened over it from outside.
struct OutsidePage {
    std::string app_id;
    bool entered_for_it = false; // the mode was off, so closing the page leaves it again
};

// Whose controller settings a settings menu changes.
struct SettingsScope {
    enum class Kind : std::uint8_t { None, Global, App };
    Kind kind = Kind::None;
    std::string app_id; // App only
    static SettingsScope none() { return {}; }
    static SettingsScope global() { return {Kind::Global, {}}; }
    static SettingsScope app(std::string id) { return {Kind::App, std::move(id)}; }
    // The app the settings are for; none globally.
    std::optional<std::string> app_or_global() const
    {
        return kind == Kind::App ? std::optional<std::string>(app_id) : std::nullopt;
    }
    bool operator==(const SettingsScope&) const = default;
};

// The rows a quick menu can hold.
enum class RowKind : std::uint8_t {
    Resume = 0,
    UiSounds = 1,
    Volume = 2,
    ExitBigPicture = 3,
    PrimaryAction = 4,
    Update = 5,
    Favorite = 6,
    GameDetails = 7,
    Controllers = 8,
    ControllerSettings = 9,
    Setting = 10,
    TestRumble = 11,
    ResetToDefault = 12,
    RemoveSavedLayout = 14,
    ReturnToGame = 15,
    FriendsAndInvites = 16,
    Achievements = 17,
    Achievement = 18,
    NoAchievements = 19,
    QuitGame = 20,
    QuitApp = 21,
    KeepPlaying = 22,
};

// The controller settings a Setting row changes.
enum class Setting : std::uint8_t {
    Fullscreen = 0,
    ControllerMode = 1,
    Deadzone = 2,
    Rumble = 3,
    SwapConfirm = 4,
    InvertY = 5,
    Glyphs = 6,
};
inline constexpr std::size_t setting_count = 7;
// "Open games in fullscreen", "Start games in controller mode", … "Button glyphs".
const char* setting_label(Setting setting);

struct MenuRow {
    RowKind kind = RowKind::Resume;
    Setting setting = Setting::Fullscreen; // Setting rows
    std::size_t app = 0;                   // rows about an app: its index in the app list
    std::size_t index = 0;                 // Achievement rows: the achievement's place in the list
    std::string text;                      // Achievement and NoAchievements rows: the line, made with the menu
    bool operator==(const MenuRow&) const = default;
};

// The one overlay of the mode: a titled list of rows.
struct QuickMenu {
    std::string title;
    std::vector<MenuRow> rows;
    SettingsScope scope;       // controller settings menus: whose settings the rows change
    std::size_t selected = 0;  // always used as min(selected, rows − 1)
    bool submenu = false;      // opened from another menu (achievements, the quit confirmation)

    // The selected row, kept inside the rows; none for a menu without rows.
    const MenuRow* selected_row() const;
};

// The state of the mode; the window holds one exactly while the mode is on.
struct BigPicture {
    std::optional<std::uint64_t> last_notice; // the highest notice-card number the notify cue has seen
    std::array<FocusGrid, tab_count> tab_focus{};
    std::vector<float> row_scroll;            // drawing: horizontal scroll of each row
    std::optional<AppDetails> details;
    std::optional<QuickMenu> menu;
    std::optional<OutsidePage> outside;
    // Drawing: the view drawn in the previous frame (tab, app id of the details page).
    std::optional<std::pair<Tab, std::optional<std::string>>> last_view;
    Clock::time_point entered_at{};           // drawing: start of the entry fade
    std::optional<Box> highlight;             // drawing: the animated focus highlight
    float page_scroll = 0;                    // drawing: vertical scroll of the page
    Rgba background = rgb(0x101012);          // drawing: the animated backdrop colour
    float zoom_before = 1;                    // the interface zoom at entry, restored on leaving
    bool focus_in_page = true;                // the focus is inside the page (else on the tab strip)
    bool switched_fullscreen = false;         // entering made the window full screen
    Tab tab = Tab::Home;
    PagesCache pages;                         // drawing: the pages as last laid out
    bool pad_view_drawn = false;              // drawing: a live pad figure showed in this frame
};

// ---- Entering and leaving ---------------------------------------------------------------------

// The window's record of the mode: present exactly while the mode is on.
using Record = std::shared_ptr<BigPicture>;

// Turns the mode on (nothing when it is on already); with `fullscreen` the window goes full
// screen unless it is already.
void enter(Record& record, const toolkit::Context& ctx, bool fullscreen);
// Turns the mode off, restoring the zoom and, when entering changed it, the window's full screen.
void exit(Record& record, const toolkit::Context& ctx);
// The guide button over a running game: its menu over the game, entering the mode without
// full screen when it is off.
void open_app_page(const View& view, Record& record, const toolkit::Context& ctx, const std::string& app_id);
// The first step of going back to the game: closes that page (and the mode, when it was entered
// for it).
void close_app_page(Record& record, const toolkit::Context& ctx);

// Makes the app at `index` of the list the details page, with the focus inside the page.
void open_app_details(BigPicture& record, const View& view, std::size_t index);

void push_action(ui::Actions& actions, launcher::UiAction action);

// ---- The frame --------------------------------------------------------------------------------

// What the frame reads and hands back beyond the view: the app page the main window opened (shown
// here as the details page; the frame closes it), and whether a live pad view was drawn.
struct FrameIo {
    std::optional<std::size_t> selected;
    bool pad_view_drawn = false; // out
};

// The frame while the mode is on: the queued pad events (emptied here) and this frame's keys
// move through the pages, the drawing's click is acted on, cues play. Returns the frame's actions.
// The setup wizard's keys and the notice cards are the window's own parts, drawn by `parts` at
// their place in the frame (before the events, and between the screen and the menu overlay).
struct FrameParts {
    std::function<void(ui::Actions&)> wizard_input;
    std::function<void(ui::Actions&)> notice_stack;
};
ui::Actions frame(const View& view, Record& record, const toolkit::Context& ctx,
                  std::vector<pad::NavEvent>& pad_events, FrameIo& io, const FrameParts& parts);

// Acts on what the pointer clicked in the drawing; true when the mode is to be left.
bool apply_click(const View& view, BigPicture& record, const PageLayout& layout,
                 const BigPictureClick& click, ui::Actions& actions);

// The zoom that fits a screen area `height` points high at the current zoom `zoom`; none when
// it is to stay.
std::optional<float> fitting_zoom(float height, float zoom);

// ---- The cue ----------------------------------------------------------------------------------

// Plays an interface sound under the volume and mute settings; never waits, never fails visibly.
void cue(const View& view, sound::SoundId sound);

// ---- The quick menu ---------------------------------------------------------------------------

// The menu button's menu.
QuickMenu big_picture_menu();
// The details button's menu for an app tile (`details`: whether a details page is open).
QuickMenu tile_menu(const View& view, bool details, std::size_t index);
// The running game's menu, opened over it from outside.
QuickMenu app_menu_entries(const View& view, const std::string& app_id);
// The controller settings, globally or for one app.
QuickMenu controller_menu(const View& view, const SettingsScope& scope);
// "Quit {}?": keep playing first.
QuickMenu quit_menu(const View& view, std::size_t index);

// A row's label.
std::string menu_rows(const View& view, const MenuRow& row);

// Asks for one controller setting of the scope changed by a step of −1, 0 or +1: pushes the
// controllers' own Set action, which the drain applies and saves after the frame; true when it
// asked for a change. `family`: the connected pad's, none without a pad.
bool apply_setting(const SettingsScope& scope, std::optional<pad::PadFamily> family, const View& view,
                   Setting setting, int step, ui::Actions& actions);

// One event while a menu is open; true when the mode is to be left.
bool handle_menu_event(const View& view, BigPicture& record, pad::NavEvent event, ui::Actions& actions);

} // namespace bigpicture
