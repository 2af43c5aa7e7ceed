// The social pages' actions performed after the frame, on a launcher whose hub talks to the fake
// social server: which request each one sends, which follow-up actions it hands back, what it
// changes in the application, and that the ones needing the hub do nothing without one.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "main/social_actions.hpp"
#include "presence/presence.hpp"
#include "social/bodies.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/state.hpp"
#include "social/party.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::SocialAction;
using launcher::UiAction;

// A launcher with its hub on the fake social server (reachable, no frames run, so the log holds
// only what the actions send) and two apps: Starfall installed, Pixel Forge installable.
struct SocialActions : ::testing::Test {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui;
    // Declared after the servers and the UI, so the launcher is destroyed while they still exist.
    // It is a pointer because it is built in the constructor's body, once the sample is loaded.
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_url;

    SocialActions()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab.url()));
        // The launcher already exists when the variable is set, so the configuration is reloaded
        // to give it a hub for this address.
        social_url = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social.url());
        app().reload_config();
        fx->set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        fx->install("starfall", "1.0.0");
        // Gives Pixel Forge a build to install. The index follows the order of set_apps above: 0
        // is Starfall, 1 is Pixel Forge.
        app().apps[1].newest = test::sample_build("pixel-forge", "1.0.0");
        // A constructor can't use ASSERT_TRUE, so a launcher without a hub passes through here and
        // the tests that need one assert it themselves.
        if (app().hub) {
            app().hub->impl().push_url.reset();
            app().hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
        }
    }
    launcher::LauncherApp& app() { return fx->app(); }

    // Calls the handler directly and returns its follow-up actions. The window's records in own
    // aren't passed, so a test of those has to use perform_in_window.
    std::vector<UiAction> perform(SocialAction action)
    {
        return friends::handle_social_action(app(), std::move(action));
    }
    // Through the window's drain, which keeps the pages' own records in `own`.
    void perform_in_window(SocialAction action) { test::apply_actions(app(), own, {UiAction::Social{std::move(action)}}); }
    ui::FrameUi own;
};

// A follow-up action as "kind app join".
std::string describe(const UiAction& a)
{
    if (const auto* l = a.get<UiAction::LaunchAndJoin>()) return "launch-and-join " + l->app + " " + l->join;
    if (const auto* l = a.get<UiAction::Launch>()) return "launch " + l->app;
    if (const auto* o = a.get<UiAction::OpenApp>()) return "open " + o->app.value_or("-");
    // An empty join leaves a blank at the end of the text, which expected values have to include.
    if (const auto* i = a.get<UiAction::InstallAndJoin>()) return "install-and-join " + i->app + " " + i->join;
    // A kind not named above still gives an entry, so an unexpected follow-up shows up in the
    // comparison instead of vanishing.
    return "other";
}
std::vector<std::string> describe(const std::vector<UiAction>& actions)
{
    std::vector<std::string> out;
    for (const UiAction& a : actions) out.push_back(describe(a));
    return out;
}

// The sender is the same for all invites; tests vary only the id, the app and whether there is a
// join string.
social::Invite invite(std::string id, std::string app, std::optional<std::string> join)
{
    social::Invite i;
    i.id = std::move(id);
    i.app = std::move(app);
    i.join = std::move(join);
    i.from.id = 101;
    i.from.username = "juno";
    i.from.display_name = "Juno";
    return i;
}

SocialAction accept(social::Invite i)
{
    return SocialAction::AcceptInvite{std::make_shared<const social::Invite>(std::move(i))};
}

hub::Want lobbies_wanted() { return hub::Want{.kind = hub::Want::Kind::Lobbies, .app = "starfall"}; }

struct Case {
    const char* name;
    // A function and not a ready action, because performing one moves it away and each pass needs
    // a fresh one.
    std::function<SocialAction()> action;
    const char* method;                 // the request it sends; nullptr: none
    const char* path;
    std::vector<std::string> follow_up; // with a hub
};

// The table is used with a hub and without. An accepted invite is deleted on the server only if
// the game is installed; otherwise the invite stays there while the page opens and the install
// begins, and an app outside the list gets neither a request nor a follow-up.
std::vector<Case> hub_cases()
{
    return {
        {"add friend", [] { return SocialAction::AddFriend{105}; }, "POST", "/v1/friends/105", {}},
        {"remove friend", [] { return SocialAction::RemoveFriend{103}; }, "DELETE", "/v1/friends/103", {}},
        {"invite to lobby", [] { return SocialAction::InviteToLobby{"starfall", 101}; }, "POST", "/v1/invites", {}},
        {"decline invite", [] { return SocialAction::DeclineInvite{"inv-9"}; }, "DELETE", "/v1/invites/inv-9", {}},
        {"save profile",
         [] {
             social::ProfileEdit edit;
             edit.display_name = "Mae B";
             return SocialAction::SaveProfile{std::make_shared<const social::ProfileEdit>(edit)};
         },
         "PATCH", "/v1/me", {}},
        {"older feed", [] { return SocialAction::OlderFeed{}; }, "GET", "/v1/feed", {}},
        {"a fetch a view wanted", [] { return SocialAction::Fetch{lobbies_wanted()}; }, "GET", "/v1/lobbies", {}},
        {"remove board entry", [] { return SocialAction::RemoveBoardEntry{"starfall", "fastest-run", 101}; },
         "DELETE", "/v1/apps/starfall/boards/fastest-run/entries/101", {}},
        {"accept invite, installed, with a join string",
         [] { return accept(invite("inv-1", "starfall", "ovra://lobby/7")); }, "DELETE", "/v1/invites/inv-1",
         {"launch-and-join starfall ovra://lobby/7"}},
        {"accept invite, installed, without one", [] { return accept(invite("inv-2", "starfall", std::nullopt)); },
         "DELETE", "/v1/invites/inv-2", {"launch starfall"}},
        {"accept invite, not installed", [] { return accept(invite("inv-3", "pixel-forge", "10.0.0.5:7777")); },
         nullptr, nullptr, {"open pixel-forge", "install-and-join pixel-forge 10.0.0.5:7777"}},
        {"accept invite for an app not in the list", [] { return accept(invite("inv-4", "elsewhere", "x")); }, nullptr,
         nullptr, {}},
    };
}

TEST_F(SocialActions, EachSendsItsRequestAndHandsBackItsFollowUps)
{
    ASSERT_TRUE(app().hub);
    // The server has older feed events than the none held, so "older feed" asks for them.
    app().hub->shared()->with([](hub::HubState& s) { s.feed_more = true; });
    for (const Case& c : hub_cases()) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so a request left by an earlier one can't satisfy the wait or
        // spoil the check for none.
        social.clear_log();
        EXPECT_EQ(describe(perform(c.action())), c.follow_up);
        if (c.method) {
            // The request isn't awaited by the action itself, so the test allows up to five
            // seconds for it to reach the server.
            EXPECT_TRUE(social.wait_for_request(c.method, c.path, 5s));
        } else {
            // That nothing is sent can be seen only by giving a stray request some time to arrive.
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(social.requests().empty());
        }
    }
}

// Starting a fetch the frame's views wanted changes nothing the pages show: a frame that only
// wanted fetches is no change of the core's (the art cache's prune waits for one).
TEST_F(SocialActions, AFrameThatOnlyWantedFetchesIsNoChange)
{
    ASSERT_TRUE(app().hub);
    const std::uint64_t before = app().generation;
    launcher::apply_actions(app(), {UiAction::Social{SocialAction::Fetch{lobbies_wanted()}}});
    // Shows that the fetch really went out, so the unchanged generation isn't just the result of
    // an ignored action.
    EXPECT_TRUE(social.wait_for_request("GET", "/v1/lobbies", 5s));
    EXPECT_EQ(app().generation, before);
    launcher::apply_actions(app(), {UiAction::Social{SocialAction::Fetch{lobbies_wanted()}},
                                    UiAction::Social{SocialAction::SetFriendsOpen{true}}});
    // One action that does change something raises the generation by exactly one for the batch,
    // although a fetch runs beside it.
    EXPECT_EQ(app().generation, before + 1);
}

TEST_F(SocialActions, WithoutAHubThoseThatNeedOneDoNothing)
{
    ASSERT_TRUE(app().hub);
    // Shutting down consumes the hub, hence the move; the reset then leaves the launcher with
    // none.
    std::move(*app().hub).shut_down();
    app().hub.reset();
    auto& boards = own.game_page.board_views; // the window's
    // A pending question whether to remove an entry, planted so the test can see that it outlives
    // a removal that can't be sent.
    boards["starfall"].removal = games::BoardRemoval{"fastest-run", 101};
    for (const Case& c : hub_cases()) {
        SCOPED_TRACE(c.name);
        // The table's follow-ups apply only with a hub. Without one even an accepted invite to an
        // installed game launches nothing.
        EXPECT_TRUE(perform(c.action()).empty());
    }
    EXPECT_TRUE(perform(SocialAction::SetBoardView{"pixel-forge", games::BoardView{}}).empty());
    EXPECT_TRUE(perform(SocialAction::SetBoardRemoval{"pixel-forge", games::BoardRemoval{"b", 1}}).empty());
    // The same choices again through the window, where the records live: they must add no view for
    // Pixel Forge, and the people search must stay hidden.
    perform_in_window(SocialAction::SetBoardView{"pixel-forge", games::BoardView{}});
    perform_in_window(SocialAction::SetBoardRemoval{"pixel-forge", games::BoardRemoval{"b", 1}});
    perform_in_window(SocialAction::RemoveBoardEntry{"starfall", "fastest-run", 101});
    perform_in_window(SocialAction::ToggleFindPeople{});
    EXPECT_FALSE(own.social.dock.people_search);
    // Still just Starfall's planted view.
    EXPECT_EQ(boards.size(), 1u);
    EXPECT_TRUE(boards["starfall"].removal) << "the removal waits for a hub";
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(social.requests().empty());

    // Joining a friend needs only the installed game.
    EXPECT_EQ(describe(perform(SocialAction::JoinFriend{"starfall", "10.0.0.5:7777"})),
              std::vector<std::string>{"launch-and-join starfall 10.0.0.5:7777"});
}

TEST_F(SocialActions, AnInvitedAppBeingInstalledIsOpenedWithoutASecondInstall)
{
    ASSERT_TRUE(app().hub);
    using Job = launcher::InstallJob;
    // Each install state with whether accepting the invite may start an install. An idle or failed
    // job may; one that is checking, downloading or installing is already on its way, so only the
    // page opens.
    const std::vector<std::pair<Job, bool>> jobs = {
        {Job{Job::None{}}, true},           {Job{Job::Failed{"disk full"}}, true}, {Job{Job::Checking{}}, false},
        {Job{Job::Downloading{0.5f}}, false}, {Job{Job::Installing{}}, false},
    };
    for (const auto& [job, installs] : jobs) {
        app().apps[1].job = job;
        const auto follow = describe(perform(accept(invite("inv-5", "pixel-forge", std::nullopt))));
        std::vector<std::string> expected{"open pixel-forge"};
        // The invite has no join string, so the text ends with a blank after the app.
        if (installs) expected.push_back("install-and-join pixel-forge ");
        EXPECT_EQ(follow, expected) << job.state.index();
    }
    // Nothing to install here (no build for this machine): only the page opens.
    app().apps[1].job = Job{};
    // The job is idle again, so the absent build alone has to hold back the install.
    app().apps[1].newest.reset();
    EXPECT_EQ(describe(perform(accept(invite("inv-6", "pixel-forge", std::nullopt)))),
              std::vector<std::string>{"open pixel-forge"});
}

TEST_F(SocialActions, JoiningAFriendLaunchesOnlyAnInstalledGame)
{
    const struct {
        const char* app;
        std::vector<std::string> follow_up;
    } cases[] = {
        {"starfall", {"launch-and-join starfall 10.0.0.5:7777"}},
        {"pixel-forge", {}},
        {"elsewhere", {}},
    };
    // Starfall is installed and launches, Pixel Forge is listed but not installed, and the last
    // app isn't in the list. Unlike an accepted invite, joining a friend neither opens a page nor
    // offers an install.
    for (const auto& c : cases)
        EXPECT_EQ(describe(perform(SocialAction::JoinFriend{c.app, "10.0.0.5:7777"})), c.follow_up) << c.app;

    // A game whose program has gone is not installed any more.
    app().missing_programs.insert("starfall");
    // The same game launched in the loop above and its install record is untouched, so the entry
    // in missing_programs alone turns the join down.
    EXPECT_TRUE(perform(SocialAction::JoinFriend{"starfall", "x"}).empty());
}

TEST_F(SocialActions, AnInviteCarriesTheJoinAddressTheGameAnnouncedHere)
{
    ASSERT_TRUE(app().hub);
    // Stands in for a running game that has announced its lobby's address on this machine, with
    // the current time as the moment of the announcement.
    app().presence.with_record([](presence::PresenceRecord& r) {
        r.local_hosting["starfall"] = presence::LocalHosting{"10.0.0.5:7777", presence::Clock::now()};
    });
    // The action names only the game and the friend; the join address has to be looked up in the
    // presence record.
    perform(SocialAction::InviteToLobby{"starfall", 101});
    ASSERT_TRUE(social.wait_for_request("POST", "/v1/invites", 5s));
    std::string body;
    for (const auto& r : social.requests())
        if (r.method == "POST" && r.path == "/v1/invites") body = r.body;
    // Compared as raw text, so the order of the keys and the spacing count as well as the values.
    EXPECT_EQ(body, R"({"app":"starfall","join":"10.0.0.5:7777","to":101})");
}

TEST_F(SocialActions, AnotherHubStartsTheSocialPagesAfresh)
{
    ASSERT_TRUE(app().hub);
    perform_in_window(SocialAction::OpenProfile{101});
    perform_in_window(SocialAction::ToggleFindPeople{});
    // Written straight into the window's record, as if typed; no search is sent to the hub.
    own.social.dock.search_text = "ju";
    test::apply_actions(app(), own,
                        {UiAction::Review{launcher::ReviewAction{"starfall", launcher::ReviewAction::SetText{"draft"}}}});
    // Makes sure there is something to lose, or the checks after the change of hub would pass
    // without proving anything.
    ASSERT_TRUE(own.social.profile);
    ASSERT_EQ(own.game_page.reviews["starfall"].text, "draft");

    app().reload_config(); // the next hub
    ASSERT_TRUE(app().hub);
    // Opening the friends dock touches none of the records checked below. It only takes the window
    // through the drain, which is where the new hub is noticed and the old pages' records are
    // dropped.
    perform_in_window(SocialAction::SetFriendsOpen{true});
    EXPECT_FALSE(own.social.profile);
    EXPECT_EQ(own.social.dock.search_text, "");
    EXPECT_TRUE(own.social.dock.people_search) << "whether the search shows is the user's choice, not the hub's";
    EXPECT_TRUE(own.game_page.reviews.empty());
}

TEST_F(SocialActions, TheDockAndSearchAndBoardChoices)
{
    ASSERT_TRUE(app().hub);
    // The dock's state is on disk at once.
    perform(SocialAction::SetFriendsOpen{true});
    // Read back from the file and not from the launcher, so a change kept only in memory would
    // fail here.
    EXPECT_TRUE(launcher::State::load_from(fx->data_dir() / "state.json").friends_open);
    perform(SocialAction::SetFriendsOpen{false});
    EXPECT_FALSE(launcher::State::load_from(fx->data_dir() / "state.json").friends_open);

    // Find people: shown, then hidden again, its text emptied each time, also the one the hub was
    // asked for.
    const auto asked = [&] { return app().hub->impl().search_text; };
    // The typed text and the text the hub was asked for are held in two places, so the test fills
    // both and expects the toggle to empty both.
    own.social.dock.search_text = "ju";
    perform_in_window(SocialAction::Search{"ju"});
    EXPECT_EQ(asked(), "ju");
    perform_in_window(SocialAction::ToggleFindPeople{});
    EXPECT_TRUE(own.social.dock.people_search);
    EXPECT_EQ(own.social.dock.search_text, "");
    EXPECT_EQ(asked(), "");
    // The second round starts with the search shown, to check that hiding it empties the texts
    // just as showing it did.
    own.social.dock.search_text = "mae";
    perform_in_window(SocialAction::Search{"mae"});
    perform_in_window(SocialAction::ToggleFindPeople{});
    EXPECT_FALSE(own.social.dock.people_search);
    EXPECT_EQ(own.social.dock.search_text, "");
    EXPECT_EQ(asked(), "");

    // Board choices: a removal on an app without a view makes one with the defaults; removing the
    // entry clears the question.
    auto& boards = own.game_page.board_views; // the window's
    perform_in_window(SocialAction::SetBoardRemoval{"starfall", games::BoardRemoval{"fastest-run", 101}});
    ASSERT_TRUE(boards.contains("starfall"));
    EXPECT_EQ(boards["starfall"].period, hub::BoardPeriod::All);
    EXPECT_EQ(boards["starfall"].removal, (games::BoardRemoval{"fastest-run", 101}));
    games::BoardView view;
    view.board = "fastest-run";
    view.scope = hub::BoardScope::Global;
    view.removal = games::BoardRemoval{"fastest-run", 101};
    // Replaces the view made by the removal above as a whole, including its own pending removal.
    perform_in_window(SocialAction::SetBoardView{"starfall", view});
    EXPECT_EQ(boards["starfall"], view);
    // With a hub the removal is sent and the question goes away at once; without one it stays, as
    // the earlier test expects.
    perform_in_window(SocialAction::RemoveBoardEntry{"starfall", "fastest-run", 101});
    EXPECT_FALSE(boards["starfall"].removal);
    EXPECT_EQ(boards["starfall"].scope, hub::BoardScope::Global) << "the rest of the view stays";
}

} // namespace
