#pragma once
// The main window's frame: which screen it shows, the panels, windows and dialogs in their fixed
// order, and the drain of the actions they pushed.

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
}

namespace ui {

// What the pages keep between frames (each page's own record: a carousel's place, a field's
// buffer), owned by the window. The application holds what the pages show; a page reads the
// core's view of it (launcher::CoreView, built once per frame) and its own record here, and
// pushes actions. Animation values stay in the toolkit's per-id memory.
//
// The interface's own choices are here too, each changed by its action's step on the interface's
// side of the drain (the page, the open app page, the search, the store filters, …). The core keeps
// only what it must know of them itself (LauncherApp::open_app, settings_app, storage_page).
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

// The window's choices the pad layer reads.
controller::WindowPage window_page(const FrameUi& own);

// Draws the frame from the application (read only) and `own`, then hands what the pages pushed to
// the core's drain, after `first`.
void ui_frame(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, Actions first = {});

// The drain of the frame's actions without the window's own (big picture): each one changes the
// pages' records in `own` that it concerns, then the core performs it.
void apply_actions(launcher::LauncherApp& app, FrameUi& own, Actions actions);

} // namespace ui
