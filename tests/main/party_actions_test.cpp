// The party actions performed after the frame, and following the leader's launch: the game starts
// once with the launch's join text, or is installed first with the join text waiting.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "main/party_actions.hpp"
#include "main/social_frame.hpp"
#include "main/social_notices.hpp"
#include "social/follow.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;

// The members are destroyed in reverse order: the app goes first, then the toolkit whose context
// it was given, and last the fake server its hub talks to. Keep social and ui above fx.
struct PartyFollow : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    // Set in the constructor body, because it lies in the fixture's own directory.
    // install_recording writes this path into the script, so it must be known by then.
    std::filesystem::path argv_log;

    PartyFollow()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        // Gives both apps a build to install. Tests that need an app without one take it away
        // again.
        for (auto& entry : app().apps) entry.newest = test::sample_build(entry.app.id, "1.2.0");
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("token"); }, "", util::Repaint{});
        app().hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
        argv_log = fx.dir() / "argv.txt";
    }
    launcher::LauncherApp& app() { return fx.app(); }
    // The id must be one of the two set in the constructor, as the index is used without a check.
    launcher::LibraryEntry& entry(const std::string& id) { return app().apps[*app().index_of(id)]; }

    // Installs a program that writes its arguments to argv_log, one line per start.
    void install_recording(const std::string& id)
    {
        // The install comes first because it makes the record whose path is overwritten next with
        // the script.
        fx.install(id, "1.2.0");
        test::write_text(app().state.installed[id].path,
                         "#!/bin/sh\necho \"$@\" >> '" + argv_log.string() + "'\nsleep 0.3\n");
    }
    // A log that doesn't exist yet gives an empty list, so this can be polled before the game has
    // started.
    std::vector<std::string> starts() const
    {
        std::vector<std::string> lines;
        std::ifstream in(argv_log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // A second launch in the same test passes another id, such as 10, to stand apart from the
    // default 9.
    static social::Follow follow(std::string app, std::optional<std::string> join, std::uint64_t id = 9)
    {
        social::Follow f;
        f.party_id = "party-3";
        f.leader.id = 101;
        f.leader.display_name = "Juno";
        f.launch.id = id;
        f.launch.app = std::move(app);
        f.launch.join = std::move(join);
        f.launch.ready = true;
        return f;
    }
    // Counts the cards still showing: a dismissed card can remain in the list with its time set,
    // and is left out.
    std::size_t joining_cards()
    {
        std::size_t n = 0;
        for (const auto& card : app().notices.cards)
            n += card.notice.kind == toasts::Notice::Kind::PartyJoining && !card.dismissed_at;
        return n;
    }
};

TEST_F(PartyFollow, AnInstalledGameStartsOnceWithTheLaunchsJoinText)
{
    install_recording("starfall");
    // The frame hands the launches the events carry to the party page, in order.
    const auto launches = launcher::apply_social_events(
        app(), {hub::SocialEvent{hub::SocialEvent::PartyLaunch{follow("starfall", "10.0.0.2:7777")}}}, 1'800'000'000);
    // Stops the test here on a mismatch, since the next line reads the first element.
    ASSERT_EQ(launches.size(), 1u);
    party::on_party_event(app(), launches[0]);
    party::on_party_event(app(), follow("starfall", "10.0.0.2:7777", 10)); // already starting: only the notice
    // Waits for the app to be idle as well as for the first line. The script sleeps after writing,
    // so the log alone would end the wait while the game still runs.
    ASSERT_TRUE(fx.pump_until([&] { return !starts().empty() && !app().is_busy("starfall"); }));
    // The script appends one line per start, so a second start would show up as a second element.
    EXPECT_EQ(starts(), std::vector<std::string>{"--join 10.0.0.2:7777"});
    EXPECT_EQ(joining_cards(), 1u); // one card: the second replaced the first
    ASSERT_FALSE(app().notices.cards.empty());
    EXPECT_EQ(app().notices.cards.back().notice.name, "Juno");
    EXPECT_EQ(app().notices.cards.back().notice.app, "starfall");
}

TEST_F(PartyFollow, AGameNotInstalledIsInstalledWithTheJoinTextWaiting)
{
    app().gitlab.emplace(std::string("http://127.0.0.1:9")); // downloads fail; the job's events wait unread
    party::on_party_event(app(), follow("starfall", "10.0.0.2:7777"));
    EXPECT_TRUE(entry("starfall").job.busy());
    EXPECT_EQ(app().pending_joins.at("starfall"), "10.0.0.2:7777");
    // A second launch while the download runs only replaces the waiting join text.
    party::on_party_event(app(), follow("starfall", "10.0.0.3:7777", 10));
    EXPECT_EQ(app().pending_joins.at("starfall"), "10.0.0.3:7777");
    // Ends the failing download before the fixture is torn down. The wait's result isn't checked,
    // as the test has already seen what it came for.
    app().cancel_install(*app().index_of("starfall"));
    fx.pump_until([&] { return !entry("starfall").job.busy(); });
}

TEST_F(PartyFollow, OnlyTheNoticeWhenTheGameCannotBeFollowed)
{
    struct C {
        std::string name;
        // Runs after the shared lists are cleared and just before the event, to put the app in the
        // state the case is about.
        std::function<void()> arrange;
        std::string app;
        bool waiting_join; // the join text is recorded
    };
    // The first two cases leave nothing to install, so no join text is kept. In the third a check
    // is under way: the text is recorded, but no download begins.
    const std::vector<C> cases = {
        {"not in the list", [] {}, "moonlight", false},
        {"no build for this machine", [&] { entry("pixel-forge").newest.reset(); }, "pixel-forge", false},
        {"being checked", [&] { entry("pixel-forge").job.state = launcher::InstallJob::Checking{}; }, "pixel-forge", true},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a card or join text left by the case before would be
        // counted again.
        app().pending_joins.clear();
        app().notices.cards.clear();
        c.arrange();
        party::on_party_event(app(), follow(c.app, "10.0.0.2:7777"));
        EXPECT_EQ(joining_cards(), 1u);
        EXPECT_EQ(app().pending_joins.contains(c.app), c.waiting_join);
        // "moonlight" has no entry, so there is no job to look at in that case.
        if (auto index = app().index_of(c.app)) {
            EXPECT_FALSE(app().apps[*index].job.is<launcher::InstallJob::Downloading>());
        }
        // Undoes what arrange did. Without it the "being checked" case would start with no build,
        // left over from the case before it.
        entry("pixel-forge").job.state = launcher::InstallJob::None{};
        entry("pixel-forge").newest = test::sample_build("pixel-forge", "1.2.0");
    }
}

TEST_F(PartyFollow, LaunchWithPartyStartsTheHubsLaunchAndTheLeadersOwnGame)
{
    install_recording("starfall");
    social.script("POST", "/v1/party/launch", fakes::Reply{200, R"({"party":null})"});
    // The hub's request is sent from within the call, while starting the leader's own game is
    // handed back as an action for the caller to perform.
    auto follow_up = party::handle_action(app(), party::PartyAction{party::PartyAction::Launch{"starfall"}});
    ASSERT_EQ(follow_up.size(), 1u);
    ASSERT_TRUE(follow_up[0].get<launcher::UiAction::Launch>());
    EXPECT_EQ(follow_up[0].get<launcher::UiAction::Launch>()->app, "starfall");
    EXPECT_TRUE(social.wait_for_request("POST", "/v1/party/launch"));

    // While the game already runs only the party is sent in.
    app().presence.with_record([](presence::PresenceRecord& r) { r.running["starfall"] = 1; });
    // Lets the first launch request finish, so that the empty answer below can't be put down to
    // that request still being under way.
    EXPECT_TRUE(fx.pump_until([&] { return !app().hub->party_launching(); }));
    EXPECT_TRUE(party::handle_action(app(), party::PartyAction{party::PartyAction::Launch{"starfall"}}).empty());

    app().hub.reset(); // without a hub every party action is dropped
    EXPECT_TRUE(party::handle_action(app(), party::PartyAction{party::PartyAction::Leave{}}).empty());
}

} // namespace
