#pragma once
// The main window's frame: which screen it shows, the panels, windows and dialogs in their fixed
// order, and the drain of the actions they pushed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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
// The interface's own choices that the core's drain still writes (the page and the open app
// page, the search and the store filters, the maintainer settings window, the uninstall
// confirmation, the people search, the leaderboards' choices, big picture's record, the help
// window's opening) belong in this record, each with its handler on the interface's side of the
// drain, as the controllers window's have.
struct FrameUi {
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

// Draws the frame from the application (read only) and `own`, then hands what the pages pushed to
// the core's drain, after `first`.
void ui_frame(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, Actions first = {});

// The drain of the frame's actions without the window's own (big picture): each one changes the
// pages' records in `own` that it concerns, then the core performs it.
void apply_actions(launcher::LauncherApp& app, FrameUi& own, Actions actions);

} // namespace ui
