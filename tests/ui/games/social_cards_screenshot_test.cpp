// The game page's social cards on screen, fed by a hub at the fake social server's sample world:
// Starfall's open lobbies, its weekly time board and its reviews. OVRA_KEEP_SCREENSHOT keeps the
// picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "fakes/fake_social.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/review_state.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/games/page.hpp"
#include "ui/reviews/section.hpp"
#include "support/hub_look.hpp"

namespace {

using namespace std::chrono_literals;
using SocialCardsScreenshot = test::DisplayTest;

struct CardsDemo {
    explicit CardsDemo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        core.set_apps({test::sample_app("starfall", "Starfall")});
        core.install("starfall", "1.4.0");
        core.hub.emplace(fake.url(), [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                         util::Repaint{});
        // Signed in as Mae: other people's reviews carry their report menu.
        social::Profile me;
        me.user.id = 42;
        me.user.username = "mae";
        me.user.display_name = "Mae";
        core.hub->shared()->with([&](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.me = me;
        });
        // Everything the cards show is fetched before the first frame.
        for (int i = 0; i < 2000 && !loaded(); ++i) std::this_thread::sleep_for(5ms);
    }

    bool loaded()
    {
        hub::Hub& hub = *core.hub;
        const bool boards = test::look(hub, hub.boards("starfall")).has_value();
        const bool top = test::look(hub, hub.board_entries("starfall", "fastest-run", hub::BoardPeriod::All, hub::BoardScope::Global))
                             .top.has_value();
        const bool lobbies = test::look(hub, hub.lobbies("starfall")).has_value();
        const bool reviews = hub.reviews("starfall") != nullptr;
        return boards && top && lobbies && reviews;
    }

    void draw(const toolkit::Context& ctx)
    {
        ImGui::SetCursorPos(ImVec2(40, 0));
        ImGui::BeginChild("cards", ImVec2(ImGui::GetContentRegionAvail().x - 40, 0));
        const launcher::CoreView view = core.view();
        games::lobby_join_card(view, ctx, 0, actions);
        games::leaderboards_card(page_state, view, page_state.board_views, ctx, 0, actions);
        reviews::draw_section(page_state.reviews, view, ctx, 0, actions);
        ImGui::EndChild();
        actions.clear();
    }

    fakes::FakeSocial fake;
    test::CoreParts core;
    test::PageStores stores;
    ui::Actions actions;
    games::PageState page_state;
};

TEST_F(SocialCardsScreenshot, LobbiesABoardAndReviews)
{
    bool ready = false;
    auto image = test::screenshot("Social cards", [&](const toolkit::Context& ctx) {
        auto demo = std::make_shared<CardsDemo>(ctx);
        ready = demo->loaded();
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    ASSERT_TRUE(ready);
    // The green "Join" of a lobby with room, and rank 1's gold ring and figure (a 1.2 px stroke,
    // smoothed at its edges, over a disc only tinted gold).
    EXPECT_GT(test::count_pixels_near(*image, 0x58, 0xA0, 0x28, 4), 20u * 10u);
    EXPECT_GT(test::count_pixels_near(*image, 0xEC, 0xC0, 0x5C, 24), 30u);
    // The summary bar: 2 of 3 reviews positive.
    EXPECT_GT(test::count_pixels_near(*image, 0x66, 0xC0, 0xF4, 4), 100u);
}

// The game page's body, from the action row down, scrolled to `scroll` (from the end when negative).
util::Result<util::RgbaImage> game_page_shot(const char* title, float scroll, bool& ready)
{
    return test::screenshot(title, [&ready, scroll](const toolkit::Context& ctx) {
        auto demo = std::make_shared<CardsDemo>(ctx);
        ready = demo->loaded();
        return [demo, scroll](const toolkit::Context& c) {
            ImGui::SetCursorPos(ImVec2(40, 24));
            ImGui::BeginChild("body", ImVec2(ImGui::GetContentRegionAvail().x - 40, 0));
            const test::PageViews views(demo->core, demo->stores);
            games::app_page_body(demo->page_state, views.game, c, 0, std::string("1.4.0"), false, demo->actions);
            ImGui::SetScrollY(std::clamp(scroll < 0 ? ImGui::GetScrollMaxY() + scroll : scroll, 0.0f, ImGui::GetScrollMaxY()));
            ImGui::EndChild();
            demo->actions.clear();
        };
    });
}

TEST_F(SocialCardsScreenshot, GamePageLobbiesAndABoard)
{
    bool ready = false;
    auto image = game_page_shot("Game page lobbies", 150, ready);
    ASSERT_TRUE(image) << image.error().to_string();
    ASSERT_TRUE(ready);
    EXPECT_GT(test::count_pixels_near(*image, 0x58, 0xA0, 0x28, 4), 20u * 10u) << "a lobby's Join";
    EXPECT_GT(test::count_pixels_near(*image, 0xEC, 0xC0, 0x5C, 24), 30u) << "rank 1's gold";
}

TEST_F(SocialCardsScreenshot, GamePageReviews)
{
    bool ready = false;
    auto image = game_page_shot("Game page reviews", -560, ready); // above the details
    ASSERT_TRUE(image) << image.error().to_string();
    ASSERT_TRUE(ready);
    EXPECT_GT(test::count_pixels_near(*image, 0x66, 0xC0, 0xF4, 4), 100u) << "the reviews' summary bar";
}

} // namespace
