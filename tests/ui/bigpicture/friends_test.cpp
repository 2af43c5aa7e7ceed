// The Friends tab, the details page's "Playing now" column and joining a friend, over a real
// social hub whose state the test seeds (its server is the fake on loopback).

#include "bp_fixture.hpp"

#include "fakes/fake_social.hpp"
#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"

namespace {

social::UserSummary friend_named(std::int64_t id, std::string name, bool online)
{
    social::UserSummary p;
    p.id = id;
    p.username = name;
    p.display_name = std::move(name);
    p.presence.online = online;
    return p;
}

social::Activity hosting(std::string app, std::optional<std::string> join)
{
    social::Activity a;
    a.app = std::move(app);
    a.state = social::PlayState::Hosting;
    a.join = std::move(join);
    return a;
}

class BigPictureFriends : public test::BigPictureFixture {
protected:
    BigPictureFriends()
    {
        apps({"Alpha", "Beta"});
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", ui.ctx().repaint());
        seed([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
        enter();
    }
    ~BigPictureFriends() override { app().hub.reset(); }
    void seed(const std::function<void(hub::HubState&)>& f) { app().hub->shared()->with(f); }
    void set_friends(social::Friends lists)
    {
        seed([&](hub::HubState& s) { s.friends = std::move(lists); });
    }

    fakes::FakeSocial social;
};

TEST_F(BigPictureFriends, SectionsAndSubtitle)
{
    record().tab = bigpicture::Tab::Friends;
    EXPECT_EQ(layout().empty_title, "Loading friends…");

    social::Friends lists;
    set_friends(lists);
    EXPECT_EQ(layout().empty_title, "No friends yet");

    for (int i = 0; i < 4; ++i) lists.friends.push_back(friend_named(10 + i, fmt::format("P{}", i), i != 2));
    lists.incoming.push_back(friend_named(50, "Q", false));
    set_friends(lists);
    bigpicture::PageLayout page = layout(1280);
    std::vector<std::string> texts;
    for (const auto& t : page.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Friends", "3 online  ·  1 friend request", "ONLINE  3", "OFFLINE  1"}));
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].items.size(), 3u);
    EXPECT_NEAR(page.rows[0].items[1].rect.min_x, 64 + 369.333f + 22, 1e-2);
    EXPECT_FLOAT_EQ(page.rows[1].top, 212 + 34 + 114 + 16 + 34);
    EXPECT_EQ(std::get<bigpicture::target::JoinFriend>(page.rows[1].items[0].target).user, 12);
    EXPECT_TRUE(page.wraps());

    lists.incoming.push_back(friend_named(51, "R", false));
    set_friends(lists);
    EXPECT_EQ(layout().texts[1].text, "3 online  ·  2 friend requests");
}

TEST_F(BigPictureFriends, JoiningAFriend)
{
    social::Friends lists;
    lists.friends.push_back(friend_named(7, "Ann", true));
    lists.friends[0].presence.activity = hosting("a1", "lan:10.0.0.2:7777");
    lists.friends.push_back(friend_named(8, "Bob", true));
    lists.friends[1].presence.activity = hosting("a0", std::nullopt); // hosting, nothing to join
    set_friends(lists);

    // Not installed but installable: the details page opens and the install joins after.
    bigpicture::dispatch_action(app(), record(), bigpicture::target::JoinFriend{7}, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* later = actions[0].get<launcher::UiAction::InstallAndJoin>();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->app, "a1");
    EXPECT_EQ(later->join, "lan:10.0.0.2:7777");
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a1");

    // Installed: the social pages join.
    actions.clear();
    fx.install("a1", "2.0");
    bigpicture::dispatch_action(app(), record(), bigpicture::target::JoinFriend{7}, actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* social_action = actions[0].get<launcher::UiAction::Social>();
    ASSERT_TRUE(social_action);
    const auto* join = std::get_if<launcher::SocialAction::JoinFriend>(&social_action->social.action);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->app, "a1");

    // Refused: no join target, an unknown friend.
    actions.clear();
    bigpicture::dispatch_action(app(), record(), bigpicture::target::JoinFriend{8}, actions);
    bigpicture::dispatch_action(app(), record(), bigpicture::target::JoinFriend{99}, actions);
    EXPECT_TRUE(actions.empty());
}

TEST_F(BigPictureFriends, PlayingNowOnTheDetailsPage)
{
    social::Friends lists;
    lists.friends.push_back(friend_named(7, "Ann", true));
    lists.friends[0].presence.activity = hosting("a1", "lan:10.0.0.2:7777");
    lists.friends.push_back(friend_named(8, "Cy", false));
    lists.friends[1].presence.activity = hosting("a1", "lan:10.0.0.3:7777"); // offline: not listed
    social::UserSummary playing = friend_named(9, "Dee", true);
    playing.presence.activity = hosting("a1", std::nullopt);
    playing.presence.activity->state = social::PlayState::Playing;
    lists.friends.push_back(playing);
    set_friends(lists);
    bigpicture::open_app_details(record(), app(), 1);
    const bigpicture::PageLayout page = layout(1280);
    ASSERT_EQ(page.rows.size(), 3u) << "the buttons, then one row per friend";
    const auto& ann = std::get<bigpicture::item::LanCard>(page.rows[1].items[0].kind);
    EXPECT_EQ(ann.title, "Ann");
    EXPECT_EQ(ann.subtitle, "Hosting · Join their game");
    EXPECT_TRUE(ann.joinable);
    const auto& dee = std::get<bigpicture::item::LanCard>(page.rows[2].items[0].kind);
    EXPECT_EQ(dee.subtitle, "Playing");
    EXPECT_FALSE(dee.joinable);
    EXPECT_FLOAT_EQ(page.rows[1].items[0].rect.min_x, 1280 - 64 - 380);
    EXPECT_FLOAT_EQ(page.rows[2].top, 590);
    EXPECT_FLOAT_EQ(page.content_height, 670 + 76);
}

TEST_F(BigPictureFriends, GameMenuOffersFriendsAndInvites)
{
    bigpicture::exit(app(), ui.ctx());
    bigpicture::open_app_page(app(), ui.ctx(), "a0");
    const auto& rows = record().menu->rows;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, bigpicture::RowKind::FriendsAndInvites);
    record().menu->selected = 1;
    code(pad::NavCode::Activate);
    EXPECT_FALSE(record().menu);
    EXPECT_EQ(record().tab, bigpicture::Tab::Friends);
    EXPECT_TRUE(record().focus_in_page);
}

} // namespace
