/*
 * Draws the suspended screen and the party panel with a report dialog in real windows, then judges
 * each picture by counting pixels near a few known colours. The callback given to the screenshot
 * helper installs the fonts, prepares the data and returns the function that draws a frame.
 * Whatever the frames need must therefore be owned by that returned function, since the locals of
 * the setup are gone by then. The counts are lower bounds, so small differences in text or edges
 * do not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "ui/party/dock.hpp"
#include "ui/safety/dialogs.hpp"
#include "ui/safety/dialogs_state.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/safety/suspended.hpp"
#include "support/people.hpp"

namespace {

using SuspendedScreenshot = test::DisplayTest;

// The last argument lets a colour differ slightly from the one asked for. The cast to int keeps
// the comparisons with plain integer literals free of mixed signedness.
int pixels_of(const util::RgbaImage& image, int r, int g, int b)
{
    return static_cast<int>(test::count_pixels_near(image, r, g, b, 2));
}

TEST_F(SuspendedScreenshot, CoversTheWindow)
{
    auto image = test::screenshot("Suspended", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        const safety::ScreenView view{true};
        // The view is captured by value because the setup callback has returned before this runs.
        return [view](const toolkit::Context& c) {
            // The list is new in each frame and dropped afterwards, as only the picture is tested.
            ui::Actions actions;
            // The harness's own window is under the screen, as the rest of the shell would be.
            ImGui::SetNextWindowFocus();
            safety::draw_suspended_screen(view, c, safety::Suspension{1'804'345'620}, actions);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 16, 16, 18), 500000) << "the panel";
    EXPECT_GT(pixels_of(*image, 240, 96, 88), 200) << "the padlock";
}

} // namespace

// The party panel in a dock-wide column and the report dialog over it, as a real window shows
// them (OVRA_KEEP_SCREENSHOT=path keeps the picture).

namespace {

TEST_F(SuspendedScreenshot, ThePartyPanelAndAReportDialog)
{
    auto image = test::screenshot("Party and report", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // Shared ownership lets the returned draw function keep the core, and the hub inside it,
        // alive for as long as frames are drawn.
        auto core = std::make_shared<test::CoreParts>();
        core->set_apps({test::sample_app("starfall", "Starfall")});
        // The id matches both the catalogue entry above and the party's app below, so the party
        // refers to a known, installed app.
        core->install("starfall", "1.0.0");
        core->hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("t"); }, "", util::Repaint{});
        core->hub->shared()->with([](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            social::Profile me;
            me.user = test::person(42, "Mae", true);
            s.me = me;
            social::Party party;
            party.id = "party-3";
            // This is the id of the signed-in user, so the panel is drawn from the leader's side.
            party.leader = 42;
            party.app = "starfall";
            party.members = {me.user, test::person(103, "Ilse", true), test::person(104, "Tomás", false)};
            social::Pending pending;
            pending.id = "pinv-11";
            // The invited person is not among the members, so the panel has both joined and
            // invited people to show.
            pending.to = test::person(105, "Reza", true);
            party.invites = {pending};
            s.heartbeat.party = party;
        });
        safety::ReportForm form;
        form.target = test::person(106, "Noor", true);
        form.kind = social::ReportKind::Comment;
        form.reason = social::ReportReason::Spam;
        auto dialogs = std::make_shared<safety::Dialogs>();
        dialogs->report_form = form;
        return [core, dialogs](const toolkit::Context& c) {
            ui::Actions actions;
            ImGui::SetNextWindowFocus();
            // A width of 300 stands for the dock, and a height of 0 makes Dear ImGui use the space
            // that is left.
            ImGui::BeginChild("dock", ImVec2(300, 0));
            party::draw_dock_section(core->view(), *core->hub, c, actions);
            // Dear ImGui requires EndChild whatever BeginChild returned. Closing it here also
            // keeps the dialog from being submitted inside the column.
            ImGui::EndChild();
            safety::draw_dialogs(*dialogs, core->view(), c, actions);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 0, 116, 228), 200) << "the accent of the send button";
    EXPECT_GT(pixels_of(*image, 30, 30, 35), 10000) << "the dialog";
}

} // namespace
