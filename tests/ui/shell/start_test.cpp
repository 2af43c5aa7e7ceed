// The program's start against the fake GitLab: its core asks for the catalogue before the window
// exists, and a window that cannot open still ends the program cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_gitlab.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"

namespace {

using ProgramStart = test::DisplayTest;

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
    test::write_text(dir / "config.toml", "gitlab_url = \"" + gitlab.url() + "\"\ngroup = \"ovra\"\n"
                                          "token = \"demo-token\"\ninstall_dir = \"" + (dir / "games").string() +
                                          "\"\nsocial_url = \"\"\n");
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

} // namespace
