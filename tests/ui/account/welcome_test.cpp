/*
 * Checks the welcome page and the waiting page by drawing them into a headless toolkit, then
 * looking up the texts, colours and queued actions. Input is set between frames, and the page
 * answers it when it is drawn next. The Welcome fixture's draw functions read its members at draw
 * time, so a test changes the config, message or url and draws again. Two tests use the
 * application fixture instead, one for a reloaded configuration and one for the drain that carries
 * out a queued action.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <imgui.h>

#include "main/drain.hpp"
#include "net/failure.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/account/welcome.hpp"
#include "ui/card_page.hpp"
#include "ui/failure_text.hpp"
#include "ui/kit.hpp"
#include "ui/help/mails.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// Page content: inside a window that covers the display, as the central area is.
void frames_in_window(toolkit::Headless& ui, int count, const toolkit::Headless::Draw& draw)
{
    for (int i = 0; i < count; ++i) ui.frame_in_window(draw);
}

// A press and release on the text, a frame each.
void click_text_in(toolkit::Headless& ui, const std::string& text, const toolkit::Headless::Draw& draw)
{
    // The place comes from what was drawn before, so the caller must have drawn the page at least
    // once.
    auto r = ui.text_rect(text);
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own checks
    // of the actions.
    ASSERT_TRUE(r) << text;
    ui.mouse_move(r->center());
    // The pointer gets a frame of its own, so the button is already under it when the press
    // arrives.
    ui.frame_in_window(draw);
    ui.mouse_button(0, true);
    ui.frame_in_window(draw);
    ui.mouse_button(0, false);
    ui.frame_in_window(draw);
}

class Welcome : public ::testing::Test {
protected:
    // Tests write single settings through core.config, so it must hold a configuration from the
    // start.
    Welcome() { core.config = test::parsed_config(); }

    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    launcher::ServerInfo server_info;
    ui::Actions actions;
    std::optional<std::string> message;
    std::optional<std::string> url;

    // The returned function captures the fixture, not copies of its values: a message set after
    // this call still shows in the next frame.
    toolkit::Headless::Draw signed_out()
    {
        return [this](const toolkit::Context& ctx) {
            account::draw_signed_out(core.view(), server_info, ctx, message, actions);
        };
    }
    toolkit::Headless::Draw signing_in()
    {
        return [this](const toolkit::Context& ctx) { account::draw_signing_in(ctx, url, actions); };
    }
    void frames(int count, const toolkit::Headless::Draw& draw) { frames_in_window(ui, count, draw); }
    void click_text(const std::string& text, const toolkit::Headless::Draw& draw) { click_text_in(ui, text, draw); }
};

TEST_F(Welcome, HostTextDropsEveryHttpsScheme)
{
    struct Case {
        std::string gitlab_url, want;
    };
    const Case cases[] = {
        {"https://gitlab.ovra.gg", "gitlab.ovra.gg"},
        {"https://git.example/group", "git.example/group"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"https://proxy.example/https://inner", "proxy.example/inner"},
    };
    for (const Case& c : cases) {
        core.config->gitlab_url = c.gitlab_url;
        EXPECT_EQ(account::gitlab_host_text(core.view()), c.want);
    }
    // With no configuration loaded the host text is empty rather than an error.
    core.config.reset();
    EXPECT_EQ(account::gitlab_host_text(core.view()), "");
}

TEST_F(Welcome, UsableSocialServer)
{
    struct Case {
        std::string social_url;
        bool usable;
    };
    const Case cases[] = {
        {"https://server.ovra.gg", true},
        {"http://localhost:8080", true},
        {"http://127.0.0.1:8080", true},
        {"http://192.168.1.5:8080", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        core.config->social_url = c.social_url;
        EXPECT_EQ(account::usable_social_server(core.view()).has_value(), c.usable) << c.social_url;
    }
}

TEST_F(Welcome, WithoutSocialServerDiscordIsDisabled)
{
    core.config->social_url = "";
    // The empty social_url stands for a server switched off, which disables the Discord button but
    // leaves the GitLab one in place.
    frames(2, signed_out());
    for (const char* t : {"O", "Welcome to Ovra", "Sign in to get your games and see your friends",
                          "Discord sign-in needs Ovra Server (social_url).", "or", "Developer? Sign in with GitLab",
                          "http://127.0.0.1:9"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;
    EXPECT_EQ(ui.find_text("http://127.0.0.1:9")->color, ui::style::text_dim);
    EXPECT_TRUE(ui.color_bounds(IM_COL32(0x31, 0x35, 0x63, 255))) << "the muted Discord fill";
    // Checked along with the muted fill, because a button drawn in both colours would pass the
    // line above.
    EXPECT_FALSE(ui.color_bounds(ui::style::discord));
    click_text("Sign in with Discord", signed_out());
    EXPECT_TRUE(actions.empty()) << "a disabled button pushes nothing";
}

// The disabled button says why there is no server: off, or refused and for what.
TEST_F(Welcome, TheDisabledDiscordButtonSaysWhySocialUrlIsNotUsed)
{
    struct Case {
        std::string social_url;
        std::string why;
    };
    // A refused http address is quoted with scheme and host alone: ":8080/base?x=1" is left out of
    // the first one. An address of another scheme, or text that is no URL, isn't quoted at all.
    const Case cases[] = {
        {"", "social_url is off in your config, so there's no Ovra Server to sign in with"},
        {"http://social.example.com:8080/base?x=1",
         "social_url (http://social.example.com) was refused: plain http to another computer would send your GitLab "
         "token unencrypted, so it must be https://"},
        {"http://192.168.1.5",
         "social_url (http://192.168.1.5) was refused: plain http to another computer would send your GitLab token "
         "unencrypted, so it must be https://"},
        {"ftp://social.example.com",
         "social_url was refused: it must be an https:// address (or http:// to this computer), so there's no Ovra "
         "Server to sign in with"},
        {"not a url",
         "social_url was refused: it must be an https:// address (or http:// to this computer), so there's no Ovra "
         "Server to sign in with"},
    };
    for (const Case& c : cases) {
        core.config->social_url = c.social_url;
        // Taking the pointer off the button first keeps the previous case's tooltip from being
        // mistaken for this one's.
        ui.mouse_move(ImVec2(0, 0));
        frames(2, signed_out());
        auto button = ui.text_rect("Sign in with Discord");
        ASSERT_TRUE(button) << c.social_url;
        ui.mouse_move(button->center());
        frames(2, signed_out());
        const auto* tip = ui.find_text(c.why);
        ASSERT_NE(tip, nullptr) << c.social_url;
        // The drawn tooltip and the text function must agree, so the wording has one source.
        EXPECT_EQ(account::no_social_server_text(core.view()), c.why);
        // Wrapped, the tooltip fits the window.
        EXPECT_LE(tip->pos.x + ui::tooltip_wrap_width(), 1180) << c.social_url;
        // The line on the page is the same for each reason; the tooltip alone tells them apart.
        EXPECT_NE(ui.find_text("Discord sign-in needs Ovra Server (social_url)."), nullptr);
    }
}

// With GitLab access refused the welcome page reads it from the configuration the launcher
// loaded: an unsafe social_url gives no hub and the refusal's sentence.
TEST(WelcomeRefused, AnUnsafeSocialUrlFromTheConfigIsNamedAsRefused)
{
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx(), test::offline_config() + "social_url = \"http://social.example.com\"\n"};
    // Takes the variable out of the environment, since a value there would count over the file's
    // social_url. It has to happen before reload_config, which reads the settings again.
    test::ScopedEnv unset("OVRA_SOCIAL_URL", std::nullopt);
    fx.app().reload_config();
    ASSERT_TRUE(fx.app().library.is<ui::LibraryState::SignedOut>());
    // Without a hub there is no client for the refused address, and the page has to explain the
    // refusal from the configuration alone.
    ASSERT_FALSE(fx.app().hub);
    ui::Actions actions;
    // Lives outside the draw function, which refers to it in each frame.
    const std::optional<std::string> none;
    auto draw = [&](const toolkit::Context& ctx) {
        account::draw_signed_out(launcher::core_view(fx.app()), fx.app().server_info, ctx, none, actions);
    };
    ui.frame_in_window(draw);
    ui.frame_in_window(draw);
    auto button = ui.text_rect("Sign in with Discord");
    ASSERT_TRUE(button);
    ui.mouse_move(button->center());
    ui.frame_in_window(draw);
    ui.frame_in_window(draw);
    // "Off" and "refused" are different sentences; a refused address reported as off would send
    // the user looking for the wrong cause.
    EXPECT_EQ(ui.find_text_containing("is off in your config"), nullptr);
    EXPECT_NE(ui.find_text_containing("social_url (http://social.example.com) was refused"), nullptr);
}

TEST_F(Welcome, SignInButtonsPushTheirActions)
{
    // A loopback address passes as usable over plain http, so the button is enabled with no https
    // server around.
    core.config->social_url = "http://127.0.0.1:8080";
    frames(2, signed_out());
    EXPECT_NE(ui.find_text("New here? Signing in makes your Ovra account."), nullptr);
    EXPECT_TRUE(ui.color_bounds(ui::style::discord));
    click_text("Sign in with Discord", signed_out());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::SignInDiscord>());

    // Emptied so that the next size check counts the second click alone.
    actions.clear();
    click_text("Developer? Sign in with GitLab", signed_out());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::SignInGitLab>());
    // The packed colours are compared whole, so a rounding change of one step in a single channel
    // fails here.
    EXPECT_EQ(account::mix(ui::style::gitlab, ui::style::text, 0.35f), IM_COL32(0xE9, 0x81, 0x71, 255));
}

TEST_F(Welcome, MessageAndContactSupportOnlyWithAMessage)
{
    // The fixture's message starts unset, which is the state after a plain start or a cancelled
    // sign-in.
    frames(2, signed_out());
    EXPECT_EQ(ui.find_text("Contact support"), nullptr);
    EXPECT_FALSE(ui.color_bounds(ui::style::danger));

    // The draw function reads the member again, so setting it is enough for the error and the
    // support link to appear.
    message = "sign-in cancelled";
    frames(2, signed_out());
    const auto* shown = ui.find_text("sign-in cancelled");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->color, ui::style::danger);
    EXPECT_EQ(shown->size, 13);
    const auto* link = ui.find_text("Contact support");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->color, ui::style::accent);
}

// A sign-in whose request failed shows the sentence; the error's own words are in the hover and the mail.
TEST_F(Welcome, ARequestFailureShowsItsSentence)
{
    // Fills in the support address as if it had arrived, so that the mail below has a known
    // recipient.
    server_info.slot->support_email.succeed("desk@ovra.gg");
    // The failure's kind, host and raw words travel in one string behind a prefix. The page has to
    // find the failure in it to show the sentence instead of the raw words.
    message = "reaching Ovra Server: " +
              net::transport_failure_text(net::FailureKind::CannotConnect, "127.0.0.1",
                                          "Failed to connect to 127.0.0.1 port 18081 after 0 ms: Couldn't connect to server");
    frames(2, signed_out());
    const std::string sentence =
        "Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back.";
    const auto* first = ui.find_text_containing("Can't connect to the server 127.0.0.1;");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->color, ui::style::danger);
    // Before the pointer rests on the message, the raw words must not appear anywhere on the page.
    EXPECT_EQ(ui.find_text_containing("Couldn't connect"), nullptr);
    // Three points inside the text's top left corner is on its first line, however long the
    // message is.
    ui.mouse_move(ImVec2(first->pos.x + 3, first->pos.y + 3));
    frames(2, signed_out());
    EXPECT_NE(ui.find_text(sentence), nullptr) << "the tooltip's first line";
    EXPECT_NE(ui.find_text(*message), nullptr) << "the error's own words under it";
    click_text("Contact support", signed_out());
    ASSERT_EQ(actions.size(), 1u);
    // The mail carries the full message with the raw words, not the shortened sentence, so that
    // support sees the cause.
    EXPECT_EQ(actions[0].get<ui::UiAction::OpenLink>()->target,
              help::support_mail("desk@ovra.gg", std::string("Can't sign in"), *message));
}

TEST_F(Welcome, WaitingPageButtons)
{
    // url is still unset, as it is at the start of a sign-in before the authorize page is known.
    frames(2, signing_in());
    EXPECT_NE(ui.find_text("Continue in your browser"), nullptr);
    EXPECT_NE(ui.find_text("You'll come back here automatically."), nullptr);
    EXPECT_EQ(ui.find_text("Open browser again"), nullptr) << "no URL yet";
    // Kept as a value to compare with the layout after the url arrives.
    auto cancel_alone = ui.text_rect("Cancel");
    ASSERT_TRUE(cancel_alone);

    url = "http://127.0.0.1:9/oauth/authorize";
    frames(2, signing_in());
    auto again = ui.text_rect("Open browser again");
    auto cancel = ui.text_rect("Cancel");
    ASSERT_TRUE(again && cancel);
    // The new button takes the spot where Cancel stood alone, and Cancel moves to its right.
    EXPECT_FLOAT_EQ(cancel_alone->min.x, again->min.x) << "the row is placed as if both buttons were there";
    EXPECT_GT(cancel->min.x, again->max.x);

    click_text("Cancel", signing_in());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<ui::UiAction::CancelSignIn>());
}

// The space above the card is a fifth of the content height, with a floor of 24. A display of 100
// leaves 84, whose fifth is 16.8, so 24 applies; one of 736 leaves 720, which gives 144.
TEST_F(Welcome, CardStartsAFifthDownButAtLeast24)
{
    struct Case {
        float height, top_space;
    };
    // The central area is the display less the window's padding on both sides (16 points).
    for (Case c : {Case{100, 24}, Case{736, 144}}) {
        // Stays at -1 if the card's content is never drawn, which matches neither expected value.
        float card_top = -1;
        // A toolkit of its own for each case, since the fixture's display size is not the one
        // under test.
        toolkit::Headless area(toolkit::Headless::Options{ImVec2(800, c.height), std::chrono::milliseconds(16),
                                                           ui::install_fonts});
        area.frame_in_window([&](const toolkit::Context& ctx) {
            float y0 = ImGui::GetCursorScreenPos().y;
            ASSERT_EQ(ImGui::GetContentRegionAvail().y, c.height - 16);
            // The content starts 40 points below the card's top edge. Taking off 40 and the page's
            // own start y0 leaves the space above the card.
            ui::card_page(ctx, [&] { card_top = ImGui::GetCursorScreenPos().y - 40 - y0; });
        });
        EXPECT_FLOAT_EQ(card_top, c.top_space) << c.height;
    }
}

} // namespace

namespace {

// A fresh page with the pointer away from the button: the plain fill, not the hovered one.
TEST_F(Welcome, DiscordButtonIsNotHoveredOnAFreshPage)
{
    // A usable server is needed here, as the disabled button is drawn in the muted fill.
    core.config->social_url = "http://127.0.0.1:8080";
    const ImU32 hovered = ui::colored_button_fill(ui::style::discord, 1.f, false);
    // If both fills were equal, the two checks in the loop would contradict each other.
    ASSERT_NE(hovered, ui::style::discord);
    // Set before the first frame, so that no frame is drawn with the pointer anywhere else.
    ui.mouse_move(ImVec2(4, 4));
    // Each frame is checked, the first included, because a wrong hover could last a single frame
    // and be gone later.
    for (int i = 0; i < 3; ++i) {
        ui.frame_in_window(signed_out());
        SCOPED_TRACE(i);
        EXPECT_TRUE(ui.color_bounds(ui::style::discord));
        EXPECT_FALSE(ui.color_bounds(hovered));
    }
}

// The mail opens through the application's drain, after the frame.
TEST(WelcomeMail, ContactSupportOpensAMailAboutTheFailure)
{
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx()};
    ui::Actions actions;
    std::optional<std::string> message;
    // Gives a new draw function per call, but they all refer to the same locals, so the message
    // set further down is the one drawn.
    const auto signed_out = [&] {
        return [&](const toolkit::Context& ctx) {
            account::draw_signed_out(launcher::core_view(fx.app()), fx.app().server_info, ctx, message, actions);
        };
    };
    const auto frames = [&](int count, const toolkit::Headless::Draw& draw) { frames_in_window(ui, count, draw); };
    const auto click_text = [&](const std::string& text, const toolkit::Headless::Draw& draw) {
        click_text_in(ui, text, draw);
    };
    // The fake programs come first on PATH, so the opener that the drain starts is found there and
    // no real mail program runs. Like the log folder, this has to be in place before the drain is
    // called.
    test::ScopedEnv path("PATH", test::fake_bin_dir().string() + ":" + std::getenv("PATH"));
    test::ScopedEnv log("OVRA_FAKE_LOG", (fx.dir() / "opened").string());
    fx.app().server_info.slot->support_email.succeed("desk@ovra.gg");
    message = "port 47613 is busy";
    frames(2, signed_out());
    click_text("Contact support", signed_out());
    const std::string mail = help::support_mail("desk@ovra.gg", std::string("Can't sign in"), *message);
    // Drawing only asks; the drain opens it.
    ASSERT_EQ(actions.size(), 1u);
    // The pointer is null for another kind of action, hence the check before it is used.
    const auto* open = actions[0].get<ui::UiAction::OpenLink>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->target, mail);
    // The drawing and the click must not have started the opener; the record folder would exist
    // otherwise.
    EXPECT_FALSE(std::filesystem::exists(fx.dir() / "opened"));
    launcher::apply_actions(fx.app(), std::move(actions));
    // A container that was moved from has unspecified contents; clearing gives it a known state
    // again.
    actions.clear();
    // The fake opener's record holds the argument on a line of its own, so the line end also rules
    // out a longer address.
    std::string want = "arg " + mail + "\n";
    std::string record;
    // The opener is a separate process and may write late. Up to 1000 rounds of 5 ms give it about
    // five seconds, and the loop ends at the first record with text in it.
    for (int i = 0; i < 1000 && record.empty(); ++i) {
        if (std::filesystem::exists(fx.dir() / "opened"))
            for (const auto& e : std::filesystem::directory_iterator(fx.dir() / "opened"))
                if (e.path().extension() == ".rec") record = test::read_text(e.path());
        if (record.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // If nothing was recorded, the search in the empty text fails here, so running out of rounds
    // is a failure too.
    EXPECT_NE(record.find(want), std::string::npos) << record.substr(0, 400);
}

} // namespace
