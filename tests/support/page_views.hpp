#pragma once
// The views the library pages, the cover cards and the game page take, made from a whole
// application as the window makes them each frame (make one per frame: the core's view copies
// its counts), with the window's choices they read (search, filters, the uninstall confirmation,
// the leaderboards' choices) as the test gives them. The pages' social sections still read the
// application, so their tests keep one.
//
//   ui.frame([&](const toolkit::Context& ctx) {
//       const test::PageViews views(fx.app());
//       library::apps_page(own, views.library, ctx, actions);
//   });

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "ui/games/view.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/view.hpp"

namespace test {

// The window's choices the views read (none chosen unless the test says).
struct PageChoices {
    std::string search;
    library::StoreFilters filters;
    std::optional<std::string> uninstall_prompt;
    std::map<std::string, games::BoardView> board_views;
};

struct PageViews {
    explicit PageViews(const launcher::LauncherApp& app, PageChoices chosen = {})
        : choices(std::move(chosen)),
          core(launcher::core_view(app)),
          library{core, app.patch_notes, choices.search, choices.filters},
          game{core,           app.patch_notes,          *app.versions,  app.sizes, app.changelog,
               app.server_info, choices.uninstall_prompt, choices.board_views},
          cards{core, app.patch_notes}
    {}
    PageViews(const PageViews&) = delete;
    PageViews& operator=(const PageViews&) = delete;

    const PageChoices choices;
    const launcher::CoreView core;
    const library::View library;
    const games::View game;
    const ui::CardView cards;
};

} // namespace test
