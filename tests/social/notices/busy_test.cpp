/*
 * Checks the do-not-disturb step: when a manual setting runs out, when the app counts as busy, and
 * what happens to social notices on the way in and out. Each test sets the app's state, calls
 * update_busy and looks at the cards shown and the notices held. The step acts on the change
 * between busy and not busy, so several tests call it once first just to make the app busy. A
 * callback supplies the invites and requests that are still pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "main/app_test_helpers.hpp"
#include "records/state.hpp"
#include "main/busy.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using dnd::Manual;
using toasts::Notice;

// A fixed wall-clock time in seconds that the tests pass in, so expiries do not depend on when
// they run. It is separate from ui.now(), the clock in which update_busy returns the end.
constexpr std::int64_t busy_now = 1'800'000'000;

// ---- the do-not-disturb step ----------------------------------------------------------------

struct Busy : ::testing::Test {
    // Must stay ahead of fx, which is built from its context: members are made in the order they
    // are declared.
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};

    launcher::LauncherApp& app() { return fx.app(); }
    // Reads the state back from disk, to tell what was saved from what is merely set in memory.
    launcher::State saved() const { return launcher::State::load_from(fx.data_dir() / "state.json"); }
    // A running game makes the app busy by itself while dnd.automatic is on; erasing the entry
    // ends that.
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
    // after is the manual setting once the step has run, and saved tells whether the step wrote
    // the state file.
    struct Case {
        const char* name;
        Manual manual;
        bool playing;
        Manual after;
        bool saved;
        std::optional<std::int64_t> ends_in; // seconds from now
    };
    // A timed setting is over at its end second, not one later. "Off" lasts as long as a game
    // runs, since it is there to overrule the automatic rule; with no game it goes back to unset.
    // The file is written only when the setting changes, and only a timed setting still on gives
    // an end.
    const std::vector<Case> cases = {
        {"timed, run out", Manual::on(busy_now - 1), false, Manual::unset(), true, std::nullopt},
        {"timed, ends exactly now", Manual::on(busy_now), false, Manual::unset(), true, std::nullopt},
        {"timed, still on", Manual::on(busy_now + 3600), false, Manual::on(busy_now + 3600), false, 3600},
        {"always", Manual::on(std::nullopt), false, Manual::on(std::nullopt), false, std::nullopt},
        {"off, no game", Manual::off(), false, Manual::unset(), true, std::nullopt},
        {"off, a game runs", Manual::off(), true, Manual::off(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        // With the file removed first, its presence afterwards shows that this very case saved it.
        std::filesystem::remove(fx.data_dir() / "state.json");
        game_running(c.playing);
        app().state.dnd.manual = c.manual;
        const auto now = ui.now();
        auto ends = notices::update_busy(app(), now, busy_now);
        EXPECT_EQ(app().state.dnd.manual, c.after) << c.name;
        EXPECT_EQ(std::filesystem::exists(fx.data_dir() / "state.json"), c.saved) << c.name;
        if (c.saved) {
            EXPECT_EQ(saved().dnd.manual, c.after) << c.name;
        }
        // Carries the remaining wall-clock seconds over to the UI clock: an end at busy_now + 3600
        // becomes now plus 3600 seconds.
        const std::optional<toolkit::Context::Clock::time_point> expected =
            c.ends_in ? std::optional(now + std::chrono::seconds(*c.ends_in)) : std::nullopt;
        EXPECT_EQ(ends, expected) << c.name;
    }
}

TEST_F(Busy, HeldNoticesComeBackWhenTheUserStopsBeingBusy)
{
    Notice invite{Notice::Kind::Invite, 7, "inv-1", "alpha", {}, "", ""};
    Notice request{Notice::Kind::FriendRequest, 8, "", "", {}, "", ""};
    social::UserSummary sender;
    sender.id = 8;
    // The pending invite id and the sender's id 8 match the two notices above; a held notice comes
    // back only while its match is still pending.
    notices::StillPending pending{.invites = {"inv-1"}, .friends = social::Friends{.incoming = {sender}}};
    // Captures pending by reference, so emptying it further down changes what later calls are
    // told.
    const notices::HubPending hub = [&] { return pending; };

    // One held notice comes back as it was.
    app().state.dnd.manual = Manual::on(std::nullopt);
    // This call makes the app busy. The notice is put among the held ones after it, so the next
    // call finds no change and must leave it there.
    notices::update_busy(app(), ui.now(), busy_now, hub);
    app().dnd_state.held = {invite};
    notices::update_busy(app(), ui.now(), busy_now, hub);
    EXPECT_TRUE(app().notices.cards.empty()) << "still busy: held";
    EXPECT_EQ(app().dnd_state.held.size(), 1u);

    app().state.dnd.manual = Manual::unset();
    notices::update_busy(app(), ui.now(), busy_now, hub);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    EXPECT_EQ(app().notices.cards[0].notice.kind, Notice::Kind::Invite);
    EXPECT_TRUE(app().dnd_state.held.empty());

    // Several come back as one busy card holding them, lobby invites last.
    app().notices.cards.clear();
    game_running(true); // busy by itself (auto is on)
    notices::update_busy(app(), ui.now(), busy_now, hub);
    // Held as invite then request, but expected back as request then invite, so the order of
    // arrival is not simply kept.
    app().dnd_state.held = {invite, request};
    game_running(false);
    notices::update_busy(app(), ui.now(), busy_now, hub);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    // Refers into the card list, so it must be read before the list is cleared below.
    const Notice& busy = app().notices.cards[0].notice;
    EXPECT_EQ(busy.kind, Notice::Kind::Busy);
    ASSERT_EQ(busy.held.size(), 2u);
    EXPECT_EQ(busy.held[0].kind, Notice::Kind::FriendRequest);
    EXPECT_EQ(busy.held[1].kind, Notice::Kind::Invite);
    EXPECT_TRUE(app().dnd_state.held.empty());

    // The invite was answered elsewhere meanwhile, the request withdrawn: nothing comes back.
    app().notices.cards.clear();
    game_running(true);
    notices::update_busy(app(), ui.now(), busy_now, hub);
    app().dnd_state.held = {invite, request};
    pending = {};
    game_running(false);
    notices::update_busy(app(), ui.now(), busy_now, hub);
    EXPECT_TRUE(app().notices.cards.empty());
    EXPECT_TRUE(app().dnd_state.held.empty());
}

TEST_F(Busy, BecomingBusyHoldsTheShownSocialCards)
{
    // Nothing is pending here, and the request is held all the same: pending is checked when
    // notices come back, not when they are held.
    const notices::HubPending hub = [] { return notices::StillPending{}; };
    Notice invite{Notice::Kind::Invite, 7, "inv-1", "alpha", {}, "", ""};
    Notice request{Notice::Kind::FriendRequest, 8, "", "", {}, "", ""};
    toasts::show(app().notices, invite);
    toasts::show(app().notices, request);
    // With this on, the invite card stays up while the friend request is taken off and held.
    app().state.dnd.invites_through = true;
    app().state.dnd.manual = Manual::on(std::nullopt);
    notices::update_busy(app(), ui.now(), busy_now, hub);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    EXPECT_EQ(app().notices.cards[0].notice.kind, Notice::Kind::Invite) << "invites come through";
    ASSERT_EQ(app().dnd_state.held.size(), 1u);
    EXPECT_EQ(app().dnd_state.held[0].kind, Notice::Kind::FriendRequest);
    notices::update_busy(app(), ui.now(), busy_now, hub);
    EXPECT_EQ(app().dnd_state.held.size(), 1u) << "only the change to busy holds the cards";
}

// With no callback there is nothing to check held notices against. Becoming busy therefore leaves
// the shown card alone, and leaving busy empties the held list without showing it, so the one card
// at the end is the one shown at the start.
TEST_F(Busy, WithoutASocialHubNothingIsHeldOrBroughtBack)
{
    Notice request{Notice::Kind::FriendRequest, 8, "", "", {}, "", ""};
    toasts::show(app().notices, request);
    app().state.dnd.manual = Manual::on(std::nullopt);
    notices::update_busy(app(), ui.now(), busy_now);
    EXPECT_EQ(app().notices.cards.size(), 1u);
    app().dnd_state.held = {request};
    app().state.dnd.manual = Manual::unset();
    notices::update_busy(app(), ui.now(), busy_now);
    EXPECT_TRUE(app().dnd_state.held.empty());
    EXPECT_EQ(app().notices.cards.size(), 1u);
}

// With no manual setting the app is busy while a game runs and automatic is on. A manual "on"
// works even with automatic off, and ends at its exact second: busy at busy_now, no longer at
// busy_now + 10.
TEST_F(Busy, RuleFollowsAutoAndTheRunningGame)
{
    EXPECT_FALSE(notices::is_busy(app(), busy_now));
    game_running(true);
    EXPECT_TRUE(notices::is_busy(app(), busy_now));
    app().state.dnd.automatic = false;
    EXPECT_FALSE(notices::is_busy(app(), busy_now));
    app().state.dnd.manual = Manual::on(busy_now + 10);
    EXPECT_TRUE(notices::is_busy(app(), busy_now));
    EXPECT_FALSE(notices::is_busy(app(), busy_now + 10));
}

} // namespace
