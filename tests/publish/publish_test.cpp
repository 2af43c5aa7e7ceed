// The maintainer commands as a maintainer runs them: the built program in a child process, with
// a configuration pointing at the fake GitLab (and the fake social server), a fake git on PATH
// answering `git remote get-url origin`, and real build files made by the test.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../install/archive_fixtures.hpp"
#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "publish/publish.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Compared word for word with the program's output: on stdout for help, and on stderr after
// "error: " when arguments are wrong. A change to the usage text has to be made here too.
const std::string kPublishUsage =
    "usage: ovra-launcher publish <file> [version] [--project group/name] [--os macos|windows|linux] "
    "[--arch x64|arm64|universal]";
const std::string kReleaseUsage =
    "usage: ovra-launcher release <version> <published file>... [--project group/name] [--ref main] "
    "[--notes notes.md]";

// Builds a bare 64-byte ELF header, enough for the program to read the CPU from it. No code
// follows, so the result could not run.
std::string elf(std::uint16_t machine)
{
    std::string b(64, '\0');
    b[0] = 0x7F; b[1] = 'E'; b[2] = 'L'; b[3] = 'F';
    // Marks the file as a 64-bit ELF.
    b[4] = 2;
    b[5] = 1; // little-endian
    // The machine number sits at offset 18 with its low byte first. For 183 that is 0xB7 followed
    // by 0.
    b[18] = static_cast<char>(machine & 0xFF);
    b[19] = static_cast<char>(machine >> 8);
    return b;
}

// One maintainer's machine: a project folder (the commands' current folder), a configuration, a
// data folder and a PATH whose git prints `origin` (or fails when there is none).
struct Maintainer {
    // Everything lives under this folder: bin holds the fake git, work is the commands' current
    // folder, and config.toml, data and git-args sit beside them.
    test::TempDir dir;
    std::string gitlab_url;
    std::string social_url; // empty: no social server

    // bin has to exist before set_origin writes the git script into it. A new maintainer starts
    // without an origin, so a test must call set_origin or pass --project.
    explicit Maintainer(std::string gitlab, std::string social = "")
        : gitlab_url(std::move(gitlab)), social_url(std::move(social))
    {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "work");
        test::write_text(dir / "config.toml", "gitlab_url = \"" + gitlab_url + "\"\n");
        set_origin(std::nullopt);
    }

    // Replaces the whole script on each call, so a test can change the origin between two runs.
    // The origin is put inside single quotes in the script and therefore must not contain one
    // itself.
    void set_origin(const std::optional<std::string>& origin)
    {
        const fs::path git = dir / "bin" / "git";
        std::string script = "#!/bin/sh\necho \"$@\" >> '" + (dir / "git-args").string() + "'\n";
        // printf with %s prints the origin as it stands, even if it holds percent signs or
        // backslashes.
        if (origin) script += "printf '%s\\n' '" + *origin + "'\n";
        else script += "echo 'fatal: not a git repository' >&2\nexit 128\n";
        // The file also needs its execute bit, set next. Without it the PATH search would pass
        // over this script and could find the system's git in /usr/bin.
        test::write_text(git, script);
        ::chmod(git.c_str(), 0755);
    }

    // Puts a file where the commands will look for it. The name may include a subfolder, which is
    // created as needed.
    fs::path file(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir / "work" / name;
        fs::create_directories(path.parent_path());
        test::write_text(path, bytes);
        return path;
    }

    // Runs the launcher in the work folder and returns its status, stdout and stderr. The fake
    // git's folder comes first on PATH, ahead of the system's folders.
    test::RunResult run(std::vector<std::string> args, std::vector<std::string> extra_env = {})
    {
        std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "OVRA_TOKEN", "OVRA_DEV_USER",
                                        "GITLAB_TOKEN=maintainer-token",
                                        "GITLAB_URL",
                                        "OVRA_SOCIAL_URL=" + social_url,
                                        "OVRA_LAUNCHER_CONFIG=" + (dir / "config.toml").string(),
                                        "OVRA_LAUNCHER_DATA=" + (dir / "data").string(),
                                        "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin"};
        for (auto& e : extra_env) env.push_back(std::move(e));
        // The commands work on paths relative to the project folder, as typed in a terminal.
        std::vector<std::string> wrapped = {"-c", "cd \"$0\" && exec \"$@\"", (dir / "work").string(),
                                            test::launcher_exe().string()};
        // After -c and its script, sh takes the next argument as $0, here the work folder, and the
        // rest as "$@": the launcher and its arguments. The quotes keep arguments with spaces
        // whole, and exec replaces the shell, so the exit status is the launcher's own.
        for (auto& a : args) wrapped.push_back(std::move(a));
        return test::run_program("/bin/sh", wrapped, env, 120);
    }
};

// Package uploads are the PUT requests, so an empty result means that nothing was published.
std::vector<fakes::LoggedRequest> puts_of(const fakes::FakeGitlab& gitlab)
{
    std::vector<fakes::LoggedRequest> out;
    for (const auto& r : gitlab.requests())
        if (r.method == "PUT") out.push_back(r);
    return out;
}

TEST(PublishCommand, ArgumentErrorsAndHelp)
{
    fakes::FakeGitlab gitlab;
    Maintainer m(gitlab.url());
    // Three kinds of input for the cases below: a real file with the wrong suffix, one with an
    // upper-case suffix that must be accepted, and a folder named like a build, which must be
    // treated as no file at all.
    m.file("notes.txt", "hello");
    m.file("Game.ZIP", "PK\x03\x04 not really");
    fs::create_directories(m.dir / "work" / "folder.zip");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The cases also fix the order of the checks. Options are read from left to right, so -h
    // before a bad --os prints the usage, while -h after it comes too late. The suffix is checked
    // before the file is looked for, so missing.txt is told about its type and missing.zip about
    // not existing. An unknown option such as --unknown is taken as a file name.
    const Case cases[] = {
        {{"--help"}, 0, kPublishUsage + "\n", ""},
        {{"build.zip", "-h"}, 0, kPublishUsage + "\n", ""},
        {{"-h", "--os", "bsd"}, 0, kPublishUsage + "\n", ""},
        {{"--os", "bsd", "-h"}, 1, "", "error: unknown --os bsd: use macos, windows or linux\n"},
        {{"--arch", "x86", "Game.ZIP"}, 1, "", "error: unknown --arch x86: use x64, arm64 or universal\n"},
        {{}, 1, "", "error: " + kPublishUsage + "\n"},
        {{"build.zip", "--project"}, 1, "", "error: " + kPublishUsage + "\n"},
        {{"--project", "g/x", "--unknown"}, 1, "", "error: --unknown isn't a build the launcher can install "
                                                   "(.dmg, .zip, .exe, .AppImage, .tar.gz)\n"},
        {{"notes.txt"}, 1, "", "error: notes.txt isn't a build the launcher can install (.dmg, .zip, .exe, "
                               ".AppImage, .tar.gz)\n"},
        {{"missing.txt"}, 1, "", "error: missing.txt isn't a build the launcher can install (.dmg, .zip, .exe, "
                                 ".AppImage, .tar.gz)\n"},
        {{"missing.zip"}, 1, "", "error: missing.zip doesn't exist\n"},
        {{"folder.zip"}, 1, "", "error: folder.zip doesn't exist\n"},
        {{"Game.ZIP", "--os", "windows", "--project", "group/mygame"}, 1, "",
         "error: Windows builds can't be Universal\n"},
        {{"Game.ZIP", "--os", "linux", "--arch", "universal", "--project", "group/mygame"}, 1, "",
         "error: Linux builds can't be Universal\n"},
        // No --project and no git origin.
        {{"Game.ZIP"}, 1, "", "error: not in a git repo with an `origin` remote; pass --project group/name\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"publish"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = m.run(args);
        // The label names the failing case by its first argument; the case without arguments has
        // none to show.
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
    // Every case has to stop before anything is sent.
    EXPECT_TRUE(puts_of(gitlab).empty());
}

TEST(PublishCommand, UploadsUnderTheNamingRule)
{
    struct Case {
        std::string file;
        std::string bytes;
        std::vector<std::string> args; // after the file
        // With no origin the fake git fails, so those cases must name the project with --project.
        std::optional<std::string> origin;
        std::string project;
        std::string path; // of the PUT, under /api/v4/projects/
        std::string label;
    };
    const std::string zip = "PK\x03\x04 a zip";
    // The expected path is the project with its slashes as %2F, then the package, the version, and
    // package-os-arch with the file's suffix. The package is the last part of the project, so
    // group/sub/name gives name. A plain zip without options becomes macos-universal; an x64 in
    // the file name fills in an absent --arch. Option values ignore case, and AMD64 is filed as
    // x64. An argument after the version is ignored.
    const Case cases[] = {
        {"Game.ZIP", zip, {"1.4.0", "--project", "group/mygame"}, std::nullopt, "group/mygame",
         "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-macos-universal.ZIP", "macOS Universal"},
        {"Game.ZIP", zip, {"1.4.0", "--project", "group/mygame", "--os", "windows", "--arch", "x64"}, std::nullopt,
         "group/mygame", "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-windows-x64.ZIP",
         "Windows x64 (Intel/AMD)"},
        {"game-win-x64.zip", zip, {"1.4.0", "--project", "group/mygame", "--os", "windows"}, std::nullopt,
         "group/mygame", "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-windows-x64.zip",
         "Windows x64 (Intel/AMD)"},
        {"game.zip", zip, {"1.4.0", "--os", "MacOs", "--arch", "AMD64"}, "ssh://git@gitlab.example:2222/group/sub/name.git",
         "group/sub/name", "group%2Fsub%2Fname/packages/generic/name/1.4.0/name-macos-x64.zip", "macOS x64 (Intel/AMD)"},
        {"game.zip", zip, {"1.4.0", "extra"}, "https://gitlab.example/group/mygame.git/", "group/mygame",
         "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-macos-universal.zip", "macOS Universal"},
        {"game.zip", zip, {"1.4.0"}, "git@gitlab.example:group/mygame.git", "group/mygame",
         "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-macos-universal.zip", "macOS Universal"},
        // The CPU comes from the ELF header even against the name's word; the suffix is written
        // .AppImage whatever its case.
        {"Game-x64.APPIMAGE", elf(183), {"1.4.0", "--project", "group/mygame"}, std::nullopt, "group/mygame",
         "group%2Fmygame/packages/generic/mygame/1.4.0/mygame-linux-arm64.AppImage", "Linux ARM64"},
    };
    for (const auto& c : cases) {
        // A new server and maintainer for each case keep the request log and the origin apart, so
        // exactly one PUT can be expected below.
        fakes::FakeGitlab gitlab;
        gitlab.add_project(gitlab.make_project(c.project));
        Maintainer m(gitlab.url());
        m.set_origin(c.origin);
        m.file(c.file, c.bytes);
        std::vector<std::string> args = {"publish", c.file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = m.run(args);
        ASSERT_EQ(r.status, 0) << c.file << "\n" << r.err;
        // The text after the last slash is the uploaded file's name, as the output must show it.
        const std::string upload = c.path.substr(c.path.rfind('/') + 1);
        const std::string package = c.project.substr(c.project.rfind('/') + 1);
        // These files hold a few bytes each, which rounds to 0.0 MB.
        EXPECT_EQ(r.out, fmt::format("Publishing {} (0.0 MB, {}) as {} in {} 1.4.0 to {}…\n"
                                     "Done. Ovra Launcher will offer 1.4.0 as the update.\n",
                                     c.file, c.label, upload, package, c.project))
            << c.file;
        const auto puts = puts_of(gitlab);
        ASSERT_EQ(puts.size(), 1u) << c.file;
        // The path is compared still encoded, because GitLab takes a whole project path as one
        // segment only when its slashes are written as %2F.
        EXPECT_EQ(puts[0].path, "/api/v4/projects/" + c.path);
        EXPECT_EQ(puts[0].body, c.bytes);
    }
}

TEST(PublishCommand, InstallersAreCheckedBeforeTheUpload)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("group/mygame"));
    Maintainer m(gitlab.url());
    // The payload has to be a real 7z archive, because the program looks inside the installer
    // before it uploads.
    fixture::write_archive(m.dir / "payload.7z", fixture::Format::SevenZip,
                           {fixture::Entry::file("Game.exe", "MZ game")});
    const std::string seven = fixture::read_bytes(m.dir / "payload.7z");
    m.file("setup.exe", fixture::nsis_installer(512, seven));
    // The installer wrapper is the same but its payload is plain text, so unpacking must fail.
    std::string broken = fixture::nsis_installer(0, "not a 7z archive at all");
    m.file("broken.exe", broken);

    auto ok = m.run({"publish", "setup.exe", "2.0", "--project", "group/mygame", "--arch", "x64"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The advice goes to stderr while the status stays 0: an installer that can be unpacked is
    // published all the same.
    EXPECT_EQ(ok.err, "note: setup.exe is an installer. The launcher installs the app inside it, but a .zip of the "
                      "app folder is the preferred Windows build (electron-builder: the `zip` target).\n");
    ASSERT_EQ(puts_of(gitlab).size(), 1u);
    // No --os was given; the .exe was filed under windows without it.
    EXPECT_TRUE(puts_of(gitlab)[0].path.ends_with("/mygame/2.0/mygame-windows-x64.exe"));

    auto refused = m.run({"publish", "broken.exe", "2.0", "--project", "group/mygame"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "error: broken.exe is an installer the launcher can't unpack, so it couldn't be "
                           "installed. Publish a .zip of the app folder instead.\n");
    // Still the one PUT from setup.exe, so the broken installer was refused before any upload.
    EXPECT_EQ(puts_of(gitlab).size(), 1u);
}

// The size line, the feed announcement with the publishing token, and a 100 MiB file that goes
// up streamed: the program's memory stays far below the file's size.
TEST(PublishCommand, LargeUploadThenTheFeed)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/mygame"));
    fakes::FakeSocial social;
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    Maintainer m(gitlab.url(), social.url());

    // 1,572,864 bytes are 1.5 times 1024 * 1024, which is how the program comes to print 1.5 MB.
    m.file("small.zip", std::string(1'572'864, 'z'));
    auto small = m.run({"publish", "small.zip", "1.0", "--project", "ovra/mygame", "--os", "linux", "--arch", "x64"});
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(small.out, "Publishing small.zip (1.5 MB, Linux x64 (Intel/AMD)) as mygame-linux-x64.zip in mygame "
                         "1.0 to ovra/mygame…\nDone. Ovra Launcher will offer 1.0 as the update.\n"
                         "Friends will see it in their activity feed.\n");
    // Other requests may reach the social server too, so the event is picked out by method and
    // path. If several match, the last one is kept.
    std::optional<fakes::LoggedRequest> event;
    for (const auto& r : social.requests())
        if (r.method == "POST" && r.path == "/v1/events") event = r;
    // The event is dereferenced below, so the test has to end here if none was posted.
    ASSERT_TRUE(event);
    const json body = json::parse(event->body);
    EXPECT_EQ(body["kind"], "published");
    EXPECT_EQ(body["app"], "mygame"); // the group's prefix goes
    EXPECT_EQ(body["version"], "1.0");
    // This is the GITLAB_TOKEN that Maintainer::run puts in the environment: the feed gets the
    // same token as GitLab.
    EXPECT_EQ(event->header("Authorization").value_or(""), "Bearer maintainer-token");

    // The largest child so far (the small publish among them): the bound below is above it, so
    // that a program with a larger footprint of its own (a sanitized build) is measured alike.
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);

    const fs::path big = m.dir / "work" / "big.zip";
    {
        // Writing one byte at the last position gives the file its full 100 MiB without building
        // that much data in memory; the gap reads as zeros. The inner scope closes the stream, so
        // the file is complete before the launcher opens it.
        std::ofstream out(big, std::ios::binary);
        out.seekp(100 * 1024 * 1024 - 1);
        out.put('\0');
    }
    // Forgets the small upload, so that the single PUT expected below is the large one.
    gitlab.clear_log();
    auto large = m.run({"publish", "big.zip", "1.1", "--project", "ovra/mygame", "--os", "linux", "--arch", "x64"});
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_TRUE(large.out.starts_with("Publishing big.zip (100.0 MB, ")) << large.out;
    const auto puts = puts_of(gitlab);
    ASSERT_EQ(puts.size(), 1u);
    // All the bytes must arrive, or low memory use would prove nothing.
    EXPECT_EQ(puts[0].body.size(), 100u * 1024 * 1024);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // For children ru_maxrss is the peak of the largest one waited for so far, so it can only
    // grow. On Linux it is in kilobytes: the large upload may raise it by less than 50 * 1024, or
    // 50 MiB, half the file's size. Reading the whole file into memory would go past that.
    EXPECT_LT(usage.ru_maxrss, before.ru_maxrss + 50 * 1024) << "kB: the file was held in memory";

    // Without a social server the command ends after "Done." and says nothing of the feed.
    Maintainer quiet(gitlab.url());
    quiet.file("small.zip", "zip");
    auto alone = quiet.run({"publish", "small.zip", "1.2", "--project", "ovra/mygame", "--os", "linux", "--arch", "x64"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // Matching the end of the output makes the test fail if a line about the feed follows.
    EXPECT_TRUE(alone.out.ends_with("Done. Ovra Launcher will offer 1.2 as the update.\n")) << alone.out;
}

TEST(PublishCommand, UploadRefusals)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("group/mygame"), 20);
    Maintainer m(gitlab.url());
    m.file("game.zip", "zip");
    // The scripted reply is tied to this exact path, so the command's name for the upload has to
    // match it for the refusal to happen.
    gitlab.script("PUT", "/api/v4/projects/group%2Fmygame/packages/generic/mygame/1.0/mygame-linux-x64.zip",
                  fakes::Reply{403, R"({"message":"403 Forbidden"})"});
    auto r = m.run({"publish", "game.zip", "1.0", "--project", "group/mygame", "--os", "linux", "--arch", "x64"});
    EXPECT_EQ(r.status, 1);
    // Only the start and the end of the message are compared; the part between them is left open.
    EXPECT_TRUE(r.err.starts_with("error: GitLab refused the upload (")) << r.err;
    EXPECT_TRUE(r.err.ends_with("You need Developer access to group/mygame.\n")) << r.err;
    // The success line must not appear after a refused upload.
    EXPECT_EQ(r.out.find("Done."), std::string::npos);
}

TEST(PublishNames, TodayVersionAndOrigins)
{
    EXPECT_EQ(publish::today_version(0), "1970.01.01-000000");
    // Times before 1970 are raised to zero.
    EXPECT_EQ(publish::today_version(-5), "1970.01.01-000000");
    // The version is the UTC date and time of a Unix time. This one is 22,496 seconds past
    // midnight on 15 December 2025: 6 hours, 14 minutes and 56 seconds.
    EXPECT_EQ(publish::today_version(1'765'779'296), "2025.12.15-061456");
    EXPECT_EQ(publish::today_version(1'794'350'470), "2026.11.10-224110");
    const std::pair<const char*, const char*> origins[] = {
        {"https://gitlab.example/group/name.git", "group/name"},
        {"  https://user:pw@gitlab.example:8443/group/sub/name.git.git//\n", "group/sub/name"},
        {"ssh://git@host:2222/group/sub/name.git", "group/sub/name"},
        {"git@host:group/name.git", "group/name"},
        {"https://host", "host"},
        {"name", "name"},
        {"", ""},
    };
    for (const auto& [origin, project] : origins) EXPECT_EQ(publish::project_from_origin_text(origin), project) << origin;
    EXPECT_EQ(publish::package_name("group/sub/name"), "name");
    EXPECT_EQ(publish::package_name("name"), "name");
}

TEST(ReleaseCommand, ArgumentsLinksAndNotes)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("group/mygame"));
    Maintainer m(gitlab.url());
    // The blank lines and spaces around the text must not reach the release's description.
    m.file("notes.md", "\n  Fixed the jump.\n\n");
    m.file("blank.md", "  \n\t\n");
    // Reads the server's log again on each call, so the result grows with every release command
    // that reaches GitLab.
    auto releases = [&] {
        std::vector<json> out;
        for (const auto& r : gitlab.requests())
            if (r.method == "POST" && r.path == "/api/v4/projects/group%2Fmygame/releases") out.push_back(json::parse(r.body));
        return out;
    };
    // The links must point at the address where publish puts a package's files, which is why the
    // server's own URL is part of it.
    const std::string base = gitlab.url() + "/api/v4/projects/group%2Fmygame/packages/generic/mygame/";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Unlike publish, release treats --help as a usage error with status 1. The notes are read
    // while the arguments are parsed, so an unreadable notes file is reported even when the
    // version and files are absent. The project is looked up last, once the arguments are
    // complete.
    const Case errors[] = {
        {{"1.4.0"}, 1, "", "error: " + kReleaseUsage + "\n"},
        {{"--help"}, 1, "", "error: " + kReleaseUsage + "\n"},
        {{"1.4.0", "a.zip", "--ref"}, 1, "", "error: " + kReleaseUsage + "\n"},
        {{"1.4.0", "a.zip", "--notes", "missing.md"}, 1, "",
         "error: reading release notes missing.md: No such file or directory (os error 2)\n"},
        {{"--notes", "missing.md"}, 1, "", "error: reading release notes missing.md: No such file or directory (os error 2)\n"},
        {{"1.4.0", "a.zip"}, 1, "", "error: not in a git repo with an `origin` remote; pass --project group/name\n"},
    };
    for (const auto& c : errors) {
        // Puts the command's name in front of the case's arguments.
        auto r = m.run([&] { std::vector<std::string> a = {"release"}; a.insert(a.end(), c.args.begin(), c.args.end()); return a; }());
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    EXPECT_TRUE(releases().empty());

    // Neither file exists in the work folder: release only links to names that were published
    // earlier and does not open them.
    auto two = m.run({"release", "1.4.0", "mygame-windows-x64.zip", "mygame-linux-x64.tar.gz", "--project",
                      "group/mygame"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, "Released v1.4.0 of group/mygame with 2 downloads.\n");
    ASSERT_EQ(releases().size(), 1u);
    const json first = releases()[0];
    // The whole body is compared, so a field too many fails as well. The tag is the version with a
    // v in front, the name is the bare version, and main is the ref when none is given.
    EXPECT_EQ(first, json::parse(R"({"tag_name":"v1.4.0","ref":"main","name":"1.4.0","assets":{"links":[)"
                                 R"({"name":"mygame-windows-x64.zip","url":")" + base + R"(1.4.0/mygame-windows-x64.zip",)"
                                 R"("link_type":"package","direct_asset_path":"/mygame-windows-x64.zip"},)"
                                 R"({"name":"mygame-linux-x64.tar.gz","url":")" + base + R"(1.4.0/mygame-linux-x64.tar.gz",)"
                                 R"("link_type":"package","direct_asset_path":"/mygame-linux-x64.tar.gz"}]}})"));

    // From here on the project comes from git, so the commands below leave out --project.
    m.set_origin("git@gitlab.example:group/mygame.git");
    // Three rules in one run: the v is added to the version as typed, so v1.5 becomes vv1.5; the
    // last --ref wins; and a folder in a file's name is kept.
    auto noted = m.run({"release", "v1.5", "dist/mygame.zip", "--ref", "dev", "--ref", "stable", "--notes", "notes.md"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(noted.out, "Released vv1.5 of group/mygame with 1 downloads and release notes.\n");
    const json second = releases().back();
    EXPECT_EQ(second["tag_name"], "vv1.5");
    EXPECT_EQ(second["name"], "v1.5");
    EXPECT_EQ(second["ref"], "stable");
    EXPECT_EQ(second["description"], "Fixed the jump.");
    EXPECT_EQ(second["assets"]["links"][0]["name"], "dist/mygame.zip");
    EXPECT_EQ(second["assets"]["links"][0]["direct_asset_path"], "/dist/mygame.zip");
    // The slash in the file name is encoded as %2F in the URL, while the link's name and asset
    // path keep it as it is.
    EXPECT_EQ(second["assets"]["links"][0]["url"], base + "v1.5/dist%2Fmygame.zip");

    auto blank = m.run({"release", "1.6", "a.zip", "--notes", "blank.md"});
    ASSERT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(blank.out, "Released v1.6 of group/mygame with 1 downloads.\n");
    // Notes of nothing but blanks count as no notes: the field is left out, not sent empty, and
    // the output doesn't mention them.
    EXPECT_FALSE(releases().back().contains("description"));

    // GitLab's refusal is scripted, so the same version fails now although it went through a
    // moment ago.
    gitlab.script("POST", "/api/v4/projects/group%2Fmygame/releases", fakes::Reply{409, R"({"message":"Release already exists"})"});
    auto taken = m.run({"release", "1.6", "a.zip"});
    EXPECT_EQ(taken.status, 1);
    // The HTTP status has to be in the message, so the maintainer can tell a conflict from other
    // failures.
    EXPECT_TRUE(taken.err.starts_with("error: creating the release failed (409")) << taken.err;
}

} // namespace
