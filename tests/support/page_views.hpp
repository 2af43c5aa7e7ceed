#pragma once
// The views the library pages, the cover cards and the game page take, made from a whole
// application as the window makes them each frame (make one per frame: the core's view copies
// its counts). The pages' social sections still read the application, so their tests keep one.
//
//   ui.frame([&](const toolkit::Context& ctx) {
//       const test::PageViews views(fx.app());
//       library::apps_page(own, views.library, ctx, actions);
//   });

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "ui/games/view.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/view.hpp"

namespace test {

struct PageViews {
    explicit PageViews(const launcher::LauncherApp& app)
        : core(launcher::core_view(app)),
          library{core, app.patch_notes, app.search, app.filters},
          game{core,           app.patch_notes,      *app.versions,  app.sizes, app.changelog,
               app.server_info, app.uninstall_prompt, app.board_views},
          cards{core, app.patch_notes}
    {}
    PageViews(const PageViews&) = delete;
    PageViews& operator=(const PageViews&) = delete;

    const launcher::CoreView core;
    const library::View library;
    const games::View game;
    const ui::CardView cards;
};

} // namespace test
