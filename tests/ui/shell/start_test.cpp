// The program's start against the fake GitLab: its core asks for the catalogue before the window
// exists, a window that cannot open still ends the program cleanly, and the lanes' fetches (art,
// update checks) wait until the first frame is on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/shell/sample_launcher.hpp"

namespace {

using ProgramStart = test::DisplayTest;
using namespace std::chrono_literals;

// A fetch of an app's art or of its builds: what the lanes run.
bool is_lane_fetch(const fakes::LoggedRequest& r)
{
    return r.path.find("/repository/files/") != std::string::npos || r.path.find("/packages") != std::string::npos;
}

// Mesa then offers no GL 3.3 core context: SDL makes the window, the GL context fails.
constexpr const char* no_gl_context = "MESA_GL_VERSION_OVERRIDE=3.0";

// The catalogue's request reached the fake although no window ever opened (so it went out before
// one could), and the program ended with the window's error while the fake still held its reply:
// the core made before the window ends with the failed window, a request on its way or not.
TEST_F(ProgramStart, TheCoreAsksForTheCatalogueBeforeTheWindowAndEndsWhenTheWindowCannotOpen)
{
    if (IsSkipped()) return;
    fakes::FakeGitlab gitlab;
    gitlab.load_sample(OVRA_FAKE_SAMPLE_DIR);
    gitlab.require_token("demo-token");
    auto held = std::make_shared<fakes::Hold>();
    gitlab.script("GET", "/api/v4/groups/ovra/projects", fakes::held_reply(held));

    test::TempDir dir;
    test::write_text(dir / "config.toml", test::sample_config(gitlab, dir));
    const test::RunResult run = test::run_program(test::launcher_exe(), {},
                                                  {std::string("DISPLAY=") + test::virtual_display(),
                                                   "HOME=" + dir.path().string(),
                                                   "OVRA_LAUNCHER_CONFIG=" + (dir / "config.toml").string(),
                                                   "OVRA_LAUNCHER_DATA=" + (dir / "data").string(),
                                                   "OVRA_SOCIAL_URL=", no_gl_context, "ASAN_OPTIONS=detect_leaks=0"},
                                                  120);
    held->release();

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Error: "), std::string::npos) << run.err;
    const std::vector<fakes::LoggedRequest> requests = gitlab.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const fakes::LoggedRequest& r) {
        return r.method == "GET" && r.path == "/api/v4/groups/ovra/projects";
    })) << "the catalogue was not asked for";
}

// The catalogue comes at once, and the unseen frames that lay out Home already hold it; the art
// and update checks it starts are fetched only once a frame was on screen (the frame log has its
// first line), and then all of them are.
TEST_F(ProgramStart, TheLanesFetchNothingBeforeTheFirstFrameIsOnScreen)
{
    if (IsSkipped()) return;
    fakes::FakeGitlab gitlab;
    gitlab.load_sample(OVRA_FAKE_SAMPLE_DIR);
    gitlab.require_token("demo-token");
    test::TempDir dir;
    const auto frames = dir / "frames.log";
    platform::Command cmd = test::sample_launcher(gitlab, dir);
    cmd.env("OVRA_FRAME_LOG", frames.string())
        .env("ASAN_OPTIONS", "detect_leaks=0")
        .stdout_null()
        .stderr_null();
    auto child = cmd.spawn();
    ASSERT_TRUE(child) << child.error().to_string();

    // The first lane fetch the fake sees, and what the frame log held by then.
    bool fetched = false;
    std::string log_then;
    for (int i = 0; i < 1200 && !fetched && !child->try_wait(); ++i) {
        const auto requests = gitlab.requests();
        fetched = std::any_of(requests.begin(), requests.end(), is_lane_fetch);
        if (fetched) {
            std::ifstream in(frames);
            std::getline(in, log_then);
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    // The held update checks all run then: those of the sample group's three live apps.
    const std::vector<std::string> apps = {"ovra%2Fnightly-runner", "ovra%2Ftools%2Fpixel-forge", "ovra%2Fstarfall"};
    auto checked = [&] {
        const auto requests = gitlab.requests();
        return std::all_of(apps.begin(), apps.end(), [&](const std::string& app) {
            return std::any_of(requests.begin(), requests.end(), [&](const fakes::LoggedRequest& r) {
                return r.path == "/api/v4/projects/" + app + "/packages";
            });
        });
    };
    for (int i = 0; i < 1200 && !checked(); ++i) std::this_thread::sleep_for(50ms);
    const bool alive = !child->try_wait().has_value();
    ::kill(child->pid(), SIGTERM);
    const auto status = child->wait();

    ASSERT_TRUE(fetched) << "no art or update check reached the fake";
    EXPECT_FALSE(log_then.empty()) << "a lane fetched before the first frame was on screen";
    std::string fetches;
    for (const fakes::LoggedRequest& r : gitlab.requests())
        if (is_lane_fetch(r)) fetches += "\n  " + r.target();
    EXPECT_TRUE(checked()) << "the held update checks did not all run; the lanes fetched:" << fetches;
    EXPECT_TRUE(alive);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

} // namespace
