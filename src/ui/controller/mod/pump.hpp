#pragma once
// The pad event pump: once per frame, before the toolkit reads the frame's input, the pad's
// navigation events become keyboard-focus moves, synthetic key presses, pointer clicks and wheel
// scrolling in the main window, and queued pad actions for the interface frame. A pad focus
// survives page changes (by UI state), the focused widget is scrolled into view, and pad focus is
// no longer shown once the mouse is used again.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controller/mod/pad_ui.hpp"
#include "ui/controller/mod/scan.hpp"
#include "ui/actions.hpp"
#include "ui/forward.hpp"

namespace bigpicture {
struct BigPicture;
struct View;
}
namespace launcher {
struct CoreView;
}
namespace controllers {
struct ControllersUi;
}
namespace pad {
class PadReader;
}

namespace controller {

// What the pad's navigation reads of the main window: the core's view and the window's own choices
// (ui::pad_view fills it from the window's records).
struct PadView {
    const launcher::CoreView& core;
    const std::optional<std::size_t>& selected;     // the app whose page is open
    launcher::Page page = launcher::Page::Home;
    const std::optional<std::string>& app_settings; // app id of the open maintainer settings window
    bool profile_shown = false;                     // the open profile page fills the central area
};

// What the pump needs of the core and the window this frame, beyond the pad state.
struct PumpWorld {
    std::vector<pad::NavEvent> events; // drained from the reader, in arrival order
    bool running = false;              // a game started from the launcher runs
    bool wizard = false;               // a setup wizard reads the pad itself
    bool big_picture = false;          // big picture mode is on: it takes the events
    bool over_game = false;            // big picture shows a running game's page over it
    UiStateKey key;
    // The guide button's two actions over a running game; each says whether it acted.
    std::function<bool()> summon_launcher;
    std::function<bool()> return_to_game;
};

// Steps of the frame from the window-focus filter on: guide rules, then the main window.
void pump(PadUi& pad, const toolkit::Context& ctx, toolkit::RawInput& raw, PumpWorld& world, Clock::time_point now);

// The whole frame's pump (draining the core's reader, reading its games and the window's pages):
// `shown`, the core's view and the window's choices; `big`, what big picture reads (the guide
// button over a running game opens that game's page in it); `window`, the controllers window's
// records (a live pad view asked for, a wizard reading the pad); `big_picture`, the window's big
// picture record (none while the mode is off), which the guide button's actions over a running
// game change.
void pump_pad_events(const PadView& shown, const bigpicture::View& big, PadUi& pad, controllers::ControllersUi& window,
                     std::shared_ptr<bigpicture::BigPicture>& big_picture, const toolkit::Context& ctx,
                     toolkit::RawInput& raw);

// Every event waiting in the reader's channel, without waiting; none without a reader.
std::vector<pad::NavEvent> drain_nav_events(const pad::PadReader* reader);

UiStateKey pad_ui_hash(const PadView& view);

// The open app's main action now: its label and the action (stop, install, update or play).
struct PrimaryAction {
    std::string label;
    std::optional<launcher::UiAction> action;
};
std::optional<PrimaryAction> primary_action(const launcher::CoreView& core, std::size_t index);

// The friends panel is open and the hub is reachable or unreachable.
bool panel_showing(const launcher::CoreView& core);

// A pointer move to `at` (withdrawn 350 ms later) and a wheel of `delta` points.
void push_pointer_scroll(PadUi& pad, toolkit::RawInput& raw, Clock::time_point now, toolkit::Point at,
                         toolkit::Point delta);

// Raises the window of the first running game that is not being stopped (or minimises the
// launcher when that fails).
bool return_to_game(const launcher::CoreView& core, std::shared_ptr<bigpicture::BigPicture>& big_picture,
                    const toolkit::Context& ctx);
// Brings the launcher to the front over the first running game, on that game's page in big picture
// mode (`view`: what big picture reads, the setup wizard it shows among it).
bool summon_launcher(const bigpicture::View& view, std::shared_ptr<bigpicture::BigPicture>& big_picture,
                     const toolkit::Context& ctx);

} // namespace controller
