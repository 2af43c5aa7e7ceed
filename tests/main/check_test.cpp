/*
 * Runs the two text commands, the self-check and the version listing, against a fake GitLab server
 * and compares what they print. The fixture fills the server with projects and package files,
 * writes a config that points to it, and aims the environment at a temporary folder. A test may
 * then script replies, add builds or save state before it calls check or versions, which capture
 * the output and the error stream apart. The access function handed in decides how the commands
 * sign in; the last test instead starts the built program as its own process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "auth/oauth.hpp"
#include "fakes/fake_gitlab.hpp"
#include "main/check.hpp"
#include "records/state.hpp"
#include "main/versions_command.hpp"
#include "support/test_support.hpp"

namespace {

using Json = nlohmann::json;

// What a command wrote to its two streams.
struct Captured {
    std::string out;
    std::string err;
};

// The buffer pointers and lengths are settled once a stream is closed, so both streams are closed
// before the strings are made. open_memstream leaves freeing the buffers to the caller.
template <class F>
Captured capture(F&& run)
{
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    std::size_t out_len = 0, err_len = 0;
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);
    run(out, err);
    std::fclose(out);
    std::fclose(err);
    Captured c{std::string(out_buf, out_len), std::string(err_buf, err_len)};
    std::free(out_buf);
    std::free(err_buf);
    return c;
}

// A fake group of four apps and the launcher's own project, a config.toml naming the fake, and a
// data folder for state.json.
class CommandTest : public ::testing::Test {
protected:
    fakes::FakeGitlab fake;
    // Declared before the environment members, whose paths are built from it.
    test::TempDir dir;
    test::ScopedEnv config_env{"OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string()};
    test::ScopedEnv data_env{"OVRA_LAUNCHER_DATA", (dir / "data").string()};
    test::ScopedEnv social_env{"OVRA_SOCIAL_URL", ""};
    // No value at all, so a token in the environment of whoever runs the tests can't stand in for
    // the access a test chose.
    test::ScopedEnv token_env{"GITLAB_TOKEN", std::nullopt};

    void SetUp() override
    {
        // The extra argument 40 is what makes the report add the word maintainer to starfall;
        // macpaint goes without it and without the word.
        fake.add_project(fake.make_project("ovra/starfall", {{"name", "Starfall"}, {"topics", {"game"}}}), 40);
        fake.add_project(fake.make_project("ovra/macpaint", {{"name", "MacPaint"}, {"topics", {"Software"}}}));
        fake.add_project(fake.make_project("ovra/empty", {{"name", "Empty"}}));
        fake.add_project(fake.make_project("ovra/broken", {{"name", "Broken"}}));
        fake.add_project(fake.make_project("ovra/ovra-launcher", {{"name", "Ovra Launcher"}}), 40);
        add("ovra/starfall", "starfall", "1.0", "starfall-windows-x64.zip", 1);
        add("ovra/starfall", "starfall", "1.0", "starfall-linux-x64.tar.gz", 1);
        // Newer than 1.0 but for Windows alone, so the two platforms of starfall have different
        // newest versions.
        add("ovra/starfall", "starfall", "1.1", "starfall-windows-x64.zip", 2);
        add("ovra/macpaint", "macpaint", "3.0", "macpaint-macos-arm64.dmg", 1);
        // Answers for broken's latest release, which its config entry asks for through source
        // release. It holds until clear_scripts.
        fake.script("GET", "/api/v4/projects/ovra%2Fbroken/releases/permalink/latest",
                    fakes::Reply{401, R"({"message":"401 Unauthorized"})"});
        write_config("");
    }

    // The day sets the upload time and so which build counts as newest: day 2 becomes
    // 2025-03-02T09:00:00.000Z.
    void add(const std::string& project, const std::string& package, const std::string& version,
             const std::string& file, int day)
    {
        fake.add_package_file(project, package, version, file, "bytes " + file,
                              fmt::format("2025-03-{:02}T09:00:00.000Z", day));
    }

    // The extra text lands behind the [[app]] table, so in TOML a bare key there would belong to
    // the broken entry, not to the top level.
    void write_config(const std::string& extra)
    {
        test::write_text(dir / "config.toml", fmt::format("gitlab_url = \"{}\"\ngroup = \"ovra\"\n"
                                                          "[[app]]\nid = \"broken\"\nsource = \"release\"\n{}",
                                                          fake.url(), extra));
    }

    // Ignores the config it is given and goes to the fake with a fixed token, so no sign-in has to
    // be saved.
    launcher::GitlabAccess direct() const
    {
        return [url = fake.url()](const Config&) {
            return std::optional(gitlab::GitlabClient(url, gitlab::fixed_token("T")));
        };
    }

    launcher::GitlabAccess proxy() const
    {
        return [url = fake.url()](const Config&) {
            return std::optional(gitlab::GitlabClient::via_proxy(url, "https://gitlab.example", gitlab::fixed_token("S")));
        };
    }

    Captured check(const launcher::GitlabAccess& access)
    {
        return capture([&](std::FILE* out, std::FILE* err) { launcher::self_check(access, out, err); });
    }

    Captured versions(std::vector<std::string> args, const launcher::GitlabAccess& access)
    {
        return capture([&](std::FILE* out, std::FILE* err) { launcher::versions_command(args, access, out, err); });
    }

    // A failed ASSERT leaves just this helper; the calling test goes on with the failure recorded.
    void save_state(const launcher::State& state)
    {
        std::filesystem::create_directories(dir / "data");
        ASSERT_TRUE(state.save_to(dir / "data" / "state.json"));
    }
};

// Start of the launcher's line in the report, with the version and platform the tests expect. The
// cases of CheckLauncherUpdateLines are chosen around this version.
const std::string kLauncher = "Ovra Launcher 2026.11.10-224110 (Linux x64 (Intel/AMD))";

// An app that fails puts its error into the report and doesn't stop the others, so the error
// stream stays empty. Apps come by name, the launcher last. The star marks this machine's
// platform, whose newest starfall is 1.0 although Windows already has 1.1.
TEST_F(CommandTest, CheckReportsEveryAppAndTheLauncher)
{
    auto report = check(direct());
    EXPECT_EQ(report.err, "");
    EXPECT_EQ(report.out, "broken: ERROR GitLab rejected our credentials (401), sign in again\n"
                          "empty (uncategorized): no builds published\n"
                          "macpaint (Software):\n"
                          "    macOS ARM64: 3.0 -> macpaint-macos-arm64.dmg\n"
                          "starfall (Games, maintainer):\n"
                          "    Windows x64 (Intel/AMD): 1.1 -> starfall-windows-x64.zip\n"
                          "  * Linux x64 (Intel/AMD): 1.0 -> starfall-linux-x64.tar.gz\n" +
                              kLauncher + ": no launcher build for this machine\n");

    // Through the proxy nobody is a maintainer.
    auto proxied = check(proxy());
    EXPECT_NE(proxied.out.find("starfall (Games):\n"), std::string::npos) << proxied.out;
    EXPECT_EQ(proxied.out.find("maintainer"), std::string::npos);
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer S");
}

TEST_F(CommandTest, CheckLauncherUpdateLines)
{
    struct Case {
        const char* version;
        std::string line;
    };
    // The second case has the lower version, 224109, but is uploaded on day 2, after 224110 on day
    // 1. It is still offered, so the upload time decides, not a comparison of versions.
    const Case cases[] = {
        {"2026.11.10-224110", kLauncher + ": up to date"},
        {"2026.11.10-224109", kLauncher + ": updates to 2026.11.10-224109 -> ovra-launcher-linux-x64.AppImage"},
    };
    int day = 1;
    for (const auto& c : cases) {
        add("ovra/ovra-launcher", "ovra-launcher", c.version, "ovra-launcher-linux-x64.AppImage", day++);
        auto report = check(direct());
        EXPECT_TRUE(report.out.ends_with(c.line + "\n")) << report.out;
        EXPECT_EQ(report.out.find("ovra-launcher ("), std::string::npos); // never one of the apps
    }
    // The launcher's lookup fails on its own: the report still ends with its line, which then
    // holds the request and the status.
    fake.script("GET", "/api/v4/projects/ovra%2Fovra-launcher/packages", fakes::Reply{500, "{}"});
    auto failed = check(direct());
    EXPECT_TRUE(failed.out.ends_with(kLauncher + ": ERROR GET " + fake.url() +
                                     "/api/v4/projects/ovra%2Fovra-launcher/packages?package_type=generic"
                                     "&package_name=ovra-launcher&order_by=created_at&sort=desc&per_page=20: "
                                     "500 Internal Server Error\n"))
        << failed.out;
}

TEST_F(CommandTest, FailuresBeforeTheAppsEndTheCommandOnTheErrorStream)
{
    auto none = [](const Config&) { return std::optional<gitlab::GitlabClient>(); };
    const std::string not_signed_in = "not signed in: open the launcher and sign in, or set GITLAB_TOKEN\n";
    EXPECT_EQ(check(none).err, not_signed_in);
    EXPECT_EQ(versions({"starfall"}, none).err, not_signed_in);

    // A refused group listing leaves no apps to report, so nothing reaches the output stream.
    fake.script("GET", "/api/v4/groups/ovra/projects", fakes::Reply{401, "{}"});
    const std::string rejected = "listing group `ovra`: GitLab rejected our credentials (401), sign in again\n";
    auto check_report = check(direct());
    EXPECT_EQ(check_report.err, rejected);
    EXPECT_EQ(check_report.out, "");
    EXPECT_EQ(versions({"starfall"}, direct()).err, rejected);
    fake.clear_scripts();

    test::write_text(dir / "config.toml", "group = [\n");
    auto broken = check(direct());
    EXPECT_TRUE(broken.err.starts_with("config error: ")) << broken.err;
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(versions({"starfall"}, direct()).err.starts_with("config error: "));
    // The config is still broken here, yet the usage line is what comes out: missing arguments are
    // reported ahead of config errors.
    EXPECT_EQ(versions({}, direct()).err, "usage: ovra-launcher versions <app-id>\n");
}

// Lists this machine's builds newest first, so the Windows 1.1 is absent. The argument after the
// app id is ignored.
TEST_F(CommandTest, VersionsMarksTheInstalledVersionAndThePin)
{
    // Longer than the version column: the text is printed whole and pushes the date to the right,
    // while 1.0 is padded.
    add("ovra/starfall", "starfall", "1.2-a-very-long-version-text", "starfall-linux-x64.tar.gz", 3);
    launcher::State state;
    state.installed["starfall"] = launcher::Installed{"1.0", dir / "games" / "starfall" / "starfall"};
    state.pinned["starfall"] = "1.0";
    save_state(state);

    auto listed = versions({"starfall", "ignored"}, direct());
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out,
              "  1.2-a-very-long-version-text 2025-03-03   starfall-linux-x64.tar.gz (Linux x64 (Intel/AMD))\n"
              "* 1.0                      2025-03-01   starfall-linux-x64.tar.gz (Linux x64 (Intel/AMD))\n"
              "pinned to 1.0\n");

    // An installed version that is not listed marks nothing; a pinned app without builds for this
    // machine prints only its pin.
    state.installed["starfall"].version = "0.9";
    state.pinned["macpaint"] = "2.0";
    save_state(state);
    EXPECT_EQ(versions({"starfall"}, direct()).out.find('*'), std::string::npos);
    EXPECT_EQ(versions({"macpaint"}, direct()).out, "pinned to 2.0\n");
}

TEST_F(CommandTest, VersionsErrors)
{
    // Ids match letter by letter, and the launcher's own project isn't one of the apps.
    EXPECT_EQ(versions({"Starfall"}, direct()).err, "no app `Starfall` in group `ovra`\n");
    EXPECT_EQ(versions({"ovra-launcher"}, direct()).err, "no app `ovra-launcher` in group `ovra`\n");
    auto failed = versions({"broken"}, direct());
    EXPECT_EQ(failed.err, "broken: GitLab rejected our credentials (401), sign in again\n");
    EXPECT_EQ(failed.out, "");
}

// With no token at all, the saved browser sign-in is used, refreshed first when it has expired.
TEST_F(CommandTest, CommandsUseTheSavedSignIn)
{
    // The sign-in lives under XDG_DATA_HOME even while OVRA_LAUNCHER_DATA names another folder, as
    // the check of data_dir below shows.
    test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
    test::write_text(dir / "config.toml",
                     fmt::format("gitlab_url = \"{}\"\ngroup = \"ovra\"\noauth_client_id = \"fake-client-id\"\n", fake.url()));
    fake.set_oauth_app("fake-client-id");
    fake.add_refresh_token("saved-refresh");
    fake.require_oauth_token(true);
    // The last value, 1, makes the saved token count as expired, so the first request has to be
    // the refresh at /oauth/token.
    ASSERT_TRUE(auth::save(launcher::data_dir(), false, fake.url(), auth::OAuthToken{"stale", "saved-refresh", 1}));
    ASSERT_EQ(launcher::data_dir(), dir / "xdg" / "ovra-launcher");

    auto report = check(launcher::command_access());
    EXPECT_EQ(report.err, "");
    EXPECT_NE(report.out.find("  * Linux x64 (Intel/AMD): 1.0 -> starfall-linux-x64.tar.gz\n"), std::string::npos)
        << report.out;
    const auto log = fake.requests();
    // One request for the refresh and at least one for the listing; it also keeps front and back
    // from reading an empty log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front().path, "/oauth/token");
    EXPECT_EQ(log.back().header("Authorization"), "Bearer oauth-access-1");

    auto listed = versions({"starfall"}, launcher::command_access());
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, "  1.0                      2025-03-01   starfall-linux-x64.tar.gz (Linux x64 (Intel/AMD))\n");

    // Nothing saved and no token: not signed in.
    std::filesystem::remove_all(dir / "xdg");
    EXPECT_EQ(check(launcher::command_access()).err, "not signed in: open the launcher and sign in, or set GITLAB_TOKEN\n");
}

TEST_F(CommandTest, VersionsLeavesABadStateFileUntouched)
{
    std::filesystem::create_directories(dir / "data");
    // The starfall entry reads well; x has a number where a version text belongs. The line break
    // inside matters too: a file written back in another layout wouldn't compare equal.
    const std::string bad = R"({"installed": {"starfall": {"version": "1.0", "path": "/opt/s"}, "x": {"version": 5}},
  "pinned": {"starfall": "1.0"}})";
    test::write_text(dir / "data" / "state.json", bad);
    // The warning goes to the process's own stderr, not to the stream handed to the command, so it
    // is caught here.
    testing::internal::CaptureStderr();
    auto listed = versions({"starfall"}, direct());
    const std::string warning = testing::internal::GetCapturedStderr();
    // What still reads is used: the install mark and the pin.
    EXPECT_EQ(listed.out, "* 1.0                      2025-03-01   starfall-linux-x64.tar.gz (Linux x64 (Intel/AMD))\n"
                          "pinned to 1.0\n");
    EXPECT_NE(warning.find("left it untouched"), std::string::npos) << warning;
    EXPECT_EQ(test::read_text(dir / "data" / "state.json"), bad);
    // No backup or temporary file may be left beside it either.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        EXPECT_EQ(entry.path().filename(), "state.json") << entry.path();
}

TEST_F(CommandTest, SlowOrHugeRepliesEndTheCommands)
{
    // One byte a second never trips the silence time-out; the commands' own limit ends them.
    fakes::Reply slow{200, std::string(200, ' ') + "[]"};
    slow.byte_interval = std::chrono::milliseconds(100);
    fake.script("GET", "/api/v4/groups/ovra/projects", slow);
    auto start = std::chrono::steady_clock::now();
    auto report = capture([&](std::FILE* out, std::FILE* err) {
        // The limit of 800 ms is shown in the message as 1 s.
        launcher::self_check(direct(), out, err, std::chrono::milliseconds(800));
    });
    // The whole reply takes 20 s to arrive.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(report.err.ends_with("--check gave up after 1 s: the GitLab server didn't answer in time\n"))
        << report.err;
    auto listed = capture([&](std::FILE* out, std::FILE* err) {
        launcher::versions_command({"starfall"}, direct(), out, err, std::chrono::milliseconds(800));
    });
    EXPECT_TRUE(listed.err.ends_with("versions gave up after 1 s: the GitLab server didn't answer in time\n"))
        << listed.err;
    fake.clear_scripts();

    // A reply listing 100,000 projects is refused at once rather than checked app by app.
    std::string many = "[";
    // Doubled braces are literal ones in fmt; the first argument puts a comma before each entry
    // except the first.
    for (int i = 0; i < 100000; ++i)
        many += fmt::format(R"({}{{"path":"p{}","path_with_namespace":"ovra/p{}","name":"P{}"}})", i ? "," : "", i, i, i);
    many += "]";
    fake.script("GET", "/api/v4/groups/ovra/projects", fakes::Reply{200, many});
    // Empties the log so that the count below covers this command alone.
    fake.clear_log();
    auto huge = check(direct());
    const auto asked = fake.requests();
    ASSERT_EQ(asked.size(), 1u) << "only the listing is asked for, no app of it";
    EXPECT_EQ(asked[0].path, "/api/v4/groups/ovra/projects");
    EXPECT_TRUE(huge.err.starts_with("listing group `ovra`: "));
    EXPECT_NE(huge.err.find("the listing holds more than 1000 entries"), std::string::npos) << huge.err;
    EXPECT_EQ(huge.out, "");
}

// A release-source app against GitLab's shapes: a 302 with a body and a relative Location for
// the latest release, then an asset link whose file lies on the object store.
TEST_F(CommandTest, ReleaseSourceAppResolves)
{
    // Takes away the 401 that SetUp scripted for this app, so the fake answers with the release
    // added below.
    fake.clear_scripts();
    auto ids = fake.add_package_file("ovra/broken", "broken", "2.0", "broken-linux-x64.tar.gz", "tarball");
    (void)ids;
    // The extra pair of braces around the link makes links a JSON array with one object in it.
    fake.add_release("ovra/broken",
                     {{"tag_name", "v2.0"},
                      {"released_at", "2025-03-05T00:00:00Z"},
                      {"assets",
                       {{"links",
                         {{{"name", "broken-linux-x64.tar.gz"},
                           {"url", fake.url() + "/api/v4/projects/ovra%2Fbroken/packages/generic/broken/2.0/"
                                                "broken-linux-x64.tar.gz"}}}}}}});
    auto report = check(direct());
    // The version shown is the release's tag, v2.0, not the package's 2.0.
    EXPECT_NE(report.out.find("broken (uncategorized):\n  * Linux x64 (Intel/AMD): v2.0 -> broken-linux-x64.tar.gz\n"),
              std::string::npos)
        << report.out << report.err;
    EXPECT_EQ(report.out.find("302"), std::string::npos) << report.out;
}

// The built program, against the fake, with the personal token from the environment: both
// commands end with status 0 whatever they found.
TEST_F(CommandTest, TheProgramRunsBothCommands)
{
    const std::vector<std::string> env = {"OVRA_LAUNCHER_CONFIG=" + (dir / "config.toml").string(),
                                          "OVRA_LAUNCHER_DATA=" + (dir / "data").string(), "OVRA_SOCIAL_URL=",
                                          "GITLAB_TOKEN=glpat-test"};
    auto report = test::run_program(test::launcher_exe(), {"--check"}, env);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("  * Linux x64 (Intel/AMD): 1.0 -> starfall-linux-x64.tar.gz\n"), std::string::npos)
        << report.out;
    EXPECT_EQ(fake.requests().front().header("Authorization"), "Bearer glpat-test");

    auto listed = test::run_program(test::launcher_exe(), {"versions", "starfall"}, env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "  1.0                      2025-03-01   starfall-linux-x64.tar.gz (Linux x64 (Intel/AMD))\n");

    auto usage = test::run_program(test::launcher_exe(), {"versions"}, env);
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.err, "usage: ovra-launcher versions <app-id>\n");

    // The last entry of env, the token, is left out and GITLAB_TOKEN is passed without a value.
    // HOME and XDG_DATA_HOME point into the temporary folder, so a real sign-in saved on this
    // machine isn't found.
    auto signed_out = test::run_program(test::launcher_exe(), {"--check"},
                                        {env[0], env[1], env[2], "GITLAB_TOKEN", "HOME=" + dir.path().string(),
                                         "XDG_DATA_HOME=" + (dir / "xdg").string()});
    EXPECT_EQ(signed_out.status, 0);
    EXPECT_EQ(signed_out.err, "not signed in: open the launcher and sign in, or set GITLAB_TOKEN\n");
}

} // namespace
