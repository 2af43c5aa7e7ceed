// The HQ page and its sidebar entry over the core's records with a hub at the fake social server:
// votes and hearts performed as the drain performs them (a closed poll's 409 shown on the page),
// and the unavailable and offline cards.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_social.hpp"
#include "social/hub/hq_state.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"
#include "hq_frames.hpp"

namespace {

using launcher::UiAction;

// Ticks the hub as the core's frame step does until `done` holds; false after about 10 s.
bool ticks_until(test::CoreParts& core, const toolkit::Headless& ui, const std::function<bool()>& done)
{
    // The condition is tested after the tick, so at least one step runs even if it already holds
    // on entry.
    for (int i = 0; i < 2000; ++i) {
        test::tick(core, ui.now());
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The suite hands its own type to HqFrames, whose helpers cast back to it to reach `ui`, `view()`,
// `hub()` and the rest. The fake server and the UI are declared before the core, so the hub inside
// the core is destroyed while both still exist.
struct HqPage : HqFrames<HqPage> {
    fakes::FakeSocial social;
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    test::SocialRecords own;

    void SetUp() override
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        // The hub is built here because it needs the fake server's URL, and after the sample is
        // loaded, so its first request already finds the records.
        core.hub.emplace(social.url(), [] { return std::optional<std::string>("test-token"); }, "", ui.ctx().repaint());
    }
    hub::Hub& hub() { return *core.hub; }
    launcher::CoreView view() { return core.view(); }
    void take_reads(launcher::Actions& actions) { test::apply_reads(hub(), actions); }
    // This ticks the core without drawing, so a test has to call draw_page() again before it looks
    // for text that came with new records.
    bool frames_until(const std::function<bool()>& done) { return ticks_until(core, ui, done); }
};

TEST_F(HqPage, APollClosedUnderTheVoteShowsItsSentenceAndReloads)
{
    page = launcher::Page::Hq;
    load_page();
    draw_page();
    EXPECT_TRUE(ui.find_text("Which mode should Starfall get next?"));
    EXPECT_TRUE(ui.find_text("Pick one. You can change your vote until the poll closes."));
    EXPECT_TRUE(ui.find_text("Recent results"));
    // 30 / 42 is 71.4 %, shown as 71%.
    EXPECT_TRUE(ui.find_text("71%  ·  30")) << "30 of 42";

    // The page has just offered the vote in poll 12, so this 409 is the first sign that the poll
    // has closed. The lambda is called on the spot to build the reply.
    social.script("PUT", "/v1/polls/12/vote", [] {
        fakes::Reply r;
        r.status = 409;
        r.body = R"({"error":"poll_closed"})";
        return r;
    }());
    // The first load has already asked for /v1/polls. Unless the log is emptied before the vote,
    // that old request would satisfy the wait for the reload below.
    social.clear_log();
    test::apply_to_hub(core, own, {UiAction::Hq{hq::HqAction{hq::HqAction::Vote{12, 123}}}});
    ASSERT_TRUE(frames_until([&] { return test::look(hub(), hub().hq()).hq_error.has_value(); }));
    draw_page();
    EXPECT_TRUE(ui.find_text("This poll has closed."));
    // The reload goes out with the next frame's step.
    ASSERT_TRUE(frames_until([&] {
        // Method and whole path must match, so the PUT to the poll's vote path is not taken for
        // the reload.
        for (const auto& r : social.requests())
            if (r.method == "GET" && r.path == "/v1/polls") return true;
        return false;
    })) << "the polls are asked again at once";
}

TEST_F(HqPage, HeartsAndVotesChangeTheCardsAtOnce)
{
    page = launcher::Page::Hq;
    load_page();
    // The hold keeps both answers back until release(), so whatever the first drawing shows comes
    // from the change made in the launcher itself.
    const auto held = std::make_shared<fakes::Hold>();
    const fakes::Reply slow = fakes::held_reply(held);
    social.script("PUT", "/v1/devlog/31/heart", slow);
    social.script("PUT", "/v1/polls/12/vote", slow); // both shown before their answers come
    test::apply_to_hub(core, own, {UiAction::Hq{hq::HqAction{hq::HqAction::Heart{31, true}}},
                                    UiAction::Hq{hq::HqAction{hq::HqAction::Vote{12, 123}}}});
    draw_page();
    EXPECT_TRUE(ui.find_text("♥  13"));
    EXPECT_TRUE(ui.find_text("✓  Level editor"));
    EXPECT_TRUE(ui.find_text("Thanks for voting. You can change your vote until the poll closes."));
    EXPECT_TRUE(ui.find_text("Take back my vote"));
    held->release();
    // Both sets must be empty: an id left in either would mean that an answer is still on its way.
    ASSERT_TRUE(frames_until([&] {
        auto h = test::look(hub(), hub().hq());
        return h.hearting.empty() && h.voting.empty();
    }));
    draw_page();
    EXPECT_TRUE(ui.find_text("♥  13")) << "the server's count";
    // 22 / 45 is 48.9 %, shown as 49%.
    EXPECT_TRUE(ui.find_text("49%  ·  22")) << "22 of 45";
}

TEST_F(HqPage, NoDevlogHidesTheEntryAndExplainsThePage)
{
    fakes::Reply gone;
    gone.status = 404;
    gone.body = R"({"error":"not_found"})";
    social.script("GET", "/v1/devlog", gone);
    // Reachable is needed beside the missing HQ, because it tells a server without a dev log from
    // one that did not answer at all.
    ASSERT_TRUE(frames_until([&] { return !hub().hq_available() && hub().status() == hub::ServerStatus::Reachable; }));
    EXPECT_TRUE(draw_entry().empty());
    EXPECT_FALSE(ui.find_text("Ovra HQ"));
    page = launcher::Page::Hq;
    draw_page();
    EXPECT_TRUE(ui.find_text("Ovra HQ isn't available"));
    EXPECT_TRUE(ui.find_text("This server has no dev log or polls."));
}

TEST(HqPageOffline, AnUnreachableServerShowsTheOfflineCard)
{
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    // The test starts no server at this local port, so the hub's requests fail and its status
    // turns Unreachable.
    core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("test-token"); }, "",
                     ui.ctx().repaint());
    // The result of the wait is left unread, since the assertion on the status that follows also
    // prints the status reached.
    ticks_until(core, ui, [&] { return core.hub->status() == hub::ServerStatus::Unreachable; });
    ASSERT_EQ(core.hub->status(), hub::ServerStatus::Unreachable);
    launcher::Actions actions;
    ui.frame_in_window([&](const toolkit::Context& c) { hq::draw_page(core.view(), c, actions); });
    EXPECT_TRUE(ui.find_text("Ovra HQ is offline"));
}

} // namespace
