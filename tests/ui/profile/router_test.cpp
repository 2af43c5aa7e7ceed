/*
 * Draws the page router in one undecorated window the size of the display and checks when an open
 * profile takes that area. The test opens a profile, then changes the server status in the hub's
 * state and draws the same window again for each status. The hub keeps the profile view whichever
 * status hides it.
 */
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/router.hpp"

namespace {

struct ProfileRoute : ::testing::Test, profiletest::PageFixture {
    ui::FrameUi own;
    toolkit::Headless::Draw central()
    {
        return [this](const toolkit::Context& ctx) {
            // Each frame starts from an empty list, so requests pushed by earlier frames do not
            // pile up.
            actions.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
            ui::page_router(own, app(), ctx, actions);
            ImGui::End();
        };
    }
};

TEST_F(ProfileRoute, TheOpenProfileTakesTheCentralAreaWhileTheServerAnswersOrBriefly)
{
    ui.frames(2, central());
    EXPECT_FALSE(ui.find_text("@juno")); // no profile open: the library's pages
    open(profiletest::juno);
    struct Case {
        hub::ServerStatus status;
        bool shown;
    };
    const Case cases[] = {
        {hub::ServerStatus::Reachable, true},
        {hub::ServerStatus::Unreachable, true},
        {hub::ServerStatus::Stopped, false},
        {hub::ServerStatus::Unknown, false},
    };
    for (const Case& c : cases) {
        with_state([&](hub::HubState& s) { s.status = c.status; });
        ui.frames(2, central());
        EXPECT_EQ(ui.find_text("@juno") != nullptr, c.shown) << static_cast<int>(c.status);
        EXPECT_TRUE(hub().profile_view()); // the view stays either way
    }
}

} // namespace
