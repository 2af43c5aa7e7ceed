#pragma once
// What the HQ suites share: the page and its sidebar entry drawn in a window over the suite's view
// of the core, and the wait for the page's data. The suite gives `ui` (a toolkit::Headless),
// `view()`, `hub()`, `take_reads(actions)` (the page's reads handed to its drain) and
// `frames_until(done)`.

#include <algorithm>
#include <cstddef>
#include <functional>

#include <gtest/gtest.h>

#include "main/actions.hpp"
#include "social/hub/hq_state.hpp"
#include "support/hub_look.hpp"
#include "ui/hq/page.hpp"
#include "ui/toolkit/headless.hpp"

template <class Suite>
struct HqFrames : ::testing::Test {
    launcher::Page page = launcher::Page::Home; // the page the side panel has chosen

    launcher::Actions draw_page()
    {
        launcher::Actions actions;
        suite().ui.frame_in_window([&](const toolkit::Context& c) { hq::draw_page(suite().view(), c, actions); });
        suite().take_reads(actions);
        return actions;
    }
    launcher::Actions draw_entry(bool highlight = true)
    {
        launcher::Actions actions;
        suite().ui.frame_in_window([&](const toolkit::Context& c) {
            hq::draw_nav_entry(suite().view(), c, page, highlight, actions);
        });
        return actions;
    }
    static std::size_t count_hq(const launcher::Actions& actions)
    {
        return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [](const launcher::UiAction& a) {
            return a.is<launcher::UiAction::Hq>();
        }));
    }
    // Frames until the page's posts and polls are in and no request runs, and the summary the
    // frame steps fetch beside them too (its answer replaces the polls it brings back).
    void load_page()
    {
        ASSERT_TRUE(suite().frames_until([&] {
            auto h = test::look(suite().hub(), suite().hub().hq());
            return h.devlog_loaded && h.polls_loaded && !h.devlog_loading && !h.polls_loading &&
                   h.summary_fetched_at && !h.summary_loading;
        }));
    }

private:
    Suite& suite() { return static_cast<Suite&>(*this); }
};
