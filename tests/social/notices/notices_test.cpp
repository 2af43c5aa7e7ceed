/*
 * Tests notices sent through notify-send, and the do-not-disturb step that ends a manual choice
 * and brings held notices back. The desktop tests run against fake programs that record how they
 * were started. The others share a fixture with a headless UI and an app: they set the manual
 * choice, the running game and the held notices directly, then look at the cards, the saved file
 * and the returned time. The current time is passed in, so results do not depend on the wall
 * clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "main/app_test_helpers.hpp"
#include "main/state.hpp"
#include "main/busy.hpp"
#include "social/notices/desktop.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using dnd::Manual;
using toasts::Notice;

constexpr std::int64_t now_secs = 1'800'000'000;

// ---- desktop notices ----------------------------------------------------------------------

TEST(DesktopNotice, NotifySendGetsEachTextAsOneArgumentAndNoSecrets)
{
    test::TempDir dir;
    app_test::FakePrograms fakes(dir / "log");
    // Set in this process so that the loop at the end would find it if the environment were handed
    // on whole.
    test::ScopedEnv secret("GITLAB_TOKEN", "glpat-secret");

    // The leading hyphen would read as an option without the -- before it. The semicolon, quotes
    // and $HOME arrive unchanged because each text is one argument and no shell splits or expands
    // it.
    notices::run_desktop_notice("-Alpha; rm -rf ~", "Version \"2\" is $HOME");
    auto starts = fakes.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "notify-send");
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"--app-name=Ovra Launcher", "--", "-Alpha; rm -rf ~", "Version \"2\" is $HOME"}));
    for (const auto& entry : starts[0].env) EXPECT_FALSE(entry.starts_with("GITLAB_TOKEN=")) << entry;
}

TEST(DesktopNotice, SentOnAThreadOfItsOwn)
{
    test::TempDir dir;
    app_test::FakePrograms fakes(dir / "log");
    notices::send_desktop_notice("Friend request", "Ann wants to be friends.");
    // The call can return before the program has started, so the test waits for one record instead
    // of reading the starts at once.
    auto starts = fakes.wait_for(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args.back(), "Ann wants to be friends.");
}

TEST(DesktopNotice, MissingOrFailingNotifySendDropsTheNotice)
{
    // A notify-send that is not there, cannot be run, or fails: the call returns without
    // throwing and without retrying, and nothing else is started in its place.
    struct Case {
        const char* name;
        const char* script; // nullptr: no notify-send on PATH
        std::filesystem::perms perms;
        int runs;
    };
    // Each script appends its arguments one per line, so a retry would write the four lines twice
    // and fail the comparison. The second row can be read but not run, and the third logs before
    // it exits with 3.
    const Case cases[] = {
        {"missing", nullptr, std::filesystem::perms::none, 0},
        {"not executable", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$NOTICE_LOG\"\n", std::filesystem::perms::owner_read, 0},
        {"fails", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$NOTICE_LOG\"\nexit 3\n", std::filesystem::perms::owner_all, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::filesystem::create_directories(dir / "bin");
        // The other fake programs stay reachable: a fallback to any of them would be recorded.
        app_test::FakePrograms fakes(dir / "log");
        for (const char* other : {"xdg-open", "fake-program"})
            std::filesystem::copy_file(test::fake_bin_dir() / other, dir / "bin" / other);
        if (c.script) {
            test::write_text(dir / "bin" / "notify-send", c.script);
            std::filesystem::permissions(dir / "bin" / "notify-send", c.perms);
        }
        // PATH is this one directory, so an installed notify-send elsewhere cannot be picked up.
        // It is set after fakes is built and therefore holds during the call. The script names
        // /bin/sh in full, so it can start without a search.
        test::ScopedEnv path("PATH", (dir / "bin").string());
        test::ScopedEnv log("NOTICE_LOG", (dir / "notice.log").string());

        EXPECT_NO_THROW(notices::run_desktop_notice("title", "body"));
        std::string ran = std::filesystem::exists(dir / "notice.log") ? test::read_text(dir / "notice.log") : "";
        EXPECT_EQ(ran, c.runs ? "--app-name=Ovra Launcher\n--\ntitle\nbody\n" : "") << "the one start, given title and body";
        EXPECT_TRUE(fakes.starts().empty());
    }
}

// ---- the do-not-disturb step ----------------------------------------------------------------

struct Busy : ::testing::Test {
    // Must stay above fx: members are built in order of declaration, and fx takes its context from
    // ui.
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};

    launcher::LauncherApp& app() { return fx.app(); }
    launcher::State saved() const { return launcher::State::load_from(fx.data_dir() / "state.json"); }
    void game_running(bool on)
    {
        app().presence.with_record([&](presence::PresenceRecord& r) {
            if (on) r.running["alpha"] = 1;
            else r.running.erase("alpha");
        });
    }
};

TEST_F(Busy, ExpiriesAndTheTimedEnd)
{
    struct Case {
        const char* name;
        Manual manual;
        bool playing;
        Manual after;
        bool saved;
        std::optional<std::int64_t> ends_in; // seconds from now
    };
    // The end is exclusive: on(now_secs) has already run out, while on(now_secs + 3600) stays and
    // yields a time 3600 seconds after now. Off lasts as long as the game does: with one running
    // it is kept, without one it falls back to unset. The file is written in just those rows where
    // the choice changes.
    const std::vector<Case> cases = {
        {"timed, run out", Manual::on(now_secs - 1), false, Manual::unset(), true, std::nullopt},
        {"timed, ends exactly now", Manual::on(now_secs), false, Manual::unset(), true, std::nullopt},
        {"timed, still on", Manual::on(now_secs + 3600), false, Manual::on(now_secs + 3600), false, 3600},
        {"always", Manual::on(std::nullopt), false, Manual::on(std::nullopt), false, std::nullopt},
        {"off, no game", Manual::off(), false, Manual::unset(), true, std::nullopt},
        {"off, a game runs", Manual::off(), true, Manual::off(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Removed each round, so that its existence afterwards shows whether this case saved and
        // not an earlier one.
        std::filesystem::remove(fx.data_dir() / "state.json");
        game_running(c.playing);
        app().state.dnd.manual = c.manual;
        const auto now = ui.now();
        auto ends = notices::update_busy(app(), now, now_secs);
        EXPECT_EQ(app().state.dnd.manual, c.after) << c.name;
        EXPECT_EQ(std::filesystem::exists(fx.data_dir() / "state.json"), c.saved) << c.name;
        if (c.saved) {
            EXPECT_EQ(saved().dnd.manual, c.after) << c.name;
        }
        const std::optional<toolkit::Context::Clock::time_point> expected =
            c.ends_in ? std::optional(now + std::chrono::seconds(*c.ends_in)) : std::nullopt;
        EXPECT_EQ(ends, expected) << c.name;
    }
}

TEST_F(Busy, HeldNoticesComeBackWhenTheUserStopsBeingBusy)
{
    Notice invite{Notice::Kind::Invite, 7, "inv-1", "alpha", {}, "", ""};
    Notice request{Notice::Kind::FriendRequest, 8, "", "", {}, "", ""};

    // One held notice comes back as it was.
    app().state.dnd.manual = Manual::on(std::nullopt);
    // This step runs while busy and before held is filled, so the steps below go from busy to busy
    // and then from busy to free.
    notices::update_busy(app(), ui.now(), now_secs);
    app().dnd_state.held = {invite};
    notices::update_busy(app(), ui.now(), now_secs);
    EXPECT_TRUE(app().notices.cards.empty()) << "still busy: held";
    EXPECT_EQ(app().dnd_state.held.size(), 1u);

    app().state.dnd.manual = Manual::unset();
    notices::update_busy(app(), ui.now(), now_secs);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    EXPECT_EQ(app().notices.cards[0].notice.kind, Notice::Kind::Invite);
    EXPECT_TRUE(app().dnd_state.held.empty());

    // Several come back as one busy card holding them, in order.
    app().notices.cards.clear();
    game_running(true); // busy by itself (auto is on)
    notices::update_busy(app(), ui.now(), now_secs);
    app().dnd_state.held = {invite, request};
    game_running(false);
    notices::update_busy(app(), ui.now(), now_secs);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    const Notice& busy = app().notices.cards[0].notice;
    EXPECT_EQ(busy.kind, Notice::Kind::Busy);
    ASSERT_EQ(busy.held.size(), 2u);
    EXPECT_EQ(busy.held[0].kind, Notice::Kind::Invite);
    EXPECT_EQ(busy.held[1].kind, Notice::Kind::FriendRequest);
    EXPECT_TRUE(app().dnd_state.held.empty());
}

TEST_F(Busy, RuleFollowsAutoAndTheRunningGame)
{
    // An unexpired manual choice makes the user busy even with automatic off. Otherwise it takes
    // both automatic and a running game. At now_secs + 10 the choice has run out, and is_busy says
    // so without update_busy having cleared it first.
    EXPECT_FALSE(notices::is_busy(app(), now_secs));
    game_running(true);
    EXPECT_TRUE(notices::is_busy(app(), now_secs));
    app().state.dnd.automatic = false;
    EXPECT_FALSE(notices::is_busy(app(), now_secs));
    app().state.dnd.manual = Manual::on(now_secs + 10);
    EXPECT_TRUE(notices::is_busy(app(), now_secs));
    EXPECT_FALSE(notices::is_busy(app(), now_secs + 10));
}

} // namespace
