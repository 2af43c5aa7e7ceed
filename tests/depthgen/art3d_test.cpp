// The art-3d command as a maintainer runs it: a copy of the built program in a child process,
// its configuration pointing at the fake GitLab, the depth tools installed in its home folder
// with the Python stand-in as their interpreter.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "depthgen/fixture.hpp"
#include "fakes/fake_gitlab.hpp"
#include "gitlab/client.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;

// One test's whole world: the fake server, a private copy of the program and the folders it is
// pointed at. The base class is built first, so `dir` already exists when `exe` is set from it.
struct Art3d : depthtest::World {
    fakes::FakeGitlab gitlab;
    fs::path exe = dir / "ovra-launcher";

    Art3d()
    {
        fs::copy_file(test::launcher_exe(), exe);
        // The server must be up by now, since its URL goes into the configuration.
        test::write_text(dir / "config.toml", "gitlab_url = \"" + gitlab.url() + "\"\n");
        // Listed out of name order: the catalogue is sorted by name.
        for (const auto& [path, name] : {std::pair{"ovra/gamma", "Gamma"}, {"ovra/alpha", "Alpha"}, {"ovra/beta", "Beta"}})
            gitlab.add_project(gitlab.make_project(path, {{"name", name}}));
        // Alpha has both pictures, beta none, and gamma a cover that fails, so one run covers
        // success, skipping and error. Alpha's hero is stored as .jpeg and gamma's as .png; both
        // names are looked up.
        gitlab.set_file("ovra/alpha", "main", ".ovra/cover.png", depthtest::png(depthtest::gray(4, 6, 90)));
        gitlab.set_file("ovra/alpha", "main", ".ovra/hero.jpeg", depthtest::png(depthtest::gray(8, 4, 90)));
        gitlab.set_file("ovra/gamma", "main", ".ovra/cover.png", "BROKEN cover");
        gitlab.set_file("ovra/gamma", "main", ".ovra/hero.png", depthtest::png(depthtest::gray(8, 4, 90)));
        canned("depth.png", depthtest::png(depthtest::gray(40, 20, 200)));
        canned("layers.png", depthtest::png(depthtest::striped(16, 8, 4, {0xff0000ffu, 0x00ff00ffu})));
        canned("layers.json", R"({"version": 1, "bands": [[0.0, 0.5], [0.5, 1.0]]})");
        // Has to lie under the same `home` that run() passes as HOME, or the command would not
        // find the tools.
        installed_tools(home / ".cache" / "ovra-launcher" / "depth-venv");
    }

    test::RunResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "art-3d");
        return test::run_program(exe, args,
                                 {"DISPLAY", "WAYLAND_DISPLAY", "OVRA_TOKEN", "OVRA_DEV_USER", "OVRA_DEPTH_VENV",
                                  "HF_HOME", "GITLAB_URL", "GITLAB_TOKEN=maintainer-token", "OVRA_SOCIAL_URL=",
                                  "HOME=" + home.string(), "PATH=" + bin.string() + ":/usr/bin:/bin",
                                  "TMPDIR=" + (dir / "tmp").string(), "FAKE_PY_LOG=" + log.string(),
                                  "FAKE_DEPTH_OUT=" + (dir / "canned").string(), "FAKE_DEPTH_FAIL_ON=BROKEN",
                                  "OVRA_DEPTH_TEST_MODEL=" + model_pins.string(),
                                  "OVRA_LAUNCHER_CONFIG=" + (dir / "config.toml").string(),
                                  "OVRA_LAUNCHER_DATA=" + (dir / "data").string()},
                                 60);
    }

    // Reading from the server uses GET, so any other method counts as a write; a commit arrives as
    // a POST.
    std::size_t writes() const
    {
        std::size_t n = 0;
        for (const auto& r : gitlab.requests())
            if (r.method != "GET") ++n;
        return n;
    }
};

TEST(Art3dCommand, DryRunMakesEveryAppsDepthArtAndCommitsNothing)
{
    Art3d a;
    auto r = a.run({"--dry-run", "--verbose"});
    EXPECT_EQ(r.out, "alpha (ovra/alpha on main):\n"
                     "  cover: made cover-depth.png\n"
                     "  hero: made hero-depth.png, hero-layers.png, hero-layers.json\n"
                     "  dry run: not committed\n"
                     "beta (ovra/beta on main):\n"
                     "  no cover, skipped\n"
                     "  no hero, skipped\n"
                     "gamma (ovra/gamma on main):\n"
                     "  ERROR the depth model failed: Traceback line 7\nTraceback line 8\nalmost last\n"
                     "RuntimeError: the model broke\n");
    // A failed app does not stop the run; failures are counted and reported once at the end, with
    // exit status 1.
    EXPECT_EQ(r.err, "error: 1 app(s) failed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(a.writes(), 0u);
    // Alpha's cover and hero ran; after gamma's failed cover its hero was not tried.
    std::size_t runs = 0;
    for (const auto& l : a.log_lines()) runs += l.starts_with("depth ");
    EXPECT_EQ(runs, 3u);
    EXPECT_TRUE(a.temp_entries().empty());
}

TEST(Art3dCommand, AppIdsChooseAppsInCatalogueOrder)
{
    Art3d a;
    // Beta is named first and twice, yet comes after alpha and only once, and "-x" changes
    // nothing. Gamma is not chosen, so its broken cover cannot fail the run; an app without
    // pictures is no failure either.
    auto r = a.run({"beta", "-x", "alpha", "--dry-run", "beta"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "alpha (ovra/alpha on main):\n"
                     "  cover: made cover-depth.png\n"
                     "  hero: made hero-depth.png, hero-layers.png, hero-layers.json\n"
                     "  dry run: not committed\n"
                     "beta (ovra/beta on main):\n"
                     "  no cover, skipped\n"
                     "  no hero, skipped\n");
}

// Alpha's lines up to its last: its cover and its hero made their depth files.
const std::string alpha_made = "alpha (ovra/alpha on main):\n"
                               "  cover: made cover-depth.png\n"
                               "  hero: made hero-depth.png, hero-layers.png, hero-layers.json\n";

TEST(Art3dCommand, CommitsEachAppsDepthFilesInOneCommitUnderThePublishingSignIn)
{
    Art3d a;
    // Alpha's repository already holds an older hero depth map: it is updated, the rest created.
    a.gitlab.set_file("ovra/alpha", "main", ".ovra/hero-depth.png", "old depth");
    auto r = a.run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: 1 app(s) failed\n");
    // The short id of the one commit sits on alpha's last line.
    const std::string head = alpha_made + "  committed ";
    // Must hold before going on: the id is cut out from the end of this prefix up to the next line
    // break.
    ASSERT_TRUE(r.out.starts_with(head)) << r.out;
    const std::size_t end = r.out.find('\n', head.size());
    const std::string short_id = r.out.substr(head.size(), end - head.size());
    EXPECT_EQ(short_id.size(), 8u) << short_id;
    EXPECT_EQ(r.out.substr(end + 1), "beta (ovra/beta on main):\n"
                                     "  no cover, skipped\n"
                                     "  no hero, skipped\n"
                                     "gamma (ovra/gamma on main):\n"
                                     "  ERROR the depth model failed: Traceback line 7\nTraceback line 8\nalmost last\n"
                                     "RuntimeError: the model broke\n");

    std::vector<fakes::LoggedRequest> posts;
    // Only writes matter here; the reads that list the projects and fetch the pictures are left
    // out.
    for (const auto& q : a.gitlab.requests())
        if (q.method != "GET") posts.push_back(q);
    ASSERT_EQ(posts.size(), 1u); // nothing for beta, and nothing of gamma's
    EXPECT_EQ(posts[0].method, "POST");
    // The project path stands in for a numeric id, its slash escaped so that it stays one URL
    // segment.
    EXPECT_EQ(posts[0].path, "/api/v4/projects/ovra%2Falpha/repository/commits");
    // Either header may carry the token, and a search instead of an exact match allows for a
    // scheme word before it.
    const std::string auth = posts[0].header("PRIVATE-TOKEN").value_or(posts[0].header("Authorization").value_or(""));
    EXPECT_NE(auth.find("maintainer-token"), std::string::npos) << auth;
    const nlohmann::json body = nlohmann::json::parse(posts[0].body);
    EXPECT_EQ(body["branch"], "main");
    EXPECT_EQ(body["commit_message"], "chore(art): update 3D depth maps via Ovra Launcher");
    std::vector<std::string> actions;
    for (const auto& action : body["actions"]) {
        actions.push_back(action["action"].get<std::string>() + " " + action["file_path"].get<std::string>());
        EXPECT_EQ(action["encoding"], "base64");
    }
    // The order is checked too: the cover's file, then the hero's three. Only the depth map
    // already in the repository is an update. The check below relies on this order when it takes
    // entry 3 as hero-layers.json.
    EXPECT_EQ(actions, (std::vector<std::string>{"create .ovra/cover-depth.png", "update .ovra/hero-depth.png",
                                                 "create .ovra/hero-layers.png", "create .ovra/hero-layers.json"}));
    EXPECT_EQ(util::base64_decode(body["actions"][3]["content"].get<std::string>()).value_or(""),
              R"({"version": 1, "bands": [[0.0, 0.5], [0.5, 1.0]]})");

    // The branch holds the files now.
    const gitlab::GitlabClient reader(a.gitlab.url());
    auto depth = reader.raw_file("ovra/alpha", "main", ".ovra/cover-depth.png");
    // Two layers: the outer value says the request worked, the inner one whether the file exists.
    ASSERT_TRUE(depth && *depth);
    EXPECT_EQ(**depth, test::read_text(a.dir / "canned" / "depth.png"));
    EXPECT_TRUE(a.temp_entries().empty());
}

TEST(Art3dCommand, ARefusedCommitFailsThatAppOnly)
{
    Art3d a;
    a.gitlab.protect_branch("ovra/alpha", "main");
    auto r = a.run({"alpha", "beta"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: 1 app(s) failed\n");
    // The depth files are made before the commit is tried, so alpha's "made" lines still appear
    // ahead of the error. The comparison stops at the bracket, leaving the reason inside it open.
    const std::string head = alpha_made + "  ERROR GitLab won't let us commit to `main` (";
    ASSERT_TRUE(r.out.starts_with(head)) << r.out;
    EXPECT_TRUE(r.out.ends_with("beta (ovra/beta on main):\n  no cover, skipped\n  no hero, skipped\n")) << r.out;
    const gitlab::GitlabClient reader(a.gitlab.url());
    auto depth = reader.raw_file("ovra/alpha", "main", ".ovra/cover-depth.png");
    ASSERT_TRUE(depth);
    // The request succeeded but found no file, so the refused commit left nothing on the branch.
    EXPECT_FALSE(*depth);
}

TEST(Art3dCommand, RefusesBeforeTheFirstApp)
{
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // Runs on a finished fixture, just before the command starts, to spoil one thing for the
        // case.
        std::function<void(Art3d&)> arrange;
        std::string err;
    };
    const Case cases[] = {
        {"an id that matches nothing", {"nobody", "--dry-run"}, [](Art3d&) {}, "error: no matching apps\n"},
        {"tools not installed",
         {"--dry-run"},
         [](Art3d& a) {
             // Only the marker file goes and the rest of the environment stays, so it is the
             // marker that decides whether the tools count as installed.
             fs::remove(a.home / ".cache" / "ovra-launcher" / "depth-venv" / ".ready");
             // Checked before the configuration is even read.
             test::write_text(a.dir / "config.toml", "this is = = not toml");
         },
         "error: the 3D depth tools aren't installed: install them from an app's settings first\n"},
    };
    for (const auto& c : cases) {
        // A new world for each case, so a spoiled configuration or missing marker does not carry
        // over to the next.
        Art3d a;
        c.arrange(a);
        auto r = a.run(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        // Not even an app's heading line is printed, which shows that the refusal comes before any
        // app is started.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(a.writes(), 0u) << c.name;
    }
}

} // namespace
