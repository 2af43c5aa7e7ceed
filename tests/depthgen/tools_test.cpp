#include <gtest/gtest.h>

#include <sys/stat.h>

#include "depthgen/fixture.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/tools.hpp"
#include "util/overload.hpp"

namespace depthgen {
void PrintTo(const DepthStatus& status, std::ostream* os)
{
    std::visit(util::Overload{
                   [&](const DepthStatus::NotInstalled&) { *os << "NotInstalled"; },
                   [&](const DepthStatus::Installing& s) {
                       *os << "Installing{" << s.step << ", " << s.text << ", " << s.last_line << "}";
                   },
                   [&](const DepthStatus::Installed&) { *os << "Installed"; },
                   [&](const DepthStatus::Failed& s) { *os << "Failed{" << s.message << "}"; },
               },
               status.state);
}
} // namespace depthgen

namespace {

namespace fs = std::filesystem;
using depthgen::DepthStatus;
using depthgen::DepthTools;
using depthgen::DepthToolsOp;
using depthtest::wait_until;

const std::string kPackagesLine = "pip install --progress-bar off torch==2.5.1 transformers==4.46.3 pillow==11.0.0 "
                                  "numpy==2.1.3 opencv-python-headless==4.10.0.84";
const std::string kModelProgram = "from transformers import pipeline; pipeline('depth-estimation', "
                                  "model='depth-anything/Depth-Anything-V2-Small-hf', revision='main')";

DepthStatus installing(int step, std::string line = "")
{
    return DepthStatus{DepthStatus::Installing{step, depthgen::kStepTexts[step - 1], std::move(line)}};
}

bool ended(const DepthTools& tools) { return wait_until([&] { return !tools.setup_running(); }); }

// The setup has reached its package install and shown that command's output line.
bool at_step_two(const DepthTools& tools)
{
    return wait_until([&] {
        auto s = tools.status();
        auto* i = std::get_if<DepthStatus::Installing>(&s.state);
        return i && i->step == 2 && !i->last_line.empty();
    });
}

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST(DepthPaths, FoldersFollowHomeAndTheirVariables)
{
    depthtest::World w;
    const fs::path cache = w.home / ".cache" / "ovra-launcher";
    EXPECT_EQ(depthgen::cache_dir(), cache);
    EXPECT_EQ(depthgen::venv_dir(), cache / "depth-venv");
    EXPECT_EQ(depthgen::hf_home(), cache / "huggingface");
    EXPECT_EQ(depthgen::ready_marker(), cache / "depth-venv" / ".ready");
    EXPECT_EQ(depthgen::venv_python(), cache / "depth-venv" / "bin" / "python");
    EXPECT_EQ(depthgen::venv_pip(), cache / "depth-venv" / "bin" / "pip");
    EXPECT_TRUE(depthgen::venv_is_default());
    EXPECT_TRUE(depthgen::hf_home_is_default());

    test::ScopedEnv venv{"OVRA_DEPTH_VENV", "/opt/venv"};
    test::ScopedEnv hf{"HF_HOME", "/opt/models"};
    EXPECT_EQ(depthgen::venv_dir(), fs::path("/opt/venv"));
    EXPECT_EQ(depthgen::ready_marker(), fs::path("/opt/venv/.ready"));
    EXPECT_EQ(depthgen::hf_home(), fs::path("/opt/models"));
    EXPECT_FALSE(depthgen::venv_is_default());
    EXPECT_FALSE(depthgen::hf_home_is_default());
}

TEST(DepthPaths, ReadyMarkerMustHoldTwo)
{
    depthtest::World w;
    struct Case {
        std::optional<std::string> content;
        bool ready;
    };
    const Case cases[] = {{"2", true}, {"2\n", true}, {" 2 \r\n", true}, {"1", false},
                          {"", false},  {"22", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        fs::remove_all(depthgen::venv_dir());
        if (c.content) {
            fs::create_directories(depthgen::venv_dir());
            test::write_text(depthgen::ready_marker(), *c.content);
        }
        EXPECT_EQ(depthgen::tools_ready(), c.ready) << c.content.value_or("(none)");
        EXPECT_EQ(DepthTools::create().status().is<DepthStatus::Installed>(), c.ready) << c.content.value_or("(none)");
    }
}

TEST(DepthPaths, PythonIsLookedForOnPathFirst)
{
    depthtest::World w;
    const fs::path a = w.dir / "a", b = w.dir / "b", apps = w.dir / "WindowsApps", folder = w.dir / "folder";
    for (const auto& d : {a, b, apps, folder}) fs::create_directories(d);
    test::write_text(b / "python.exe", "");
    test::write_text(apps / "python.exe", "");
    fs::create_directories(folder / "python3"); // a folder, not an interpreter
    fs::create_symlink(b / "python.exe", a / "python3");

    struct Case {
        std::string path;
        fs::path found;
    };
    const Case cases[] = {
        {folder.string() + ":" + apps.string() + ":" + b.string(), b / "python.exe"},
        {a.string() + ":" + b.string(), a / "python3"}, // a link to a regular file counts
        {w.bin.string() + ":/usr/bin", w.bin / "python3"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv path{"PATH", c.path};
        EXPECT_EQ(depthgen::find_python(), std::optional<fs::path>(c.found)) << c.path;
    }
    // Past PATH only the fixed places are left.
    test::ScopedEnv path{"PATH", std::nullopt};
    auto fixed = depthgen::find_python();
    if (fixed) {
        EXPECT_TRUE(*fixed == "/opt/homebrew/bin/python3" || *fixed == "/usr/local/bin/python3" ||
                    *fixed == "/usr/bin/python3") << *fixed;
    }
}

TEST(DepthPaths, DirSizeCountsRegularFilesOnly)
{
    depthtest::World w;
    const fs::path root = w.dir / "sized";
    fs::create_directories(root / "sub" / "deeper");
    test::write_text(root / "a", std::string(10, 'a'));
    test::write_text(root / "sub" / "b", std::string(100, 'b'));
    test::write_text(root / "sub" / "deeper" / "c", std::string(1000, 'c'));
    test::write_text(w.dir / "outside", std::string(5000, 'o'));
    fs::create_symlink(w.dir / "outside", root / "link-to-file");
    fs::create_directory_symlink(w.dir.path(), root / "sub" / "link-to-folder");
    EXPECT_EQ(depthgen::dir_size(root), 1110u);
    EXPECT_EQ(depthgen::dir_size(w.dir / "missing"), 0u);
}

TEST(DepthSetup, RunsItsStepsInOrderAndMarksTheToolsReady)
{
    depthtest::World w;
    DepthTools tools = DepthTools::create();
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_EQ(tools.disk_usage(), std::nullopt);

    tools.perform(DepthToolsOp::Install, {});
    // Shown at once, before the setup thread has done anything.
    EXPECT_TRUE(tools.status().is<DepthStatus::Installing>());
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
    EXPECT_EQ(test::read_text(depthgen::ready_marker()), "2");

    const fs::path venv = depthgen::venv_dir();
    // Only the model download gets HF_HOME from the launcher: the default model cache here.
    EXPECT_EQ(w.log_lines(), (std::vector<std::string>{
                                 "python3 -m venv " + venv.string(),
                                 "pip install --upgrade pip==24.3.1",
                                 kPackagesLine,
                                 "python -c " + kModelProgram + " HF_HOME=" + depthgen::hf_home().string(),
                             }));
    ASSERT_TRUE(wait_until([&] { return tools.disk_usage().has_value(); }));
    EXPECT_EQ(*tools.disk_usage(), depthgen::dir_size(venv) + depthgen::dir_size(depthgen::hf_home()));
    EXPECT_GT(*tools.disk_usage(), 0u);

    // A second Install of installed tools does nothing.
    tools.perform(DepthToolsOp::Install, {});
    EXPECT_FALSE(tools.setup_running());
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
}

TEST(DepthSetup, ShowsTheLatestOutputLineAndIgnoresASecondInstall)
{
    depthtest::World w;
    test::ScopedEnv gate{"FAKE_PIP_GATE", (w.dir / "gate").string()};
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(at_step_two(tools));
    // A 300-character line shows its first 120; the blank line after it changes nothing.
    EXPECT_EQ(tools.status(), installing(2, std::string(120, 'x')));

    tools.perform(DepthToolsOp::Install, {});
    EXPECT_EQ(tools.status(), installing(2, std::string(120, 'x')));

    test::write_text(w.dir / "gate", "");
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
    EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 1u);
}

TEST(DepthSetup, FailuresEndTheSetupWithTheirReason)
{
    depthtest::World w;
    {
        test::ScopedEnv fail{"FAKE_PIP_FAIL", "1"};
        DepthTools tools = DepthTools::create();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools));
        EXPECT_EQ(tools.status(),
                  DepthStatus{DepthStatus::Failed{"\"" + depthgen::venv_pip().string() +
                                                  "\" failed: pip error 5\npip error 6\npip error 7\npip error 8\n"
                                                  "pip error 9\npip error 10"}});
        EXPECT_FALSE(fs::exists(depthgen::ready_marker()));
        EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);

        // Install after a failure runs every step again.
        tools.perform(DepthToolsOp::Install, {});
        EXPECT_TRUE(tools.status().is<DepthStatus::Installing>());
        ASSERT_TRUE(ended(tools));
        EXPECT_TRUE(tools.status().is<DepthStatus::Failed>());
        EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 2u);
    }
    // An interpreter that can't be started.
    ::chmod((w.bin / "python3").c_str(), 0644);
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(),
              DepthStatus{DepthStatus::Failed{"starting \"" + (w.bin / "python3").string() + "\": Permission denied (os error 13)"}});
}

TEST(DepthSetup, CancelKillsTheRunningCommandAndStartsNoFurtherStep)
{
    depthtest::World w;
    test::ScopedEnv gate{"FAKE_PIP_GATE", (w.dir / "never").string()};
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(at_step_two(tools));

    tools.perform(DepthToolsOp::Cancel, {});
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    // The installer's waiting helpers went with it, so its pipes closed and the setup ended.
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_FALSE(fs::exists(depthgen::ready_marker()));
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);

    // Cancel with nothing running (here from a failure) still shows not installed.
    tools.set_status(DepthStatus{DepthStatus::Failed{"earlier"}}, {});
    tools.perform(DepthToolsOp::Cancel, {});
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
}

TEST(DepthSetup, InstallWaitsUntilACancelledSetupHasEnded)
{
    depthtest::World w;
    test::ScopedEnv gate{"FAKE_PIP_GATE", (w.dir / "never").string()};
    test::ScopedEnv hold{"FAKE_PIP_HOLD", (w.dir / "release").string()};
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(at_step_two(tools));
    tools.perform(DepthToolsOp::Cancel, {});

    // A helper outside the installer's process group still holds its output open: the
    // cancelled setup has not ended, and a new Install must not run beside it.
    EXPECT_TRUE(tools.setup_running());
    tools.perform(DepthToolsOp::Install, {});
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});

    test::write_text(w.dir / "release", "");
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_FALSE(fs::exists(depthgen::ready_marker()));
    EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 1u);
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);

    // Once it has ended, Install starts afresh.
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(at_step_two(tools));
    EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 2u);
    tools.perform(DepthToolsOp::Cancel, {});
    ASSERT_TRUE(ended(tools));
}

TEST(DepthSetup, RemoveDeletesOnlyWhatTheLauncherMade)
{
    struct Case {
        std::string name;
        bool named_venv_exists; // OVRA_DEPTH_VENV names a folder that was there before the setup
        bool named_venv;        // OVRA_DEPTH_VENV is set at all
        bool named_hf;          // HF_HOME is set
        bool venv_removed;
    };
    const Case cases[] = {
        {"default folders", false, false, false, true},
        {"a folder the setup made where OVRA_DEPTH_VENV points", false, true, true, true},
        {"the user's own folder OVRA_DEPTH_VENV names", true, true, true, false},
    };
    for (const auto& c : cases) {
        depthtest::World w;
        std::optional<test::ScopedEnv> venv_env, hf_env;
        const fs::path named = w.dir / "named-venv";
        if (c.named_venv) venv_env.emplace("OVRA_DEPTH_VENV", named.string());
        if (c.named_hf) hf_env.emplace("HF_HOME", (w.dir / "models").string());
        if (c.named_venv_exists) test::write_text((fs::create_directories(named), named / "notes.txt"), "mine");

        DepthTools tools = DepthTools::create();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools)) << c.name;
        ASSERT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}}) << c.name;
        fs::create_directories(depthgen::hf_home());
        test::write_text(depthgen::hf_home() / "model.bin", "weights");
        ASSERT_TRUE(wait_until([&] { return tools.disk_usage().has_value(); })) << c.name;

        tools.perform(DepthToolsOp::Remove, {});
        EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}}) << c.name;
        EXPECT_EQ(tools.disk_usage(), std::nullopt) << c.name;
        EXPECT_EQ(!fs::exists(depthgen::venv_dir()), c.venv_removed) << c.name;
        EXPECT_FALSE(depthgen::tools_ready()) << c.name;
        EXPECT_EQ(fs::exists(depthgen::hf_home() / "model.bin"), c.named_hf) << c.name;
        if (c.named_venv_exists) {
            EXPECT_EQ(test::read_text(named / "notes.txt"), "mine");
        }
        EXPECT_FALSE(DepthTools::create().status().is<DepthStatus::Installed>()) << c.name;
    }
}

TEST(DepthSetup, RemoveCancelsARunningSetupAndIsQuietWithNothingInstalled)
{
    depthtest::World w;
    DepthTools idle = DepthTools::create();
    idle.perform(DepthToolsOp::Remove, {});
    EXPECT_EQ(idle.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_EQ(idle.disk_usage(), std::nullopt);

    test::ScopedEnv gate{"FAKE_PIP_GATE", (w.dir / "never").string()};
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    ASSERT_TRUE(at_step_two(tools));
    tools.perform(DepthToolsOp::Remove, {});
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_FALSE(fs::exists(depthgen::venv_dir()));
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);
}

} // namespace
