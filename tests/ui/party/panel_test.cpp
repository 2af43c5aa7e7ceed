// The party panel, the dock's party section and strip, and the invite entries, on headless frames
// over a hub whose state the test sets: slot maths, status texts, what is drawn and pushed.
#include <gtest/gtest.h>

#include "main/party_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/party.hpp"
#include "support/core_parts.hpp"
#include "support/floating_windows.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/games/action_button.hpp"
#include "ui/party/dock.hpp"
#include "ui/party/invite_panel.hpp"
#include "ui/party/panel.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/people.hpp"

namespace {

social::UserSummary party_person(std::int64_t id, std::string name, bool online = true)
{
    return test::person(id, std::move(name), online);
}

// Member 0 is always Mae with id 42, the leader and the fixture's own user; the others are M1 with
// id 101, M2 with id 102 and so on. Invitees start at id 200 and are offline. Tests rely on these
// ids, so changing the numbering breaks cases that name 101 or 200.
social::Party party_of(std::size_t members, std::size_t invites = 0)
{
    social::Party p;
    p.id = "party-3";
    p.leader = 42;
    p.rev = 1;
    for (std::size_t i = 0; i < members; ++i)
        p.members.push_back(party_person(i == 0 ? 42 : 100 + static_cast<std::int64_t>(i), i == 0 ? "Mae" : "M" + std::to_string(i)));
    for (std::size_t i = 0; i < invites; ++i) {
        social::Pending pending;
        pending.id = "pinv-" + std::to_string(i);
        pending.from = 42;
        pending.to = party_person(200 + static_cast<std::int64_t>(i), "Invitee" + std::to_string(i), false);
        p.invites.push_back(pending);
    }
    return p;
}

TEST(FaceSlots, HowTheRowIsSharedOut)
{
    struct C {
        std::string name;
        float width;
        std::size_t members, invites;
        bool can_invite;
        party::FaceSlots expected;
    };
    // The expected fields run: slots that fit, slots left for faces, invite slot, chip, people
    // behind the chip, members shown, invitees shown. At width 174, (174 + 6) / 36 = 5 slots and
    // the invite slot leaves 4. Two members and two invitees fill those exactly. With a third
    // member there are five people for 4 places, so the chip takes one more slot, 3 members show
    // and 2 people are hidden.
    const std::vector<C> cases = {
        // fit = floor((width + 6) / 36)
        {"one member, room to spare", 220, 1, 0, true, {6, 5, true, false, 0, 1, 0}},
        {"eight members, no invite slot", 282, 8, 0, false, {8, 8, false, false, 0, 8, 0}},
        {"narrow: every face behind the chip", 30, 2, 1, true, {1, 0, true, true, 3, 0, 0}},
        {"exactly full: no chip", 174, 2, 2, true, {5, 4, true, false, 0, 2, 2}},
        {"one too many: the chip takes a slot", 174, 3, 2, true, {5, 3, true, true, 2, 3, 0}},
        {"invites after members", 246, 3, 5, false, {7, 6, false, true, 2, 3, 3}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(party::face_slots(c.width, c.members, c.invites, c.can_invite), c.expected);
    }
}

TEST(PartyStatusLine, FirstMatchingRowWins)
{
    social::Party chosen = party_of(2);
    chosen.app = "starfall";
    social::Party none = party_of(2);
    // `starting` and `launched` differ only in the launch's ready flag, the fourth value, which
    // separates "Starting…" from the two launched texts.
    social::Party starting = chosen;
    starting.launch = social::Launch{9, "starfall", std::nullopt, false, 0};
    social::Party launched = chosen;
    launched.launch = social::Launch{9, "starfall", std::nullopt, true, 0};
    // Nobody in the party has id 999, so the leader's name can't be looked up and the text has to
    // fall back to "The leader".
    social::Party leaderless = none;
    leaderless.leader = 999;
    struct C {
        std::string name;
        social::Party party;
        bool leader;
        std::optional<std::string> launching;
        std::string text;
    };
    // Several rows satisfy more than one condition, which pins the order. The first one is
    // launched and launching at once, and the leader's own launching wins. The third has the same
    // launching value for a plain member, where it must be ignored in favour of the launch itself.
    const std::vector<C> cases = {
        {"leader launching", launched, true, "starfall", "Opening your lobby…"},
        {"launched, leader", launched, true, std::nullopt, "Launched · party joining"},
        {"launched, member", launched, false, "starfall", "Mae launched it · joining"},
        {"not ready", starting, false, std::nullopt, "Starting…"},
        {"no game, leader", none, true, std::nullopt, "Pick a game, or launch one with the party"},
        {"no game, member", none, false, std::nullopt, "Mae picks the game"},
        {"no leader among the members", leaderless, false, std::nullopt, "The leader picks the game"},
        {"a game, leader", chosen, true, std::nullopt, "Launch it from its page"},
        {"a game, member", chosen, false, std::nullopt, "Waiting for Mae"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(party::status_line(c.party, c.leader, c.launching).text, c.text);
    }
    // The chosen game and the launched game are both "starfall" here, so this doesn't show which
    // of the two is preferred.
    EXPECT_EQ(party::target_game(launched), "starfall");
}

// Shared setup for the drawing tests: one installed game, a hub that reports itself reachable with
// Mae signed in, and a list collecting the actions the widgets push. A test changes the hub's
// state, draws frames, clicks on texts it finds and reads the pushed action back; nothing here
// carries the actions out.
struct PartyUi : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    // The member named `ui` doesn't hide the namespace in this type, because a name before `::` is
    // looked up among namespaces and types only.
    ui::Actions actions;

    PartyUi()
    {
        core.set_apps({test::sample_app("starfall", "Starfall")});
        core.install("starfall", "1.0.0");
        core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("t"); }, "", util::Repaint{});
        state([](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            social::Profile me;
            // The signed-in user has the same id as the leader in `party_of`, so a test is the
            // leader unless it changes the party's leader.
            me.user = party_person(42, "Mae");
            s.me = me;
        });
    }
    template <class F>
    void state(F&& f)
    {
        core.hub->shared()->with(std::forward<F>(f));
    }
    toolkit::Headless::Draw section()
    {
        // The view is fetched again inside the draw function, so state set between two frames
        // shows in the next one.
        return [this](const toolkit::Context& ctx) { party::draw_dock_section(core.view(), *core.hub, ctx, actions); };
    }
    const party::PartyAction* pushed_party(std::size_t i = 0) const
    {
        // Unwraps the nested action kinds one step at a time and gives null for an index past the
        // end or an action of another kind. The pointer belongs to an entry in `actions`, so read
        // it before that list is cleared.
        if (i >= actions.size()) return nullptr;
        const auto* social = actions[i].get<launcher::UiAction::Social>();
        if (!social) return nullptr;
        const auto* p = social->social.get<launcher::SocialAction::Party>();
        return p ? p->action.get() : nullptr;
    }
};

TEST_F(PartyUi, ALonelyLeaderSeesTheCrownTheInviteSlotAndNoGame)
{
    state([](hub::HubState& s) { s.heartbeat.party = party_of(1); });
    // Two frames are run because ImGui lays some things out from sizes measured in the frame
    // before.
    ui.frames(2, section());
    for (const char* t : {"PARTY", "1/8", "Leave", "+", "No game yet", "Pick a game, or launch one with the party"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;
    // The crown is a drawn shape, not text, so it is looked for by its exact colour.
    EXPECT_TRUE(ui.color_bounds(IM_COL32(255, 196, 64, 255))) << "the crown";
    // The click goes to the text's centre and takes the draw function along, because the widget
    // has to be drawn again to notice the press and the release.
    ui.click(ui.text_rect("Leave")->center(), section());
    ASSERT_TRUE(pushed_party());
    EXPECT_TRUE(pushed_party()->get<party::PartyAction::Leave>());
}

TEST_F(PartyUi, EightMembersHideTheInviteSlot)
{
    // Eight is the whole party, as the "8/8" count shows, so there is nobody left to invite and
    // the "+" has to go.
    state([](hub::HubState& s) { s.heartbeat.party = party_of(8); });
    ui.frames(2, section());
    EXPECT_NE(ui.find_text("8/8"), nullptr);
    EXPECT_EQ(ui.find_text("+"), nullptr);
}

TEST_F(PartyUi, InviteCardsForTheFirstTwoAboveTheOwnPanel)
{
    state([](hub::HubState& s) {
        s.heartbeat.party = party_of(2);
        // Three invites arrive but only two cards may show, hence the check that Host2 is absent.
        // Only the first names a game, so its card shows the game's title while the second falls
        // back to the number of members.
        for (int i = 0; i < 3; ++i) {
            social::PartyInvite invite;
            invite.id = "pinv-" + std::to_string(i);
            invite.from = party_person(300 + i, "Host" + std::to_string(i));
            invite.members = 3;
            if (i == 0) invite.app = "starfall";
            s.heartbeat.party_invites.push_back(invite);
        }
    });
    ui.frames(2, section());
    EXPECT_NE(ui.find_text("Party invite · Starfall"), nullptr);
    EXPECT_NE(ui.find_text("Party invite · 3 in it"), nullptr);
    EXPECT_EQ(ui.find_text("Host2"), nullptr);
    ASSERT_TRUE(ui.text_rect("Host0") && ui.text_rect("PARTY"));
    // y grows downwards, so a smaller value means the invite card is higher up than the party's
    // own heading.
    EXPECT_LT(ui.text_rect("Host1")->min.y, ui.text_rect("PARTY")->min.y);
    // "✓" accepts unless that accept is on its way; "×" always declines.
    ui.click(ui.text_rect("✓")->center(), section());
    ASSERT_TRUE(pushed_party());
    EXPECT_EQ(pushed_party()->get<party::PartyAction::Accept>()->invite, "pinv-0");
    // `pushed_party` reads the first entry, so without this the earlier accept would be found
    // again below.
    actions.clear();
    // The busy key joins the kind of request and the invite's id, so only this one invite's accept
    // is blocked; its decline still has to work.
    state([](hub::HubState& s) { s.busy.insert("party-accept:pinv-0"); });
    ui.click(ui.text_rect("✓")->center(), section());
    EXPECT_TRUE(actions.empty());
    ui.click(ui.text_rect("×")->center(), section());
    ASSERT_TRUE(pushed_party());
    EXPECT_EQ(pushed_party()->get<party::PartyAction::Decline>()->invite, "pinv-0");
}

TEST_F(PartyUi, TheHeaderStrip)
{
    struct C {
        std::size_t members;
        const char* more; // the "+N" disc, or none
    };
    for (C c : {C{2, nullptr}, C{4, "+2"}}) {
        SCOPED_TRACE(c.members);
        state([&](hub::HubState& s) { s.heartbeat.party = party_of(c.members); });
        float left = 0;
        // The return value is the strip's left edge, measured back from the right edge of 300
        // passed in.
        ui.frames(2, [&](const toolkit::Context& ctx) { left = party::draw_party_line(ctx, *core.hub, "party", 300, 40, actions); });
        EXPECT_EQ(c.more ? ui.find_text(c.more) != nullptr : ui.find_text_containing("+") == nullptr, true);
        // At most three positions are used, and the "+N" disc takes the last: four members give
        // two faces and "+2". So two members end at 300 − 18 − 10 − 12 = 260, and four at 300 − 18
        // − 20 − 12 = 250.
        const float positions = c.members <= 3 ? static_cast<float>(c.members) : 3.0f;
        EXPECT_FLOAT_EQ(left, 300 - 18 - 10 * (positions - 1) - 12);
    }
    // Without a party the strip takes no room and hands the right edge back unchanged. `left`
    // starts at 0, so the 300 must come from the call.
    state([](hub::HubState& s) { s.heartbeat.party.reset(); });
    float left = 0;
    ui.frame([&](const toolkit::Context& ctx) { left = party::draw_party_line(ctx, *core.hub, "party", 300, 40, actions); });
    EXPECT_EQ(left, 300);
}

TEST_F(PartyUi, TheFriendMenusPartyEntry)
{
    struct C {
        std::string name;
        std::size_t members;
        std::int64_t friend_id;
        bool invited;
        const char* shown; // none: nothing
    };
    // Id 101 is the party's second member and 200 its first invitee, while 555 is a stranger to
    // both lists. The full party is tested with that stranger, so the missing entry can only come
    // from the member count.
    const std::vector<C> cases = {
        {"a member", 2, 101, false, "In your party"},
        {"already invited", 2, 200, true, "Invited to party  ✓"},
        {"a full party", 8, 555, false, nullptr},
        {"anyone else", 2, 555, false, "Invite to party"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        state([&](hub::HubState& s) { s.heartbeat.party = party_of(c.members, c.invited ? 1 : 0); });
        ui.frames(2, [&](const toolkit::Context& ctx) { party::draw_invite_button(*core.hub, ctx, c.friend_id, actions); });
        // Checks all three labels each time, so exactly the expected one may be present; a null
        // `shown` means none of them. The null test has to come before the comparison, which would
        // otherwise read a null string.
        for (const char* t : {"In your party", "Invited to party  ✓", "Invite to party"})
            EXPECT_EQ(ui.find_text(t) != nullptr, c.shown && std::string(t) == c.shown) << t;
    }
}

TEST_F(PartyUi, ThePartyInvitePanelListsOnlineFriendsOutsideTheParty)
{
    social::Friends friends;
    // Twelve online friends exceed the panel's ten rows, so Friend9 is the last one shown. Friend1
    // (id 401) is given a pending invite and Friend2 (id 402) a request on its way, which covers
    // both special labels within the visible rows.
    for (int i = 0; i < 12; ++i) friends.friends.push_back(party_person(400 + i, "Friend" + std::to_string(i)));
    friends.friends.push_back(party_person(500, "Away", false));
    social::Party party = party_of(2);
    social::Pending pending;
    pending.id = "pinv-x";
    pending.to = friends.friends[1];
    party.invites.push_back(pending);
    state([](hub::HubState& s) { s.busy.insert("party-invite:402"); });
    const auto draw = [&](const toolkit::Context& ctx) { party::party_invite_panel(friends, party, *core.hub, actions, ctx); };
    ui.frames(2, draw);
    EXPECT_NE(ui.find_text("Friend9"), nullptr);
    EXPECT_EQ(ui.find_text("Friend10"), nullptr) << "at most ten";
    EXPECT_EQ(ui.find_text("Away"), nullptr);
    EXPECT_NE(ui.find_text("Invited ✓"), nullptr);
    EXPECT_NE(ui.find_text("Sending…"), nullptr);
    ui.click(ui.text_rect("Friend1")->center(), draw); // invited already: invites again
    ASSERT_TRUE(pushed_party());
    EXPECT_EQ(pushed_party()->get<party::PartyAction::Invite>()->user, 401);
    actions.clear();
    ui.click(ui.text_rect("Friend2")->center(), draw); // on its way: nothing
    EXPECT_TRUE(actions.empty());

    // The only friend is already a party member and online, so the list is empty because of the
    // membership filter, not the online one.
    const social::Friends all_members{{party.members[1]}, {}, {}};
    ui.frames(2, [&](const toolkit::Context& ctx) { party::party_invite_panel(all_members, party, *core.hub, actions, ctx); });
    EXPECT_NE(ui.find_text("No other friends are online."), nullptr);
}

// The dock sits at the window's right edge and seven members put the invite slot at the row's
// right end; the invite popup its "+" opens is wider than the room right of the "+" and moves
// left to stay inside the window, its "Invite" labels with it.
TEST_F(PartyUi, TheInvitePopupStaysInsideTheWindowAtItsRightEdge)
{
    social::Friends friends;
    for (int i = 0; i < 3; ++i) friends.friends.push_back(party_person(400 + i, "Friend" + std::to_string(i)));
    // The popup takes its friends from the hub's state, unlike the panel in the test above, which
    // gets them as an argument.
    state([&](hub::HubState& s) {
        s.heartbeat.party = party_of(7);
        s.friends = friends;
    });
    const auto at_edge = [&](const toolkit::Context& ctx) {
        // The dock covers x from 864 to 1164 in a window 1180 wide. Seven faces and the invite
        // slot need 8 × 36 − 6 = 282 px, which puts the "+" close to the right edge.
        ImGui::SetNextWindowPos(ImVec2(1180 - 16 - 300, 300));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::Begin("dock", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        party::draw_dock_section(core.view(), *core.hub, ctx, actions);
        ImGui::End();
    };
    ui.frames(2, at_edge);
    ASSERT_TRUE(ui.text_rect("+"));
    ui.click(ui.text_rect("+")->center(), at_edge);
    // The popup opens on the click and needs further frames to be measured and moved before its
    // position is checked.
    ui.frames(3, at_edge);
    ASSERT_TRUE(ui.find_text("INVITE TO PARTY"));
    const auto shown = test::floating_windows();
    // Without this, the loop below would pass with no popup open at all.
    ASSERT_FALSE(shown.empty());
    for (const auto& w : shown) EXPECT_TRUE(test::on_screen(w.rect)) << w.name << " ends at " << w.rect.max.x;
    int invites = 0;
    for (const auto& t : ui.texts())
        if (t.text == "Invite") {
            ++invites;
            // Each label brings its own position, but the width comes from the one `text_rect`
            // finds; that works because the text is the same.
            EXPECT_LE(t.pos.x + ui.text_rect("Invite")->width(), 1180) << "an Invite label is cut";
        }
    // One label per friend, which also proves that the loop above checked something.
    EXPECT_EQ(invites, 3);
}

TEST_F(PartyUi, FacesAreTheSocialAvatarsAndInviteesAreFaded)
{
    social::Party party = party_of(2, 1);
    // The colour is set before the party is copied into the hub's state; the local copy is then
    // used to work out the expected colours.
    party.members[1].accent_color = "#e05a9b";
    state([&](hub::HubState& s) { s.heartbeat.party = party; });
    ui.frames(2, section());
    // The member's initials disc in their accent × 0.7, as every social page paints them.
    EXPECT_TRUE(ui.color_bounds(friends::avatar_background(party.members[1], false)));
    EXPECT_TRUE(ui.find_text("M")) << "the initials";
    // The invitee: dimmed, then at 45 % opacity.
    const ImU32 dimmed = friends::avatar_background(party.invites[0].to, true);
    const unsigned alpha = (dimmed >> IM_COL32_A_SHIFT) & 0xff;
    const ImU32 faded = (dimmed & ~IM_COL32_A_MASK) |
                        (static_cast<ImU32>(std::lround(alpha * 0.45)) << IM_COL32_A_SHIFT);
    const auto disc = ui.color_bounds(faded);
    ASSERT_TRUE(disc);
    // A face is 30 px wide, which with the 6 px gap makes the 36 px step of the slot maths; the
    // tolerance allows for softened edges.
    EXPECT_NEAR(disc->width(), 30, 1.5);
    EXPECT_FALSE(ui.color_bounds(dimmed)) << "not at full opacity";
}

// The defaults describe the plain situation, a leader of two with the game installed and not
// running, so a case names only what differs. A null `text` means the control must not be drawn,
// and a null `tooltip` skips the tooltip and click checks.
struct LaunchCase {
    std::string name;
    std::size_t members = 2;
    bool leader = true;
    bool running = false;
    bool ready_here = false;
    bool launching = false;
    bool downloading = false;
    float width = 800;
    const char* text = nullptr; // none: nothing drawn
    const char* tooltip = nullptr;
};

TEST_F(PartyUi, TheLaunchControlByTheLeadersSituation)
{
    const std::vector<LaunchCase> cases = {
        {.name = "not running", .text = "👥  Launch with party (2)",
         .tooltip = "Start Starfall and bring everyone in your party; whoever doesn't have it installs it first"},
        {.name = "running", .running = true, .text = "👥  Bring party in (2)",
         .tooltip = "Send your party into the game you're in"},
        {.name = "running, sent in", .running = true, .ready_here = true, .text = "👥  Party sent in (2)",
         .tooltip = "Your party was sent into your game; click to send them again"},
        {.name = "narrow", .members = 3, .width = 519, .text = "👥 3",
         .tooltip = "Launch with party (3)\nStart Starfall and bring everyone in your party; whoever doesn't have it "
                    "installs it first"},
        {.name = "exactly 520", .width = 520, .text = "👥  Launch with party (2)"},
        {.name = "launching", .launching = true, .text = "Opening your lobby…"},
        {.name = "alone", .members = 1},
        {.name = "not the leader", .leader = false},
        {.name = "downloading an update", .downloading = true},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so each sets the party, the launching mark, the running
        // games and the install job afresh; otherwise a case would inherit the one before.
        state([&](hub::HubState& s) {
            s.heartbeat.party = party_of(c.members);
            // Hands the lead to M1, who is in the party, so the signed-in user becomes an ordinary
            // member.
            if (!c.leader) s.heartbeat.party->leader = 101;
            if (c.ready_here) s.heartbeat.party->launch = social::Launch{7, "starfall", std::nullopt, true, 0};
            s.party_launching = c.launching ? std::optional<std::string>("starfall") : std::nullopt;
        });
        core.presence.with_record([&](presence::PresenceRecord& r) {
            r.running.clear();
            if (c.running) r.running["starfall"] = 1;
        });
        if (c.downloading) core.apps[0].job.state = launcher::InstallJob::Downloading{0.3f};
        else core.apps[0].job.state = launcher::InstallJob::None{};
        bool drawn = false;
        const toolkit::Headless::Draw draw = [&](const toolkit::Context& ctx) {
            // The child is made wider than the case's width by the item spacing and a small
            // allowance. Cases 519 and 520 sit on either side of the switch to the short label, so
            // changing this sum moves that boundary.
            ImGui::BeginChild("room", ImVec2(c.width + ImGui::GetStyle().ItemSpacing.x + 4, 200));
            drawn = party::draw_launch_button(core.view(), 0, ctx, actions);
            ImGui::EndChild();
        };
        ui.frames(2, draw);
        // The returned flag must agree with what appears on screen, since callers can only go by
        // the flag.
        EXPECT_EQ(drawn, c.text != nullptr);
        if (!c.text) {
            EXPECT_FALSE(ui.find_text_containing("party"));
            continue;
        }
        ASSERT_TRUE(ui.text_rect(c.text));
        if (!c.tooltip) continue;
        actions.clear();
        ui.click(ui.text_rect(c.text)->center(), draw);
        // The pointer stays where the click left it, and the extra frames let the tooltip's hover
        // delay pass.
        ui.frames(20, draw);
        EXPECT_TRUE(ui.find_text(c.tooltip));
        ASSERT_TRUE(pushed_party());
        ASSERT_TRUE(pushed_party()->get<party::PartyAction::Launch>());
        EXPECT_EQ(pushed_party()->get<party::PartyAction::Launch>()->app, "starfall");
    }
}

TEST_F(PartyUi, TheGamePageCarriesTheLaunchControlAfterPlay)
{
    state([](hub::HubState& s) { s.heartbeat.party = party_of(3); });
    ui.frames(2, [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // At 1180 px the page is far above the 520 px limit, so the launch control shows its full
        // label.
        ImGui::SetNextWindowSize(ImVec2(1180, 200));
        ImGui::Begin("page");
        games::app_action_button(core.view(), ctx, 0, actions);
        ImGui::End();
    });
    const auto play = ui.text_rect("▶  Play");
    const auto launch = ui.text_rect("👥  Launch with party (3)");
    ASSERT_TRUE(play && launch);
    EXPECT_GT(launch->min.x, play->max.x);
    // Centres are compared rather than top edges, with 2 px of tolerance, so small differences in
    // text height don't matter.
    EXPECT_NEAR(launch->center().y, play->center().y, 2);
}

} // namespace
