#pragma once
// Big picture navigation: the keys of the mode, the focus on one page (a grid of rows of items),
// what an activated item does, and an app tile's primary action now. Navigation events from the
// keyboard and the pads go through `handle_frame` one at a time, with the page layout of the view
// they act on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "ui/actions.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
}

namespace bigpicture {

struct BigPicture;
struct View;
struct PageLayout;

// The focus on one page.
struct FocusGrid {
    std::vector<std::size_t> remembered; // the column last used in each row; missing entries count as 0
    std::size_t row = 0;
    std::size_t col = 0;
    std::size_t last_col = 0; // the column of the last horizontal move or click
    bool operator==(const FocusGrid&) const = default;
};

// What a page item does when activated. App indices are positions in the app list of the frame.
namespace target {
struct Open { std::size_t app = 0; };        // an app tile: its details page
struct Primary { std::size_t app = 0; };     // the app's primary action (TileAction)
struct Update { std::size_t app = 0; };      // installs the newest build over the installed one
struct Favorite { std::size_t app = 0; };    // adds to or removes from the favourites
struct Details { std::size_t app = 0; };     // the "Game details" button
struct JoinFriend { std::int64_t user = 0; }; // joins the game a friend plays or hosts
struct JoinLan {                              // joins a game announced on the local network
    std::optional<std::string> join;
    std::size_t app = 0;
};
struct BrowseStore {};                        // goes to the Store tab
} // namespace target
using ItemTarget = std::variant<target::Open, target::Primary, target::Update, target::Favorite, target::Details,
                                target::JoinFriend, target::JoinLan, target::BrowseStore>;

// The app index of a target about one app (Open, Primary, Update, Favorite, Details).
std::optional<std::size_t> app_of(const ItemTarget& target);

// An app's primary action right now.
struct TileAction {
    enum class Kind : std::uint8_t { Play, Stop, Install, Status };
    Kind kind = Kind::Status;
    std::string text; // Status only: why nothing can be done now
    bool operator==(const TileAction&) const = default;
};

enum class Direction : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

struct MoveResult {
    bool moved = false;
    Direction blocked = Direction::Up; // when not moved: the direction in which the move failed
};

// The keys big picture mode answers to.
enum class NavKey : std::uint8_t {
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Enter, Space, Escape, Backspace, X, F, PageUp, Q, PageDown, E, Tab, M,
    F10, F11, Other
};
struct KeyPress {
    NavKey key = NavKey::Other;
    bool pressed = true;
    bool shift = false; // Shift was held
};
// The key events of the frame the GUI toolkit is in, in order.
std::vector<KeyPress> frame_key_presses();
// The navigation events of the keys pressed (releases ignored, repeats included), in order.
std::vector<pad::NavEvent> key_nav_events(const std::vector<KeyPress>& keys);

namespace focus {
// Puts the focus back on an existing item (counts: the number of items of each row).
void clamp(FocusGrid& grid, const std::vector<std::size_t>& counts);
// One move of the focus over rows of these item counts, after clamping.
MoveResult move_focus(FocusGrid& grid, const std::vector<std::size_t>& counts, Direction dir, bool wrap,
                      bool remember);
// The item counts of a layout's rows.
std::vector<std::size_t> row_counts(const PageLayout& layout);
} // namespace focus

// The grid navigation and drawing use now: the details page's when one is open, else the tab's.
FocusGrid& current_grid(BigPicture& record);
const FocusGrid& current_grid(const BigPicture& record);

// Handles one event over the layout of the current view; true when big picture mode is to be left.
bool handle_frame(const View& view, BigPicture& record, const PageLayout& layout, pad::NavEvent event,
                  ui::Actions& actions);

// Performs an activated item.
void dispatch_action(const View& view, BigPicture& record, const ItemTarget& target, ui::Actions& actions);

namespace pages {
TileAction tile_action_label(const launcher::CoreView& core, std::size_t index);
}

// The label and the action of the app's primary action; none while only a status can be shown.
struct PrimaryAction {
    std::string label;
    launcher::UiAction action;
};
std::optional<PrimaryAction> tile_primary_action(const launcher::CoreView& core, std::size_t index);

// The app has an installed version whose program was there at the core's last look.
bool is_installed(const View& view, std::size_t index);
// The index is inside the app list of the frame.
bool in_list(const View& view, std::size_t index);
// An update can start now: installed, a newer build, no job in flight.
bool update_allowed(const View& view, std::size_t index);

} // namespace bigpicture
