#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/app_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"

namespace {

// Looks every 50 ms until `done` holds; false after `limit`, which only catches what never
// happens: on a loaded 2-core machine the program's start and first frames take many seconds.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The real program in a real window on the test process's own virtual display.
class WindowSmoke : public test::DisplayTest {
protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        if (IsSkipped()) return;
        display_ = test::virtual_display();
    }

    std::string xdotool(const std::vector<std::string>& args)
    {
        auto out = platform::Command("xdotool").args(args).env("DISPLAY", display_).stderr_null().output();
        return out ? out->out : std::string();
    }

    struct Seen {
        std::string name;
        std::string geometry;
    };

    // Starts the launcher, waits for its window, reads its title and size, then ends it.
    Seen open_window(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env)
    {
        test::TempDir dir;
        platform::Command cmd(test::launcher_exe().string());
        cmd.args(args).env("DISPLAY", display_).env("OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string())
            .env("OVRA_LAUNCHER_DATA", (dir / "data").string()).stdout_null();
        for (const auto& [k, v] : env) cmd.env(k, v);
        auto child = cmd.spawn();
        EXPECT_TRUE(child);
        if (!child) return {};
        std::string pid = std::to_string(child->pid());
        std::string window;
        eventually([&] {
            window = xdotool({"search", "--onlyvisible", "--pid", pid});
            return !window.empty();
        });
        Seen seen;
        if (!window.empty()) {
            window = window.substr(0, window.find('\n'));
            seen.name = xdotool({"getwindowname", window});
            seen.geometry = xdotool({"getwindowgeometry", window});
        }
        ::kill(child->pid(), SIGTERM);
        auto status = child->wait();
        EXPECT_TRUE(status && *status == 0) << "the launcher did not end cleanly on SIGTERM";
        return seen;
    }

    std::string display_;
};

TEST_F(WindowSmoke, OpensTheLauncherWindow)
{
    auto seen = open_window({}, {});
    EXPECT_EQ(seen.name, "Ovra Launcher\n");
    EXPECT_NE(seen.geometry.find("Geometry: 1180x720"), std::string::npos) << seen.geometry;
}

TEST_F(WindowSmoke, DevelopmentIdentityInTheTitle)
{
    auto seen = open_window({"foo"}, {{"OVRA_DEV_USER", " ann "}, {"OVRA_SOCIAL_URL", "http://localhost:8787"}});
    EXPECT_EQ(seen.name, "Ovra Launcher (ann, dev)\n");
}

TEST_F(WindowSmoke, BigPictureStartsFullScreen)
{
    auto seen = open_window({"foo", "--big-picture", "bar"}, {});
    EXPECT_NE(seen.geometry.find("Geometry: 1600x1000"), std::string::npos) << seen.geometry;
}

// Two clicks at two places in a row both land where the pointer was moved. Without a window manager
// the pointer position X reports while the window has focus lags behind the motion events; the
// second click used to land where the first one was.
TEST_F(WindowSmoke, ClicksLandWhereThePointerMoved)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/starfall", {{"name", "Starfall"}, {"topics", {"game"}}}));
    test::TempDir dir;
    test::write_text(dir / "config.toml", test::token_config(gitlab.url()) + "install_dir = \"" +
                                              (dir / "games").string() + "\"\n");
    platform::Command cmd(test::launcher_exe().string());
    cmd.env("DISPLAY", display_).env("OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string())
        .env("OVRA_LAUNCHER_DATA", (dir / "data").string()).env("OVRA_SOCIAL_URL", "").stdout_null();
    auto child = cmd.spawn();
    ASSERT_TRUE(child);
    const std::string pid = std::to_string(child->pid());
    std::string window;
    eventually([&] {
        window = xdotool({"search", "--onlyvisible", "--pid", pid});
        return !window.empty();
    });
    if (window.empty()) ::kill(child->pid(), SIGTERM);
    ASSERT_FALSE(window.empty());
    window = window.substr(0, window.find('\n'));
    // The library is on screen once the catalogue was listed and a few frames have passed.
    auto listed = [&] {
        for (const auto& r : gitlab.requests())
            if (r.path.find("/groups/") != std::string::npos) return true;
        return false;
    };
    eventually(listed);
    // The waits are generous: on a loaded machine a software-rendered frame can take a good part of
    // a second, and each step needs the frame after the event before the next event comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    auto click = [&](int x, int y) {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xdotool({"mouseup", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    };
    click(75, 35);   // the side panel's "Settings" row opens the menu
    click(296, 456); // its "Share what I'm playing on the network" switch
    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(dir / "data" / "state.json", ec))
            saved = test::read_text(dir / "data" / "state.json").find("\"hide_presence\": true") != std::string::npos;
        if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child->pid(), SIGTERM);
    (void)child->wait();
    EXPECT_TRUE(saved) << "the switch was not flipped: the second click landed elsewhere";
}

// The test process's X server serves client after client, each ending its connection, and holds no
// socket file: the files in /tmp/.X11-unix are shared with every network namespace, where a server
// of another test run can take the same display number and remove our file as it ends (after that,
// the first client following a reset waited forever for its setup reply).
TEST(OwnDisplay, ServesClientAfterClientOnItsAbstractSocketOnly)
{
    test::OwnDisplay display(320, 200);
    if (!display) GTEST_SKIP() << "no Xvfb";
    const std::string number = display.name().substr(1);
    std::vector<std::string> listening;
    std::istringstream sockets(test::read_text("/proc/net/unix")); // this network namespace's
    for (std::string line; std::getline(sockets, line);)
        if (line.ends_with("/tmp/.X11-unix/X" + number)) listening.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(listening, std::vector<std::string>{"@/tmp/.X11-unix/X" + number});
    for (int client = 1; client <= 3; ++client) {
        auto seen = test::run_program("/usr/bin/xdotool", {"getdisplaygeometry"}, {"DISPLAY=" + display.name()}, 60);
        EXPECT_EQ(seen.status, 0) << "client " << client << ": " << seen.err;
        EXPECT_EQ(seen.out, "320 200\n") << "client " << client;
    }
}

} // namespace
