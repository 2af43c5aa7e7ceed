// Both servers stop while the window is in use and come back: what the pages say about it is
// sentences (no libcurl words, no URL with its query), and once a check has succeeded again the
// launcher's update controls and the game page's problem card are back to idle.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;

int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

class ServersDown : public ::testing::Test {
protected:
    // Tall enough that the store's cards are all on screen.
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 1200), std::chrono::milliseconds(16), ui::install_fonts}};
    std::unique_ptr<fakes::FakeGitlab> gitlab;
    std::unique_ptr<fakes::FakeSocial> social;
    int gitlab_port = 0;
    int social_port = 0;
    std::unique_ptr<test::AppFixture> fx;
    std::unique_ptr<test::ScopedEnv> social_env;
    ui::FrameUi own;

    void SetUp() override
    {
        start_servers();
        gitlab_port = port_of(gitlab->url());
        social_port = port_of(social->url());
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(gitlab->url()));
        social_env = std::make_unique<test::ScopedEnv>("OVRA_SOCIAL_URL", social->url());
        // An installed copy of the launcher in a folder of its own, so that it checks for its updates.
        std::filesystem::create_directories(fx->dir() / "bin");
        app().program = fx->dir() / "bin" / "ovra-launcher";
        app().reload_config();
        ASSERT_TRUE(app().hub);
    }
    void TearDown() override
    {
        social_env.reset(); // before the fixture puts back the environment it found
        fx.reset();         // the application's threads end before the servers they talk to
    }

    launcher::LauncherApp& app() { return fx->app(); }

    void start_servers()
    {
        gitlab = std::make_unique<fakes::FakeGitlab>(gitlab_port);
        gitlab->load_sample(OVRA_FAKE_SAMPLE_DIR);
        social = std::make_unique<fakes::FakeSocial>(social_port);
        social->load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        social->set_gitlab(gitlab->url(), "test-token");
    }
    void stop_servers()
    {
        social.reset();
        gitlab.reset();
    }

    // One turn of the window's loop: the frame's work, then the frame.
    void frame()
    {
        app().frame_step(ui.now());
        ui.frame([this](const toolkit::Context& ctx) { test::run_frame(app(), own, ctx); });
    }
    // Frames in real time (the workers talk to the servers) until `done` holds; false after a
    // minute, which only catches what never happens: on a loaded 2-core machine a software frame
    // and each worker's turn can take a good part of a second.
    bool frames_until(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void click(const std::string& text)
    {
        for (int i = 0; i < 3; ++i) frame();
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no \"" << text << "\"";
        ui.mouse_move(rect->center());
        frame();
        ui.mouse_button(0, true);
        frame();
        ui.mouse_button(0, false);
        frame();
        ui.mouse_move(ImVec2(1, 719)); // away: no tooltip stays open over the next look
        for (int i = 0; i < 3; ++i) frame();
    }

    const launcher::LibraryEntry* starfall() const
    {
        for (const auto& e : fx->app().apps)
            if (e.app.id == "starfall") return &e;
        return nullptr;
    }

    // What a page may not draw: libcurl's words, or a URL with its query.
    void expect_sentences_only(const char* where)
    {
        static const std::regex url_with_query(R"(https?://\S*\?)");
        for (const auto& t : ui.texts()) {
            EXPECT_EQ(t.text.find("Failed to connect"), std::string::npos) << where << ": " << t.text;
            EXPECT_EQ(t.text.find("Couldn't connect"), std::string::npos) << where << ": " << t.text;
            EXPECT_FALSE(std::regex_search(t.text, url_with_query)) << where << ": " << t.text;
        }
    }
};

TEST_F(ServersDown, FailuresAreSentencesAndARetryReturnsTheControlsToIdle)
{
    ASSERT_TRUE(frames_until([&] {
        return app().library.is<ui::LibraryState::Ready>() && starfall() && starfall()->builds_loaded;
    }));
    ASSERT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());

    stop_servers();
    click("Store");
    click("⟳"); // Check for updates: the launcher's own and every app's
    ASSERT_TRUE(frames_until([&] {
        return app().launcher_update.is<launcher::LauncherUpdate::Failed>() && starfall()->job.is<launcher::InstallJob::Failed>();
    }));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(ui.find_text("⚠ Launcher can't update"));
    expect_sentences_only("the store");

    click("Starfall");
    ASSERT_TRUE(own.selected);
    const std::string sentence =
        "Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back.";
    const auto* card = ui.find_text(sentence);
    ASSERT_TRUE(card) << "the problem card";
    EXPECT_EQ(card->color, ui::style::danger);
    expect_sentences_only("the game page");
    click("Home");
    expect_sentences_only("home");

    // Back up: the periodic check (quiet) finds the launcher current, and Check for updates
    // clears the app's failure.
    start_servers();
    app().next_check = ui.now();
    ASSERT_TRUE(frames_until([&] { return app().launcher_update.is<launcher::LauncherUpdate::Idle>(); }));
    click("Store");
    click("⟳");
    ASSERT_TRUE(frames_until([&] { return starfall()->job.is<launcher::InstallJob::None>(); }));
    click("Starfall");
    EXPECT_FALSE(ui.find_text(sentence));
    EXPECT_FALSE(ui.color_bounds(ui::style::from_premultiplied(36, 14, 13, 38))) << "no problem card";
    EXPECT_FALSE(ui.find_text("⚠ Launcher can't update"));
    EXPECT_TRUE(app().launcher_update.is<launcher::LauncherUpdate::Idle>());
    expect_sentences_only("the game page, back up");
}

} // namespace
