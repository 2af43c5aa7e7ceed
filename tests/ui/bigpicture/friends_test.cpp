// The Friends tab, the details page's "Playing now" column and joining a friend, over a real
// social hub whose state the test seeds (its server is the fake on loopback).

#include "bp_fixture.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "presence/beacon.hpp"
#include "presence/presence.hpp"
#include "presence/udp.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/host.hpp"
#include "support/people.hpp"
#include "support/frame_wants.hpp"

namespace {

social::Activity hosting(std::string app, std::optional<std::string> join)
{
    social::Activity a;
    a.app = std::move(app);
    a.state = social::PlayState::Hosting;
    a.join = std::move(join);
    return a;
}

// Puts a social hub into the app and enters big picture mode, so each test only seeds the state it
// needs and reads back the layout or the pushed actions. Tests go through `seed` and `set_friends`
// to change what the hub holds, then call `layout()` or draw frames. The games get the ids a0
// (Alpha) and a1 (Beta).
class BigPictureFriends : public test::BigPictureAppFixture {
protected:
    // The games and the hub are in place before `enter()`, and the server is seeded as Reachable
    // first, so the mode starts with a usable hub. The fake's url can be used here because members
    // are built before the constructor's body runs.
    BigPictureFriends()
    {
        apps({"Alpha", "Beta"});
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", ui.ctx().repaint());
        seed([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
        enter();
    }
    // The hub lives in the base fixture's app, which outlives this class's own members. Dropping
    // it here ends it while the fake server it was given is still alive.
    ~BigPictureFriends() override { app().hub.reset(); }
    // Edits the hub's shared state in place, so the next layout or frame sees the change without a
    // request to the server.
    void seed(const std::function<void(hub::HubState&)>& f) { app().hub->shared()->with(f); }
    // Takes the lists by value and replaces the whole set. A test can pass a copy, push more
    // people onto its own lists and call this again, or move a big list in.
    void set_friends(social::Friends lists)
    {
        seed([&](hub::HubState& s) { s.friends = std::move(lists); });
    }

    // Destroyed after the destructor's body but before the base fixture, which is why the
    // destructor resets the hub by hand.
    fakes::FakeSocial social;
};

TEST_F(BigPictureFriends, SectionsAndSubtitle)
{
    // No lists have been seeded yet, and that differs from seeded but empty lists: the first says
    // it is loading, the second that there are no friends.
    record().tab = bigpicture::Tab::Friends;
    EXPECT_EQ(layout().empty_title, "Loading friends…");

    social::Friends lists;
    set_friends(lists);
    EXPECT_EQ(layout().empty_title, "No friends yet");

    // The ids are 10 to 13 and only i == 2 is offline, which gives 3 online and 1 offline, with id
    // 12 alone in the second section.
    for (int i = 0; i < 4; ++i) lists.friends.push_back(test::person(10 + i, fmt::format("P{}", i), i != 2));
    lists.incoming.push_back(test::person(50, "Q", false));
    set_friends(lists);
    bigpicture::PageLayout page = layout(1280);
    std::vector<std::string> texts;
    for (const auto& t : page.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Friends", "3 online  ·  1 friend request", "ONLINE  3", "OFFLINE  1"}));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].items.size(), 3u);
    // Three cards share the width left after 64 on each side and two gaps of 22: (1280 - 128 - 44)
    // / 3 = 369.333. The second card therefore starts at about 455.333, and the tolerance covers
    // the rounded third.
    EXPECT_NEAR(page.rows[0].items[1].rect.min_x, 64 + 369.333f + 22, 1e-2);
    EXPECT_FLOAT_EQ(page.rows[1].top, 212 + 34 + 114 + 16 + 34);
    // An offline friend's card carries a JoinFriend target like the others. Whether there is
    // anything to join is decided when the target is dispatched, not in the layout.
    EXPECT_EQ(std::get<bigpicture::target::JoinFriend>(page.rows[1].items[0].target).user, 12);
    EXPECT_TRUE(page.wraps());

    // A second request must turn the singular "friend request" into the plural, while the online
    // count stays the same.
    lists.incoming.push_back(test::person(51, "R", false));
    set_friends(lists);
    EXPECT_EQ(layout().texts[1].text, "3 online  ·  2 friend requests");
}

// 100,000 friends: the Friends tab's cards are views of the hub's lists, laid out once while the
// lists stand; only the cards in view are drawn, and the focus taken to the last card scrolls the
// page to it, where a click joins that friend.
TEST_F(BigPictureFriends, AHundredThousandFriendsAreLaidOutOnceAndOnlyTheCardsInViewDrawn)
{
    // With a1 installed the click at the end gives a direct join. Without it the same click would
    // ask for an install first.
    fx.install("a1", "2.0");
    social::Friends lists;
    // Everybody is online, so the cards form one section and friend i stands at row i / 3, column
    // i % 3.
    for (int i = 0; i < 100000; ++i) lists.friends.push_back(test::person(1000 + i, fmt::format("Friend {}", i), true));
    lists.friends.back().presence.activity = hosting("a1", "lan:10.0.0.9:4242");
    set_friends(std::move(lists));
    record().tab = bigpicture::Tab::Friends;
    // The focus has to be in the page for the grid position set further down to scroll it.
    record().focus_in_page = true;
    std::vector<pad::NavEvent> queued;
    // Draws one frame of the mode and keeps the actions it returned, so a click's result can be
    // looked up after the frames have run.
    const toolkit::Headless::Draw draw = [&](const toolkit::Context& ctx) {
        for (ui::UiAction& a : frame(ctx, queued)) actions.push_back(std::move(a));
        test::apply_reads(app(), actions);
    };
    // Counts cards by their drawn names. The trailing space in the prefix matters: it keeps the
    // tab's own "Friends" title out of the count.
    const auto cards_drawn = [&] {
        const auto all = ui.text_strings();
        return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Friend "); });
    };
    ui.frames(2, draw);
    // A reference to the live layout, not a copy, so the later checks see what the frames really
    // use.
    const bigpicture::PageLayout& page = record().pages.layout;
    // 100,000 cards in rows of three fill 33,333 rows and leave one card over, so the last row
    // holds only "Friend 99999".
    ASSERT_EQ(page.rows.size(), 33334u);
    const auto shown = app().hub->friends();
    // Compares addresses, not names: a card that held a copied person would show the same text and
    // still fail here.
    EXPECT_EQ(std::get<bigpicture::item::FriendCard>(page.rows[0].items[0].kind).person, &shown->friends[0])
        << "a view of the hub's lists, not a copy";
    EXPECT_TRUE(ui.text_rect("Friend 0"));
    EXPECT_FALSE(ui.text_rect("Friend 99999"));
    // The lower bound is two full rows and the upper one eight. Drawing every card, or none, falls
    // outside them.
    EXPECT_GE(cards_drawn(), 6);
    EXPECT_LE(cards_drawn(), 24) << "a 720-point page has room for a few rows of three";

    // The address of the row storage stands for the layout's identity. Rows built anew in other
    // storage during the next frames would show up as a different address.
    const auto* rows = page.rows.data();
    ui.frames(3, draw);
    EXPECT_EQ(record().pages.layout.rows.data(), rows) << "laid out once while the lists stand";

    bigpicture::FocusGrid& grid = bigpicture::current_grid(record());
    // Moves the focus directly instead of sending 33,333 steps down. Column 0 is the only valid
    // one, as the last row has a single card.
    grid.row = page.rows.size() - 1;
    grid.col = 0;
    // Scrolling is spread over frames, so this waits until the last card is first drawn, for at
    // most 200 frames. The card may still be moving then, and the click below needs its final
    // place.
    for (int i = 0; i < 200 && !ui.text_rect("Friend 99999"); ++i) ui.frame(draw);
    ui.frames(60, draw); // the page eases to its end
    const auto last = ui.text_rect("Friend 99999");
    ASSERT_TRUE(last) << "the page scrolls to its last card";
    EXPECT_LE(last->max.y, 720);
    EXPECT_GE(cards_drawn(), 1);
    EXPECT_LE(cards_drawn(), 24) << "scrolled to the end, still only the cards in view";

    // Drops whatever the earlier frames pushed, so only the click's own actions are searched.
    actions.clear();
    ui.click(last->center(), draw);
    std::vector<launcher::SocialAction::JoinFriend> joins;
    // The frames around the click may push other actions too, so the joins are picked out by type
    // and exactly one is required.
    for (const ui::UiAction& a : actions)
        if (const auto* social_action = a.get<launcher::UiAction::Social>())
            if (const auto* join = std::get_if<launcher::SocialAction::JoinFriend>(&social_action->social.action))
                joins.push_back(*join);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].app, "a1");
    EXPECT_EQ(joins[0].join, "lan:10.0.0.9:4242");
}

TEST_F(BigPictureFriends, JoiningAFriend)
{
    // Both friends are hosting, but only Ann gives an address. Bob has the state without a join
    // target, which is the case that must be refused below.
    social::Friends lists;
    lists.friends.push_back(test::person(7, "Ann", true));
    lists.friends[0].presence.activity = hosting("a1", "lan:10.0.0.2:7777");
    lists.friends.push_back(test::person(8, "Bob", true));
    lists.friends[1].presence.activity = hosting("a0", std::nullopt); // hosting, nothing to join
    set_friends(lists);

    // Not installed but installable: the details page opens and the install joins after.
    bigpicture::dispatch_action(view(), record(), bigpicture::target::JoinFriend{7}, actions);
    ASSERT_EQ(actions.size(), 1u);
    // The action carries the join address along with the app, so the join can follow the install
    // without looking the friend up again.
    const auto* later = actions[0].get<launcher::UiAction::InstallAndJoin>();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->app, "a1");
    EXPECT_EQ(later->join, "lan:10.0.0.2:7777");
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a1");

    // Installed: the social pages join.
    actions.clear();
    // Only the installed state changes here. The same target dispatched again must now take the
    // other branch and give a social join instead of InstallAndJoin.
    fx.install("a1", "2.0");
    bigpicture::dispatch_action(view(), record(), bigpicture::target::JoinFriend{7}, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* social_action = actions[0].get<launcher::UiAction::Social>();
    ASSERT_TRUE(social_action);
    const auto* join = std::get_if<launcher::SocialAction::JoinFriend>(&social_action->social.action);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->app, "a1");

    // Refused: no join target, an unknown friend.
    actions.clear();
    // Friend 8 is known and hosting but has no address, and 99 is in no list. Both must push
    // nothing at all.
    bigpicture::dispatch_action(view(), record(), bigpicture::target::JoinFriend{8}, actions);
    bigpicture::dispatch_action(view(), record(), bigpicture::target::JoinFriend{99}, actions);
    EXPECT_TRUE(actions.empty());
}

TEST_F(BigPictureFriends, PlayingNowOnTheDetailsPage)
{
    social::Friends lists;
    lists.friends.push_back(test::person(7, "Ann", true));
    lists.friends[0].presence.activity = hosting("a1", "lan:10.0.0.2:7777");
    lists.friends.push_back(test::person(8, "Cy", false));
    lists.friends[1].presence.activity = hosting("a1", "lan:10.0.0.3:7777"); // offline: not listed
    social::UserSummary playing = test::person(9, "Dee", true);
    // `hosting` sets the Hosting state, so it is changed to Playing afterwards. Dee is then online
    // in a1 with nothing to join.
    playing.presence.activity = hosting("a1", std::nullopt);
    playing.presence.activity->state = social::PlayState::Playing;
    lists.friends.push_back(playing);
    set_friends(lists);
    // Games are opened by their index here, not by id: index 1 is a1, the game these friends are
    // in.
    bigpicture::open_app_details(record(), view(), 1);
    const bigpicture::PageLayout page = layout(1280);
    // Ann and Dee get a row each. Cy is in the same game with an address to join, but being
    // offline leaves him out.
    ASSERT_EQ(page.rows.size(), 3u) << "the buttons, then one row per friend";
    const auto& ann = std::get<bigpicture::item::LanCard>(page.rows[1].items[0].kind);
    EXPECT_EQ(ann.title, "Ann");
    EXPECT_EQ(ann.subtitle, "Hosting · Join their game");
    EXPECT_TRUE(ann.joinable);
    const auto& dee = std::get<bigpicture::item::LanCard>(page.rows[2].items[0].kind);
    EXPECT_EQ(dee.subtitle, "Playing");
    EXPECT_FALSE(dee.joinable);
    // The column is placed from the right edge: 1280 - 64 - 380 = 836.
    EXPECT_FLOAT_EQ(page.rows[1].items[0].rect.min_x, 1280 - 64 - 380);
    // Player rows are 80 apart from 510, so the second one is at 590. With two players the content
    // ends at 510 + 2 * 80 + 76 = 746.
    EXPECT_FLOAT_EQ(page.rows[2].top, 590);
    EXPECT_FLOAT_EQ(page.content_height, 670 + 76);
}

// Another launcher's beacon as the LAN listener hears it, from an address on the network.
void hear(const presence::PresenceState& presence, const presence::Beacon& beacon, const char* from)
{
    // The beacon is written out and handed over as received bytes, so its wire form is exercised
    // too. A failed assertion returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(presence.hear(beacon.write(), *presence::Endpoint::parse(from, 47777), presence::Clock::now()));
}

// Friends come first, then the network's players with hosts ahead of those playing. The beacons
// are heard in another order than the expected one, so the order of arrival can't produce the
// result by chance.
TEST_F(BigPictureFriends, PlayingNowListsLanPlayersAfterFriends)
{
    using presence::Beacon;
    using presence::PlayState;
    social::Friends lists;
    lists.friends.push_back(test::person(7, "Ann", true));
    lists.friends[0].presence.activity = hosting("a1", "lan:10.0.0.2:7777");
    set_friends(lists);
    const presence::PresenceState& lan = app().presence;
    // Sent from the address in Ann's own join target. She must still appear once, as the friend's
    // card, and not a second time as a player on the network.
    hear(lan, Beacon{.user = "Ann", .app = "a1", .host = "annbox", .id = "i-ann"}, "10.0.0.2"); // the friend again
    // Cy's beacon names no host and Bo's does, which is the difference between "Playing on your
    // network" and "Playing on far".
    hear(lan, Beacon{.user = "Cy", .app = "a1", .id = "i-cy"}, "10.0.0.3");
    hear(lan, Beacon{.user = "Bo", .app = "a1", .host = "far", .id = "i-bo"}, "10.0.0.4");
    hear(lan, Beacon{.user = "Zed", .app = "a1", .state = PlayState::Hosting, .join = "10.0.0.5:7777", .id = "i-zed"},
         "10.0.0.5");
    hear(lan, Beacon{.user = "Max", .app = "a1", .state = PlayState::Hosting, .id = "i-max"}, "10.0.0.6");
    hear(lan, Beacon{.user = "Eve", .app = "a0", .id = "i-eve"}, "10.0.0.7"); // another game

    bigpicture::open_app_details(record(), view(), 1);
    const bigpicture::PageLayout page = layout(1280);
    // `person` tells whether the card points at a friend. Players known only from the network have
    // no person behind their card.
    struct Entry {
        std::string title, subtitle;
        bool joinable, person;
    };
    const std::vector<Entry> expected = {
        {"Ann", "Hosting · Join their game", true, true},
        {"Max", "Playing on your network", false, false}, // hosting without anything to join
        {"Zed", "Hosting on your network · Join", true, false},
        {"Bo", "Playing on far", false, false},
        {"Cy", "Playing on your network", false, false},
    };
    // Ann's doubled beacon and Eve's other game add no rows, so six beacons and one friend come to
    // five players.
    ASSERT_EQ(page.rows.size(), 1 + expected.size()) << "the buttons, then one row per player";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        const bigpicture::PageRow& row = page.rows[1 + i];
        ASSERT_EQ(row.items.size(), 1u);
        const auto& card = std::get<bigpicture::item::LanCard>(row.items[0].kind);
        EXPECT_EQ(card.title, expected[i].title);
        EXPECT_EQ(card.subtitle, expected[i].subtitle);
        EXPECT_EQ(card.joinable, expected[i].joinable);
        EXPECT_EQ(card.person != nullptr, expected[i].person);
        // The player at index i starts at 510 + 80 * i, so Max at index 1 is at 590. Each card is
        // 68 high, which leaves 12 between neighbours.
        EXPECT_FLOAT_EQ(row.top, 510 + 80 * static_cast<float>(i));
        EXPECT_FLOAT_EQ(row.items[0].rect.max_y - row.items[0].rect.min_y, 68);
    }
    EXPECT_FLOAT_EQ(page.content_height, 510 + 80 * 5 + 76);
    for (const auto& t : page.texts) EXPECT_NE(t.text, "No friends are playing right now.");

    // Joining a game on the network: only a hosting peer with something to join, once installed.
    const auto& max = page.rows[2].items[0].target;
    // Row 0 holds the buttons and row 1 Ann, so Max and Zed are rows 2 and 3. The targets are
    // references into `page`, which must stay alive while they are dispatched.
    const auto& zed = page.rows[3].items[0].target;
    EXPECT_EQ(std::get<bigpicture::target::JoinLan>(zed).join, "10.0.0.5:7777");
    // The target names the game by index, and dispatching turns it into the id, as the launch
    // action's "a1" shows below.
    EXPECT_EQ(std::get<bigpicture::target::JoinLan>(zed).app, 1u);
    // Unlike joining a friend, joining on the network offers no install first: with a1 missing
    // nothing is pushed.
    bigpicture::dispatch_action(view(), record(), zed, actions);
    EXPECT_TRUE(actions.empty()) << "not installed";
    fx.install("a1", "2.0");
    bigpicture::dispatch_action(view(), record(), max, actions);
    EXPECT_TRUE(actions.empty()) << "nothing to join";
    bigpicture::dispatch_action(view(), record(), zed, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* launch = actions[0].get<launcher::UiAction::LaunchAndJoin>();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->app, "a1");
    EXPECT_EQ(launch->join, "10.0.0.5:7777");

    // Home features a0 (nothing played, no favourites) and counts its player on the network.
    record().details.reset();
    record().tab = bigpicture::Tab::Home;
    const bigpicture::PageLayout home = layout(1280);
    ASSERT_GE(home.texts.size(), 3u);
    // The other five beacons name a1, so only Eve's counts for a0.
    EXPECT_EQ(home.texts[2].text, "Not installed  ·  1 on your network");
}

// The same over real UDP: a launcher on another machine of the test network announces a1.
TEST_F(BigPictureFriends, PlayingNowHearsTheNetwork)
{
    if (!test::in_test_network()) GTEST_SKIP() << "needs the private test network (OVRA_TEST_NETNS=1)";
    // Port 0 lets the system choose a free port. The probing socket is a temporary that ends with
    // this statement, before the listener is started on the same number.
    const std::uint16_t port = presence::listen_socket(0)->local_port();
    // Starts from the switched-off options and sets only the listening port and a short receive
    // timeout, which keeps the test off the usual port.
    auto options = presence::LanOptions::off();
    options.listen_port = port;
    options.receive_timeout = std::chrono::milliseconds(50);
    app().presence = presence::PresenceState::start(util::Repaint(), true, options);

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    presence::UdpSocket peer(fd);
    const auto from = *presence::Endpoint::parse("10.213.0.1", 0);
    ASSERT_EQ(::bind(peer.fd(), from.raw(), from.raw_len()), 0);
    const auto to = *presence::Endpoint::parse("10.213.0.2", port);
    const presence::Beacon beacon{
        .user = "Zed", .app = "a1", .state = presence::PlayState::Hosting, .join = "10.213.0.1:7777", .id = "far-1"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A datagram sent before the listener is bound is simply lost, so the beacon is repeated every
    // 10 ms until it is counted or ten seconds have passed.
    while (app().presence.players_on("a1") == 0 && std::chrono::steady_clock::now() < deadline) {
        (void)peer.send_to(beacon.write(), to); // the listener may not be bound yet
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Several copies of the beacon may have arrived by now. They carry the same id and must count
    // as one player.
    ASSERT_EQ(app().presence.players_on("a1"), 1u);

    bigpicture::open_app_details(record(), view(), 1);
    const bigpicture::PageLayout page = layout(1280);
    ASSERT_EQ(page.rows.size(), 2u);
    const auto& card = std::get<bigpicture::item::LanCard>(page.rows[1].items[0].kind);
    EXPECT_EQ(card.title, "Zed");
    EXPECT_EQ(card.subtitle, "Hosting on your network · Join");
    EXPECT_EQ(std::get<bigpicture::target::JoinLan>(page.rows[1].items[0].target).join, "10.213.0.1:7777");
}

TEST_F(BigPictureFriends, GameMenuOffersFriendsAndInvites)
{
    // The fixture has already entered the mode, so it is left first. The mode then opens anew
    // through the game's page, with the game menu up.
    bigpicture::exit(big_picture, ui.ctx());
    bigpicture::open_app_page(view(), big_picture, ui.ctx(), "a0");
    // Refers into the open menu. Activate closes that menu below, so `rows` must not be used after
    // it.
    const auto& rows = record().menu->rows;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, bigpicture::RowKind::FriendsAndInvites);
    record().menu->selected = 1;
    // One press has to do three things: close the menu, switch to the Friends tab and move the
    // focus into the page so the pad can go on from there.
    code(pad::NavCode::Activate);
    EXPECT_FALSE(record().menu);
    EXPECT_EQ(record().tab, bigpicture::Tab::Friends);
    EXPECT_TRUE(record().focus_in_page);
}

} // namespace
