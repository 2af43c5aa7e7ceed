#pragma once
// The views the library pages, the cover cards and the game page take, with the window's choices
// they read (search, filters, the uninstall confirmation, the leaderboards' choices) as the test
// gives them. A page test makes them from the core's records and the stores it owns
// (test::CoreParts, test::PageStores: no threads, no folders); a test that also drains what the
// page pushed makes them from its whole application, as the window makes them each frame. Make
// one per frame: the core's view copies its counts.
//
//   test::CoreParts core;
//   test::PageStores stores;
//   ui.frame([&](const toolkit::Context& ctx) {
//       const test::PageViews views(core, stores);
//       library::apps_page(own, views.library, ctx, actions);
//   });

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "changelog/changelog.hpp"
#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "main/server_info_slot.hpp"
#include "patchnotes/store.hpp"
#include "support/core_parts.hpp"
#include "ui/games/view.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/view.hpp"
#include "versions/versions.hpp"

namespace test {

// The window's choices the views read (none chosen unless the test says).
struct PageChoices {
    std::string search;
    library::StoreFilters filters;
    std::optional<std::string> uninstall_prompt;
    std::map<std::string, games::BoardView> board_views;
};

// The stores the library and game pages read beside the core, empty: patch notes whose cache
// folder is never made (drawing never reads it), no versions listed, no sizes file, no changes
// between builds, no support address asked.
struct PageStores {
    patchnotes::PatchNotes patch_notes{"/nonexistent/data"};
    versions::VersionsState versions;
    disk::SizeCache sizes = disk::SizeCache::load(std::nullopt);
    changelog::ChangelogCache changelog;
    launcher::ServerInfo server_info;
};

struct PageViews {
    PageViews(const CoreParts& parts, const PageStores& stores, PageChoices chosen = {})
        : PageViews(parts.view(), stores.patch_notes, stores.versions, stores.sizes, stores.changelog,
                    stores.server_info, std::move(chosen))
    {}
    // From a whole application (launcher::LauncherApp), as the window makes them.
    template <class App>
        requires requires(const App& app) { app.patch_notes; }
    explicit PageViews(const App& app, PageChoices chosen = {})
        : PageViews(launcher::core_view(app), app.patch_notes, *app.versions, app.sizes, app.changelog,
                    app.server_info, std::move(chosen))
    {}
    PageViews(const PageViews&) = delete;
    PageViews& operator=(const PageViews&) = delete;

    const PageChoices choices;
    const launcher::CoreView core;
    const library::View library;
    const games::View game;
    const ui::CardView cards;

private:
    PageViews(const launcher::CoreView& core_view, const patchnotes::PatchNotes& patch_notes,
              const versions::VersionsState& versions, const disk::SizeCache& sizes,
              const changelog::ChangelogCache& changelog, const launcher::ServerInfo& server_info,
              PageChoices chosen)
        : choices(std::move(chosen)),
          core(core_view),
          library{core, patch_notes, choices.search, choices.filters},
          game{core, patch_notes, versions, sizes, changelog, server_info, choices.uninstall_prompt,
               choices.board_views},
          cards{core, patch_notes}
    {}
};

} // namespace test
