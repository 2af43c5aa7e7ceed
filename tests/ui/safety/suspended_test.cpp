/*
 * Checks the suspended screen: the wording of its end date, its support mail link, its layout and
 * what its buttons do. The fixture passes a view and a suspension directly to the draw function,
 * so most cases need no core or hub. The sign-out case builds the view from a core instead, to
 * test the rule that decides whether the button is offered. Clicks are judged by the recorded
 * actions, except for copying, which is judged by the clipboard.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <imgui.h>

#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "main/server_info.hpp"
#include "ui/safety/suspended.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The disc behind the padlock, at an alpha of 41 out of 255, or about 16 percent. Tests find the
// badge by this exact colour, so it must match what the screen draws.
constexpr ImU32 badge_disc = IM_COL32(240, 96, 88, 41);

TEST(UntilText, EndOrFurtherNotice)
{
    // The expected texts are local times, so the zone is fixed for this test. The tzset call after
    // it makes the C library read the changed variable.
    test::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    EXPECT_EQ(safety::until_text(std::nullopt), "until further notice");
    EXPECT_EQ(safety::until_text(1'804'345'620), "until Mar 6, 2027 at 3:07 PM"); // 2027-03-06 15:07:00 UTC
    // Midnight has to read 12:00 and not 0:00 on the twelve-hour clock.
    EXPECT_EQ(safety::until_text(1'799'193'600), "until Jan 6, 2027 at 12:00 AM");
    // The year for this many seconds does not fit the int that struct tm uses, so the text falls
    // back to the one without a date.
    EXPECT_EQ(safety::until_text(INT64_MAX), "until further notice") << "beyond the calendar";
}

TEST(SuspendedMail, BuiltInAddressAsItIs)
{
    // The space in the subject is written as %20, since a mailto link may not contain a raw one.
    EXPECT_EQ(safety::suspension_mail(), "mailto:" + std::string(help::DEFAULT_SUPPORT_EMAIL) +
                                              "?subject=Account%20suspension");
}

class Suspended : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    safety::ScreenView view; // what the screen reads, built here
    ui::Actions actions;
    // The outer optional says whether there is a suspension, the inner value when it ends. The
    // default is thus a suspension without an end, and a reset means none at all.
    std::optional<safety::Suspension> suspension = safety::Suspension{std::nullopt};

    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            safety::draw_suspended_screen(view, ctx, suspension, actions);
        };
    }
};

TEST_F(Suspended, IndefiniteSuspensionWithTheBuiltInAddress)
{
    ui.frames(2, draw());
    for (const char* t : {"Your account is suspended", "until further notice",
                          "If you think this is a mistake, write to us:", "Email support", "Copy address"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;
    EXPECT_NE(ui.find_text(std::string(help::DEFAULT_SUPPORT_EMAIL)), nullptr);
    EXPECT_EQ(ui.find_text("until further notice")->color, ui::style::danger);
    EXPECT_TRUE(ui.color_bounds(badge_disc));
    EXPECT_EQ(ui.find_text("Sign out"), nullptr) << "a personal token: nothing to sign out of";
}

// Without a suspension the call must return false and leave the frame without any text, so that a
// caller can go on to draw its normal screen.
TEST_F(Suspended, NothingWithoutASuspension)
{
    suspension.reset();
    bool shown = true;
    ui.frame([&](const toolkit::Context& ctx) { shown = safety::draw_suspended_screen(view, ctx, suspension, actions); });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(ui.texts().empty());
}

TEST_F(Suspended, BadgeTopFollowsTheColumnHeight)
{
    struct Case {
        float height, offset;
    };
    // Both figures fit a centred column 380 high with a smallest top margin of 24: (1000 - 380) /
    // 2 is 310, while (400 - 380) / 2 would be 10 and is raised to 24.
    for (Case c : {Case{400, 24}, Case{1000, 310}}) {
        // The window size is given at construction, so each height needs its own headless screen
        // in place of the fixture's.
        toolkit::Headless screen(toolkit::Headless::Options{ImVec2(900, c.height), std::chrono::milliseconds(16),
                                                             ui::install_fonts});
        screen.frames(2, [&](const toolkit::Context& ctx) {
            safety::draw_suspended_screen(view, ctx, suspension, actions);
        });
        auto disc = screen.color_bounds(badge_disc);
        ASSERT_TRUE(disc) << c.height;
        EXPECT_NEAR(disc->min.y, c.offset, 1.f) << c.height;
    }
}

// The button needs two things at once, a GitLab sign-in and GitLab access, and the test adds them
// one by one.
TEST_F(Suspended, SignOutOnlyForTheBrowserGitlabSignIn)
{
    test::CoreParts core;
    EXPECT_FALSE(safety::screen_view(core.view()).offers_sign_out) << "a personal token: nothing to sign out of";
    core.signed_in_with_gitlab = true;
    view = safety::screen_view(core.view());
    EXPECT_FALSE(view.offers_sign_out) << "no GitLab client";
    ui.frames(2, draw());
    EXPECT_EQ(ui.find_text("Sign out"), nullptr);

    core.gitlab_access = true;
    // The view does not follow the core, so it has to be built again after each change.
    view = safety::screen_view(core.view());
    ASSERT_TRUE(view.offers_sign_out);
    ui.frames(2, draw());
    auto r = ui.text_rect("Sign out");
    ASSERT_TRUE(r);
    EXPECT_EQ(ui.find_text("Sign out")->color, ui::style::text_dim);
    ui.click(r->center(), draw());
    // Exactly one action may come out of the click, even though the screen is redrawn while it is
    // played.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::SignOut>());
}

TEST_F(Suspended, CopyAddressCopiesTheBuiltInOne)
{
    ui.frames(2, draw());
    auto r = ui.text_rect("Copy address");
    ASSERT_TRUE(r);
    ui.click(r->center(), draw());
    std::string copied;
    // GetClipboardText works on the current Dear ImGui context, so it is called within a frame. It
    // may return null, which must not be assigned to a std::string.
    ui.frame([&](const toolkit::Context&) { copied = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : ""; });
    EXPECT_EQ(copied, help::DEFAULT_SUPPORT_EMAIL);
    // Copying is done by the screen itself and leaves nothing for the caller to handle.
    EXPECT_TRUE(actions.empty());
}

} // namespace
