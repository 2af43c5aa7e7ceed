// Sign-in from the welcome page, for real: the page's actions start the application's browser
// sign-in against the fake GitLab and the fake social server, with the test browser on PATH
// following the authorize page back to the launcher's loopback listener (port 47613).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "support/app_fixture.hpp"
#include "ui/account/welcome.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using ui::LibraryState;

class SignInFromWelcome : public ::testing::Test {
protected:
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx(), fmt::format("gitlab_url = \"{}\"\ngroup = \"ovra\"\noauth_client_id = \"fake-client-id\"\n",
                                              gitlab.url())};
    // After the fixture: the configuration reload after sign-in sees the social server too.
    test::ScopedEnv social_env{"OVRA_SOCIAL_URL", social.url()};
    test::ScopedEnv path{"PATH", (test::fake_bin_dir() / "browser").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv browser_log{"OVRA_BROWSER_LOG", (fx.dir() / "browser.log").string()};
    ui::Actions actions;

    void SetUp() override
    {
        gitlab.set_oauth_app("fake-client-id");
        fx.app().reload_config();
        ASSERT_TRUE(fx.app().library.is<LibraryState::SignedOut>());
    }

    // What the frame draws in the central area for these states.
    toolkit::Headless::Draw page()
    {
        return [this](const toolkit::Context& ctx) {
            auto& app = fx.app();
            if (auto* out = app.library.get<LibraryState::SignedOut>())
                account::draw_signed_out(launcher::core_view(app), app.server_info, ctx, out->message, actions);
            else if (auto* in = app.library.get<LibraryState::SigningIn>())
                account::draw_signing_in(ctx, in->url, actions);
        };
    }
    void click_text(const std::string& text)
    {
        for (int i = 0; i < 2; ++i) ui.frame_in_window(page());
        auto r = ui.text_rect(text);
        ASSERT_TRUE(r) << text;
        ui.mouse_move(r->center());
        ui.frame_in_window(page());
        ui.mouse_button(0, true);
        ui.frame_in_window(page());
        ui.mouse_button(0, false);
        ui.frame_in_window(page());
    }
    // The drain's handling of the sign-in actions: start the sign-in, or cancel it and go back to
    // the welcome page without a message.
    void apply_actions()
    {
        auto& app = fx.app();
        for (const ui::UiAction& a : actions) {
            if (a.is<ui::UiAction::SignInGitLab>()) app.start_gitlab_sign_in();
            if (a.is<ui::UiAction::SignInDiscord>()) app.start_server_sign_in();
            if (a.is<ui::UiAction::CancelSignIn>()) {
                if (auto* in = app.library.get<LibraryState::SigningIn>(); in && in->cancel) in->cancel->store(true);
                app.library.state = LibraryState::SignedOut{};
            }
        }
        actions.clear();
    }
    // Another run holding the fixed port makes the sign-in fail at once; nothing can be said then.
    bool port_busy()
    {
        const auto* out = fx.app().library.get<LibraryState::SignedOut>();
        return out && out->message && out->message->find("is busy") != std::string::npos;
    }
};

TEST_F(SignInFromWelcome, GitlabSignInLandsSignedIn)
{
    click_text("Developer? Sign in with GitLab");
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::SignInGitLab>());
    apply_actions();
    ASSERT_TRUE(fx.app().library.is<LibraryState::SigningIn>());
    ui.frame_in_window(page());
    EXPECT_NE(ui.find_text("Continue in your browser"), nullptr);

    ASSERT_TRUE(fx.pump_until([&] { return !fx.app().library.is<LibraryState::SigningIn>(); }));
    if (port_busy()) GTEST_SKIP() << "port 47613 is held elsewhere";
    EXPECT_FALSE(fx.app().library.is<LibraryState::SignedOut>());
    EXPECT_TRUE(fx.app().signed_in_with_gitlab);
    std::string opened = test::read_text(fx.dir() / "browser.log");
    EXPECT_TRUE(opened.starts_with(gitlab.url() + "/oauth/authorize?client_id=fake-client-id&")) << opened;
}

TEST_F(SignInFromWelcome, DiscordSignInThroughTheSocialServer)
{
    gitlab.require_token("server-side-token");
    social.set_gitlab(gitlab.url(), "server-side-token");
    fx.app().reload_config();
    click_text("Sign in with Discord");
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::SignInDiscord>());
    apply_actions();
    ASSERT_TRUE(fx.app().library.is<LibraryState::SigningIn>());

    ASSERT_TRUE(fx.pump_until([&] { return !fx.app().library.is<LibraryState::SigningIn>(); }));
    if (port_busy()) GTEST_SKIP() << "port 47613 is held elsewhere";
    EXPECT_FALSE(fx.app().library.is<LibraryState::SignedOut>());
    ASSERT_TRUE(fx.app().server_user);
    EXPECT_EQ(fx.app().server_user->display_name, "Mae");
}

TEST_F(SignInFromWelcome, CancelWhileWaitingReturnsToTheWelcomePage)
{
    test::ScopedEnv idle("OVRA_BROWSER_MODE", "ignore");
    click_text("Developer? Sign in with GitLab");
    apply_actions();
    ASSERT_TRUE(fx.pump_until([&] {
        const auto* in = fx.app().library.get<LibraryState::SigningIn>();
        return !in || in->url;
    }));
    if (port_busy()) GTEST_SKIP() << "port 47613 is held elsewhere";
    const auto* in = fx.app().library.get<LibraryState::SigningIn>();
    ASSERT_TRUE(in && in->url);
    auto cancel = in->cancel;
    ui.frame_in_window(page());
    EXPECT_NE(ui.find_text("Open browser again"), nullptr) << "the browser page is known";

    click_text("Cancel");
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::CancelSignIn>());
    apply_actions();
    EXPECT_TRUE(cancel->load());
    const auto* out = fx.app().library.get<LibraryState::SignedOut>();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->message, std::nullopt);
    // The job ends on the flag; its late report leaves the welcome page as it is.
    fx.pump_until([] { return false; }, std::chrono::milliseconds(300));
    ui.frame_in_window(page());
    EXPECT_NE(ui.find_text("Welcome to Ovra"), nullptr);
    EXPECT_EQ(ui.find_text("sign-in cancelled"), nullptr);
}

} // namespace
