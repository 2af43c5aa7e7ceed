// The HQ page and its sidebar entry in a launcher pointed at the fake social server: the unread
// mark, the seen marks saved in state.json once, votes and hearts through the drain (a closed
// poll's 409 shown on the page), and the unavailable and offline cards.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/drain.hpp"
#include "records/state.hpp"
#include "social/hub/hq_state.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/hq/page.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/hub_look.hpp"
#include "support/frame_wants.hpp"

namespace {

using launcher::UiAction;

struct HqPage : ::testing::Test {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui{ui::install_fonts};
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_url;

    void SetUp() override
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social.url());
        app().reload_config();
    }
    launcher::LauncherApp& app() { return fx->app(); }
    bool frames_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i) {
            app().frame_step(ui.now());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    launcher::Actions draw_page()
    {
        launcher::Actions actions;
        ui.frame_in_window([&](const toolkit::Context& c) { hq::draw_page(launcher::core_view(app()), c, actions); });
        test::apply_reads(app(), actions);
        return actions;
    }
    launcher::Page page = launcher::Page::Home; // the page the side panel has chosen
    launcher::Actions draw_entry(bool highlight = true)
    {
        launcher::Actions actions;
        ui.frame_in_window([&](const toolkit::Context& c) {
            hq::draw_nav_entry(launcher::core_view(app()), c, page, highlight, actions);
        });
        return actions;
    }
    static std::size_t count_hq(const launcher::Actions& actions)
    {
        return static_cast<std::size_t>(std::count_if(actions.begin(), actions.end(), [](const UiAction& a) {
            return a.is<UiAction::Hq>();
        }));
    }
    // Draws the page until the hub's page data is in and no request runs.
    // Until the page's posts and polls are in, and the summary the frame steps fetch beside them
    // too (its answer replaces the polls it brings back).
    void load_page()
    {
        ASSERT_TRUE(frames_until([&] {
            auto h = test::look(*app().hub, app().hub->hq());
            return h.devlog_loaded && h.polls_loaded && !h.devlog_loading && !h.polls_loading &&
                   h.summary_fetched_at && !h.summary_loading;
        }));
    }
};

TEST_F(HqPage, TheEntryShowsNewsUntilThePageMarksItSeenAndTheMarkIsSaved)
{
    ASSERT_TRUE(app().hub);
    draw_entry();
    EXPECT_FALSE(ui.find_text("Ovra HQ")) << "no entry before the server answered";
    ASSERT_TRUE(frames_until([&] { return app().hub->hq_seen_marks().post.has_value(); }));
    draw_entry();
    ASSERT_TRUE(ui.find_text("Ovra HQ"));
    EXPECT_TRUE(app().hub->hq_has_news(app().state.hq));

    page = launcher::Page::Hq;
    load_page();
    auto actions = draw_page();
    ASSERT_EQ(count_hq(actions), 1u) << "one MarkSeen";
    launcher::apply_actions(app(), std::move(actions));
    EXPECT_EQ(count_hq(draw_page()), 0u) << "nothing changed since";

    const auto saved = launcher::State::load_from(fx->data_dir() / "state.json");
    ASSERT_TRUE(saved.hq.post);
    EXPECT_EQ(*saved.hq.post, (social::PostMark{1767200000, 31}));
    EXPECT_EQ(saved.hq.polls, (std::set<std::int64_t>{12}));
    // The open poll can still be voted in: the mark stays lit on another page.
    page = launcher::Page::Home;
    EXPECT_TRUE(app().hub->hq_has_news(app().state.hq));
}

TEST_F(HqPage, APollClosedUnderTheVoteShowsItsSentenceAndReloads)
{
    page = launcher::Page::Hq;
    load_page();
    draw_page();
    EXPECT_TRUE(ui.find_text("Which mode should Starfall get next?"));
    EXPECT_TRUE(ui.find_text("Pick one. You can change your vote until the poll closes."));
    EXPECT_TRUE(ui.find_text("Recent results"));
    EXPECT_TRUE(ui.find_text("71%  ·  30")) << "30 of 42";

    social.script("PUT", "/v1/polls/12/vote", [] {
        fakes::Reply r;
        r.status = 409;
        r.body = R"({"error":"poll_closed"})";
        return r;
    }());
    social.clear_log();
    launcher::apply_actions(app(), {UiAction::Hq{hq::HqAction{hq::HqAction::Vote{12, 123}}}});
    ASSERT_TRUE(frames_until([&] { return test::look(*app().hub, app().hub->hq()).hq_error.has_value(); }));
    draw_page();
    EXPECT_TRUE(ui.find_text("This poll has closed."));
    // The reload goes out with the next frame's step.
    ASSERT_TRUE(frames_until([&] {
        for (const auto& r : social.requests())
            if (r.method == "GET" && r.path == "/v1/polls") return true;
        return false;
    })) << "the polls are asked again at once";
}

TEST_F(HqPage, HeartsAndVotesChangeTheCardsAtOnce)
{
    page = launcher::Page::Hq;
    load_page();
    const auto held = std::make_shared<fakes::Hold>();
    const fakes::Reply slow = fakes::held_reply(held);
    social.script("PUT", "/v1/devlog/31/heart", slow);
    social.script("PUT", "/v1/polls/12/vote", slow); // both shown before their answers come
    launcher::apply_actions(app(), {UiAction::Hq{hq::HqAction{hq::HqAction::Heart{31, true}}},
                                    UiAction::Hq{hq::HqAction{hq::HqAction::Vote{12, 123}}}});
    draw_page();
    EXPECT_TRUE(ui.find_text("♥  13"));
    EXPECT_TRUE(ui.find_text("✓  Level editor"));
    EXPECT_TRUE(ui.find_text("Thanks for voting. You can change your vote until the poll closes."));
    EXPECT_TRUE(ui.find_text("Take back my vote"));
    held->release();
    ASSERT_TRUE(frames_until([&] {
        auto h = test::look(*app().hub, app().hub->hq());
        return h.hearting.empty() && h.voting.empty();
    }));
    draw_page();
    EXPECT_TRUE(ui.find_text("♥  13")) << "the server's count";
    EXPECT_TRUE(ui.find_text("49%  ·  22")) << "22 of 45";
}

TEST_F(HqPage, NoDevlogHidesTheEntryAndExplainsThePage)
{
    fakes::Reply gone;
    gone.status = 404;
    gone.body = R"({"error":"not_found"})";
    social.script("GET", "/v1/devlog", gone);
    ASSERT_TRUE(frames_until([&] { return !app().hub->hq_available() && app().hub->status() == hub::ServerStatus::Reachable; }));
    EXPECT_TRUE(draw_entry().empty());
    EXPECT_FALSE(ui.find_text("Ovra HQ"));
    page = launcher::Page::Hq;
    draw_page();
    EXPECT_TRUE(ui.find_text("Ovra HQ isn't available"));
    EXPECT_TRUE(ui.find_text("This server has no dev log or polls."));
}

TEST(HqPageOffline, AnUnreachableServerShowsTheOfflineCard)
{
    fakes::FakeGitlab gitlab;
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url()));
    test::ScopedEnv social_url("OVRA_SOCIAL_URL", "http://127.0.0.1:9");
    fx.app().reload_config();
    ASSERT_TRUE(fx.app().hub);
    for (int i = 0; i < 2000 && fx.app().hub->status() != hub::ServerStatus::Unreachable; ++i) {
        fx.app().frame_step(ui.now());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(fx.app().hub->status(), hub::ServerStatus::Unreachable);
    launcher::Actions actions;
    ui.frame_in_window([&](const toolkit::Context& c) { hq::draw_page(launcher::core_view(fx.app()), c, actions); });
    EXPECT_TRUE(ui.find_text("Ovra HQ is offline"));
}

} // namespace
