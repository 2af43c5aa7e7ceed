#include <gtest/gtest.h>

#include <sys/stat.h>

#include "depthgen/fixture.hpp"
#include "depthgen/model.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/tools.hpp"
#include "util/crypto.hpp"
#include "util/overload.hpp"

namespace depthgen {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// DepthStatus. It makes a failed comparison show the step, text and last line, or the failure
// message.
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

// Commands are compared in the form the log keeps them: arguments joined by spaces, without shell
// quoting. That is why the program after -c looks unquoted here.
const std::string kVersionLine = "python3 -c import sys; print('%d.%d' % sys.version_info[:2])";
const std::string kPackages = "torch==2.5.1+cpu transformers==4.46.3 pillow==11.0.0 numpy==2.1.3 "
                              "opencv-python-headless==4.10.0.84";
// The model folder arrives as sys.argv[1], so in the log the folder path follows this text
// directly. load_line() relies on that order.
const std::string kLoadProgram = "import sys; from transformers import pipeline; pipeline('depth-estimation', "
                                 "model=sys.argv[1])";
// Every package the five pull in, at one version.
const std::string kConstraints = "certifi==2024.8.30\ncharset-normalizer==3.4.0\nfilelock==3.16.1\nfsspec==2024.10.0\n"
                                 "huggingface-hub==0.26.2\nidna==3.10\njinja2==3.1.4\nmarkupsafe==3.0.2\nmpmath==1.3.0\n"
                                 "networkx==3.4.2\npackaging==24.2\npyyaml==6.0.2\nregex==2024.11.6\nrequests==2.32.3\n"
                                 "safetensors==0.4.5\nsetuptools==75.3.0\nsympy==1.13.1\ntokenizers==0.20.3\n"
                                 "tqdm==4.67.1\ntyping-extensions==4.12.2\nurllib3==2.2.3\n";
// Server path that every model file name is appended to. It serves both for the requests the
// server recorded and for the URL inside the 404 message.
const std::string kModelPath = "/depth-anything/Depth-Anything-V2-Small-hf/resolve/5426e4f0f36572d16453bbda7a8389317b1bef99/";

// A function and not a constant, because the constraints path is asked for at call time, when the
// test's World exists. A namespace-level constant would be computed before any test had set its
// folders.
std::string packages_line()
{
    return "pip install --progress-bar off --extra-index-url https://download.pytorch.org/whl/cpu --constraint " +
           depthgen::constraints_file().string() + " " + kPackages;
}

// Besides the arguments, the expected line ends with the environment the load is given. HF_HOME is
// spelled out from hf_home(), so this must be called under the same variables as the setup it is
// compared with.
std::string load_line()
{
    return "python -c " + kLoadProgram + " " + depthgen::model_dir().string() + " HF_HOME=" +
           depthgen::hf_home().string() + " HF_HUB_OFFLINE=1 TRANSFORMERS_OFFLINE=1";
}

// Steps count from 1 while kStepTexts counts from 0, so installing(2) takes kStepTexts[1]. A step
// of 0 would read before the array.
DepthStatus installing(int step, std::string line = "")
{
    return DepthStatus{DepthStatus::Installing{step, depthgen::kStepTexts[step - 1], std::move(line)}};
}

// Waits for the setup itself to end, not for a status. The two differ after a cancel: the status
// says NotInstalled at once, while the setup may still be winding down and blocking a new Install.
bool ended(const DepthTools& tools) { return wait_until([&] { return !tools.setup_running(); }); }

// The setup has reached its package install and shown that command's output line.
bool at_step_two(const DepthTools& tools)
{
    return wait_until([&] {
        // Kept in a local so that the pointer from get_if stays valid while the setup thread goes
        // on changing the status.
        auto s = tools.status();
        auto* i = std::get_if<DepthStatus::Installing>(&s.state);
        // Step 2 alone is not enough: it can be entered before the command has printed anything. A
        // non-empty line proves that pip is running and its output is being read.
        return i && i->step == 2 && !i->last_line.empty();
    });
}

// The exact prefix matters. "python -c" counts runs of the environment's interpreter, which load
// the model, and does not match the version question, which starts with "python3 -c".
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

    // Set after the defaults were checked in the same process, so the expectations below also show
    // that the paths are worked out on each call and not remembered from the first one.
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
        // With no value, neither the marker nor the environment folder exists, which is different
        // from an empty marker file.
        std::optional<std::string> content;
        bool ready;
    };
    // Surrounding blanks and line ends are ignored, but the rest must be exactly "2". So " 2 \r\n"
    // passes, while "22" fails although it begins with the right digit.
    const Case cases[] = {{"2", true}, {"2\n", true}, {" 2 \r\n", true}, {"1", false},
                          {"", false},  {"22", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        // Each case starts without the folder. Otherwise the last case, which writes nothing,
        // would find the marker left by the one before it.
        fs::remove_all(depthgen::venv_dir());
        if (c.content) {
            fs::create_directories(depthgen::venv_dir());
            test::write_text(depthgen::ready_marker(), *c.content);
        }
        EXPECT_EQ(depthgen::tools_ready(), c.ready) << c.content.value_or("(none)");
        // A new DepthTools takes its first status from the marker on disk, so both questions must
        // give the same answer.
        EXPECT_EQ(DepthTools::create().status().is<DepthStatus::Installed>(), c.ready) << c.content.value_or("(none)");
    }
}

TEST(DepthPaths, PythonIsLookedForOnPathFirst)
{
    depthtest::World w;
    // Each folder holds one kind of candidate: a has a link, b a plain python.exe, WindowsApps a
    // python.exe that must be passed over, and folder a directory that merely has the right name.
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
    // In the first case the search passes folder, where python3 is a directory, then WindowsApps,
    // and settles on b's python.exe. In the second, a comes before b and the link's own path is
    // returned, not the target it resolves to.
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
    // The result depends on the machine running the test, so finding nothing is accepted. If
    // something is found, it must be one of the three fixed places.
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
    // The sizes 10, 100 and 1000 add up to 1110, so a wrong total tells which file was missed.
    // Following the file link would add 5000.
    test::write_text(root / "a", std::string(10, 'a'));
    test::write_text(root / "sub" / "b", std::string(100, 'b'));
    test::write_text(root / "sub" / "deeper" / "c", std::string(1000, 'c'));
    test::write_text(w.dir / "outside", std::string(5000, 'o'));
    fs::create_symlink(w.dir / "outside", root / "link-to-file");
    // This link points to a folder that contains root itself. Following it would count the same
    // files again and could go round without end.
    fs::create_directory_symlink(w.dir.path(), root / "sub" / "link-to-folder");
    EXPECT_EQ(depthgen::dir_size(root), 1110u);
    EXPECT_EQ(depthgen::dir_size(w.dir / "missing"), 0u);
}

TEST(DepthSetup, RunsItsStepsInOrderAndMarksTheToolsReady)
{
    depthtest::World w;
    DepthTools tools = DepthTools::create();
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    // No figure exists until something is installed and measured, which is kept apart from a
    // measured size of zero.
    EXPECT_EQ(tools.disk_usage(), std::nullopt);

    tools.perform(DepthToolsOp::Install, {});
    // Shown at once, before the setup thread has done anything.
    EXPECT_TRUE(tools.status().is<DepthStatus::Installing>());
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
    EXPECT_EQ(test::read_text(depthgen::ready_marker()), "2");

    const fs::path venv = depthgen::venv_dir();
    // Only the model's load gets HF_HOME from the launcher (the default model cache here), and it
    // loads the downloaded folder without looking anything up.
    EXPECT_EQ(w.log_lines(), (std::vector<std::string>{
                                 kVersionLine,
                                 "python3 -m venv " + venv.string(),
                                 "pip install --upgrade pip==24.3.1",
                                 packages_line(),
                                 load_line(),
                             }));
    EXPECT_EQ(test::read_text(depthgen::constraints_file()), kConstraints);
    // The model's files at the pinned revision, the small ones first, each fetched once and kept as served.
    EXPECT_EQ(w.model.asked(), (std::vector<std::string>{kModelPath + "config.json", kModelPath + "preprocessor_config.json",
                                                         kModelPath + "model.safetensors"}));
    for (const auto& [name, bytes] : w.model.files) EXPECT_EQ(test::read_text(depthgen::model_dir() / name), bytes) << name;
    EXPECT_TRUE(depthgen::check_model(depthgen::model_dir(), depthgen::model_source().files,
                                      depthgen::ModelCheck::BeforeRun));
    // The size is worked out apart from the setup and may arrive after it has ended, so it needs
    // its own wait before being read.
    ASSERT_TRUE(wait_until([&] { return tools.disk_usage().has_value(); }));
    EXPECT_EQ(*tools.disk_usage(), depthgen::dir_size(venv) + depthgen::dir_size(depthgen::hf_home()));
    EXPECT_GT(*tools.disk_usage(), 0u);

    // A second Install of installed tools does nothing.
    tools.perform(DepthToolsOp::Install, {});
    // Checked straight after perform() without waiting: the second Install must not have started a
    // setup thread at all.
    EXPECT_FALSE(tools.setup_running());
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
}

TEST(DepthSetup, SaysWhichPythonsThePinnedPackagesRunOnAndRefusesAnotherBeforeDownloading)
{
    struct Case {
        std::string version; // what the interpreter says it is
        std::string refusal; // empty: accepted
    };
    depthtest::World w;
    const std::string python = (w.bin / "python3").string();
    const auto refused = [&](const std::string& v) {
        return "Python " + v + " (" + python +
               ") can't run PyTorch 2.5.1, which the depth tools use: install Python 3.10, 3.11 or 3.12 and try again.";
    };
    // Versions have to be compared as numbers: as text, "3.9" would sort after "3.12". The fourth
    // case is an answer that isn't plain major.minor, so it gets a message of its own and not the
    // one about unsupported versions.
    const Case cases[] = {
        {"3.9", refused("3.9")},   {"3.13", refused("3.13")}, {"2.7", refused("2.7")},
        {"Python 3.11", "\"" + python + "\" didn't say which Python version it is"},
        {"3.10", ""},              {"3.12", ""},
    };
    for (const auto& c : cases) {
        // An accepted case leaves a ready marker behind, and with it the next Install would do
        // nothing. The log is removed too, so that log_lines() holds this case's commands alone.
        fs::remove_all(w.home / ".cache");
        fs::remove(w.log);
        test::ScopedEnv version{"FAKE_PY_VERSION", c.version};
        DepthTools tools = DepthTools::create();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools)) << c.version;
        if (c.refusal.empty()) {
            EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}}) << c.version;
            continue;
        }
        EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Failed{c.refusal}}) << c.version;
        // Nothing was made or fetched: only the interpreter was asked its version.
        EXPECT_EQ(w.log_lines(), std::vector<std::string>{kVersionLine}) << c.version;
        EXPECT_FALSE(fs::exists(depthgen::venv_dir())) << c.version;
        EXPECT_FALSE(fs::exists(depthgen::hf_home())) << c.version;
    }
    // The server's record is not reset between cases, so it covers the whole loop: 2 accepted
    // versions times 3 files gives 6, and the refused ones add nothing.
    EXPECT_EQ(w.model.asked().size(), 6u); // the two accepted setups' three files each

    // The first step shows the interpreter found and the versions the packages run on.
    fs::remove_all(w.home / ".cache");
    test::ScopedEnv gate{"FAKE_VENV_GATE", (w.dir / "venv-gate").string()};
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    EXPECT_TRUE(wait_until([&] {
        const DepthStatus now = tools.status();
        const auto* step = std::get_if<DepthStatus::Installing>(&now.state);
        return step && !step->last_line.empty();
    }));
    EXPECT_EQ(tools.status(), installing(1, "Python 3.11 (PyTorch 2.5.1 runs on Python 3.10, 3.11 or 3.12)"));
    test::write_text(w.dir / "venv-gate", "");
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}});
}

TEST(DepthSetup, RefusesAModelFileThatIsNotThePinnedOne)
{
    // The expected error is a function of World because the messages hold values known only once
    // it exists, such as the server's URL and the hash of the right bytes.
    struct Case {
        std::string name;
        std::string file;                        // served wrongly (or not at all, when `bytes` is none)
        std::function<std::optional<std::string>(const std::string&)> bytes; // from the right bytes
        std::function<std::string(const depthtest::World&)> error;
        std::vector<std::string> refetched; // what the next setup fetches again
    };
    const auto sha = [](const std::string& b) { return util::to_hex(util::sha256(b)); };
    const Case cases[] = {
        {"damaged, of the right size", "model.safetensors",
         [](const std::string& b) { return std::optional<std::string>(std::string(b).replace(1000, 1, "?")); },
         [&](const depthtest::World& w) {
             // Repeats the damage done by `bytes`: one byte at offset 1000 becomes "?". The length
             // stays at 2500000, so a size check passes and only the hash can tell.
             const std::string& good = w.model.files.at("model.safetensors");
             return "the depth model's model.safetensors came down damaged (SHA-256 " +
                    sha(std::string(good).replace(1000, 1, "?")) + " instead of " + sha(good) +
                    "), so it was removed; try again";
         },
         {"model.safetensors"}},
        {"cut short", "model.safetensors",
         [](const std::string& b) { return std::optional<std::string>(b.substr(0, 1000)); },
         [](const depthtest::World&) {
             return std::string("the depth model's model.safetensors came down with 1000 bytes instead of 2500000, so "
                                "it was removed; try again");
         },
         {"model.safetensors"}},
        {"longer than pinned", "model.safetensors",
         [](const std::string& b) { return std::optional<std::string>(b + std::string(300'000, 'x')); },
         [](const depthtest::World&) {
             // The served file has 2500000 + 300000 = 2800000 bytes, yet the message says "more
             // than" and gives no total, unlike the short file, whose exact 1000 bytes are
             // reported.
             return std::string("the depth model's model.safetensors came down with more than 2500000 bytes, so it was "
                                "removed; try again");
         },
         {"model.safetensors"}},
        {"not at the pinned revision", "preprocessor_config.json",
         [](const std::string&) { return std::optional<std::string>(); },
         [](const depthtest::World& w) {
             // This file is second in the fetch order, so the failure comes after config.json was
             // stored and before model.safetensors was asked for. That is why the next setup
             // fetches these two and leaves config.json alone.
             return "downloading the depth model's preprocessor_config.json: GET " + w.model.url() + kModelPath +
                    "preprocessor_config.json: 404 Not Found";
         },
         {"preprocessor_config.json", "model.safetensors"}},
    };
    for (const auto& c : cases) {
        // A fresh World for each case keeps one case's downloaded files and request record out of
        // the next.
        depthtest::World w;
        if (auto wrong = c.bytes(w.model.files.at(c.file))) {
            w.model.serve(c.file, *wrong);
        } else {
            w.model.stop_serving(c.file);
        }
        DepthTools tools = DepthTools::create();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools)) << c.name;
        EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Failed{c.error(w)}}) << c.name;
        // After a refused file nothing may remain that a later start could take for a finished
        // install: no ready marker, no file under its final name and no partial download.
        EXPECT_FALSE(fs::exists(depthgen::ready_marker())) << c.name;
        EXPECT_FALSE(fs::exists(depthgen::model_dir() / c.file)) << c.name;
        EXPECT_FALSE(fs::exists(depthgen::model_dir() / (c.file + ".part"))) << c.name;
        // The environment never loaded what came down.
        EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u) << c.name;

        // Served right, the next setup fetches only what it lacks.
        w.model.serve(c.file, w.model.files.at(c.file));
        // The first, failed setup has already added requests to the record. Remembering its length
        // lets the slice below hold only what the second setup fetched.
        const std::size_t before = w.model.asked().size();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools)) << c.name;
        EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}}) << c.name;
        const auto asked = w.model.asked();
        std::vector<std::string> again(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end());
        std::vector<std::string> want;
        for (const auto& f : c.refetched) want.push_back(kModelPath + f);
        EXPECT_EQ(again, want) << c.name;
    }
}

TEST(DepthSetup, CancelStopsTheModelDownloadAndKeepsNoPartOfIt)
{
    depthtest::World w;
    // The server stops partway through this file, which keeps the download in progress for as long
    // as the test needs.
    w.model.hold("model.safetensors");
    DepthTools tools = DepthTools::create();
    tools.perform(DepthToolsOp::Install, {});
    // Half of the 2.5 MB has come.
    ASSERT_TRUE(wait_until([&] { return tools.status() == installing(3, "model.safetensors: 1 of 2 MB"); }))
        << testing::PrintToString(tools.status());

    tools.perform(DepthToolsOp::Cancel, {});
    // The status changes within perform() itself, before the setup thread has noticed the cancel.
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    ASSERT_TRUE(ended(tools));
    // Released only after the setup has ended, which shows that the cancel broke off a stalled
    // transfer without needing the server to send more.
    w.model.release();
    // Asked again now that the thread is gone: its broken download must not replace NotInstalled
    // with a failure.
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_FALSE(fs::exists(depthgen::model_dir() / "model.safetensors"));
    EXPECT_FALSE(fs::exists(depthgen::model_dir() / "model.safetensors.part"));
    EXPECT_FALSE(fs::exists(depthgen::ready_marker()));
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);
}

TEST(DepthModel, ThePinnedRevisionComesFromTheHubUnderItsOwnFolder)
{
    depthtest::World w;
    // Without this variable model_source() describes the real model. No file is fetched here; only
    // names, sizes, hashes and locations are compared.
    test::ScopedEnv no_test_model{"OVRA_DEPTH_TEST_MODEL", std::nullopt};
    const depthgen::ModelSource source = depthgen::model_source();
    EXPECT_EQ(source.host, "https://huggingface.co");
    ASSERT_EQ(source.files.size(), 3u);
    const std::tuple<std::string, std::uint64_t, std::string> pinned[] = {
        {"config.json", 950, "c56698d3643dde1f83ea2212759e6b31a22b8f827246a36dd007ee8a22b3ff75"},
        {"preprocessor_config.json", 775, "d41175c0d889477ca8fc67191e540faef14baf6275157b3fdecf78469e6bbf84"},
        {"model.safetensors", 99'173'660, "3152477ce0d8d6978d76b995120de97cb5b928701fd0f817769f59e249a16b70"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        // std::tie builds a tuple of references to the three fields, so one comparison covers
        // name, size and hash together.
        EXPECT_EQ(std::tie(source.files[i].name, source.files[i].size, source.files[i].sha256), pinned[i]);
    }
    EXPECT_EQ(depthgen::model_file_url(source, source.files[2]),
              "https://huggingface.co/depth-anything/Depth-Anything-V2-Small-hf/resolve/"
              "5426e4f0f36572d16453bbda7a8389317b1bef99/model.safetensors");
    // The slash in the model's name becomes "--", giving one folder level, and the revision is a
    // folder below it. Files of another revision therefore can't be mistaken for these.
    EXPECT_EQ(depthgen::model_dir(), depthgen::hf_home() / "depth-anything--Depth-Anything-V2-Small-hf" /
                                         "5426e4f0f36572d16453bbda7a8389317b1bef99");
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
    // The status alone couldn't show a quiet restart that reached the same line again. A single
    // environment creation in the log does.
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
        // The message names the program and keeps the last six lines of its output, errors 5 to
        // 10, joined by line breaks.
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
        // The log still holds the first attempt, so 2 means one environment creation for each
        // Install.
        EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 2u);
    }
    // An interpreter that can't be started.
    ::chmod((w.bin / "python3").c_str(), 0644);
    // Mode 0644 takes away the execute permission but leaves a regular file, so the search still
    // finds this interpreter and the failure comes when it is started.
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
    // The status would be Installing if the request had been taken. The checks after the setup has
    // ended also show that it was dropped and not queued: still NotInstalled, and one environment
    // creation in the log.
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});

    test::write_text(w.dir / "release", "");
    ASSERT_TRUE(ended(tools));
    EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}});
    EXPECT_FALSE(fs::exists(depthgen::ready_marker()));
    EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 1u);
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);

    // Once it has ended, Install starts afresh.
    tools.perform(DepthToolsOp::Install, {});
    // The gate file still doesn't exist, so this second setup stops at pip as well and has to be
    // cancelled and waited for before the test's folders and variables go away.
    ASSERT_TRUE(at_step_two(tools));
    EXPECT_EQ(count_starting(w.log_lines(), "python3 -m venv"), 2u);
    tools.perform(DepthToolsOp::Cancel, {});
    ASSERT_TRUE(ended(tools));
}

TEST(DepthSetup, RemoveDeletesOnlyWhatTheLauncherMade)
{
    // Two rules meet here: the environment folder is removed if the setup made it, even at a place
    // the user named, while the model folder is removed only when HF_HOME doesn't name it.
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
        // Optional, so that a variable is set only in the cases that ask for it yet lasts to the
        // end of the case. Declared after World, they are restored before it is destroyed.
        std::optional<test::ScopedEnv> venv_env, hf_env;
        const fs::path named = w.dir / "named-venv";
        if (c.named_venv) venv_env.emplace("OVRA_DEPTH_VENV", named.string());
        if (c.named_hf) hf_env.emplace("HF_HOME", (w.dir / "models").string());
        // The comma operator creates the folder first and then passes on the file's path. This has
        // to come before the setup, which must find the folder already there to treat it as the
        // user's own.
        if (c.named_venv_exists) test::write_text((fs::create_directories(named), named / "notes.txt"), "mine");

        DepthTools tools = DepthTools::create();
        tools.perform(DepthToolsOp::Install, {});
        ASSERT_TRUE(ended(tools)) << c.name;
        ASSERT_EQ(tools.status(), DepthStatus{DepthStatus::Installed{}}) << c.name;
        fs::create_directories(depthgen::hf_home());
        // A file that the setup didn't download, placed beside the model. It shows whether the
        // model folder as a whole was removed or left alone.
        test::write_text(depthgen::hf_home() / "model.bin", "weights");
        // Waits for a figure to exist, so that its absence after Remove shows it was cleared and
        // not merely still being measured.
        ASSERT_TRUE(wait_until([&] { return tools.disk_usage().has_value(); })) << c.name;

        tools.perform(DepthToolsOp::Remove, {});
        EXPECT_EQ(tools.status(), DepthStatus{DepthStatus::NotInstalled{}}) << c.name;
        EXPECT_EQ(tools.disk_usage(), std::nullopt) << c.name;
        // When the user's own folder stays, the tools must still stop counting as ready. So the
        // next check requires that the marker is no longer valid even where the folder remains.
        EXPECT_EQ(!fs::exists(depthgen::venv_dir()), c.venv_removed) << c.name;
        EXPECT_FALSE(depthgen::tools_ready()) << c.name;
        EXPECT_EQ(fs::exists(depthgen::hf_home() / "model.bin"), c.named_hf) << c.name;
        if (c.named_venv_exists) {
            EXPECT_EQ(test::read_text(named / "notes.txt"), "mine");
        }
        // A new object knows only what is on disk, so this shows that the removal would hold after
        // a restart.
        EXPECT_FALSE(DepthTools::create().status().is<DepthStatus::Installed>()) << c.name;
    }
}

TEST(DepthSetup, RemoveCancelsARunningSetupAndIsQuietWithNothingInstalled)
{
    depthtest::World w;
    // Removing with no folders on disk must be harmless: no failure is shown and no size appears.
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
    // Checked after the setup has ended, since a setup still running could hold or recreate files
    // there. By then the half-made environment must be gone.
    EXPECT_FALSE(fs::exists(depthgen::venv_dir()));
    EXPECT_EQ(count_starting(w.log_lines(), "python -c"), 0u);
}

} // namespace
