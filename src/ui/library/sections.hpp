#pragma once
// Apps grouped into titled sections of cover cards: the store's default order and the side
// panel's starred list are cut into sections by the same rule (one per category, or one "Apps"
// section when nothing in the catalogue has a category); draw_sections lays any list of them out
// as wrapping grids of cover cards.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "discover/filters.hpp"
#include "main/catalogue.hpp"
#include "platform/platform.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace library {

// One group of apps: its title and the indices into LauncherApp::apps, in display order.
struct AppSection {
    std::string_view title; // a static text ("Games", "Software", "Other", "Apps", "Recently Played", ...)
    std::vector<std::size_t> apps;
    bool operator==(const AppSection&) const = default;
};

// The title of the single section used when no app of the catalogue has a category.
inline constexpr std::string_view all_apps_title = "Apps";

// What the store's filters read of one app.
struct AppListState {
    std::vector<platform::Os> platforms; // operating systems the app has builds for, macOS, Windows, Linux order
    bool installed = false;              // ui::installed_version gives a version
    bool update_available = false;       // State::update_available for the newest build
    AppKind kind = AppKind::Uncategorized;
};

AppListState app_state(const launcher::LauncherApp& app, const launcher::LibraryEntry& entry);

// The search text, the status choice, the platforms and the categories of the filters all hold.
bool passes_store_filters(const launcher::LauncherApp& app, const StoreFilters& filters, std::size_t index);

// The given indices whose app is of `kind`, in their order.
std::vector<std::size_t> apps_in_category(const launcher::LauncherApp& app, const std::vector<std::size_t>& indices,
                                          AppKind kind);

// The indices of `apps` passing `keep`, cut into sections: one "Apps" section (possibly empty)
// when no app of the whole list has a category, else Games, Software, Other without empty ones.
std::vector<AppSection> sections_where(const launcher::LauncherApp& app,
                                       const std::function<bool(std::size_t)>& keep);

// The store's sections for its default order.
std::vector<AppSection> sections(const launcher::LauncherApp& app, const StoreFilters& filters);

// Whether draw_sections shows headings: more than one section, or one not titled "Apps".
bool shows_headings(const std::vector<AppSection>& sections);

// Headings, wrapping grids of cover cards (22 px across, 28 px down) and 30 px after each
// section, at the cursor of the current window. With `with_friends_activity` the friends-activity
// panel (at most 640 px wide) and 36 px follow the first section.
void draw_sections(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::vector<AppSection> sections,
                   bool with_friends_activity, ui::Actions& actions);

} // namespace library
