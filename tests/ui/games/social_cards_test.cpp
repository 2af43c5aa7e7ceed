// The lobby and leaderboards cards drawn headless from a hub at the fake social server's sample
// world: what they ask the server, what they show, and what their clicks push.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "fakes/fake_social.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/frame_wants.hpp"

namespace {

using namespace std::chrono_literals;

using Card = std::function<void(const launcher::LauncherApp&, const toolkit::Context&, std::size_t, ui::Actions&)>;

class SocialCards : public ::testing::Test {
protected:
    toolkit::Headless headless;
    test::AppFixture fx{headless.ctx()};
    fakes::FakeSocial fake;
    ui::Actions actions;
    games::PageState page_state; // the game page's own record, as the window keeps it
    // The leaderboards card of the page whose record is `page_state`.
    const Card boards = [this](const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                               ui::Actions& out) {
        games::leaderboards_card(page_state, launcher::core_view(app), page_state.board_views, ctx, index, out);
    };
    // The lobbies card.
    const Card lobbies = [](const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                            ui::Actions& out) { games::lobby_join_card(launcher::core_view(app), ctx, index, out); };

    void SetUp() override
    {
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx.set_apps({test::sample_app("starfall", "Starfall")});
        fx.app().hub.emplace(fake.url(), [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                             util::Repaint{});
        social::Profile me;
        me.user.id = 42;
        me.user.display_name = "Mae";
        fx.app().hub->shared()->with([&](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.me = me;
        });
    }
    void draw(const Card& card)
    {
        actions.clear();
        headless.frame_in_window([&](const toolkit::Context& ctx) { card(fx.app(), ctx, 0, actions); });
        test::apply_reads(fx.app(), actions);
    }
    // Draws until `text` shows (the hub's fetches run on their own threads).
    bool draw_until(const Card& card,
                    std::string_view text)
    {
        for (int i = 0; i < 500; ++i) {
            draw(card);
            if (headless.find_text(text)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // A click in the same window the cards are drawn in; the actions of its frames are kept.
    void click(ImVec2 pos, const Card& card)
    {
        actions.clear();
        auto frame = [&] {
            headless.frame_in_window([&](const toolkit::Context& ctx) { card(fx.app(), ctx, 0, actions); });
            test::apply_reads(fx.app(), actions);
        };
        headless.mouse_move(pos);
        frame();
        headless.mouse_button(0, true);
        frame();
        headless.mouse_button(0, false);
        frame();
    }
    std::vector<std::string> queries(const std::string& path)
    {
        std::vector<std::string> out;
        for (auto& r : fake.requests())
            if (r.path == path) out.push_back(r.query);
        return out;
    }
};

// The cards only read while they draw: the fetch a card wants goes out with the frame's actions,
// and only the drain after the frame sends it.
TEST_F(SocialCards, DrawingSendsNothingAndTheDrainSendsWhatTheCardWanted)
{
    actions.clear();
    headless.frame_in_window([&](const toolkit::Context& ctx) { lobbies(fx.app(), ctx, 0, actions); });
    EXPECT_TRUE(fx.app().hub->shared()->with([](hub::HubState& s) { return s.lobbies.empty(); }))
        << "drawing changed nothing in the hub";
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(), test::is_read_action), 1);
    test::apply_reads(fx.app(), actions);
    EXPECT_TRUE(fake.wait_for_request("GET", "/v1/lobbies", 5s));
    EXPECT_TRUE(actions.empty()) << "the card asked for nothing else";
}

TEST_F(SocialCards, TheBoardCardAsksForTheGlobalAllTimeTopTenAndShowsIt)
{
    ASSERT_TRUE(draw_until(boards, "Juno"));
    EXPECT_EQ(queries("/v1/apps/starfall/boards/fastest-run/entries"),
              (std::vector<std::string>{"limit=10&period=all&scope=global"}))
        << "the user ranks inside the page: no around-me request";
    EXPECT_TRUE(headless.find_text("Leaderboards"));
    EXPECT_TRUE(headless.find_text("1:05.123"));
    EXPECT_TRUE(headless.find_text("you")) << "Mae's own row";
    EXPECT_TRUE(headless.find_text("3 players"));
    EXPECT_TRUE(headless.find_text("This week")) << "a weekly board offers the period";

    // Choosing "Friends" keeps the board and the period.
    auto friends = headless.text_rect("Friends");
    ASSERT_TRUE(friends);
    click(friends->center(), boards);
    bool pushed = false;
    for (auto& a : actions)
        if (auto* s = a.get<ui::UiAction::Social>())
            if (auto* set = s->social.get<launcher::SocialAction::SetBoardView>()) {
                pushed = true;
                EXPECT_EQ(set->view.board, "fastest-run");
                EXPECT_EQ(set->view.scope, hub::BoardScope::Friends);
                EXPECT_EQ(set->view.period, hub::BoardPeriod::All);
            }
    EXPECT_TRUE(pushed);
}

// While the view asked for next is on its way, the card shows the rows its page showed last,
// dimmed; that memory is the page's own: a page drawn for the first time shows the skeleton.
TEST_F(SocialCards, TheLastBoardShownStaysWhileTheNextLoadsOnThatPageAlone)
{
    ASSERT_TRUE(draw_until(boards, "Juno"));
    const auto held = std::make_shared<fakes::Hold>();
    fake.script("GET", "/v1/apps/starfall/boards/fastest-run/entries", fakes::held_reply(held, {.times = 1, .passthrough = true}));
    page_state.board_views["starfall"] = games::BoardView{.board = "fastest-run", .scope = hub::BoardScope::Friends};
    draw(boards);
    for (int i = 0; i < 500 && queries("/v1/apps/starfall/boards/fastest-run/entries").size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(queries("/v1/apps/starfall/boards/fastest-run/entries").size(), 2u) << "the friends' rows are asked for";
    draw(boards);
    EXPECT_TRUE(headless.find_text("Juno")) << "the global rows, dimmed, while the friends' rows load";

    games::PageState another;
    another.board_views = page_state.board_views; // the same choices, nothing shown yet
    actions.clear();
    headless.frame_in_window([&](const toolkit::Context& ctx) {
        games::leaderboards_card(another, launcher::core_view(fx.app()), another.board_views, ctx, 0, actions);
    });
    EXPECT_FALSE(headless.find_text("Juno")) << "a page that showed nothing yet has nothing to show";
    EXPECT_TRUE(headless.find_text("Leaderboards"));
    held->release();
}

// A board of forty rows: only the rows in view are drawn, and the page still scrolls to the last.
TEST_F(SocialCards, ALongBoardDrawsOnlyTheRowsInView)
{
    social::BoardDef laps{"laps", "Laps", social::BoardFormat::Plain, ""};
    social::BoardPage page;
    page.board = laps;
    page.total = 40;
    for (int i = 0; i < 40; ++i) {
        social::BoardEntry e;
        e.rank = i + 1;
        e.user.id = 700 + i;
        e.user.display_name = fmt::format("Runner {}", i);
        e.score = 1000 - i;
        page.entries.push_back(e);
    }
    fx.app().hub->shared()->with([&](hub::HubState& s) {
        s.boards["starfall"] = {std::vector<social::BoardDef>{laps}, hub::Clock::now()};
        for (auto period : {hub::BoardPeriod::Current, hub::BoardPeriod::All})
            for (auto scope : {hub::BoardScope::Friends, hub::BoardScope::Global})
                s.board_pages[hub::BoardPageKey{"starfall", "laps", period, scope}] = {hub::BoardView{page, std::nullopt},
                                                                                      hub::Clock::now()};
    });
    const auto rows_drawn = [&] {
        const auto all = headless.text_strings();
        return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Runner "); });
    };
    draw(boards);
    draw(boards);
    EXPECT_TRUE(headless.find_text("Runner 0"));
    EXPECT_FALSE(headless.find_text("Runner 39")) << "far below the view, so not drawn";
    EXPECT_GE(rows_drawn(), 8);
    EXPECT_LE(rows_drawn(), 20) << "a 720-point window has room for about fifteen 40-point rows";

    headless.mouse_move(ImVec2(300, 400));
    for (int i = 0; i < 40; ++i) { // far past the end
        headless.mouse_wheel(0, -10);
        draw(boards);
    }
    const auto last = headless.text_rect("Runner 39");
    ASSERT_TRUE(last) << "the page scrolls to the board's last row";
    EXPECT_LE(last->max.y, 720);
    EXPECT_FALSE(headless.find_text("Runner 0"));
    EXPECT_LE(rows_drawn(), 20) << "scrolled, still only the rows in view";
}

TEST_F(SocialCards, WithoutAReachableServerTheCardsAreAbsent)
{
    fx.app().hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Unreachable; });
    draw(boards);
    draw(lobbies);
    EXPECT_FALSE(headless.find_text("Leaderboards"));
    EXPECT_FALSE(headless.find_text("Open lobbies"));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SocialCards, TheLobbyRowsJoinOnlyWhatTheInstalledVersionPlays)
{
    fx.install("starfall", "1.2.0");
    ASSERT_TRUE(draw_until(lobbies, "Open lobbies"));
    EXPECT_TRUE(headless.find_text("Needs 1.4.0"));
    EXPECT_TRUE(headless.find_text_containing("Hosted by Juno"));

    fx.install("starfall", "1.4.0");
    ASSERT_TRUE(draw_until(lobbies, "Join"));
    auto join = headless.text_rect("Join");
    ASSERT_TRUE(join);
    click(join->center(), lobbies);
    std::vector<std::string> links;
    for (auto& a : actions)
        if (auto* j = a.get<ui::UiAction::LaunchAndJoin>()) links.push_back(j->join);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].starts_with("ovra://lobby/")) << links[0];
}

} // namespace
