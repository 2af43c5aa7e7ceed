/*
 * Draws the account section without a window and checks which texts and colours appear for each
 * kind of sign-in, and which actions its clicks push. Each test sets the sign-in state on the
 * core, draws some frames, then looks through what was drawn. The view is taken from the core anew
 * in each frame, so a change of state shows only after another frame.
 */
#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "ui/account/account_section.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The circle's colour at 80% opacity: 0.8 × 255 = 204.
constexpr ImU32 discord_80 = IM_COL32(88, 101, 242, 204);
constexpr ImU32 gitlab_80 = IM_COL32(226, 67, 41, 204);

// GoogleTest builds a new fixture for each test, so sign-in state and pushed actions don't carry
// over from one test to the next.
class AccountSection : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    ui::Actions actions;
    float width = 290;

    // The section in a menu-wide column, as the settings menu draws it.
    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::BeginChild("menu", ImVec2(width, 400));
            account::draw_account_section(core.view(), ctx, actions);
            ImGui::EndChild();
        };
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) ui.frame_in_window(draw());
    }
    void click_text(const std::string& text)
    {
        // Finds the text where it was last drawn, so frames() must have run before. The failed
        // assertion leaves only this helper, not the calling test.
        auto r = ui.text_rect(text);
        ASSERT_TRUE(r) << text;
        // Moving, pressing and releasing get a frame each, so that ImGui sees the hover, the press
        // and the release as separate steps.
        ui.mouse_move(r->center());
        ui.frame_in_window(draw());
        ui.mouse_button(0, true);
        ui.frame_in_window(draw());
        ui.mouse_button(0, false);
        ui.frame_in_window(draw());
    }
    void sign_in_through_server(std::string display_name)
    {
        core.server_user = ovra_session::Who{42, "mae", std::move(display_name), std::nullopt};
    }
};

// With no sign-in set on the core there is no account to name and nothing to sign out of.
TEST_F(AccountSection, NothingForAPersonalToken)
{
    frames(2);
    EXPECT_EQ(ui.find_text("Sign out"), nullptr);
    EXPECT_FALSE(account::account_lines(core.view()));
}

TEST_F(AccountSection, ThroughTheSocialServer)
{
    sign_in_through_server("Mae");
    frames(2);
    EXPECT_TRUE(ui.color_bounds(discord_80));
    const auto* initial = ui.find_text("M");
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->family, "bold");
    const auto* name = ui.find_text("Mae");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->family, "semibold");
    const auto* kind = ui.find_text("Signed in with Discord");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->color, ui::style::text_dim);
    // y grows downward, so the greater value puts the kind below the name.
    EXPECT_GT(kind->pos.y, name->pos.y);
    for (const char* t : {"Publishing and maintaining apps need GitLab.", "Developer? Sign in with GitLab…", "Sign out"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;

    click_text("Developer? Sign in with GitLab…");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::SignInGitLab>());
    // Drawing doesn't empty the list; without this the next size check would count the first
    // click's action too.
    actions.clear();
    click_text("Sign out");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::SignOut>());
}

// Only the flag is set, so no name is known and the circle falls back to "?". The offer to sign in
// with GitLab goes, being already taken up.
TEST_F(AccountSection, BrowserGitlabSignInWithoutProfile)
{
    core.signed_in_with_gitlab = true;
    frames(2);
    EXPECT_TRUE(ui.color_bounds(gitlab_80));
    EXPECT_FALSE(ui.color_bounds(discord_80));
    EXPECT_NE(ui.find_text("?"), nullptr);
    EXPECT_NE(ui.find_text("Signed in with GitLab"), nullptr);
    EXPECT_NE(ui.find_text("Sign out"), nullptr);
    EXPECT_EQ(ui.find_text("Developer? Sign in with GitLab…"), nullptr);
    EXPECT_EQ(ui.find_text("Publishing and maintaining apps need GitLab."), nullptr);
}

TEST_F(AccountSection, TheLoadedProfileNamesTheUserAndGivesTheFace)
{
    social::Profile me;
    me.user.id = 42;
    me.user.username = "mae";
    me.user.display_name = "Mae Jemison";
    // The test writes the profile into the hub's shared state itself, so it depends on no server's
    // answer.
    core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                         util::Repaint{});
    struct Case {
        const char* what;
        bool through_server;
        const char* kind;
    };
    const Case cases[] = {{"through the social server", true, "Signed in with Discord"},
                          {"with GitLab in the browser", false, "Signed in with GitLab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use one core: the server user left by the first would otherwise still be
        // there in the second.
        core.server_user.reset();
        core.signed_in_with_gitlab = !c.through_server;
        if (c.through_server) sign_in_through_server("Mae");
        // Also clears the profile the previous case loaded, or the "not loaded yet" check would
        // find it.
        core.hub->shared()->with([](hub::HubState& s) { s.me.reset(); });
        frames(2);
        EXPECT_FALSE(ui.find_text("Mae Jemison")) << "not loaded yet";

        core.hub->shared()->with([&](hub::HubState& s) { s.me = me; });
        frames(2);
        const auto* name = ui.find_text("Mae Jemison");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->family, "semibold");
        const auto* kind = ui.find_text(c.kind);
        ASSERT_NE(kind, nullptr);
        EXPECT_GT(kind->pos.y, name->pos.y) << "the kind under the name";
        // The profile's face: two initials on the user's own colour, not the sign-in's circle.
        EXPECT_NE(ui.find_text("MJ"), nullptr);
        // The expected colour comes from the same function the avatars use, so the test holds no
        // copy of the palette.
        EXPECT_TRUE(ui.color_bounds(friends::avatar_background(me.user, false)));
        EXPECT_FALSE(ui.color_bounds(discord_80));
        EXPECT_FALSE(ui.color_bounds(gitlab_80));
    }
}

TEST_F(AccountSection, Initials)
{
    struct Case {
        std::optional<std::string> name;
        std::string want;
    };
    // The initial is a whole character in upper case, not a byte: "é" takes two bytes in UTF-8,
    // and "ß" becomes the two letters "SS". An empty name and a missing one both give "?".
    const Case cases[] = {{"mae", "M"}, {"ßen", "SS"}, {"émile", "É"}, {"", "?"}, {std::nullopt, "?"}};
    for (const Case& c : cases) EXPECT_EQ(account::avatar_initial(c.name), c.want) << c.name.value_or("(none)");
}

TEST_F(AccountSection, LongNameIsCutAndShownWholeOnHover)
{
    // Too wide for the 290-wide column, so the section has to shorten it.
    const std::string long_name = "Maeve Amaranth Quintessa Montgomery-Featherstonehaugh";
    sign_in_through_server(long_name);
    frames(2);
    EXPECT_EQ(ui.find_text(long_name), nullptr);
    // The exact search above finds nothing because the drawn text ends in an ellipsis; a search by
    // its beginning finds the shortened piece.
    const auto* cut = ui.find_text_containing("Maeve Amaranth");
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->text.ends_with("…")) << cut->text;
    auto r = ui.text_rect(cut->text);
    ASSERT_TRUE(r);
    ui.mouse_move(r->center());
    frames(3);
    // The whole name was absent before the hover, so finding it now means the tooltip drew it.
    EXPECT_NE(ui.find_text(long_name), nullptr) << "the tooltip";

    sign_in_through_server("Mae");
    frames(2);
    ui.mouse_move(ui.text_rect("Mae")->center());
    frames(3);
    // A tooltip would repeat the same text, so finding "Mae" proves nothing; counting does, as a
    // tooltip would make it 2. The circle's "M" doesn't match the exact comparison.
    int shown = 0;
    for (const auto& t : ui.texts()) shown += t.text == "Mae";
    EXPECT_EQ(shown, 1) << "no tooltip for a name that fits";
}

} // namespace
