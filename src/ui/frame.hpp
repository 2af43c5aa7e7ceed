#pragma once
// The main window's frame: which screen it shows, the panels, windows and dialogs in their fixed
// order, and the drain of the actions they pushed.

#include "ui/account/pages_state.hpp"
#include "ui/forward.hpp"
#include "ui/games/page_state.hpp"
#include "ui/library/pages_state.hpp"
#include "ui/side_panel_state.hpp"
#include "ui/stats/page_state.hpp"
#include "ui/toasts/draw_state.hpp"

namespace ui {

// What the pages keep between frames (each page's own record), owned by the window.
struct FrameUi {
    SidePanelState side_panel;
    library::PagesState library_pages;
    account::PagesState account_pages;
    toasts::DrawState notice_drawing;
    games::PageState game_page;
    stats::PageState stats_page;
};

void ui_frame(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx);

} // namespace ui
