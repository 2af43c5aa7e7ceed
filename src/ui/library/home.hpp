#pragma once
// The home page: the apps the user has played, "Recently Played" then "Previously Played", or an
// invitation to the store when nothing has been played yet. The friends-activity column needs
// the social hub, which this build does not have, so the page is always the list alone.

#include <cstddef>
#include <string>
#include <vector>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
}

namespace library {

// The ids' apps in the list's order, skipping ids without an app and apps the search hides.
std::vector<std::size_t> ids_to_indices(const std::vector<std::string>& ids, const launcher::LauncherApp& app);

void recently_played_list(const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions);

} // namespace library
