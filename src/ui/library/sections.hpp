#pragma once
// Apps grouped into titled sections of cover cards: the store's default order and the side
// panel's starred list are cut into sections by the same rule (one per category, or one "Apps"
// section when nothing in the catalogue has a category); draw_sections lays any list of them out
// as wrapping grids of cover cards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discover/filters.hpp"
#include "records/catalogue.hpp"
#include "platform/platform.hpp"
#include "ui/actions.hpp"
#include "ui/library/view.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher

namespace library {

// One group of apps: its title and the indices into the core's app list, in display order.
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
    bool update_available = false;       // CoreView::update_available
    AppKind kind = AppKind::Uncategorized;
};

AppListState app_state(const launcher::CoreView& core, const launcher::LibraryEntry& entry);

// The search text, the status choice, the platforms and the categories of the filters all hold.
bool passes_store_filters(const launcher::CoreView& core, const std::string& search, const StoreFilters& filters,
                          std::size_t index);

// The given indices whose app is of `kind`, in their order.
std::vector<std::size_t> apps_in_category(const launcher::CoreView& core, const std::vector<std::size_t>& indices,
                                          AppKind kind);

// The indices of `apps` passing `keep`, cut into sections: one "Apps" section (possibly empty)
// when no app of the whole list has a category, else Games, Software, Other without empty ones.
std::vector<AppSection> sections_where(const launcher::CoreView& core,
                                       const std::function<bool(std::size_t)>& keep);

// The store's sections for its default order.
std::vector<AppSection> sections(const launcher::CoreView& core, const std::string& search,
                                 const StoreFilters& filters);

// Whether draw_sections shows headings: more than one section, or one not titled "Apps".
bool shows_headings(const std::vector<AppSection>& sections);

// What a page's sections were made from: the core's count of changes, the hub's review counts and
// status, the catalogue's size and the user's choices, and the minute (played lists age). Equal
// keys: the sections made before still hold.
struct ListKey {
    std::uint64_t generation = 0;
    std::uint64_t review_changes = 0;
    int hub = -1; // the hub's status, -1 without a hub
    bool hub_active = false;
    const void* apps = nullptr; // the list's storage and size: a catalogue set in place of another
    std::size_t app_count = 0;
    std::size_t installed = 0;
    std::size_t missing = 0;
    std::size_t played = 0;
    std::size_t favorites = 0;
    std::string search;
    StoreFilters filters;
    std::uint8_t sort = 0;
    std::int64_t minute = 0;
    bool operator==(const ListKey&) const = default;
};
ListKey list_key(const launcher::CoreView& core, const std::string& search, const StoreFilters& filters,
                 std::int64_t now_secs);

// A page's sections as last made, with what the cards' rows need (whether each app's card has a
// rating line, by app index) and the sorted ids whose review summaries the page asks for.
struct SectionsCache {
    std::optional<ListKey> key;
    std::vector<AppSection> sections;
    std::vector<bool> rating_lines;
    std::vector<std::string> ids;
    bool played_before = false; // the home page: something was played at all
    // The categories of the whole list (not only the apps shown): the store's category chips.
    bool any_uncategorized = false;
    bool all_uncategorized = true;
};

// Makes the cache again from `make` unless it was made for `key`; true when it was made again.
bool refresh_sections(SectionsCache& cache, const ListKey& key, const launcher::CoreView& core,
                      const std::function<std::vector<AppSection>()>& make);

// Headings, wrapping grids of cover cards (22 px across, 28 px down) and 30 px after each
// section, at the cursor of the current window. With `with_friends_activity` the friends-activity
// panel (at most 640 px wide) and 36 px follow the first section. Only the rows of cards in view
// (and one beyond each edge, where the pad's focus moves next) are laid out; the others only take
// their place. `rating_lines` (by app index) says which cards have a rating line, else the hub is
// asked for each card.
void draw_sections(const View& view, const toolkit::Context& ctx,
                   const std::vector<AppSection>& sections, bool with_friends_activity, ui::Actions& actions,
                   const std::vector<bool>* rating_lines = nullptr);

} // namespace library
