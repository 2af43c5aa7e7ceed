#pragma once
// The main window's frame: which screen it shows, the panels, windows and dialogs in their fixed
// order, drawn from the core's view; and the window's part of the drain of the actions they pushed
// (the window hands them to the core's drain, ui/window.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "main/actions.hpp"
#include "ui/account/pages_state.hpp"
#include "ui/controller/mod/pad_ui.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/forward.hpp"
#include "ui/games/page_state.hpp"
#include "ui/library/pages_state.hpp"
#include "ui/side_panel_state.hpp"
#include "ui/social_ui.hpp"
#include "ui/stats/page_state.hpp"
#include "ui/toasts/draw_state.hpp"

namespace bigpicture {
struct BigPicture;
struct View;
}
namespace controller {
struct PadView;
}
namespace launcher {
struct CoreView;
struct FrameView;
struct WindowLink;
}

namespace ui {

// What the pages keep between frames (each page's own record: a carousel's place, a field's
// buffer), owned by the window. The application holds what the pages show; a page reads the
// core's view of it (launcher::CoreView, built once per frame) and its own record here, and
// pushes actions. Animation values stay in the toolkit's per-id memory.
//
// The interface's own choices are here too, each changed by its action's step on the interface's
// side of the drain (the page, the open app page, the search, the store filters, …). The core keeps
// only what it must know of them itself (its open_app, settings_app and storage_page).
// The controllers window's records and big picture's are here as well.
struct FrameUi {
    // ---- the window's choices ----------------------------------------------------------------------
    Page page = Page::Home;
    // The row of the app whose page is open. It follows the core's open_app at each frame's start
    // (a new list moves the row; a reload or big picture closes the page).
    std::optional<std::size_t> selected;
    std::string search;
    library::StoreFilters filters;
    std::optional<std::string> app_settings;     // app id of the open maintainer settings window
    std::optional<std::string> uninstall_prompt; // app id the uninstall confirmation asks about
    bool help_open = false;

    // ---- the pages' records ------------------------------------------------------------------------
    SidePanelState side_panel;
    library::PagesState library_pages;
    account::PagesState account_pages;
    toasts::DrawState notice_drawing;
    games::PageState game_page;
    stats::PageState stats_page;
    controller::PadUi pad; // pad navigation of the main window
    // The controllers window's target, pad, notice, setup wizard (big picture's too) and live view.
    controllers::ControllersUi controllers;
    // The core's count of changes and the app list at the art cache's last prune: images change
    // only with the core's changes, so the walk over every app waits for one.
    struct ArtPruned {
        std::uint64_t generation = 0;
        const void* apps = nullptr;
        std::size_t count = 0;
        bool operator==(const ArtPruned&) const = default;
    };
    std::optional<ArtPruned> art_pruned;
    // ---- the social pages (ui/social_ui.hpp); the reviews' editors are the game page's ----------
    SocialUi social;
    // Big picture mode's record (ui/bigpicture/mod.hpp), present exactly while the mode is on.
    std::shared_ptr<bigpicture::BigPicture> big_picture;
};

// What the pad layer reads of the main window: the core's view and the window's choices in `own`.
controller::PadView pad_view(const launcher::CoreView& core, const FrameUi& own);
// What big picture mode reads this frame: the core's view, the frame's stores and the setup wizard
// in `own`.
bigpicture::View big_picture_view(const launcher::FrameView& view, const FrameUi& own);

// Draws the frame from the core's view and `own` and returns the actions pushed, after `first`;
// it changes nothing of the core (the window drains the actions, see interface_step and
// window_actions). What the frame keeps of its own (a page's record, a window's choice that follows
// the core) is in `own`.
Actions ui_frame(const launcher::FrameView& view, FrameUi& own, const toolkit::Context& ctx, Actions first = {});

// The window's part of one action, right before the core performs it: the window's choices, the
// social pages' records and the controllers window's, each read against the core as the action
// finds it. `window`: the window's repaint handle and clock (the controllers' setup wizard starts
// with them).
void interface_step(FrameUi& own, const launcher::CoreView& now, const UiAction& action,
                    const launcher::WindowLink& window);

// The actions the window performs itself, once the core's drain is through: big picture mode on and
// off, and back to the running game.
bool window_action(const UiAction& action);
void window_actions(FrameUi& own, const launcher::CoreView& core, const toolkit::Context& ctx, const Actions& actions);

} // namespace ui
