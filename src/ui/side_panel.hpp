#pragma once
// The left column below the launcher update menu: the library search, the navigation rows and
// the scrolling list of starred apps grouped by category. It reads the core's view and the
// window's choices and pushes actions; the search field edits the panel's own copy of the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/side_panel_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher

namespace ui {

// What the panel reads: the core's view and the window's choices.
struct SidePanelView {
    const launcher::CoreView& core;
    const std::string& search;           // the window's search text
    std::optional<std::size_t> selected; // the row of the open app page
    Page page = Page::Home;              // the page chosen in the panel
    bool profile_shown = false;          // the open profile page fills the central area (no row is lit)
};

void side_panel(SidePanelState& own, const SidePanelView& view, const toolkit::Context& ctx, Actions& actions);

// The scrolling content of the panel.
void starred_apps_list(const SidePanelView& view, const toolkit::Context& ctx, Actions& actions);

// Starred (its id in favorites) and matching the search text.
bool is_starred_match(const SidePanelView& view, std::size_t index);

// The navigation row that is highlighted: none while an app page or a profile is shown.
std::optional<Page> highlighted_page(const SidePanelView& view);

// centre + 4 · (cos a, sin a), a = i · π/12 + π, for i from first to last.
std::vector<ImVec2> arc_points(ImVec2 centre, int first, int last);

} // namespace ui
