#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "depthgen/fixture.hpp"
#include "depthgen/job.hpp"
#include "depthgen/layers.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/script.hpp"
#include "depthgen/temp.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;
using depthtest::gray;
using depthtest::png;
using depthtest::striped;

// Takes a result of any value type. A success yields a fixed text, so comparing it with an
// expected message fails readably instead of asking a success for its error.
std::string error_of(const auto& result) { return result ? std::string("<no error>") : result.error().to_string(); }

unsigned mode_of(const fs::path& path)
{
    // Zeroed first, so a path that can't be examined reports mode 0. lstat looks at a link itself
    // rather than its target, and the mask keeps the set-id and sticky bits, so a stray one fails
    // the comparison too.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Ready tools whose python is the stand-in, with canned outputs for the depth script.
struct JobWorld : depthtest::World {
    JobWorld()
    {
        installed_tools(depthgen::venv_dir());
        canned("depth.png", png(gray(40, 20, 200)));
        // Four strips of 25 rows stacked into 100, one for each of the four bands in the manifest
        // below. Change the two together, or the stack no longer divides into its bands.
        canned("layers.png", png(striped(120, 100, 25, {0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0xffffffffu})));
        canned("layers.json", R"({"version": 1, "bands": [[0.0, 0.25], [0.25, 0.5], [0.5, 0.75], [0.75, 1.0]]})");
    }
};

TEST(DepthTemp, FoldersArePrivateAndFilesAreNeverWrittenThroughOrOver)
{
    depthtest::World w;
    // Declared outside the block so that the path is still known once the folder object is
    // destroyed, when the folder must be gone.
    fs::path made;
    {
        auto folder = depthgen::TempFolder::create();
        ASSERT_TRUE(folder) << error_of(folder);
        made = folder->path();
        EXPECT_EQ(made.parent_path(), w.dir / "tmp");
        EXPECT_TRUE(made.filename().string().starts_with(fmt::format("ovra-depth-{}-", ::getpid()))) << made;
        EXPECT_EQ(mode_of(made), 0700u);

        const fs::path file = *folder / "image";
        ASSERT_TRUE(depthgen::write_new_file(file, "picture"));
        EXPECT_EQ(mode_of(file), 0600u);
        EXPECT_EQ(test::read_text(file), "picture");
        // An existing file is neither reused nor truncated.
        auto again = depthgen::write_new_file(file, "other");
        // The whole text is compared, so the failure must be the operating system's "already
        // exists" and not some other error.
        EXPECT_EQ(error_of(again), "File exists (os error 17)");
        EXPECT_EQ(test::read_text(file), "picture");
        // A link planted under the name is not written through.
        test::write_text(w.dir / "victim", "keep");
        fs::create_symlink(w.dir / "victim", *folder / "depth.png");
        EXPECT_FALSE(depthgen::write_new_file(*folder / "depth.png", "evil"));
        // The write has to fail on the link itself; had it been followed, the victim would now
        // hold the new text.
        EXPECT_EQ(test::read_text(w.dir / "victim"), "keep");
        // Nor read through.
        EXPECT_FALSE(depthgen::read_own_file(*folder / "depth.png"));

        // Two folders made at once never share a name.
        auto second = depthgen::TempFolder::create(made.filename().string().substr(0, made.filename().string().size() - 7));
        ASSERT_TRUE(second);
        EXPECT_NE(second->path(), made);
    }
    EXPECT_FALSE(fs::exists(made));
    // Deleting the folder removes the link in it and leaves the link's target alone.
    EXPECT_TRUE(fs::exists(w.dir / "victim"));
}

TEST(DepthJob, RunsTheScriptInAPrivateFolderAndReadsItsOutputsBack)
{
    JobWorld w;
    const std::string image = png(gray(8, 8, 10));
    // The picture sent in is 8 × 8, while the depth map comes from the canned 40 × 20 file, so the
    // sizes checked below follow the script's output and not the input.
    auto made = depthgen::make_depth_layers(art::ArtKind::Cover, image);
    ASSERT_TRUE(made) << error_of(made);
    ASSERT_EQ(made->files.size(), 1u);
    EXPECT_EQ(made->files[0].name, "cover-depth.png");
    EXPECT_EQ(made->files[0].bytes, test::read_text(w.dir / "canned" / "depth.png"));
    EXPECT_FALSE(made->layers.has_value());
    // 40 × 20 fits 96 × 96 as 96 × 48; an even picture stays even through the blur.
    EXPECT_EQ(made->depth.width, 96u);
    EXPECT_EQ(made->depth.height, 48u);
    for (float v : made->depth.values) ASSERT_NEAR(v, 200.0f / 255.0f, 1e-4f);

    const auto log = w.log_lines();
    // One run leaves two lines: the first has the modes and variables the script saw, the second
    // its arguments.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "depth 3 folder=700 script=600 image=600 HF_HOME=" + depthgen::hf_home().string() +
                          " OVRA_DEPTH_MODEL=" + depthgen::model_dir().string());
    // Script, picture and depth PNG, all in the one folder, which is gone afterwards.
    std::vector<std::string> args;
    // Splits at single spaces. `start <= size` lets the last piece through: with no space left,
    // `end` becomes the size, the piece is kept and `start` moves past the end. A temp path
    // containing a space would break the count of four.
    for (std::size_t start = 0, end; start <= log[1].size(); start = end + 1) {
        end = log[1].find(' ', start);
        if (end == std::string::npos) end = log[1].size();
        args.push_back(log[1].substr(start, end - start));
    }
    ASSERT_EQ(args.size(), 4u) << log[1];
    const fs::path folder = fs::path(args[1]).parent_path();
    EXPECT_EQ(folder.parent_path(), w.dir / "tmp");
    EXPECT_EQ(args[1], (folder / "cover-depth.py").string());
    EXPECT_EQ(args[2], (folder / "image").string());
    EXPECT_EQ(args[3], (folder / "depth.png").string());
    EXPECT_EQ(test::read_text(w.dir / "log.image"), image);
    EXPECT_TRUE(w.temp_entries().empty());
}

TEST(DepthJob, HeroGetsItsLayersCutIntoOneStripPerBand)
{
    JobWorld w;
    auto made = depthgen::make_depth_layers(art::ArtKind::Hero, png(gray(8, 8, 10)));
    ASSERT_TRUE(made) << error_of(made);
    std::vector<std::string> names;
    for (const auto& f : made->files) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"hero-depth.png", "hero-layers.png", "hero-layers.json"}));
    // 40 × 20 is enlarged by 512 / 40 = 12.8, which gives 512 × 256; the cover's map above only
    // went up to 96 wide.
    EXPECT_EQ(made->depth.width, 512u);
    EXPECT_EQ(made->depth.height, 256u);
    ASSERT_TRUE(made->layers);
    ASSERT_EQ(made->layers->layers.size(), 4u);
    const std::uint8_t firsts[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& layer = made->layers->layers[i];
        EXPECT_EQ(layer.width, 120);
        EXPECT_EQ(layer.height, 25);
        // Checks the first and the last pixel of each strip, so a cut that is one row off would
        // show the neighbouring strip's colour at one end.
        EXPECT_TRUE(std::equal(firsts[i], firsts[i] + 4, layer.pixels.begin())) << i;
        EXPECT_TRUE(std::equal(firsts[i], firsts[i] + 4, layer.pixels.end() - 4)) << i;
    }
    EXPECT_EQ(made->layers->bands, (std::vector<art::Band>{{0.0f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1.0f}}));
    EXPECT_TRUE(w.log_lines()[1].find(" --layers ") != std::string::npos);

    // Consumes the result, so `made` must not be used after this. All three hero files come back,
    // with the manifest last.
    auto files = depthgen::take_depth_png(std::move(*made));
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].bytes, test::read_text(w.dir / "canned" / "layers.json"));
}

TEST(DepthJob, FailuresSayWhatWentWrong)
{
    struct Case {
        std::string name;
        art::ArtKind kind;
        std::string image;
        std::function<void(JobWorld&)> arrange;
        std::string error;
    };
    // Each case spoils one thing and names the exact message expected. The failing script's
    // message holds four lines of its output. Three bands are refused because 100 rows don't
    // divide by 3, and a marker holding "1" instead of the "2" that installed_tools writes counts
    // as not ready.
    const Case cases[] = {
        {"the script fails", art::ArtKind::Cover, "BROKEN picture", [](JobWorld&) {},
         "the depth model failed: Traceback line 7\nTraceback line 8\nalmost last\nRuntimeError: the model broke"},
        {"the script writes nothing", art::ArtKind::Cover, "picture",
         [](JobWorld&) { ::setenv("FAKE_DEPTH_SKIP", "1", 1); }, "No such file or directory (os error 2)"},
        {"the depth PNG doesn't decode", art::ArtKind::Cover, "picture",
         [](JobWorld& w) { w.canned("depth.png", "not a png"); }, "the depth map came out unreadable"},
        {"3 bands for a 100 px high stack", art::ArtKind::Hero, "picture",
         [](JobWorld& w) { w.canned("layers.json", R"({"bands": [[0, 0.3], [0.3, 0.6], [0.6, 1]]})"); },
         "the layers came out unreadable"},
        {"a manifest without bands", art::ArtKind::Hero, "picture",
         [](JobWorld& w) { w.canned("layers.json", R"({"version": 1})"); }, "the layers came out unreadable"},
        {"the interpreter can't start", art::ArtKind::Cover, "picture",
         [](JobWorld&) { fs::remove(depthgen::venv_python()); },
         "running the depth model: No such file or directory (os error 2)"},
        {"tools not ready", art::ArtKind::Hero, "picture",
         [](JobWorld&) { test::write_text(depthgen::ready_marker(), "1"); },
         "the 3D depth tools aren't installed (or need updating)"},
    };
    for (const auto& c : cases) {
        // A new world for each case, so a removed interpreter or a replaced output doesn't carry
        // over into the next one.
        JobWorld w;
        // Set for all cases, but only the first one's picture contains the word, so the others get
        // past it.
        test::ScopedEnv fail_on{"FAKE_DEPTH_FAIL_ON", "BROKEN"};
        // Runs after the world has put the good state in place, since it overwrites or removes
        // parts of that state.
        c.arrange(w);
        auto made = depthgen::make_depth_layers(c.kind, c.image);
        ::unsetenv("FAKE_DEPTH_SKIP");
        EXPECT_EQ(error_of(made), c.error) << c.name;
        EXPECT_TRUE(w.temp_entries().empty()) << c.name;
    }
    // Not ready: no folder was even made, and nothing ran.
    JobWorld w;
    // Here the marker is missing altogether, where the case above had one with the wrong content;
    // both must stop the job before it creates anything.
    fs::remove(depthgen::ready_marker());
    EXPECT_FALSE(depthgen::depth_job("picture", false));
    EXPECT_TRUE(w.temp_entries().empty());
    EXPECT_TRUE(w.log_lines().empty());
}

TEST(DepthJob, ModelFilesThatChangedSinceTheSetupAreRemovedAndNeverLoaded)
{
    struct Case {
        std::string name;
        std::string file;
        std::function<std::optional<std::string>(const std::string&)> bytes; // none: removed
        std::function<std::string(const std::string& good)> error;
    };
    const auto sha = [](const std::string& b) { return util::to_hex(util::sha256(b)); };
    // Replaces one byte and keeps the length, so only the hash can reveal the change. Byte 7 of
    // the weights is 150 and '!' is 33, so the content really differs.
    const auto damaged = [](std::string b) { return b.replace(7, 1, "!"); };
    // The damaged file has the right size and is reported by its hash; the shortened one is
    // reported by its size, 10 instead of 2500000; the missing one has nothing to remove, so its
    // message doesn't speak of removal.
    const Case cases[] = {
        {"changed in place", "model.safetensors", [&](const std::string& b) { return std::optional(damaged(b)); },
         [&](const std::string& good) {
             return "the depth model's model.safetensors has changed (SHA-256 " + sha(damaged(good)) + " instead of " +
                    sha(good) + "), so it was removed; install the 3D depth tools again";
         }},
        {"cut short", "model.safetensors", [](const std::string& b) { return std::optional(b.substr(0, 10)); },
         [](const std::string&) {
             return std::string("the depth model's model.safetensors has 10 bytes instead of 2500000, so it was "
                                "removed; install the 3D depth tools again");
         }},
        {"gone", "config.json", [](const std::string&) { return std::optional<std::string>(); },
         [](const std::string&) {
             return std::string("the depth model's config.json is missing; install the 3D depth tools again");
         }},
    };
    for (const auto& c : cases) {
        JobWorld w;
        const fs::path path = depthgen::model_dir() / c.file;
        // The same bytes that installed_tools wrote and that the pins were computed from, so the
        // expected hashes can be worked out here.
        const std::string good = w.model.files.at(c.file);
        if (auto changed = c.bytes(good)) {
            test::write_text(path, *changed);
        } else {
            fs::remove(path);
        }
        // The damage is done after the tools were marked ready, so the job itself has to notice it
        // before it starts Python.
        auto made = depthgen::make_depth_layers(art::ArtKind::Hero, png(gray(8, 8, 10)));
        EXPECT_EQ(error_of(made), c.error(good)) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
        // The tools count as not installed from now on, and nothing ran.
        EXPECT_FALSE(depthgen::tools_ready()) << c.name;
        EXPECT_TRUE(w.temp_entries().empty()) << c.name;
        EXPECT_TRUE(w.log_lines().empty()) << c.name;
    }
}

TEST(DepthScript, CarriesThePinnedModelAndCompiles)
{
    const std::string script = depthgen::depth_script();
    EXPECT_TRUE(script.starts_with("\"\"\"Depth map")) << script.substr(0, 40);
    EXPECT_NE(script.find("MODEL = \"depth-anything/Depth-Anything-V2-Small-hf\""), std::string::npos);
    EXPECT_NE(script.find("REVISION = \"5426e4f0f36572d16453bbda7a8389317b1bef99\""), std::string::npos);
    // Looks at the whole script, so even a Python decorator or an address in a comment would fail
    // here.
    EXPECT_EQ(script.find('@'), std::string::npos);
    // Skips only the syntax check; the checks above have already run.
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no Python here to compile the script with";
    test::TempDir dir;
    test::write_text(dir / "cover-depth.py", script);
    // ast.parse reads the syntax without importing or running anything, so the script's own
    // libraries needn't be installed.
    auto r = test::run_program("/usr/bin/python3", {"-c", "import ast, sys; ast.parse(open(sys.argv[1]).read())",
                                                    (dir / "cover-depth.py").string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
