#pragma once
// The home page: the apps the user has played, "Recently Played" then "Previously Played", or an
// invitation to the store when nothing has been played yet. While there is no search text and the
// friends' activity has something to show, its panel stands in a 300 px column beside the list on
// a page at least 932 px wide, else inside the list after its first section.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions.hpp"
#include "ui/library/pages_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
}

namespace library {

// The ids' apps in the list's order, skipping ids without an app and apps the search hides.
std::vector<std::size_t> ids_to_indices(const std::vector<std::string>& ids, const launcher::LauncherApp& app,
                                        std::string_view search);

// The page; `own` keeps the played lists it made; `search` is the window's search text.
void recently_played_list(PagesState& own, const launcher::LauncherApp& app, const std::string& search,
                          const toolkit::Context& ctx, ui::Actions& actions);

} // namespace library
