// The friends-activity panel over a hub whose feed the test sets: which events become rows, the
// "Load more" rule with the panel's limit, the empty box, availability, and where a click goes.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "support/wheel.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/feed/panel.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::SocialAction;
using launcher::UiAction;

social::FeedEvent hosting(std::int64_t id, std::string name)
{
    social::FeedEvent e;
    e.id = id;
    e.at = 1000;
    e.user.id = 100 + id;
    e.user.display_name = std::move(name);
    e.kind = social::FeedHosting{"starfall"};
    return e;
}

struct FeedPanel : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;

    void SetUp() override
    {
        core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                         util::Repaint{});
        core.set_apps({test::sample_app("starfall", "Starfall")});
    }
    template <class F>
    void with_state(F&& f)
    {
        core.hub->shared()->with(std::forward<F>(f));
    }
    launcher::Actions draw()
    {
        launcher::Actions actions;
        ui.frame_in_window([&](const toolkit::Context& c) { feed::draw_friends_activity(core.view(), false, c, actions); });
        return actions;
    }
    // The panel in a window of the display's size, its actions kept in `actions`.
    toolkit::Headless::Draw window_drawing(launcher::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& c) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("feed", nullptr, ImGuiWindowFlags_NoDecoration);
            feed::draw_friends_activity(core.view(), false, c, actions);
            ImGui::End();
        };
    }
    // P7 … P1 hosting, newest first, with an event of a kind the panel does not know at `at`.
    static void seven_hosts_and_an_unknown_kind(hub::HubState& s, std::size_t at)
    {
        s.status = hub::ServerStatus::Reachable;
        for (int i = 7; i >= 1; --i) s.feed.edit().push_back(hosting(i, fmt::format("P{}", i)));
        social::FeedEvent other = hosting(99, "Nobody");
        other.kind = social::FeedOther{};
        auto& events = s.feed.edit();
        events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), other);
        s.feed_loaded = true;
    }
    std::size_t rows() const
    {
        std::size_t n = 0;
        for (const auto& t : ui.text_strings())
            if (t == "started" ) ++n;
        return n;
    }
};

TEST_F(FeedPanel, SixRowsThenTenMorePerPress)
{
    with_state([](hub::HubState& s) {
        seven_hosts_and_an_unknown_kind(s, 0);
        s.feed_more = false;
    });
    EXPECT_TRUE(feed::activity_available(core.view()));
    draw();
    EXPECT_EQ(rows(), 6u);
    EXPECT_FALSE(ui.find_text("Nobody")) << "unknown kinds are left out";
    EXPECT_TRUE(ui.find_text("Load more"));
    core.hub->load_older_feed(); // the drain's step for the press
    draw();
    EXPECT_EQ(rows(), 7u);
    EXPECT_FALSE(ui.find_text("Load more"));
}

// A frame over a feed that stands neither copies nor picks its events again: the rows the panel
// worked out are kept for the feed's version (here altered behind its back, which a frame that
// picked again would undo), and any change of the feed picks them anew.
TEST_F(FeedPanel, AFeedThatStandsIsNotPickedAgain)
{
    with_state([](hub::HubState& s) { seven_hosts_and_an_unknown_kind(s, 3); });
    EXPECT_EQ(core.hub->feed().snapshot, core.hub->feed().snapshot) << "a frame's read copies no events";
    draw();
    ASSERT_EQ(rows(), 6u);
    EXPECT_TRUE(ui.find_text("P7"));
    EXPECT_FALSE(ui.find_text("P1"));
    auto* kept = ui.ctx().memory().temp<feed::ShownEvents>(feed::shown_events_id());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rows, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 7})) << "the unknown kind left out";

    kept->rows.erase(kept->rows.begin());
    for (int frame = 0; frame < 3; ++frame) {
        draw();
        EXPECT_FALSE(ui.find_text("P7")) << frame;
        EXPECT_TRUE(ui.find_text("P1")) << frame;
    }

    with_state([](hub::HubState& s) { s.feed.edit(); });
    draw();
    EXPECT_TRUE(ui.find_text("P7")) << "picked again after the change";
    EXPECT_FALSE(ui.find_text("P1"));
    EXPECT_EQ(kept->rows.size(), 7u);
}

// Forty rows shown: once measured, only the rows in view are laid out (their words are put
// together only for those), the panel still scrolls to its last row, and a click on it opens
// the profile that row names.
TEST_F(FeedPanel, ALongFeedLaysOutOnlyTheRowsInView)
{
    with_state([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        for (int i = 0; i < 40; ++i) {
            social::FeedEvent e = hosting(i + 1, fmt::format("P{}", i));
            social::UserSummary friend_user;
            friend_user.id = 5000 + i;
            friend_user.display_name = fmt::format("F{}", i);
            e.kind = social::FeedFriendship{friend_user};
            s.feed.edit().push_back(e);
        }
        s.feed_loaded = true;
        s.feed_limit = 40;
    });
    launcher::Actions actions;
    const toolkit::Headless::Draw panel = window_drawing(actions);
    const auto rows_drawn = [&] {
        const auto all = ui.text_strings();
        return std::count(all.begin(), all.end(), std::string("with"));
    };
    ui.frames(4, panel);
    EXPECT_TRUE(ui.text_rect("F0"));
    EXPECT_FALSE(ui.text_rect("F39")) << "far below the view, so not laid out";
    EXPECT_GE(rows_drawn(), 5);
    EXPECT_LE(rows_drawn(), 16) << "a 720-point window has room for about a dozen 56-point rows";

    ASSERT_TRUE(test::wheel_to_end(ui, ImVec2(300, 400), panel));
    const auto last = ui.text_rect("F39");
    ASSERT_TRUE(last) << "the panel scrolls to its last row";
    EXPECT_LE(last->max.y, 720);
    EXPECT_FALSE(ui.text_rect("F0"));
    EXPECT_LE(rows_drawn(), 16) << "scrolled, still only the rows in view";

    actions.clear();
    ui.click(last->center(), panel);
    std::vector<std::int64_t> opened;
    for (const auto& a : actions)
        if (const auto* social = a.get<UiAction::Social>())
            if (const auto* open = std::get_if<SocialAction::OpenProfile>(&social->social.action))
                opened.push_back(open->user);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{5039})) << "the friend the last row names";
}

TEST_F(FeedPanel, WhileAnOlderPageLoadsLoadMoreIsShownDisabled)
{
    with_state([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        s.feed.edit().push_back(hosting(1, "Ada"));
        s.feed_loaded = true;
        s.feed_more = true;
        s.feed_loading = true;
    });
    launcher::Actions actions;
    const toolkit::Headless::Draw recorded = window_drawing(actions);
    ui.frame(recorded);
    auto button = ui.text_rect("Load more");
    ASSERT_TRUE(button) << "the same words while loading";
    EXPECT_FALSE(ui.find_text("Loading…"));
    ui.click(button->center(), recorded);
    EXPECT_TRUE(actions.empty()) << "disabled";

    with_state([](hub::HubState& s) { s.feed_loading = false; });
    ui.frame(recorded);
    button = ui.text_rect("Load more");
    ASSERT_TRUE(button);
    ui.click(button->center(), recorded);
    ASSERT_EQ(actions.size(), 1u);
    const auto* social = actions[0].get<UiAction::Social>();
    ASSERT_TRUE(social);
    EXPECT_TRUE(std::holds_alternative<SocialAction::OlderFeed>(social->social.action));
}

TEST_F(FeedPanel, FacesAndMedallionsComeFromTheSharedPainters)
{
    social::UserSummary ada;
    ada.id = 101;
    ada.username = "ada";
    ada.display_name = "Ada Lovelace King";
    social::UserSummary grace;
    grace.id = 777;
    grace.username = "grace";
    grace.display_name = "grace hopper";
    social::EarnedBadge gold;
    gold.label = "Party Host";
    gold.icon = "crown";
    gold.tier = social::BadgeTier::Gold;
    with_state([&](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        social::FeedEvent friends = hosting(2, "");
        friends.user = ada;
        friends.kind = social::FeedFriendship{grace};
        social::FeedEvent badge = hosting(1, "");
        badge.user = ada;
        badge.kind = social::FeedBadge{gold};
        s.feed = {friends, badge};
        s.feed_loaded = true;
    });
    draw();
    // Initials of the first two words on the hue of the user name, for the actor and the friend.
    const auto* actor = ui.find_text("AL");
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->family, ui::bold);
    EXPECT_TRUE(ui.find_text("GH"));
    EXPECT_TRUE(ui.color_bounds(friends::avatar_background(ada, false)));
    EXPECT_TRUE(ui.color_bounds(friends::avatar_background(grace, false)));
    // The gold medallion's face: the tier's colour over the medallions' dark base.
    const cosmetics::Rgba tier = cosmetics::tier_colour(social::BadgeTier::Gold, "crown");
    EXPECT_TRUE(ui.color_bounds(cosmetics::to_imgui(cosmetics::lerp(cosmetics::rgb(0x202025), tier, 0.22))));

    // The actor's avatar frame is worn in the row.
    const std::size_t plain = ui.vertex_count();
    with_state([](hub::HubState& s) {
        for (auto& e : s.feed.edit()) e.user.avatar_frame = "sprout";
    });
    draw();
    EXPECT_GT(ui.vertex_count(), plain);
}

TEST_F(FeedPanel, EmptyFeedAndAvailability)
{
    with_state([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    draw();
    EXPECT_FALSE(ui.find_text("Nothing yet")) << "a spinner before the feed loaded";
    with_state([](hub::HubState& s) { s.feed_loaded = true; });
    draw();
    EXPECT_TRUE(ui.find_text("Nothing yet"));
    EXPECT_TRUE(ui.find_text("When friends play, host or earn badges, it shows here."));

    with_state([](hub::HubState& s) { s.status = hub::ServerStatus::Unreachable; });
    EXPECT_FALSE(feed::activity_available(core.view())) << "unreachable and empty: hidden";
    with_state([](hub::HubState& s) { s.feed.edit().push_back(hosting(1, "Ada")); });
    EXPECT_TRUE(feed::activity_available(core.view())) << "unreachable, but events to show";
    for (auto status : {hub::ServerStatus::Unknown, hub::ServerStatus::Stopped}) {
        with_state([&](hub::HubState& s) { s.status = status; });
        EXPECT_FALSE(feed::activity_available(core.view()));
    }
}

TEST_F(FeedPanel, AFriendshipRowOpensTheFriendAndItsFaceTheActor)
{
    with_state([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        social::FeedEvent e = hosting(1, "Ada");
        social::UserSummary grace;
        grace.id = 777;
        grace.display_name = "Grace";
        e.kind = social::FeedFriendship{grace};
        s.feed.edit().push_back(e);
        s.feed_loaded = true;
    });
    draw();
    auto rect = ui.text_rect("Grace");
    ASSERT_TRUE(rect);
    auto opened = [](const launcher::Actions& actions) -> std::optional<std::int64_t> {
        for (const auto& a : actions)
            if (auto* s = a.get<UiAction::Social>())
                if (auto* p = std::get_if<SocialAction::OpenProfile>(&s->social.action)) return p->user;
        return std::nullopt;
    };
    launcher::Actions actions;
    const toolkit::Headless::Draw panel = window_drawing(actions);
    ui.frame(panel);
    rect = ui.text_rect("Grace");
    ASSERT_TRUE(rect);
    ui.click(rect->center(), panel);
    EXPECT_EQ(opened(actions), 777) << "the row opens the friend";
    actions.clear();
    auto ada = ui.text_rect("Ada");
    ASSERT_TRUE(ada);
    ui.click(ImVec2(ada->min.x - 29, ada->center().y + 10), panel);
    EXPECT_EQ(opened(actions), 101) << "the face opens the actor";
}

// A row's hover fades in over a tenth of a second. Once its highlight is drawn, the frames of the
// fade differ from each other only inside the row's animated area (the window repaints the row
// alone, and a start-up's content counts as complete before the fade ends); the frame that begins
// the highlight, and one where the row's text changes, are still changes.
TEST_F(FeedPanel, ARowsHoverFadeIsMotionAndItsTextIsNot)
{
    with_state([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        s.feed.edit().push_back(hosting(1, "Ada"));
        s.feed_loaded = true;
    });
    launcher::Actions actions;
    const toolkit::Headless::Draw panel = window_drawing(actions);
    ui.frames(2, panel);
    const toolkit::FrameDigest before = toolkit::frame_digest(*ui.draw_data());
    auto ada = ui.text_rect("Ada");
    ASSERT_TRUE(ada);
    ui.mouse_move(ImVec2(ada->max.x + 80, ada->center().y));

    std::vector<toolkit::FrameDigest> fade; // from the first frame whose highlight is drawn
    for (int i = 0; i < 12; ++i) {
        ui.frame(panel);
        toolkit::FrameDigest now = toolkit::frame_digest(*ui.draw_data());
        if (!fade.empty() || now.still != before.still) fade.push_back(std::move(now));
    }
    ASSERT_GE(fade.size(), 4u) << "the hover never showed";
    int moved = 0;
    for (std::size_t i = 1; i < fade.size(); ++i) {
        EXPECT_EQ(fade[i].still, fade[0].still) << "frame " << i << " of the fade changed outside the row's fade";
        if (fade[i].animated != fade[i - 1].animated) ++moved;
    }
    EXPECT_GE(moved, 2) << "the fade took fewer than two steps";
    EXPECT_EQ(fade.back().animated, fade[fade.size() - 2].animated) << "the fade had not come to rest";

    with_state([](hub::HubState& s) { s.feed.edit().front().user.display_name = "Adele"; });
    ui.frame(panel);
    EXPECT_NE(toolkit::frame_digest(*ui.draw_data()).still, fade.back().still) << "a new name is content";
}

} // namespace
