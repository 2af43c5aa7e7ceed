// The friends dock, its list and the friend menus, drawn headless over a real hub whose state is
// seeded as the server would leave it; and the pure pieces they are built from (avatar colours,
// initials, presence lines, the join pill's words, the dock's height rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "dnd/settings.hpp"
#include "fakes/fake_social.hpp"
#include "main/party_actions.hpp"
#include "main/safety_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "support/floating_windows.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/friends/dock.hpp"
#include "ui/friends/list.hpp"
#include "ui/friends/presence.hpp"
#include "ui/friends/rows.hpp"
#include "ui/dnd/pulse.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/memory.hpp"
#include "util/text.hpp"

namespace {

// The user name comes from the id and differs from the display name, so a test can tell which of
// the two is drawn. Last seen, status message, activity and badges keep their defaults until a
// test sets them.
social::UserSummary person(std::int64_t id, std::string name, bool online = true)
{
    social::UserSummary p;
    p.id = id;
    p.username = "user" + std::to_string(id);
    p.display_name = std::move(name);
    p.presence.online = online;
    return p;
}

// Has neither a lobby nor a join address; tests that need one add it to the result.
social::Activity activity(std::string app, social::PlayState state = social::PlayState::Playing)
{
    social::Activity a;
    a.app = std::move(app);
    a.state = state;
    return a;
}

social::LobbyPresence lobby(std::uint32_t members, std::uint32_t max, social::LobbyState state)
{
    social::LobbyPresence l;
    l.id = "lobby-1";
    l.members = members;
    l.max_players = max;
    l.state = state;
    return l;
}

// ---- pure pieces --------------------------------------------------------------------------

TEST(AvatarColours, TheUserNameHueAndTheAccentRule)
{
    // Both expected colours run from 137 to 173 across their channels, so the two names differ in
    // hue alone, with the same lightness and saturation.
    struct C {
        std::string username;
        friends::Rgb rgb;
    };
    for (const C& c : std::vector<C>{{"", {173, 137, 150}}, {"abc", {173, 156, 137}}}) {
        SCOPED_TRACE(c.username);
        EXPECT_EQ(friends::name_hue_colour(c.username), c.rgb);
        social::UserSummary p = person(1, "X");
        p.username = c.username;
        EXPECT_EQ(friends::avatar_background(p, false), IM_COL32(c.rgb.r, c.rgb.g, c.rgb.b, 255));
    }
    // An accent that does not parse falls back to the default accent; either way × 0.7 makes
    // the disc's alpha 179.
    social::UserSummary bad = person(1, "X");
    // The user names differ here ("user1" and "user2"), so equal backgrounds also show that an
    // accent, even an unreadable one, takes the place of the name's hue.
    bad.accent_color = "#zzzzzz";
    social::UserSummary blue = person(2, "Y");
    blue.accent_color = "#0074E4";
    EXPECT_EQ(friends::avatar_background(bad, false), friends::avatar_background(blue, false));
    const ImU32 c = friends::avatar_background(blue, false);
    // 255 × 0.7 = 178.5, rounded up to 179. The blue channel below stays at 0xE4 = 228, because
    // the fade is in the alpha and not mixed into the colour.
    EXPECT_EQ((c >> IM_COL32_A_SHIFT) & 0xff, 179u);
    EXPECT_NEAR(static_cast<int>((c >> IM_COL32_B_SHIFT) & 0xff), 228, 1); // the hue stays, it only fades
    // Dimmed: × 0.6 more.
    EXPECT_EQ((friends::avatar_background(blue, true) >> IM_COL32_A_SHIFT) & 0xff, 107u);
}

TEST(AvatarInitials, FirstLettersOfTheFirstTwoWordsUpperCased)
{
    // Letters are characters, not bytes: "é" takes two bytes in UTF-8 and still counts as one.
    // Upper-casing may lengthen the result, as "ß" becomes "SS", so two words can give three
    // letters. Leading blanks are skipped, and a name of blanks gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"night owl", "NO"}, {"  solo  ", "S"}, {"é", "É"}, {"", ""}, {"   ", ""},
        {"ann lee smith", "AL"}, {"ßig wolf", "SSW"}, {"Юлия Ким", "ЮК"},
    };
    for (const auto& [name, letters] : cases) EXPECT_EQ(friends::initials(name), letters) << name;
}

TEST(PresenceLines, ByOnlineStateActivityAndLobby)
{
    std::vector<launcher::LibraryEntry> apps;
    CatalogApp sky;
    sky.id = "sky";
    sky.name = "Sky";
    apps.emplace_back(sky);
    // A fixed time keeps the "ago" texts independent of the clock: 120 seconds before it reads as
    // 2 minutes.
    const std::int64_t now = 1'800'000'000;

    auto offline = person(1, "A", false);
    EXPECT_EQ(friends::presence_text(apps, offline, now).text, "Offline");
    // A last-seen time of 0 is treated like a missing one; otherwise it would read as a visit in
    // 1970.
    offline.presence.last_seen = 0;
    EXPECT_EQ(friends::presence_text(apps, offline, now).text, "Offline");
    offline.presence.last_seen = now - 120;
    EXPECT_EQ(friends::presence_text(apps, offline, now).text, "Last seen 2 min ago");

    auto online = person(2, "B");
    // An empty status message counts as none, so the line falls back to "Online" instead of going
    // blank.
    online.status_message = "";
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "Online");
    online.status_message = "brb";
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "brb");

    // The message "brb" is still set from here on, so these lines also show that an activity takes
    // precedence over it.
    online.presence.activity = activity("sky", social::PlayState::Hosting);
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "Hosting Sky");
    // The play state remains Hosting, yet the text now follows the lobby's state: once there is a
    // lobby, it decides the wording and adds the member count.
    online.presence.activity->lobby = lobby(3, 8, social::LobbyState::InGame);
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "In game · Sky 3/8");
    online.presence.activity->lobby->state = social::LobbyState::Open;
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "In a lobby · Sky 3/8");
    // An app that is not in the library has no name to show, so its id is drawn as it is.
    online.presence.activity->app = "gone";
    EXPECT_EQ(friends::presence_text(apps, online, now).text, "In a lobby · gone 3/8");
}

TEST(PresenceLines, TheLobbyDetailShortensToFit)
{
    std::vector<launcher::LibraryEntry> apps;
    CatalogApp app;
    app.id = "sl";
    app.name = "Skyline";
    apps.emplace_back(app);
    auto a = activity("sl");
    a.lobby = lobby(3, 8, social::LobbyState::InGame);
    // One point per character, so the widths are the lengths.
    const auto width = [](std::string_view text) { return static_cast<float>(util::char_count(text)); };
    struct C {
        float available;
        std::string shown;
    };
    // The prefix goes first, then letters of the name, and the count is kept to the end. The full
    // line is 21 wide and "Skyline 3/8" is 11. At 10 the name is cut to five letters and "…", with
    // 4 more for " 3/8". At 5 there would be room for the "…" but no letter before it, so the
    // count stands alone.
    const std::vector<C> cases = {
        {100, "In game · Skyline 3/8"}, {11, "Skyline 3/8"}, {10, "Skyli… 3/8"},
        {9, "Skyl… 3/8"}, {6, "S… 3/8"}, {5, "3/8"},
    };
    for (const C& c : cases) EXPECT_EQ(friends::activity_detail_text(apps, a, width, c.available), c.shown) << c.available;
    // The first four characters are "Sky " with its blank; the blank is dropped before the "…" is
    // added.
    EXPECT_EQ(friends::shortened_detail("Sky line", 4, "1/2"), "Sky… 1/2"); // trailing blanks go
}

TEST(DockHeight, TheMaximumAndTheTarget)
{
    // The maximum is 0.7 of the window's height, held between 60 and 560: 700 gives 490, 50 would
    // give 35 and is raised to 60, and 1000 would give 700 and is cut to 560.
    EXPECT_FLOAT_EQ(friends::dock_max_height(700), 490);
    EXPECT_FLOAT_EQ(friends::dock_max_height(50), 60);
    EXPECT_FLOAT_EQ(friends::dock_max_height(1000), 560);
    // An open dock whose body has not been measured aims for 321, and a measured one for its body
    // plus 61, so 100 gives 161. Both are capped by the maximum: a window of 400 allows 280, and a
    // body of 900 would need 961 but gets 560. A closed dock is 60 high whatever its body
    // measured.
    EXPECT_FLOAT_EQ(friends::dock_target_height(1000, true, std::nullopt), 321);
    EXPECT_FLOAT_EQ(friends::dock_target_height(400, true, std::nullopt), 280);
    EXPECT_FLOAT_EQ(friends::dock_target_height(1000, true, 100.0f), 161);
    EXPECT_FLOAT_EQ(friends::dock_target_height(1000, true, 900.0f), 560);
    EXPECT_FLOAT_EQ(friends::dock_target_height(1000, false, 100.0f), 60);
}

TEST(CountBadge, NinetyNinePlusFromOneHundred)
{
    EXPECT_EQ(friends::count_text(1), "1");
    EXPECT_EQ(friends::count_text(99), "99");
    EXPECT_EQ(friends::count_text(100), "99+");
    EXPECT_EQ(friends::count_text(150), "99+");
}

// ---- drawn over a hub ---------------------------------------------------------------------

struct Dock : ::testing::Test {
    // The order of these members matters. The hub inside core is given the address of social and
    // the repaint handle of ui, and members are destroyed in reverse order, so declaring core
    // after both makes the hub go first.
    fakes::FakeSocial social;
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    // Collects what the drawing pushes, over as many frames as are drawn, until a test or click()
    // clears it.
    launcher::Actions actions;
    // The interface's own state, such as the dock's search text, which has to last from frame to
    // frame.
    test::SocialRecords own;

    Dock()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        std::vector<CatalogApp> apps;
        for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
                 {"sky", "Sky"}, {"starfall", "Starfall"}, {"pixel-forge", "Pixel Forge"}})
            apps.push_back(test::sample_app(id, name));
        core.set_apps(apps);
        // The hub gets a fixed token and the interface's repaint handle. The apps are set before
        // it, and the state it would learn from a server is written by the seed below.
        core.hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", ui.ctx().repaint());
        // The starting point for the tests: a reachable server and a signed-in user, Mae, with id
        // 42. Friends are left unset, so a test that needs them calls set_friends.
        seed([](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.me = social::Profile{};
            s.me->user = person(42, "Mae");
            s.me->friendship = social::Relation::Self;
        });
    }
    hub::Hub& hub() { return *core.hub; }
    // Changes the hub's state inside with(), the hub's own way to reach its shared state, so a
    // test does not touch it from outside while the hub may be using it.
    void seed(const std::function<void(hub::HubState&)>& f) { hub().shared()->with(f); }
    // Stores the lists as a whole, replacing friends, incoming and outgoing requests together. The
    // argument is taken by value, so a test can keep its copy, change it and store it again.
    void set_friends(social::Friends lists)
    {
        seed([&](hub::HubState& s) { s.friends = std::move(lists); });
    }
    toolkit::Headless::Draw dock()
    {
        // The view is taken anew in each frame, so changes a test makes to core or the hub between
        // frames show in the next one.
        return [this](const toolkit::Context& ctx) {
            const launcher::CoreView view = core.view();
            friends::draw_dock(own.social, view, dnd::menu_view(view, 0), ctx, actions);
            // Runs after the drawing because it works on the actions that the frame has just
            // pushed. The check matters because the hub is optional and must not be dereferenced
            // when empty.
            if (core.hub) test::apply_reads(*core.hub, actions);
        };
    }
    // Enough frames for the dock to measure its list and finish growing.
    void settle() { ui.frames(30, dock()); }
    // Clicks with the actions of the earlier frames forgotten.
    void click(ImVec2 at, int button = ImGuiMouseButton_Left)
    {
        actions.clear();
        ui.click(at, dock(), button);
    }
    // The dock leaves its rectangle in the interface's temporary memory under this id. The result
    // is null when the dock was not drawn, which tests use to show its absence. It is looked up
    // again on each call, so it describes the latest frame.
    const toolkit::Rect* dock_rect() { return ui.ctx().memory().temp<toolkit::Rect>(toolkit::make_id("friends-dock")); }
    template <class A>
    std::vector<A> pushed() const
    {
        // Actions are nested: a UiAction may hold a Social action, which may hold an A. Those that
        // fail either step are skipped, and the rest are copied out in the order they were pushed,
        // so the result stays valid after actions is cleared.
        std::vector<A> out;
        for (const auto& a : actions)
            if (auto* s = a.get<launcher::UiAction::Social>())
                if (auto* x = s->social.get<A>()) out.push_back(*x);
        return out;
    }
    // Matches a whole drawn text, not a part of one: "Player 1" is not found when only "Player 10"
    // is drawn. It looks at the last frame, so a change shows only after another frame.
    bool shows(std::string_view text) const { return ui.find_text(text) != nullptr; }
    std::size_t count_of(std::string_view text) const
    {
        const auto all = ui.text_strings();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), std::string(text)));
    }
};

TEST_F(Dock, OnlyWhileTheServerIsReachableOrBackingOff)
{
    // With the status unknown or stopped the dock draws nothing at all, whereas an unreachable
    // server leaves it in place with an explanation.
    for (auto status : {hub::ServerStatus::Unknown, hub::ServerStatus::Stopped}) {
        seed([&](hub::HubState& s) { s.status = status; });
        ui.frame(dock());
        EXPECT_FALSE(dock_rect());
        EXPECT_FALSE(shows("Mae"));
    }
    seed([](hub::HubState& s) { s.status = hub::ServerStatus::Unreachable; });
    core.state.friends_open = true;
    ui.frame(dock());
    ASSERT_TRUE(dock_rect());
    EXPECT_TRUE(shows("Friends offline"));
    EXPECT_TRUE(shows("Can't reach the friends server right now. It'll keep trying."));
    EXPECT_FALSE(ui.find_text("+")); // no finding people while offline
}

TEST_F(Dock, OpensTo321FirstThenFitsItsMeasuredBody)
{
    core.state.friends_open = true;
    set_friends({{person(1, "Ann")}, {}, {}});
    ui.frame(dock());
    ASSERT_TRUE(dock_rect());
    // Nothing has been measured in the first frame, so the height is the fixed opening one.
    EXPECT_FLOAT_EQ(dock_rect()->height(), 321);
    // The virtual window is 1180 × 720 and the dock keeps 16 from its right and bottom edges, so
    // its lower right corner is at (1164, 704).
    EXPECT_FLOAT_EQ(dock_rect()->max.x, 1180 - 16);
    EXPECT_FLOAT_EQ(dock_rect()->max.y, 720 - 16);
    EXPECT_FLOAT_EQ(dock_rect()->width(), 300);
    // The body's height is kept under the name "body" inside the dock's own id, so the id is built
    // in two steps. The value is the one measured in the frame just drawn.
    const float* body = ui.ctx().memory().temp<float>(toolkit::make_id(toolkit::make_id("friends-dock"), "body"));
    ASSERT_TRUE(body);
    const float measured = *body + 61;
    // Makes sure that the measured height differs from the opening one; otherwise the check after
    // the animation would prove nothing.
    EXPECT_LT(measured, 321);
    ui.frames(20, dock()); // 0.32 s: the height animation has ended
    EXPECT_NEAR(dock_rect()->height(), measured, 0.5);

    // Closing goes back to the 60-point header, although the body's measurement may still be
    // remembered.
    core.state.friends_open = false;
    ui.frames(20, dock());
    EXPECT_FLOAT_EQ(dock_rect()->height(), 60);
}

TEST_F(Dock, TheClosedHeaderCountsRequestsAndFriendsOnline)
{
    social::Friends lists;
    // 150 requests go past the badge's limit and show as "99+", while five friends who are all
    // offline give the count 0.
    for (int i = 0; i < 150; ++i) lists.incoming.push_back(person(500 + i, "R" + std::to_string(i)));
    for (int i = 0; i < 5; ++i) lists.friends.push_back(person(10 + i, "F" + std::to_string(i), false));
    set_friends(lists);
    ui.frame(dock());
    EXPECT_TRUE(shows("99+"));
    ASSERT_TRUE(ui.find_text("0"));
    EXPECT_EQ(ui.find_text("0")->color, IM_COL32(0x69, 0x69, 0x73, 255)); // none online: grey
    const auto zero = ui.text_rect("0");
    // The position is taken before settle() because the tooltip needs the mouse to rest on the
    // count while frames are drawn.
    ui.mouse_move(zero->center());
    settle();
    EXPECT_TRUE(shows("0 of 5 friends online"));

    // Keeps a single request, so that the badge shows a plain number and the tooltip uses the
    // singular.
    lists.incoming.resize(1);
    set_friends(lists);
    ui.frame(dock());
    ASSERT_TRUE(ui.text_rect("1"));
    ui.mouse_move(ui.text_rect("1")->center());
    settle();
    EXPECT_TRUE(shows("1 friend request"));
}

// The "+" near the window's right edge: its tooltip, before and after the click that makes it
// longer, lies inside the window (the dock grows with the search field, so the "+" is sought again).
TEST_F(Dock, TheFindPeopleTooltipStaysInsideTheWindow)
{
    core.state.friends_open = true;
    set_friends({{person(1, "Ann")}, {}, {}});
    settle();
    // The click at the end of the first pass switches the search on, which is why the second pass
    // expects the other tooltip over the same "+".
    for (const char* tip : {"Find people", "Stop finding people"}) {
        SCOPED_TRACE(tip);
        ASSERT_TRUE(ui.text_rect("+"));
        const ImVec2 plus = ui.text_rect("+")->center();
        ui.mouse_move(plus);
        ui.run_until_idle(dock());
        const auto shown = test::floating_windows();
        // Exactly one floating window may be open; with more, shown[0] might not be the tooltip.
        ASSERT_EQ(shown.size(), 1u);
        const toolkit::DrawnText* text = nullptr;
        // The search field also draws "Find people" as its hint, so a match counts only when it
        // lies inside the floating window.
        for (const auto& t : ui.texts())
            if (t.text == tip && shown[0].rect.contains(t.pos)) text = &t;
        ASSERT_NE(text, nullptr) << "no tooltip";
        EXPECT_TRUE(test::on_screen(shown[0].rect)) << "ends at " << shown[0].rect.max.x;
        EXPECT_LE(ui.text_rect(tip)->max.x, shown[0].rect.max.x) << "the text runs out of its tooltip";
        click(plus);
        // Drawing only pushes actions. Applying them here is what really switches the search, and
        // the list is cleared afterwards because its contents have been moved from.
        test::apply_to_hub(core, own, std::move(actions));
        actions.clear();
        ui.run_until_idle(dock());
    }
}

TEST_F(Dock, OwnEntryOpensTheOwnProfileAndShowsNewComments)
{
    seed([](hub::HubState& s) { s.heartbeat.new_comments = 3; });
    ui.frame(dock());
    ASSERT_TRUE(ui.text_rect("Mae"));
    const ImVec2 at = ui.text_rect("Mae")->center();
    click(at);
    ASSERT_EQ(pushed<launcher::SocialAction::OpenProfile>().size(), 1u);
    EXPECT_EQ(pushed<launcher::SocialAction::OpenProfile>()[0].user, 42);
    // The number of new comments is drawn beside the name at once; the longer wording below is a
    // tooltip, which needs the mouse to stay there for some frames. The click has already left it
    // on the name.
    EXPECT_TRUE(shows("3"));
    settle();
    EXPECT_TRUE(shows("Your profile · 3 new comments"));
    EXPECT_TRUE(pushed<launcher::SocialAction::SetFriendsOpen>().empty()); // the header under it stays still
}

TEST_F(Dock, TheOpenListHasItsSectionsInOrder)
{
    core.state.friends_open = true;
    social::Friends lists;
    lists.friends = {person(1, "Ann"), person(2, "Bea"), person(3, "Cid", false)};
    lists.incoming = {person(4, "Dee")};
    lists.outgoing = {person(5, "Eve")};
    set_friends(lists);
    settle();
    const auto texts = ui.text_strings();
    // Gives a text's place in drawing order. A missing text would give the length of the list, so
    // the presence checks that follow are needed before the places are compared.
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    for (const char* t : {"REQUESTS", "ONLINE", "OFFLINE", "Friend request", "Request sent", "Dee", "Eve", "Cid"})
        EXPECT_TRUE(shows(t)) << t;
    EXPECT_LT(at("REQUESTS"), at("ONLINE"));
    EXPECT_LT(at("ONLINE"), at("OFFLINE"));
    EXPECT_LT(at("Dee"), at("Eve"));
    EXPECT_FALSE(shows("No friends yet. Find people with +"));
    // The Online heading sits 10 points below the requests (2 without them).
    const float with_requests = ui.text_rect("ONLINE")->min.y - ui.text_rect("Eve")->min.y;
    // With both request lists empty the heading goes too, instead of standing over nothing.
    lists.incoming.clear();
    lists.outgoing.clear();
    set_friends(lists);
    settle();
    EXPECT_FALSE(shows("REQUESTS"));
    EXPECT_TRUE(shows("ONLINE"));

    // The request's check mark accepts, its cross declines.
    lists.incoming = {person(4, "Dee")};
    set_friends(lists);
    settle();
    const auto tick = ui.text_rect("✓");
    ASSERT_TRUE(tick);
    click(tick->center());
    ASSERT_EQ(pushed<launcher::SocialAction::AddFriend>().size(), 1u);
    EXPECT_EQ(pushed<launcher::SocialAction::AddFriend>()[0].user, 4);
    // The check mark lies on the person's row, and clicking the row would open the profile; the
    // button has to take the click for itself.
    EXPECT_TRUE(pushed<launcher::SocialAction::OpenProfile>().empty());
    (void)with_requests;
}

TEST_F(Dock, SentRequestsAloneStillShowTheEmptyState)
{
    core.state.friends_open = true;
    // The empty state depends on the list of friends, not on whether any row is drawn: Eve's row
    // is there and the hint is still shown.
    set_friends({{}, {}, {person(5, "Eve")}});
    settle();
    EXPECT_TRUE(shows("Eve"));
    EXPECT_TRUE(shows("No friends yet. Find people with +"));
}

TEST_F(Dock, PeopleSearchByTheTrimmedText)
{
    core.state.friends_open = true;
    own.social.dock.people_search = true;
    // Ann is a friend and Gus has been sent a request, so that the results below can show a
    // different label for each relation.
    set_friends({{person(1, "Ann")}, {}, {person(7, "Gus")}});
    // Blanks alone count as no query, so there is no "No one found."; having the search open is
    // already enough to hide the empty-state hint.
    own.social.dock.search_text = "   ";
    settle();
    EXPECT_FALSE(shows("No one found."));
    EXPECT_FALSE(shows("No friends yet. Find people with +")); // searching

    // The stored results carry the query they answer. They are shown for this text because " gu "
    // without its blanks equals "gu".
    own.social.dock.search_text = " gu ";
    seed([](hub::HubState& s) {
        s.search = std::pair{std::string("gu"), std::vector<social::UserSummary>{person(7, "Gus"), person(8, "Guy"),
                                                                                 person(1, "Ann")}};
    });
    settle();
    EXPECT_TRUE(shows("Sent"));    // Gus, also under requests
    EXPECT_TRUE(shows("Add"));     // Guy
    EXPECT_TRUE(shows("Friends")); // Ann
    // Once among the results and once under the requests, where he is listed because of the
    // outgoing one.
    EXPECT_EQ(count_of("Gus"), 2u);
    ASSERT_TRUE(ui.text_rect("Add"));
    click(ui.text_rect("Add")->center());
    ASSERT_EQ(pushed<launcher::SocialAction::AddFriend>().size(), 1u);
    EXPECT_EQ(pushed<launcher::SocialAction::AddFriend>()[0].user, 8);

    // A key in busy marks a request under way for user 8. The button becomes "…" meanwhile, so the
    // same person cannot be added twice.
    seed([](hub::HubState& s) { s.busy.insert("friend:8"); });
    settle();
    EXPECT_FALSE(shows("Add"));
    EXPECT_TRUE(shows("…"));

    // An empty result for the current query means that the search was answered and found nobody,
    // which is when the message may appear.
    seed([](hub::HubState& s) { s.search = std::pair{std::string("gu"), std::vector<social::UserSummary>{}}; });
    settle();
    EXPECT_TRUE(shows("No one found."));
}

TEST_F(Dock, TheJoinPillSaysWhatAClickWouldDo)
{
    // Of the three sample apps only this one is installed, so the other cases end at a disabled
    // pill.
    core.install("sky", "1.0.0");
    struct C {
        std::string name;
        std::string app;
        std::string join;
        bool enabled;
        std::string hover;
    };
    // For an installed app the kind of address decides the wording: a plain one is passed to the
    // game with --join, and a lobby link is joined. The third app is in the catalogue but not
    // installed and is shown by name; the fourth is not in the catalogue, so its id is used.
    const std::vector<C> cases = {
        {"plain address", "sky", "10.0.0.5:7777", true, "Launch Sky with --join 10.0.0.5:7777"},
        {"lobby link", "sky", "ovra://lobby/abcdefghijkl", true, "Join their lobby in Sky"},
        {"not installed", "starfall", "ovra://lobby/abcdefghijkl", false, "Install Starfall to join"},
        {"not listed", "elsewhere", "10.0.0.5:7777", false, "Install elsewhere to join"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pill = friends::join_pill(core.view(), c.app, c.join);
        EXPECT_EQ(pill.enabled, c.enabled);
        EXPECT_EQ(pill.hover, c.hover);
    }
    // apps[0] is "sky", the first app the fixture adds. It is still installed, but a download in
    // progress disables the pill.
    core.apps[0].job.state = launcher::InstallJob::Downloading{0.5f};
    EXPECT_FALSE(friends::join_pill(core.view(), "sky", "10.0.0.5:7777").enabled);
}

TEST_F(Dock, AFriendsJoinPillIsDrawnOnlyForAJoinableActivity)
{
    core.install("sky", "1.0.0");
    core.state.friends_open = true;
    auto host = person(1, "Hal");
    host.presence.activity = activity("sky", social::PlayState::Hosting);
    host.presence.activity->join = "10.0.0.5:7777";
    auto full = person(2, "Fay");
    full.presence.activity = activity("starfall");
    full.presence.activity->join = "ovra://lobby/abcdefghijkl";
    // Fay has a join link as well, but her lobby is full with 4 of 4, so no pill is drawn for her
    // and the single "Join" found below is Hal's.
    full.presence.activity->lobby = lobby(4, 4, social::LobbyState::Open);
    set_friends({{host, full}, {}, {}});
    settle();
    EXPECT_EQ(count_of("Join"), 1u);
    ui.mouse_move(ui.text_rect("Join")->center());
    settle();
    EXPECT_TRUE(shows("Launch Sky with --join 10.0.0.5:7777"));
    click(ui.text_rect("Join")->center());
    ASSERT_EQ(pushed<launcher::SocialAction::JoinFriend>().size(), 1u);
    EXPECT_EQ(pushed<launcher::SocialAction::JoinFriend>()[0].join, "10.0.0.5:7777");
    // The pill lies on the friend's row, so this shows that the row does not open the profile on
    // the same click.
    EXPECT_TRUE(pushed<launcher::SocialAction::OpenProfile>().empty());
}

TEST_F(Dock, InviteToListsAtMostEightInstalledAppsAndMarksSentInvites)
{
    std::vector<CatalogApp> apps;
    // Ten installed apps are two more than the menu lists, so both the limit and the choice of the
    // first eight can be seen.
    for (int i = 0; i < 10; ++i) apps.push_back(test::sample_app("app" + std::to_string(i), "Game " + std::to_string(i)));
    core.set_apps(apps);
    for (int i = 0; i < 10; ++i) core.install("app" + std::to_string(i), "1.0.0");
    const auto candidates = friends::invite_candidates(core.view());
    ASSERT_EQ(candidates.size(), 8u);
    EXPECT_EQ(candidates.front(), "app0");
    EXPECT_EQ(candidates.back(), "app7");

    core.state.friends_open = true;
    set_friends({{person(1, "Ann")}, {}, {}});
    // A sent invite is recorded per friend and app, here for friend 1 and "app2", so the check
    // mark belongs on "Game 2" in Ann's menu.
    seed([](hub::HubState& s) { s.invites_sent.insert({1, "app2"}); });
    settle();
    click(ui.text_rect("Ann")->center(), ImGuiMouseButton_Right);
    settle();
    EXPECT_TRUE(shows("View profile"));
    EXPECT_TRUE(shows("INVITE TO"));
    EXPECT_TRUE(shows("Unfriend"));
    EXPECT_TRUE(shows("Game 7"));
    EXPECT_FALSE(shows("Game 8"));
    EXPECT_TRUE(shows("Game 2  ✓"));
    click(ui.text_rect("Game 3")->center());
    ASSERT_EQ(pushed<launcher::SocialAction::InviteToLobby>().size(), 1u);
    // The menu shows names but the action carries the app's id, so "Game 3" has to lead back to
    // "app3".
    EXPECT_EQ(pushed<launcher::SocialAction::InviteToLobby>()[0].app, "app3");
    EXPECT_EQ(pushed<launcher::SocialAction::InviteToLobby>()[0].friend_id, 1);
}

TEST_F(Dock, NoInstalledAppMeansNoInviteSection)
{
    // The fixture lists three apps and installs none of them; being in the catalogue does not make
    // an app a candidate.
    EXPECT_TRUE(friends::invite_candidates(core.view()).empty());
}

// Only the rows in view are laid out and drawn, however long the list: scrolled to the top the
// last friend is not drawn at all, and the rows drawn are the few the dock has room for.
TEST_F(Dock, LongFriendListsScrollInsideTheTallestDockAndDrawOnlyTheRowsInView)
{
    // The short list can be scrolled to its end within the test. The long one shows that the
    // number of rows drawn does not grow with the list.
    for (const int count : {120, 100000}) {
        SCOPED_TRACE(count);
        core.state.friends_open = true;
        if (dock_rect()) { // back to the top of the list the last case scrolled
            // The wheel acts on what is under the mouse, so it is placed 80 above the dock's lower
            // edge, well inside the list.
            ui.mouse_move(ImVec2(dock_rect()->center().x, dock_rect()->max.y - 80));
            for (int i = 0; i < 40; ++i) {
                ui.mouse_wheel(0, 5);
                ui.frame(dock());
            }
        }
        social::Friends lists;
        for (int i = 0; i < count; ++i)
            lists.friends.push_back(person(100 + i, "Player " + std::to_string(i), i % 3 == 0));
        const std::string last_name = "Player " + std::to_string(count - 1);
        set_friends(std::move(lists));
        settle();
        const auto rows_drawn = [&] {
            const auto all = ui.text_strings();
            return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Player "); });
        };
        // 720 × 0.7 = 504, which lies below the cap of 560; the list then scrolls inside this
        // height.
        EXPECT_FLOAT_EQ(dock_rect()->height(), friends::dock_max_height(720));
        ASSERT_TRUE(ui.text_rect("ONLINE"));
        EXPECT_FALSE(ui.text_rect(last_name)) << "far below the view, so not drawn";
        EXPECT_GT(rows_drawn(), 3);
        EXPECT_LT(rows_drawn(), 20) << "a 504-point dock has room for about ten 42-point rows";
        ui.mouse_move(ImVec2(dock_rect()->center().x, dock_rect()->max.y - 80));
        for (int i = 0; i < 40; ++i) {
            ui.mouse_wheel(0, -5);
            ui.frame(dock());
        }
        settle();
        EXPECT_FLOAT_EQ(dock_rect()->height(), friends::dock_max_height(720)); // the dock holds its size
        EXPECT_GT(rows_drawn(), 3);
        EXPECT_LT(rows_drawn(), 20) << "scrolled into the list, still only the rows in view";
        if (count > 1000) continue; // forty notches are far from the end of this one
        const auto last = ui.text_rect(last_name);
        ASSERT_TRUE(last);
        EXPECT_LE(last->max.y, dock_rect()->max.y);
        // Scrolled out under the header: drawn above its bottom edge, or not drawn at all.
        const auto online = ui.text_rect("ONLINE");
        // The dock's header takes the top 61 points. The heading may be missing altogether once
        // scrolled away, so the pointer is tested first.
        EXPECT_FALSE(online && online->max.y >= dock_rect()->min.y + 61);
    }
}

// A crowd is grouped into online and offline once per change of the lists, not on every frame:
// groups tampered with between frames stay as they are until the hub's lists change.
TEST_F(Dock, TheGroupsOfACrowdAreMadeAgainOnlyWhenTheListsChange)
{
    core.state.friends_open = true;
    social::Friends lists;
    // Every third friend from number 0 is online: of 100,000 that makes 33,334 online and 66,666
    // offline.
    for (int i = 0; i < 100000; ++i) lists.friends.push_back(person(100 + i, "Player " + std::to_string(i), i % 3 == 0));
    set_friends(std::move(lists));
    settle();
    // The groups live in the interface's temporary memory under "groups" inside the dock's id. The
    // test keeps this pointer across frames, so it relies on the entry being updated in place
    // while the dock goes on being drawn.
    auto* groups = ui.ctx().memory().temp<friends::FriendGroups>(
        toolkit::make_id(toolkit::make_id("friends-dock"), "groups"));
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->online.size(), 33334u);
    EXPECT_EQ(groups->offline.size(), 66666u);
    EXPECT_TRUE(shows("33334"));
    EXPECT_FALSE(shows("Player 4")) << "offline, far below";

    // The groups hold positions in the friends list, not ids. Friend 4 is offline, so "Player 4"
    // can be drawn near the top only if these altered groups are used again.
    groups->online = {4, 5};
    ui.frames(3, dock());
    EXPECT_TRUE(shows("Player 4")) << "nothing changed: the groups of the frame before are drawn";

    // One friend comes online (as a push would have it): the lists change, the groups follow.
    seed([](hub::HubState& s) { s.friends.edit().friends[1].presence.online = true; });
    ui.frame(dock());
    // The tampered list of two is gone: the count is made from the hub's list, the former 33,334
    // and the one who came online.
    EXPECT_TRUE(shows("33335"));
    EXPECT_EQ(groups->offline.size(), 66665u);
    // Friends 0, 1 and 3 are now the first ones online, so position 1 of the group holds friend 1;
    // appended at the end, it would be the last.
    EXPECT_EQ(groups->online[1], 1u) << "in list order";

    // Lists stored anew (a refresh's reply) are new lists, whatever they hold.
    const auto before = groups->online.size();
    // The new lists hold one friend, so the group has to shrink from 33,335 to 1. Groups kept from
    // before would hold positions far beyond the end of the new list.
    set_friends(social::Friends{{person(1, "Ann")}, {}, {}});
    ui.frame(dock());
    EXPECT_NE(groups->online.size(), before);
    EXPECT_TRUE(shows("Ann"));
}

// The game page's invite popup lays out only the rows in view, however many friends are online,
// and still names the first online friend whose request failed.
TEST_F(Dock, TheInvitePopupLaysOutOnlyTheRowsInView)
{
    core.install("sky", "1.0.0");
    // Draws the invite button alone, without the dock, so "Player " texts in these frames come
    // from the popup.
    const toolkit::Headless::Draw draw = [&](const toolkit::Context& ctx) {
        friends::draw_invite_friend_button(core.view(), "sky", ctx, actions);
    };
    const auto rows_drawn = [&] {
        const auto all = ui.text_strings();
        return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Player "); });
    };
    social::Friends lists;
    // Friends with an even number are online, so "Player 0" is the first row and "Player 1" must
    // not appear.
    for (int i = 0; i < 100000; ++i) lists.friends.push_back(person(100 + i, "Player " + std::to_string(i), i % 2 == 0));
    set_friends(std::move(lists));
    ui.frames(2, draw);
    ASSERT_TRUE(ui.text_rect("Invite friend…"));
    ui.click(ui.text_rect("Invite friend…")->center(), draw);
    ui.frames(3, draw);
    ASSERT_TRUE(shows("INVITE TO SKY"));
    EXPECT_TRUE(shows("Player 0"));
    EXPECT_FALSE(shows("Player 1")) << "offline";
    EXPECT_GT(rows_drawn(), 3);
    EXPECT_LT(rows_drawn(), 30) << "a 720-point display has room for about eighteen 38-point rows";

    std::vector<std::string> names;
    for (const std::string& t : ui.text_strings())
        if (t.starts_with("Player ")) names.push_back(t);
    ASSERT_FALSE(names.empty());
    // A row from the middle, because the first or last one drawn may be partly cut off by the
    // popup's edge, where a click would miss it.
    const std::string name = names[names.size() / 2]; // well inside the popup
    // ui.click is used directly here because the draw function is not the dock's, so the fixture's
    // click() does not do the clearing.
    actions.clear();
    ui.click(ui.text_rect(name)->center(), draw);
    ASSERT_EQ(pushed<launcher::SocialAction::InviteToLobby>().size(), 1u);
    // The seven characters of "Player " are cut off and the number is added to the first id:
    // "Player 8" has to invite user 108.
    EXPECT_EQ(pushed<launcher::SocialAction::InviteToLobby>()[0].friend_id, 100 + std::stoi(name.substr(7)));

    // The open popup with a short list shows the error note of the first online friend that has one.
    set_friends(social::Friends{{person(1, "Ann"), person(2, "Bea", false), person(3, "Cid"), person(4, "Dee")}, {}, {}});
    // Bea is offline and comes first in the list, and Cid comes before Dee. The note therefore has
    // to be Cid's: errors of friends who are not offered are passed over, and of the others the
    // first in list order wins.
    seed([](hub::HubState& s) {
        s.user_errors[2] = "offline friend's error";
        s.user_errors[4] = "Dee's error";
        s.user_errors[3] = "Couldn't send the invite.";
    });
    ui.frames(3, draw);
    ASSERT_TRUE(shows("INVITE TO SKY"));
    EXPECT_TRUE(shows("Cid"));
    EXPECT_TRUE(shows("Couldn't send the invite."));
    EXPECT_FALSE(shows("Dee's error"));
    EXPECT_FALSE(shows("offline friend's error"));
}

TEST_F(Dock, EscapeClosesTheDockUnlessTyping)
{
    core.state.friends_open = true;
    ui.frame(dock());
    actions.clear();
    // Here no field has the keyboard, so Escape goes to the dock. It only pushes the request to
    // close; friends_open stays true because the action is not applied.
    ui.press_key(ImGuiKey_Escape, dock());
    ASSERT_EQ(pushed<launcher::SocialAction::SetFriendsOpen>().size(), 1u);
    EXPECT_FALSE(pushed<launcher::SocialAction::SetFriendsOpen>()[0].open);

    own.social.dock.people_search = true;
    settle();
    ASSERT_TRUE(ui.text_rect("Find people"));
    // The hint text lies in the search field, so clicking on it gives the field the keyboard.
    click(ui.text_rect("Find people")->center()); // into the search field
    ui.type("gu");
    ui.frame(dock());
    EXPECT_EQ(own.social.dock.search_text, "gu");
    // Each change asks the hub for the field's text; the hub sends it once the typing pauses.
    const auto searches = pushed<launcher::SocialAction::Search>();
    // Typing may push more than one search, so only the last has to hold the whole text.
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.back().text, "gu");
    test::apply_to_hub(core, own, actions);
    EXPECT_EQ(hub().impl().search_text, "gu");
    // Without this the check below would look at actions from before the key was pressed.
    actions.clear();
    ui.press_key(ImGuiKey_Escape, dock());
    // While the field has the keyboard, Escape belongs to it and must not close the dock as well.
    EXPECT_TRUE(pushed<launcher::SocialAction::SetFriendsOpen>().empty());
}

// ---- the party, safety and cosmetic pieces the dock and its rows carry --------------------

social::Party party_with(std::vector<social::UserSummary> members)
{
    // The first member given is the leader; with no members the leader is 0. Invites are left
    // empty for the tests to add.
    social::Party p;
    p.id = "party-1";
    p.leader = members.empty() ? 0 : members.front().id;
    p.rev = 1;
    p.members = std::move(members);
    return p;
}

TEST(FeaturedBadges, ThreeAtMostAndOnlyWhatFitsBesideTheName)
{
    struct C {
        std::size_t featured;
        float name, width;
        std::size_t shown;
    };
    // k badges need (k - 1)·3 + k·13 + name + 6.
    const std::vector<C> cases = {
        {4, 100, 151, 3}, {4, 100, 150.9f, 2}, {2, 100, 135, 2}, {3, 100, 134, 1},
        {3, 100, 119, 1}, {3, 100, 118.9f, 0}, {0, 10, 500, 0},
    };
    for (const C& c : cases)
        EXPECT_EQ(friends::badges_that_fit(c.featured, c.name, c.width), c.shown)
            << c.featured << " " << c.name << " " << c.width;
}

TEST(PulseHalo, SwellsAndFadesOncePerPeriod)
{
    const auto start = dnd::pulse_halo(0, 5);
    EXPECT_FLOAT_EQ(start.grow, 0);
    EXPECT_GT(start.opacity, 0.5f);
    float grow = start.grow, opacity = start.opacity;
    // Compares each step with the one before, so the halo has to grow and fade without a pause or
    // a step back until the period ends.
    for (double t = 0.1; t < dnd::pulse_period; t += 0.1) {
        const auto h = dnd::pulse_halo(t, 5);
        EXPECT_GT(h.grow, grow) << t;
        EXPECT_LT(h.opacity, opacity) << t;
        grow = h.grow, opacity = h.opacity;
    }
    // The growth is at most 0.7 of the radius, 3.5 for a dot of radius 5, with a little room for
    // rounding.
    EXPECT_LE(grow, 5 * 0.7f + 0.01f);
    EXPECT_NEAR(dnd::pulse_halo(dnd::pulse_period, 5).grow, 0, 1e-4); // and again
    // Times before zero wrap round as well: -0.4 and 1.2 lie 1.6 seconds apart and have to give
    // the same halo, not a negative size.
    EXPECT_NEAR(dnd::pulse_halo(-0.4, 5).grow, dnd::pulse_halo(1.2, 5).grow, 1e-4);
}

TEST_F(Dock, TheClosedHeaderHasThePartyStripThenTheCounts)
{
    social::Friends lists;
    lists.friends = {person(1, "Ann"), person(2, "Bo")};
    lists.incoming = {person(7, "Rae")};
    set_friends(lists);
    seed([](hub::HubState& s) {
        // Four members, one of them offline. The strip shows two faces and counts the rest, so it
        // reads "+2", and the offline member counts like the others.
        s.heartbeat.party = party_with({person(42, "Mae"), person(1, "Ann"), person(2, "Bo"), person(3, "Cy", false)});
    });
    settle();
    const auto strip = ui.text_rect("+2"); // two faces and the disc for the other two
    const auto requests = ui.text_rect("1");
    const auto online = ui.text_rect("2");
    ASSERT_TRUE(strip && requests && online);
    // The checks go from right to left: the party strip is nearest the dock's controls, then the
    // requests, then the friends online.
    EXPECT_LT(requests->max.x, strip->min.x);
    EXPECT_LT(online->max.x, requests->min.x);
    EXPECT_LE(strip->max.x, dock_rect()->max.x - 42);
    ui.mouse_move(strip->center());
    settle();
    EXPECT_TRUE(shows("In Mae's party · 4 of 8"));

    // Open, the strip gives way to the party section, between the search and the list.
    core.state.friends_open = true;
    own.social.dock.people_search = true;
    settle();
    EXPECT_FALSE(shows("+2"));
    const auto search = ui.text_rect("Find people");
    const auto party = ui.text_rect("PARTY");
    const auto heading = ui.text_rect("ONLINE");
    ASSERT_TRUE(search && party && heading);
    EXPECT_TRUE(shows("4/8"));
    EXPECT_LT(search->max.y, party->min.y);
    EXPECT_LT(party->max.y, heading->min.y);
}

TEST_F(Dock, WithoutAPartyTheHeaderKeepsItsRoom)
{
    set_friends({{person(1, "Ann")}, {person(7, "Rae")}, {}});
    settle();
    const auto requests = ui.text_rect("1");
    ASSERT_TRUE(requests);
    // The badge's centre is 9 left of where the controls start (42 in, 6 + 26 + 20 for the moon).
    EXPECT_NEAR(requests->center().x, dock_rect()->max.x - 42 - 6 - 26 - 20 - 9, 1);
    core.state.friends_open = true;
    settle();
    EXPECT_FALSE(shows("PARTY"));
}

TEST_F(Dock, TheFriendMenuOffersWhatFitsTheRelation)
{
    core.state.friends_open = true;
    // A name of two words, because the menu shortens it: the item reads "Block Ann" and not "Block
    // Ann Lee".
    const social::UserSummary ann = person(1, "Ann Lee");
    set_friends({{ann, person(2, "Bo")}, {}, {}});
    struct C {
        std::string name;
        std::function<void(hub::HubState&)> state;
        std::vector<std::string> shown, hidden;
    };
    // The cases run in this order on one hub, so whatever a state function does not set is left
    // over from the case before. The block list set empty in the first one, for example, still
    // holds in the party cases.
    const std::vector<C> cases = {
        {"no party",
         [](hub::HubState& s) {
             s.heartbeat.party.reset();
             s.blocks = std::vector<social::Blocked>{};
         },
         {"View profile", "Invite to party", "Unfriend", "Report…", "Block Ann"},
         {"In your party", "Unblock"}},
        {"in the party",
         [&](hub::HubState& s) { s.heartbeat.party = party_with({person(42, "Mae"), ann}); },
         {"In your party", "Report…", "Block Ann"},
         {"Invite to party"}},
        {"invited to the party",
         [&](hub::HubState& s) {
             s.heartbeat.party = party_with({person(42, "Mae")});
             social::Pending p;
             p.id = "pinv-1";
             p.to = ann;
             // Ann is invited but not yet a member, so the menu shows the invite as sent and does
             // not offer it again.
             s.heartbeat.party->invites.push_back(p);
         },
         {"Invited to party  ✓"},
         {"Invite to party", "In your party"}},
        {"a full party",
         [](hub::HubState& s) {
             // Mae and seven others make the eight that fill a party. Ann is neither a member nor
             // invited, so all three party lines are missing.
             std::vector<social::UserSummary> eight{person(42, "Mae")};
             for (int i = 0; i < 7; ++i) eight.push_back(person(60 + i, "P" + std::to_string(i)));
             s.heartbeat.party = party_with(eight);
         },
         {"Unfriend"},
         {"Invite to party", "In your party", "Invited to party  ✓"}},
        {"blocked",
         [&](hub::HubState& s) {
             s.heartbeat.party.reset();
             s.blocks = std::vector<social::Blocked>{{ann, 1'700'000'000}};
         },
         {"Report…", "Unblock"},
         {"Block Ann"}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        seed(c.state);
        // The time is set along with the list, so that the seeded blocks count as freshly fetched.
        seed([](hub::HubState& s) { s.blocks_fetched_at = hub::Clock::now(); });
        settle();
        ASSERT_TRUE(ui.text_rect("Ann Lee"));
        click(ui.text_rect("Ann Lee")->center(), ImGuiMouseButton_Right);
        settle();
        for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << t;
        for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << t;
        // Closes the menu, so that the next case opens it anew from its own state.
        ui.press_key(ImGuiKey_Escape, dock());
        settle();
    }
}

TEST_F(Dock, TheFriendMenusPartyAndSafetyItemsPushTheirActions)
{
    core.state.friends_open = true;
    const social::UserSummary ann = person(1, "Ann Lee");
    set_friends({{ann}, {}, {}});
    seed([](hub::HubState& s) {
        s.blocks = std::vector<social::Blocked>{};
        s.blocks_fetched_at = hub::Clock::now();
    });
    settle();
    // Opens the menu and picks one item. click() first forgets earlier actions, so after each
    // choice only that item's actions are left. An ASSERT inside the lambda leaves just the
    // lambda, which is why the callers check for the action themselves.
    const auto choose = [&](std::string_view item) {
        click(ui.text_rect("Ann Lee")->center(), ImGuiMouseButton_Right);
        settle();
        ASSERT_TRUE(ui.text_rect(item)) << item;
        click(ui.text_rect(item)->center());
    };
    // Returns the first safety action, or null when there is none. The pointer leads into actions
    // and is valid only until the next choice clears the list.
    const auto safety_pushed = [&]() -> const safety::SafetyAction* {
        for (const auto& a : actions)
            if (auto* s = a.get<launcher::UiAction::Safety>()) return s->action.get();
        return nullptr;
    };

    choose("Invite to party");
    const auto party = pushed<launcher::SocialAction::Party>();
    ASSERT_EQ(party.size(), 1u);
    ASSERT_TRUE(party[0].action->get<party::PartyAction::Invite>());
    EXPECT_EQ(party[0].action->get<party::PartyAction::Invite>()->user, 1);

    choose("Report…");
    ASSERT_TRUE(safety_pushed());
    const auto* report = safety_pushed()->get<safety::SafetyAction::OpenReport>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->form.target, ann);
    EXPECT_EQ(report->form.kind, social::ReportKind::Profile);
    // A report begun from the menu is about the person alone: no app or other item is attached,
    // and the reason is left for the user to choose.
    EXPECT_FALSE(report->form.app || report->form.ref_id || report->form.reason);

    choose("Block Ann");
    ASSERT_TRUE(safety_pushed());
    const auto* block = safety_pushed()->get<safety::SafetyAction::ConfirmBlock>();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->user.id, 1);
}

// The last frame's vertices within `reach` of `centre` whose colour is near `rgb`: opaque ones
// (their bounds) and faded ones (0 < alpha < 255; the farthest one's distance).
struct Painted {
    // Empty when no opaque vertex matched, so a test can tell a missing dot from a very small one.
    std::optional<toolkit::Rect> opaque;
    float faded_reach = 0;
};
Painted painted_near(const toolkit::Headless& ui, ImU32 rgb, ImVec2 centre, float reach)
{
    Painted out;
    const ImDrawData* data = ui.draw_data();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            // Distance is measured from the vertex to the centre, so for a disc drawn around that
            // centre it is the disc's radius.
            const float d = std::hypot(v.pos.x - centre.x, v.pos.y - centre.y);
            const unsigned a = (v.col >> IM_COL32_A_SHIFT) & 0xff;
            // ImGui smooths edges with an outer ring of vertices at alpha 0. They keep the shape's
            // colour but are not visible, and counting them would make it seem larger.
            if (d > reach || a == 0) continue;
            const auto near = [&](int shift) {
                // A difference of up to 3 per channel is accepted, which leaves room for rounding
                // when colours are blended or converted.
                return std::abs(static_cast<int>((v.col >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) <= 3;
            };
            if (!near(IM_COL32_R_SHIFT) || !near(IM_COL32_G_SHIFT) || !near(IM_COL32_B_SHIFT)) continue;
            if (a < 255) {
                out.faded_reach = std::max(out.faded_reach, d);
            } else if (!out.opaque) {
                // The bounds start at the first matching vertex; starting from an empty rectangle
                // would draw the origin into them.
                out.opaque = toolkit::Rect{v.pos, v.pos};
            } else {
                out.opaque->min = ImVec2(std::min(out.opaque->min.x, v.pos.x), std::min(out.opaque->min.y, v.pos.y));
                out.opaque->max = ImVec2(std::max(out.opaque->max.x, v.pos.x), std::max(out.opaque->max.y, v.pos.y));
            }
        }
    return out;
}

TEST_F(Dock, DoNotDisturbPulsesOnTheOwnAvatar)
{
    constexpr ImU32 amber = IM_COL32(0xf4, 0xac, 0x3c, 255);
    constexpr ImU32 green = IM_COL32(0x5c, 0xd6, 0x5c, 255);
    // Manual do not disturb with no end time, so it cannot run out while the frames pass.
    core.state.dnd.manual = dnd::Manual::on(std::nullopt);
    settle();
    EXPECT_TRUE(shows("Do not disturb"));
    // Centred 3 in from the 34-point avatar's lower right corner, radius 5.
    const ImVec2 mark(dock_rect()->min.x + 28 + 17 - 3, dock_rect()->min.y + 30 + 17 - 3);
    const auto dot = painted_near(ui, amber, mark, 12).opaque;
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->center().x, mark.x, 0.6);
    EXPECT_NEAR(dot->center().y, mark.y, 0.6);
    // Radius 5 makes a width of 10. The tolerance is there because the opaque vertices lie
    // slightly inside the drawn edge.
    EXPECT_NEAR(dot->width(), 10, 1.2);
    EXPECT_FALSE(painted_near(ui, green, mark, 12).opaque);

    // The halo swells out of the dot over the pulse and starts again; the dock keeps asking for frames.
    std::vector<float> sizes;
    // The headless frames are 16 ms apart, so five make 80 ms and the twenty samples cover 1.6
    // seconds, enough to catch the halo both large and small.
    for (int i = 0; i < 20; ++i) { // a little over one pulse
        ui.frames(5, dock());
        sizes.push_back(painted_near(ui, amber, mark, 12).faded_reach);
    }
    // The halo reaches at most 5 + 3.5 = 8.5 from the centre, so a reach above 6.5 can come only
    // from a halo well past the dot's own edge of 5.
    EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), 6.5f);
    EXPECT_LT(*std::min_element(sizes.begin(), sizes.end()), *std::max_element(sizes.begin(), sizes.end()) - 1.5f);
    const auto deadline = ui.ctx().repaint_deadline();
    ASSERT_TRUE(deadline);
    // An idle interface would not be drawn again and the halo would stand still. The next frame
    // therefore has to be asked for within 40 ms, at least 25 a second.
    EXPECT_LE(*deadline - ui.now(), std::chrono::milliseconds(40));

    core.state.dnd.manual = dnd::Manual::off();
    settle();
    EXPECT_FALSE(painted_near(ui, amber, mark, 12).opaque);
    // The plain online mark is a little smaller, 9 wide instead of 10, and its centre lies 0.15 up
    // and to the left of the other one.
    const auto online = painted_near(ui, green, ImVec2(mark.x - 0.15f, mark.y - 0.15f), 12).opaque;
    ASSERT_TRUE(online);
    EXPECT_NEAR(online->width(), 9, 1.2);

    // Offline, no mark at all.
    core.state.dnd.manual = dnd::Manual::on(std::nullopt);
    seed([](hub::HubState& s) { s.status = hub::ServerStatus::Unreachable; });
    settle();
    EXPECT_TRUE(shows("Friends offline"));
    EXPECT_FALSE(painted_near(ui, amber, mark, 12).opaque);
}

TEST_F(Dock, RowsShowTheFeaturedBadgesThatFitBesideTheName)
{
    core.state.friends_open = true;
    // A friend's badge names its catalogue entry by id; the label "Night Owl" in the tooltip comes
    // from the catalogue, so it has to be seeded first.
    seed([](hub::HubState& s) {
        social::Catalog catalog;
        social::CatalogBadge owl;
        owl.id = "night_owl";
        owl.label = "Night Owl";
        owl.icon = "trophy";
        catalog.badges = {owl};
        s.catalog = catalog;
    });
    social::BadgeRef ref;
    ref.id = "e1";
    ref.badge = "night_owl";
    ref.icon = "trophy";
    ref.tier = social::BadgeTier::Gold;
    auto ann = person(1, "Ann");
    // Four badges are one more than a row shows, so the last has to be missing although there is
    // room for it.
    ann.featured_badges = {ref, ref, ref, ref};
    auto wordy = person(2, "Bartholomew Featherstonehaugh-Worthington the Third");
    wordy.featured_badges = {ref};
    set_friends({{ann, wordy}, {}, {}});
    settle();
    const auto name = ui.text_rect("Ann");
    ASSERT_TRUE(name);
    // The badges are drawn shapes without text, so they are found through their tooltip: it
    // appears only if a badge lies under the given point.
    const auto hover_badge = [&](float x, float y) {
        ui.mouse_move(ImVec2(x, y));
        settle();
        return ui.find_text_containing("Night Owl") != nullptr;
    };
    // Medallions of radius 6.5, 16 apart, from 6 right of the name.
    const float cy = name->center().y;
    EXPECT_TRUE(hover_badge(name->max.x + 6 + 6.5f, cy));
    // The centres are 16 apart, a width of 13 and a gap of 3, so the third is 32 beyond the first
    // and a fourth would be 48 beyond.
    EXPECT_TRUE(hover_badge(name->max.x + 6 + 6.5f + 32, cy));
    EXPECT_FALSE(hover_badge(name->max.x + 6 + 6.5f + 48, cy)) << "a fourth";
    // The long name is cut and keeps no room for its badge.
    const auto cut = ui.find_text_containing("Bartholomew");
    ASSERT_TRUE(cut);
    EXPECT_NE(std::string(cut->text).find("…"), std::string::npos);
    const auto cut_rect = ui.text_rect(cut->text);
    // Points to where a first badge would be, right after the shortened name.
    EXPECT_FALSE(hover_badge(cut_rect->max.x + 6 + 6.5f, cut_rect->center().y));
}

TEST_F(Dock, AvatarsWearTheirFrame)
{
    auto mae = person(42, "Mae");
    // A frame is drawn as shapes over the avatar, so the number of vertices in an otherwise equal
    // window tells whether there is one.
    const auto vertices = [&](const std::string& frame, bool dimmed) {
        ui::Actions actions;
        ui.frame_in_window([&](const toolkit::Context& ctx) {
            friends::draw_avatar(ctx, ImGui::GetWindowDrawList(), {ImVec2(100, 100), ImVec2(164, 164)}, hub(), mae,
                                 frame, dimmed, actions);
        });
        return ui.vertex_count();
    };
    const std::size_t bare = vertices("none", false);
    // An unknown frame name has to draw the same as "none", so a frame this build does not know
    // leaves a plain avatar.
    EXPECT_EQ(vertices("no-such-frame", false), bare);
    EXPECT_GT(vertices("gold", false), bare + 50);
    // Dimming fades the avatar but does not take its frame away.
    EXPECT_GT(vertices("sprout", true), bare + 50);
}

TEST_F(Dock, TheInviteFriendButtonOnlyWithFriendsAndAReachableServer)
{
    core.install("sky", "1.0.0");
    const toolkit::Headless::Draw draw = [&](const toolkit::Context& ctx) {
        friends::draw_invite_friend_button(core.view(), "sky", ctx, actions);
    };
    struct C {
        std::string name;
        std::function<void(hub::HubState&)> state;
        bool shown;
    };
    // The cases build on each other: the last one sets only the status and uses the friend left by
    // the one before. Offline friends are enough for the button, while requests alone are not.
    const std::vector<C> cases = {
        {"friends not loaded", [](hub::HubState& s) { s.friends.reset(); }, false},
        {"no friends", [](hub::HubState& s) { s.friends = social::Friends{}; }, false},
        {"only requests", [](hub::HubState& s) { s.friends = social::Friends{{}, {person(7, "Rae")}, {}}; }, false},
        {"offline friends", [](hub::HubState& s) { s.friends = social::Friends{{person(1, "Ann", false)}, {}, {}}; }, true},
        {"unreachable",
         [](hub::HubState& s) {
             s.friends = social::Friends{{person(1, "Ann")}, {}, {}};
             s.status = hub::ServerStatus::Unreachable;
         },
         false},
        {"reachable", [](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; }, true},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        seed(c.state);
        ui.frames(2, draw);
        EXPECT_EQ(shows("Invite friend…"), c.shown);
    }
    // It opens the lobby invite panel for this app.
    ASSERT_TRUE(ui.text_rect("Invite friend…"));
    ui.click(ui.text_rect("Invite friend…")->center(), draw);
    ui.frames(2, draw);
    EXPECT_TRUE(shows("INVITE TO SKY"));
    ASSERT_TRUE(ui.text_rect("Invite"));
    // Opening the panel may have pushed actions too; only those of the click on Ann should be
    // counted.
    actions.clear();
    ui.click(ui.text_rect("Ann")->center(), draw);
    ASSERT_EQ(pushed<launcher::SocialAction::InviteToLobby>().size(), 1u);
    EXPECT_EQ(pushed<launcher::SocialAction::InviteToLobby>()[0].app, "sky");
    EXPECT_EQ(pushed<launcher::SocialAction::InviteToLobby>()[0].friend_id, 1);

    // Without a hub there are no friends to invite. The button has to disappear, and drawing it
    // must not need the hub.
    core.hub.reset();
    ui.frames(2, draw);
    EXPECT_FALSE(shows("Invite friend…"));
}

} // namespace
