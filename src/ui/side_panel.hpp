#pragma once
// The left column below the launcher update menu: the library search, the navigation rows and
// the scrolling list of starred apps grouped by category. It reads the application object and
// pushes actions; the search field edits the panel's own copy of the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/side_panel_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace ui {

// `profile_shown`: the open profile page fills the central area (no row is lit).
void side_panel(SidePanelState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx, Actions& actions,
                bool profile_shown = false);

// The scrolling content of the panel.
void starred_apps_list(const launcher::LauncherApp& app, const toolkit::Context& ctx, Actions& actions);

// Starred (its id in favorites) and matching the search text.
bool is_starred_match(const launcher::LauncherApp& app, std::size_t index);

// The navigation row that is highlighted: none while an app page or a profile is shown.
std::optional<Page> highlighted_page(const launcher::LauncherApp& app, bool profile_shown);

// centre + 4 · (cos a, sin a), a = i · π/12 + π, for i from first to last.
std::vector<ImVec2> arc_points(ImVec2 centre, int first, int last);

} // namespace ui
