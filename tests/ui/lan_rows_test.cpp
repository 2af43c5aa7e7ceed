/*
 * Checks the rows that show which peers on the local network are playing or hosting an app, and
 * the header above open lobbies. A test feeds peers into the presence records, runs headless
 * frames that draw the rows from a fresh view of the core, and then reads the logged texts, their
 * positions and the colours drawn. Clicks go through the same drawing callback and leave their
 * results in the shared list of actions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <imgui.h>

#include "main/core_view.hpp"
#include "presence/beacon.hpp"
#include "presence/udp.hpp"
#include "support/core_parts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/lan_rows.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

struct Network {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    ui::Actions actions;

    Network() { core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")}); }

    // A beacon as the listener would take it from a peer on the LAN (only the record is filled).
    void hear(std::string user, std::string app, presence::PlayState state, std::optional<std::string> join,
              std::string host = "", std::string ip = "192.168.1.7")
    {
        presence::Beacon b;
        b.user = std::move(user);
        b.app = std::move(app);
        b.state = state;
        b.join = std::move(join);
        b.host = std::move(host);
        // The address is dereferenced straight after parsing, so ip has to be a valid one. The
        // current time makes the peer count as just heard.
        core.presence.upsert_peer(b, *presence::Endpoint::parse(ip, 47614), std::chrono::steady_clock::now());
    }
    toolkit::Headless::Draw draw()
    {
        // The callback captures this and must not outlive the Network. It takes the view anew in
        // each frame, so changes a test makes to the core show in the next one.
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 600));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ui::lan_lobbies(core.view(), ctx, 0, actions);
            ImGui::End();
        };
    }
    void frames(int n = 2) { ui.frames(n, draw()); }
};

TEST(LanRows, NothingWhenNoPeerPlaysTheApp)
{
    Network n;
    // The peer plays beta while the rows are drawn for the first app, alpha, so not even the
    // heading may appear.
    n.hear("sam", "beta", presence::PlayState::Playing, std::nullopt);
    n.frames();
    EXPECT_TRUE(n.ui.texts().empty());
}

TEST(LanRows, PlayingPeerWithoutJoinHasNoButton)
{
    Network n;
    n.hear("sam", "alpha", presence::PlayState::Playing, std::nullopt, "kitchen-pc");
    n.frames();
    const auto* heading = n.ui.find_text("On your network");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->family, ui::bold);
    EXPECT_EQ(heading->size, 18);
    EXPECT_EQ(n.ui.find_text("sam")->family, ui::semibold);
    EXPECT_EQ(n.ui.find_text("is playing")->color, ui::style::text_secondary);
    EXPECT_EQ(n.ui.find_text("on kitchen-pc")->color, ui::style::text_dim);
    // The dot separator belongs to the join part of a row, so it is missing together with the
    // button.
    EXPECT_FALSE(n.ui.find_text("·"));
    EXPECT_FALSE(n.ui.find_text("Join"));
    EXPECT_TRUE(n.ui.color_bounds(ui::style::players_dot));
}

TEST(LanRows, JoinNeedsAnInstalledIdleApp)
{
    Network n;
    n.hear("ana", "alpha", presence::PlayState::Hosting, "192.168.1.7:7777");
    n.frames();
    ASSERT_TRUE(n.ui.find_text("Join"));
    EXPECT_TRUE(n.ui.find_text("is hosting"));
    EXPECT_TRUE(n.ui.find_text("·"));
    EXPECT_FALSE(n.ui.color_bounds(ui::style::success)); // grey: not installed

    // Hovering the disabled button says why; clicking it does nothing.
    auto join = *n.ui.text_rect("Join");
    // The button's rectangle is taken once and reused for every later hover and click, which
    // relies on the row staying where it is. The 40 frames give the tooltip time to appear.
    n.ui.mouse_move(join.center());
    n.ui.frames(40, n.draw());
    EXPECT_TRUE(n.ui.find_text("Install Alpha to join"));
    n.ui.click(join.center(), n.draw());
    EXPECT_TRUE(n.actions.empty());

    // Installed but downloading an update: still disabled; after the failure: enabled.
    n.core.install("alpha", "1.0");
    n.core.apps[0].job.state = launcher::InstallJob::Downloading{0.2f};
    n.frames();
    EXPECT_FALSE(n.ui.color_bounds(ui::style::success));
    // A failed update leaves the installed 1.0 in place, so there is still something to launch and
    // joining is possible again.
    n.core.apps[0].job.state = launcher::InstallJob::Failed{"network"};
    // The pointer goes to an empty corner of the 900 by 600 page first, so that the colour is
    // checked on a button that is not hovered.
    n.ui.mouse_move(ImVec2(880, 580));
    n.ui.frames(20, n.draw());
    EXPECT_TRUE(n.ui.color_bounds(ui::style::success));
    n.ui.mouse_move(join.center());
    n.ui.frames(40, n.draw());
    EXPECT_TRUE(n.ui.find_text("Launch Alpha with --join 192.168.1.7:7777"));

    // Emptied so that the single action expected next can only come from this click.
    n.actions.clear();
    n.ui.click(join.center(), n.draw());
    ASSERT_EQ(n.actions.size(), 1u);
    const auto* launch = n.actions[0].get<ui::UiAction::LaunchAndJoin>();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->app, "alpha");
    EXPECT_EQ(launch->join, "192.168.1.7:7777");
}

TEST(LanRows, HostsComeFirst)
{
    Network n;
    // The host has the later name and the higher address, so sorting by either of these would put
    // adam on top and fail the test.
    n.hear("zoe", "alpha", presence::PlayState::Hosting, std::nullopt, "", "192.168.1.9");
    n.hear("adam", "alpha", presence::PlayState::Playing, std::nullopt, "", "192.168.1.8");
    n.frames();
    ASSERT_TRUE(n.ui.find_text("zoe") && n.ui.find_text("adam"));
    EXPECT_LT(n.ui.find_text("zoe")->pos.y, n.ui.find_text("adam")->pos.y);
}

TEST(LanRows, OpenLobbiesHeader)
{
    toolkit::Headless ui(ui::install_fonts);
    // The window gets no size here, and ImGui hides such a new window for its first frame while it
    // measures the content, so the second frame is the one that shows the header.
    ui.frames(2, [](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::open_lobbies_header(ctx, 3);
        ImGui::End();
    });
    const auto* title = ui.find_text("Open lobbies");
    const auto* count = ui.find_text("3");
    ASSERT_TRUE(title && count);
    EXPECT_EQ(title->size, 18);
    EXPECT_EQ(count->size, 13);
    EXPECT_EQ(count->color, ui::style::text_dim);
    EXPECT_GT(count->pos.x, title->pos.x);
}

} // namespace
