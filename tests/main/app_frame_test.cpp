/*
 * Drives the application object's per-frame step against a headless UI with its own clock, and
 * checks what a step leaves behind: the next periodic check, the saved state, the notice cards and
 * the update popup. Tests set fields on the app directly, call step() for one frame, and often
 * compare the repaint deadline it returns with the moment the window ought to wake. What must
 * reach the disk is read back through saved(). UI time stands apart from playtime::now_secs(),
 * which play sessions and do-not-disturb use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "patchnotes/popups.hpp"
#include "playtime/playtime.hpp"
#include "support/app_fixture.hpp"
#include "ui/actions.hpp"
#include "ui/toasts/draw.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = launcher::LauncherApp::Clock;

struct Frame : ::testing::Test {
    // Must stay declared before the fixture, which is built on its context: members are destroyed
    // in reverse order, so the app goes before the context it uses.
    toolkit::Headless ui;
    // Held by pointer so that a test can swap in a fixture with another configuration.
    std::unique_ptr<test::AppFixture> fx = std::make_unique<test::AppFixture>(ui.ctx());
    launcher::LauncherApp& app() { return fx->app(); }
    // The repaint the frame asked for, forgetting earlier requests first.
    std::optional<Clock::time_point> step(bool big_picture = false)
    {
        // Without this, a deadline left by an earlier step could be returned as if the new frame
        // had asked for it.
        ui.ctx().clear_repaint_deadline(Clock::time_point::max());
        app().frame_step(ui.now(), big_picture);
        return ui.ctx().repaint_deadline();
    }
    // Reads the file anew at each call, so it shows what was written, not what app().state holds
    // in memory.
    launcher::State saved() const { return launcher::State::load_from(fx->data_dir() / "state.json"); }
};

TEST_F(Frame, PeriodicDeadlineMovesOnWhileLoading)
{
    app().library.state = ui::LibraryState::Loading{};
    app().next_check = ui.now() + 100s;
    EXPECT_EQ(step(), ui.now() + 100s) << "the window wakes for the next check";
    EXPECT_EQ(app().next_check, ui.now() + 100s);

    // One second overdue. The new deadline counts from now, not from the missed one, so it is now
    // + 900 s and not now + 899 s. While the library loads only the deadline moves: the launcher
    // update stays Idle.
    app().next_check = ui.now() - 1s;
    EXPECT_EQ(step(), ui.now() + 900s);
    EXPECT_EQ(app().next_check, ui.now() + 900s);
    EXPECT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());
}

TEST_F(Frame, PeriodicChecksRunQuietWhenReady)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha", {{"name", "Alpha"}}), 40);
    // Without the reset, make_unique would build the second app on the shared context while the
    // first one was still alive.
    fx.reset();
    fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
    ASSERT_TRUE(fx->pump_until([&] { return !app().apps.empty() && app().apps[0].builds_loaded; }));
    // Loading the builds already asked for the packages; with the log emptied, asked() can only
    // see requests made after this point.
    gitlab.clear_log();

    app().next_check = ui.now();
    step();
    EXPECT_TRUE(app().apps[0].job.is<launcher::InstallJob::None>()) << "quiet checks show nothing";
    auto asked = [&] {
        for (const auto& r : gitlab.requests())
            if (r.path.starts_with("/api/v4/projects/ovra%2Falpha/packages")) return true;
        return false;
    };
    // The request is made in the background, so it may not be in the log yet when step() returns.
    ASSERT_TRUE(fx->pump_until(asked));
}

TEST_F(Frame, FinishedGamesBecomePlayTimeInOneFrame)
{
    step();
    EXPECT_FALSE(fs::exists(fx->data_dir() / "state.json")) << "nothing to save";

    // Two sessions that overlap, of 100 s (1'800'000'000 to 1'800'000'100) and 200 s
    // (1'800'000'050 to 1'800'000'250). Each counts in full for its own app.
    app().presence.with_record([](presence::PresenceRecord& r) {
        r.finished.push_back({"alpha", 1'800'000'000, 1'800'000'100});
        r.finished.push_back({"beta", 1'800'000'050, 1'800'000'250});
    });
    step();
    const launcher::State s = saved();
    ASSERT_EQ(s.pending_sessions.size(), 2u);
    EXPECT_EQ(s.playtime.at("alpha").total_secs, 100u);
    EXPECT_EQ(s.playtime.at("beta").total_secs, 200u);
    // The step took the sessions out of the record; any left there would be counted again by a
    // later frame.
    EXPECT_TRUE(app().presence.take_finished().empty());
}

TEST_F(Frame, TimedDoNotDisturbWakesTheWindowAndEnds)
{
    app().next_check = ui.now() + 900s;
    app().state.dnd.manual = dnd::Manual::on(playtime::now_secs() + 60);
    auto wake = step();
    ASSERT_TRUE(wake);
    // The end is given in whole seconds and the deadline on the finer UI clock, so the wait can
    // come out a little under 60 s. Hence a range and not one exact value.
    EXPECT_LE(*wake, ui.now() + 60s);
    EXPECT_GE(*wake, ui.now() + 58s);

    // An end already passed: the step resets the setting and saves it, which leaves the periodic
    // check as the only reason to wake.
    app().state.dnd.manual = dnd::Manual::on(playtime::now_secs() - 1);
    EXPECT_EQ(step(), ui.now() + 900s);
    EXPECT_EQ(saved().dnd.manual, dnd::Manual::unset());
}

TEST_F(Frame, NoticeCardsAgeOnlyWhileTheLibraryShowsAndWakeTheWindowWhenTheyEnd)
{
    app().next_check = ui.now() + 900s;
    toasts::Notice notice{.kind = toasts::Notice::Kind::Problem, .id = "p"};
    toasts::show(app().notices, notice);
    // This reference is read after later steps, so the test must not add further cards, which
    // could move this one.
    const auto& card = app().notices.cards.front();

    // Signed out: no stack is drawn, so its card waits as it is and asks for nothing.
    step();
    ui.advance(30s);
    EXPECT_EQ(step(), app().next_check);
    EXPECT_EQ(card.remaining, toasts::lifetime(notice.kind));

    fx->set_apps({});
    // This first step with the library showing gives the card its starting point. The 30 s spent
    // hidden are not charged, and the next 5 s take exactly 5 s off.
    step();
    ui.advance(5s);
    auto wake = step();
    EXPECT_EQ(card.remaining, toasts::lifetime(notice.kind) - 5s);
    EXPECT_EQ(wake, ui.now() + card.remaining) << "the window wakes when the card runs out";
    ui.advance(card.remaining);
    step();
    // A card that ran out is marked as leaving and not erased at once, which is why the reference
    // can still be read.
    EXPECT_TRUE(card.leaving());
}

// The update popup's queue moves on in the frame step, before anything is drawn: an open app
// page's first installed version is marked seen and saved, a queued update whose notes are ready
// becomes the popup. Nothing moves while big picture mode (which shows no popup) is on.
TEST_F(Frame, TheUpdatePopupMovesOnInTheFrameStepOutsideBigPicture)
{
    app().next_check = ui.now() + 900s;
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    fx->install("alpha", "1.0");
    app().open_app = "alpha";

    step(true); // the window shows big picture mode
    EXPECT_FALSE(app().state.patch_notes_seen.contains("alpha"));
    // Set again so that this step surely starts with the page open, whatever the big picture step
    // did with it.
    app().open_app = "alpha";
    step();
    EXPECT_EQ(app().state.patch_notes_seen.at("alpha"), "1.0");
    EXPECT_EQ(saved().patch_notes_seen.at("alpha"), "1.0");

    patchnotes::GitlabData fetched;
    fetched.releases.push_back({"v1.1", std::nullopt, "- Faster loading", std::nullopt});
    {
        // The fetches are shared, so they are changed under their mutex. The block ends the lock
        // before step() looks for the notes.
        std::lock_guard lock(app().patch_notes.shared->mutex);
        app().patch_notes.shared->fetches.insert_or_assign("alpha", patchnotes::NotesFetch::ready(std::move(fetched)));
    }
    patchnotes::on_updated(app().patch_notes, app().state, "alpha", "1.1", true);
    fx->install("alpha", "1.1");
    step();
    ASSERT_TRUE(app().patch_notes.popup);
    EXPECT_EQ(app().patch_notes.popup->app, "alpha");
    EXPECT_EQ(app().patch_notes.popup->notes.version, "1.1");
}

// A folder where state.json.tmp must go makes every save fail for real, whoever runs the test.
TEST_F(Frame, FailedSaveIsShownOnceRetriedAndLosesNothing)
{
    const fs::path blocker = fx->data_dir() / "state.json.tmp";
    fs::create_directories(blocker);
    app().next_check = ui.now() + 900s;
    // Returns the cards' sequence numbers and not just a count, so that comparing two results
    // tells the same card from a replacement.
    auto problem_cards = [&] {
        std::vector<std::uint64_t> seqs;
        for (const toasts::NoticeCard& card : app().notices.cards)
            if (card.notice.kind == toasts::Notice::Kind::Problem) seqs.push_back(card.seq);
        return seqs;
    };

    app().state.favorites.insert("alpha");
    app().state.save();
    EXPECT_FALSE(fs::exists(fx->data_dir() / "state.json"));
    auto wake = step();
    const auto shown = problem_cards();
    ASSERT_EQ(shown.size(), 1u) << "the failure is told";
    EXPECT_EQ(wake, ui.now() + app().save_retry_interval) << "the window wakes for the retry";

    // The sentence is on screen, whole in the card's tooltip.
    ui::Actions actions;
    auto draw = [&](const toolkit::Context& ctx) {
        toasts::notice_stack({launcher::core_view(app()), app().notices}, ctx, actions);
        launcher::apply_actions(app(), std::move(actions));
        // A moved-from object has no promised content; clearing it makes it empty for the next
        // frame.
        actions.clear();
    };
    ui.frame(draw);
    ui.advance(300ms);
    ui.frame(draw);
    const toolkit::DrawnText* title = ui.find_text("Couldn't save the launcher state");
    ASSERT_TRUE(title);
    // The system's own reason for the failed write reaches the card.
    EXPECT_TRUE(ui.find_text_containing("Is a directory"));
    ui.mouse_move(ImVec2(title->pos.x + 4, title->pos.y + 4));
    ui.frames(3, draw);
    EXPECT_TRUE(ui.find_text_containing("Your changes are kept in this window and saved as soon as writing works"));

    // More changes and failing saves tell nothing new; the retry waits for its time.
    const std::int64_t ended = playtime::now_secs() - 60;
    app().presence.with_record([&](presence::PresenceRecord& r) { r.finished.push_back({"beta", ended - 100, ended}); });
    step();
    app().state.favorites.insert("gamma");
    app().state.save();
    step();
    EXPECT_EQ(problem_cards(), shown) << "told once, not at every save";
    EXPECT_TRUE(app().state.saved.failure);

    // The cause goes; the retry writes everything held in memory, with no further change asked.
    fs::remove(blocker);
    ui.advance(app().save_retry_interval);
    // The 900 s check is again the nearest deadline, as the clock has moved by only 300 ms and one
    // retry interval.
    EXPECT_EQ(step(), app().next_check) << "no retry waits once a save worked";
    EXPECT_FALSE(app().state.saved.failure);
    // One write brings both favourites and the session of beta, though each was added while saving
    // failed.
    const launcher::State s = saved();
    EXPECT_EQ(s.favorites, (std::set<std::string>{"alpha", "gamma"}));
    EXPECT_EQ(s.playtime.at("beta").total_secs, 100u);
    EXPECT_EQ(s.pending_sessions.size(), 1u);

    // A later failure is a new spell: told again.
    fs::create_directories(blocker);
    app().state.favorites.erase("alpha");
    app().state.save();
    step();
    ASSERT_EQ(problem_cards().size(), 1u);
    // Again one card, but with another sequence number, so it is a new notice.
    EXPECT_NE(problem_cards(), shown);

    // Closing the window tries once more.
    fs::remove(blocker);
    // The clock was not advanced after the failure, so this write comes from on_exit() and not
    // from a retry that fell due.
    app().on_exit();
    EXPECT_EQ(saved().favorites, (std::set<std::string>{"gamma"}));
}

} // namespace
