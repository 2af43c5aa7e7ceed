// The store's sections are made again after what the core itself changes between frames: a job
// event it applies and the actions its drain applies. The page's own choices and the records are
// covered with the page (tests/ui/library); these need the real core's count of changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "main/app.hpp"
#include "main/core_view.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/library/sections.hpp"
#include "ui/library/store.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

TEST(StoreSectionsAfterTheCore, AJobEventAndTheDrainedActionsMakeThemAgain)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha Rally"), test::sample_app("beta", "Beta Paint")});
    const std::string search;
    const library::StoreFilters filters;
    const std::int64_t now = 1'700'000'000;
    library::SectionsCache cache;
    int made = 0;
    const auto refresh = [&] {
        const launcher::CoreView core = launcher::core_view(fx.app());
        const library::ListKey key = library::list_key(core, search, filters, now);
        return library::refresh_sections(cache, key, core, [&] {
            ++made;
            return library::store_sections(core, search, filters);
        });
    };
    EXPECT_TRUE(refresh());
    EXPECT_FALSE(refresh()) << "nothing changed";
    EXPECT_EQ(made, 1);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a job event",
         [&] { fx.app().apply_job_event(launcher::JobEvent{launcher::JobEvent::LauncherUpToDate{}}); }},
        {"the frame's actions",
         [&] { launcher::apply_actions(fx.app(), {ui::UiAction::SetStoreSort{discover::StoreSort::TopRated}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(refresh());
        EXPECT_FALSE(refresh());
    }
    EXPECT_EQ(made, 3);
    EXPECT_EQ(cache.sections, library::store_sections(launcher::core_view(fx.app()), search, filters));
}

} // namespace
