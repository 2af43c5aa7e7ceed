// The HQ sidebar entry's unread mark in a launcher pointed at the fake social server, until the
// page marks the news seen through the application's drain, which saves the marks in state.json.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/drain.hpp"
#include "records/state.hpp"
#include "social/hub/hq_state.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/frame_wants.hpp"
#include "hq_frames.hpp"

namespace {

using launcher::UiAction;

// The same frames as in the page suite, but over a whole application, so that actions can go
// through its drain and its state reaches the disk. The UI and the fake servers are declared
// before the fixture and therefore outlive it.
struct HqSeenMarksOverTheApp : HqFrames<HqSeenMarksOverTheApp> {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui{ui::install_fonts};
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_url;

    void SetUp() override
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        // Set before reload_config(), after which the test expects the application to have a hub.
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social.url());
        app().reload_config();
    }
    launcher::LauncherApp& app() { return fx->app(); }
    launcher::CoreView view() { return launcher::core_view(app()); }
    // Valid only while the application has a hub, which the test asserts before anything else.
    hub::Hub& hub() { return *app().hub; }
    void take_reads(launcher::Actions& actions) { test::apply_reads(app(), actions); }
    bool frames_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i) {
            // Each round runs the application's whole frame step, for at most 2000 rounds of 5 ms.
            app().frame_step(ui.now());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(HqSeenMarksOverTheApp, TheEntryShowsNewsUntilThePageMarksItSeenAndTheMarkIsSaved)
{
    ASSERT_TRUE(app().hub);
    draw_entry();
    EXPECT_FALSE(ui.find_text("Ovra HQ")) << "no entry before the server answered";
    ASSERT_TRUE(frames_until([&] { return app().hub->hq_seen_marks().post.has_value(); }));
    draw_entry();
    ASSERT_TRUE(ui.find_text("Ovra HQ"));
    // The hub compares its news with the marks in the application's state, which holds none at
    // this point.
    EXPECT_TRUE(app().hub->hq_has_news(app().state.hq));

    page = launcher::Page::Hq;
    load_page();
    auto actions = draw_page();
    // Counted before the list is moved into apply_actions().
    ASSERT_EQ(count_hq(actions), 1u) << "one MarkSeen";
    launcher::apply_actions(app(), std::move(actions));
    // The marks are now in the state, so a second drawing asks for nothing. A page that failed
    // this would send the action on every frame.
    EXPECT_EQ(count_hq(draw_page()), 0u) << "nothing changed since";

    // Read back from the file, because the application's own state would not show that the marks
    // were saved.
    const auto saved = launcher::State::load_from(fx->data_dir() / "state.json");
    ASSERT_TRUE(saved.hq.post);
    EXPECT_EQ(*saved.hq.post, (social::PostMark{1767200000, 31}));
    EXPECT_EQ(saved.hq.polls, (std::set<std::int64_t>{12}));
    // The open poll can still be voted in: the mark stays lit on another page.
    page = launcher::Page::Home;
    EXPECT_TRUE(app().hub->hq_has_news(app().state.hq));
}

} // namespace
