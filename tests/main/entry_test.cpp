/*
 * Checks how the developer name is read from the environment and how the built launcher answers
 * its command line. The name cases call the launcher's functions inside the test process, while
 * the others start the program and judge it by its exit status, its two output streams and the
 * files it leaves behind. The case tables are plain data walked by one loop, so a new case is a
 * new row. The started programs get files and settings from a temporary directory made for the
 * test.
 */
#include <gtest/gtest.h>

#include "main/dev_user.hpp"
#include "main/entry.hpp"
#include "support/test_support.hpp"

namespace {

TEST(DevUser, AcceptsOnlyPlainLowerCaseNames)
{
    struct Case { std::optional<std::string> env; std::optional<std::string> user; };
    // Blanks around the name are trimmed before it is judged. The length limit lies between the
    // rows of 32 and 33 characters, and one bad character refuses the whole name rather than being
    // dropped.
    const Case cases[] = {
        {"ann", "ann"},
        {"  ann_2-b \t", "ann_2-b"},
        {"Ann", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::string(32, 'a'), std::string(32, 'a')},
        {std::string(33, 'a'), std::nullopt},
        {"ann smith", std::nullopt},
        {"änn", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env{"OVRA_DEV_USER", c.env};
        EXPECT_EQ(launcher::dev_user(), c.user) << c.env.value_or("(unset)");
    }
    EXPECT_EQ(launcher::window_title(std::nullopt), "Ovra Launcher");
    EXPECT_EQ(launcher::window_title("ann"), "Ovra Launcher (ann, dev)");
}

// The built program, run as a user would: commands never open the window, and without a
// display the window start fails with a sentence and status 1.
TEST(Entry, DispatchTable)
{
    test::TempDir dir;
    // The rows that expect "not signed in" rely on no token reaching the program. The no-venv
    // folder is never created, which the art-3d row needs.
    std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "GITLAB_TOKEN", "OVRA_SOCIAL_URL=",
                                    "OVRA_LAUNCHER_CONFIG=" + (dir / "config.toml").string(),
                                    "OVRA_LAUNCHER_DATA=" + (dir / "data").string(),
                                    "OVRA_DEPTH_VENV=" + (dir / "no-venv").string()};
    struct Case {
        std::vector<std::string> args;
        int status;
        // An empty prefix matches any output, so a row that leaves it empty checks nothing about
        // that stream.
        std::string out_prefix;
        std::string err_prefix;
    };
    // A lower-case "error: " comes from a command that refused its arguments, a capital "Error: "
    // from the window start. "Versions" and "versions-x" reach the window start because a command
    // must match exactly, while --check is found behind an unknown word too.
    const Case cases[] = {
        {{"pad-probe", "--watch", "--rumble"}, 0, "pad-probe", ""},
        {{"versions", "--check"}, 0, "", "not signed in: open the launcher and sign in, or set GITLAB_TOKEN\n"},
        {{"publish", "x"}, 1, "", "error: x isn't a build the launcher can install"},
        {{"release"}, 1, "", "error: usage: ovra-launcher release <version>"},
        {{"art-3d", "--dry-run"}, 1, "",
         "error: the 3D depth tools aren't installed: install them from an app's settings first\n"},
        // listen and announce run until interrupted (tests/presence runs them in the test
        // network); here only usage errors, which end before any socket is opened.
        {{"announce"}, 1, "", "error: usage: ovra-launcher announce <app-id> [--host <join>] [--user <name>]\n"},
        {{"announce", "app", "--port", "1"}, 1, "", "error: usage: ovra-launcher announce"},
        {{"foo", "--check"}, 0, "", "not signed in: open the launcher and sign in, or set GITLAB_TOKEN\n"},
        {{"--check", "--big-picture"}, 0, "", "not signed in: "},
        {{"Versions"}, 1, "", "Error: "},
        {{"versions-x"}, 1, "", "Error: "},
        {{}, 1, "", "Error: "},
        {{"foo", "--big-picture", "bar"}, 1, "", "Error: "},
    };
    for (const auto& c : cases) {
        auto r = test::run_program(test::launcher_exe(), c.args, env);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out_prefix)) << label << ": " << r.out;
        EXPECT_TRUE(r.err.starts_with(c.err_prefix)) << label << ": " << r.err;
        EXPECT_EQ(r.err.find("not available"), std::string::npos) << label << ": every command does its work";
    }
    auto probe = test::run_program(test::launcher_exe(), {"pad-probe"}, env);
    EXPECT_TRUE(probe.out.starts_with("pad-probe: pads are read from /dev/input/js0 to /dev/input/js3, with names "
                                      "and vendor ids from /sys/class/input.\n")) << probe.out;
    // Then one line per pad, or that none was found.
    EXPECT_TRUE(probe.out.ends_with("\nno pad found\n") || probe.out.find("\njs") != std::string::npos) << probe.out;
}

TEST(Entry, RemovesTheOldCopyBesideTheProgram)
{
    test::TempDir dir;
    auto exe = dir / "ovra-launcher";
    // The clean-up looks beside the running program, so a copy is started from the temporary
    // directory.
    std::filesystem::copy_file(test::launcher_exe(), exe);
    test::write_text(dir / ".ovra-launcher-old", "old program");
    auto r = test::run_program(exe, {"pad-probe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / ".ovra-launcher-old"));

    // A development build (a folder named target) is left alone.
    std::filesystem::create_directories(dir / "target" / "debug");
    auto dev_exe = dir / "target" / "debug" / "ovra-launcher";
    std::filesystem::copy_file(test::launcher_exe(), dev_exe);
    test::write_text(dir / "target" / "debug" / ".ovra-launcher-old", "old program");
    // Same command and same leftover file as above: only the folder differs, so the path alone
    // decides that the file stays.
    EXPECT_EQ(test::run_program(dev_exe, {"pad-probe"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "target" / "debug" / ".ovra-launcher-old"));
}

} // namespace
