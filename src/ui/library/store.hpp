#pragma once
// The store page: the carousel, the chip groups (what to show, platform, category), the results
// row with "Clear filters" and the sort control, then the apps as cover-card sections or the
// "No apps match" block. Also the top-right toolbar the router draws over several pages.
//
// The page only reads the application: every click is a UiAction (SetFilters, ClearFilters,
// SetStoreSort, CheckForUpdates, UpdateAll, and the carousel's and cards' own). Review summaries
// and the server's play totals, which the cards and the rated and most-played orders read, come
// from the social hub: the page hands it every app's id each frame (request_summaries) and the
// hub fetches them when its copy is due.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discover/filters.hpp"
#include "ui/actions.hpp"
#include "ui/library/pages_state.hpp"
#include "ui/library/sections.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
class LauncherApp;
}

namespace library {

// The visible apps in app-list order.
std::vector<std::size_t> visible_apps(const launcher::LauncherApp& app, std::string_view search,
                                      const StoreFilters& filters);

// The store's sections for the current order (State::store_sort): by category for Featured,
// else one ranked "Apps" section.
std::vector<AppSection> store_sections(const launcher::LauncherApp& app, std::string_view search,
                                       const StoreFilters& filters);

// A filter is active: a show choice other than All, a platform, a category or a search text.
bool filter_active(std::string_view search, const StoreFilters& filters);
// "12 apps", "3 of 12 apps", "1 app".
std::string count_text(std::size_t shown, std::size_t total, bool active);

// The filter record a click on a chip asks for.
StoreFilters with_show(StoreFilters filters, ShowFilter show);
StoreFilters toggled_platform(StoreFilters filters, platform::Os os);
StoreFilters toggled_kind(StoreFilters filters, AppKind kind);

// The page; `own` keeps the carousel's place; `search` and `filters` are the window's.
void apps_page(PagesState& own, const launcher::LauncherApp& app, const std::string& search,
               const StoreFilters& filters, const toolkit::Context& ctx, ui::Actions& actions);

// "⟳" (Check for updates) at the strip's right end and, while apps have updates, "Update all
// ({N})" to its left.
void update_toolbar(const launcher::LauncherApp& app, const toolkit::Context& ctx, toolkit::Rect strip,
                    ui::Actions& actions);

// The store's empty result: an icon, "No apps match", a hint and a "Clear filters" button.
void no_match_state(const toolkit::Context& ctx, ui::Actions& actions);

} // namespace library
