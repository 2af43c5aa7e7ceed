/*
 * Checks how builds are found and chosen: timestamps, the pick among builds and the pick among
 * release links as plain function tests, and lookups through packages, releases and job artifacts
 * against a fake GitLab. Each BuildsTest starts with a new fake that holds one project and nothing
 * in it; the test fills it, asks gitlab::builds, and compares the result and often the requests
 * the fake logged. The log grows through a test, so where earlier lookups would disturb a check it
 * is cleared first. Scripted replies likewise stay in force until they are used up or cleared.
 */
#include <gtest/gtest.h>
#include <atomic>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "gitlab/builds.hpp"
#include "gitlab/download.hpp"
#include "support/test_support.hpp"

namespace gitlab_builds {
namespace {

using gitlab::Build;
using gitlab::BuildSource;
using platform::Cpu;
using platform::Os;
using Json = nlohmann::json;

// A success gives a fixed text, so an error that was expected but didn't come shows up as a
// readable mismatch, and the helper can be streamed after any assertion on a result.
std::string error_of(const auto& result) { return result ? std::string("<no error>") : result.error().to_string(); }

// ---- timestamps ---------------------------------------------------------------------------

TEST(ParseTimestamp, GitlabForms)
{
    const std::int64_t leap_noon = 1709208000; // 2024-02-29T12:00:00Z
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // Several forms name the same instant: 13:00 less an offset of one hour and 07:30 plus four
    // and a half hours are both 12:00. Fields are checked by range alone, so day 31 passes in
    // February and rolls over, while day 32 is refused. Second 60 passes and lands on the next
    // midnight, twelve hours after noon; 61 is refused. The last two rows sit on the edge of
    // 64-bit seconds: the largest value passes and one second more is refused.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-02T00:00:00Z", 86400},
        {"2024-02-29T12:00:00Z", leap_noon},
        {"2024-02-29T13:00:00+01:00", leap_noon},
        {"2024-02-29T07:30:00-0430", leap_noon},
        {"2024-02-29 12:00:00.5Z", leap_noon},
        {"2024-02-29T12:00Z", leap_noon},
        {"  2024-02-29T12:00:00.123Z\n", leap_noon},
        {"2024-05-01T12:30:45.123Z", 1714566645},
        {"2023-02-31T00:00:00Z", 1677801600}, // counts as 2023-03-03
        {"1969-12-31T23:59:59Z", -1},
        {"0000-01-01T00:00:00Z", -62167219200},
        {"2024-02-29T23:59:60Z", leap_noon + 12 * 3600},
        {"2024-02-29T12:00:00:99Z", leap_noon}, // pieces after the third are ignored
        {"2024-02-29T12:00:00", std::nullopt},  // no zone
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-00-01T00:00:00Z", std::nullopt},
        {"2024-01-32T00:00:00Z", std::nullopt},
        {"2024-02-29T24:00:00Z", std::nullopt},
        {"2024-02-29T12:60:00Z", std::nullopt},
        {"2024-02-29T12:00:61Z", std::nullopt},
        {"2024-02-29T12:00:Z", std::nullopt}, // empty third piece
        {"2024-02-29T12Z", std::nullopt},
        {"2024-02-29T12:00:00+1:00", std::nullopt},
        {"2024-02-29T12:00:00+01:0a", std::nullopt},
        {"2024-02-29", std::nullopt},
        {"2024-02T12:00:00Z", std::nullopt},
        {"2024-02-29-1T12:00:00Z", std::nullopt},
        {"2024-+2-29T12:00:00Z", std::nullopt},
        {"", std::nullopt},
        // Huge years: the arithmetic is checked, never wraps.
        {"9223372036854775807-01-01T00:00:00Z", std::nullopt},
        {"9223372036854775808-01-01T00:00:00Z", std::nullopt},
        {"292277026596-12-04T15:30:07Z", std::int64_t{9223372036854775807}},
        {"292277026596-12-04T15:30:08Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gitlab::parse_timestamp(c.text), c.seconds) << c.text;
}

// ---- choosing a build ---------------------------------------------------------------------

Build build(const char* version, Os os, Cpu cpu, const char* file)
{
    // Size, date and checksum keep their defaults: the cases below differ only in version,
    // platform, file name and place in the list.
    Build b;
    b.version = version;
    b.os = os;
    b.cpu = cpu;
    b.file_name = file;
    b.url = std::string("u/") + version + "/" + file;
    return b;
}

// The lists run from newest to oldest. The first build the machine can run, called the anchor
// below, fixes the version; within that version an exact processor goes before another one, then a
// file that isn't an .exe before one that is, then the earlier entry.
TEST(PickBuild, VersionFirstThenProcessorThenNotExe)
{
    // The universal 2.0 must win on X64 although 1.9 names that processor: the version counts
    // before the processor.
    const std::vector<Build> mac = {build("2.0", Os::MacOs, Cpu::Universal, "g-2.dmg"),
                                    build("1.9", Os::MacOs, Cpu::X64, "g-macos-x64.zip")};
    // Windows on Arm64 accepts x64 builds, so the 2.0 pair goes before the exact but older 1.0.
    // Within the pair the zip wins although the .exe is listed first.
    const std::vector<Build> win_arm = {build("2.0", Os::Windows, Cpu::X64, "game-windows-x64.exe"),
                                        build("2.0", Os::Windows, Cpu::X64, "game-windows-x64.zip"),
                                        build("1.0", Os::Windows, Cpu::Arm64, "game-windows-arm64.exe")};
    const std::vector<Build> linux_x64 = {build("3.0", Os::Linux, Cpu::X64, "g-linux-x64.tar.gz")};
    // For Linux the anchor is 2.0, since 3.0 is for Windows. X64 then takes l.tar.gz although the
    // universal file is listed before it, and old.tar.gz loses by its version.
    const std::vector<Build> mixed = {build("3.0", Os::Windows, Cpu::X64, "w.exe"),
                                      build("2.0", Os::Linux, Cpu::Universal, "l-u.tar.gz"),
                                      build("2.0", Os::Linux, Cpu::X64, "l.tar.gz"),
                                      build("1.0", Os::Linux, Cpu::X64, "old.tar.gz")};
    // The upper-case ending matters: if a.EXE weren't recognised as an .exe, it would win as the
    // first entry. Between c.zip and d.zip only the order decides.
    const std::vector<Build> exe_first = {build("2.0", Os::Windows, Cpu::X64, "a.EXE"),
                                          build("2.0", Os::Windows, Cpu::X64, "b.exe"),
                                          build("2.0", Os::Windows, Cpu::X64, "c.zip"),
                                          build("2.0", Os::Windows, Cpu::X64, "d.zip")};
    struct Case {
        const char* name;
        const std::vector<Build>* list;
        Os os;
        Cpu cpu;
        std::optional<std::string> file; // none: nothing chosen
    };
    const std::vector<Build> none;
    const Case cases[] = {
        {"newer universal over older exact", &mac, Os::MacOs, Cpu::X64, "g-2.dmg"},
        {"windows arm64 takes the zip of the newest x64 pair", &win_arm, Os::Windows, Cpu::Arm64, "game-windows-x64.zip"},
        {"linux arm64 never takes x64", &linux_x64, Os::Linux, Cpu::Arm64, std::nullopt},
        {"exact cpu within the anchor's version", &mixed, Os::Linux, Cpu::X64, "l.tar.gz"},
        {"linux arm64 takes universal", &mixed, Os::Linux, Cpu::Arm64, "l-u.tar.gz"},
        {"no build of the os", &mixed, Os::MacOs, Cpu::X64, std::nullopt},
        {"first non-exe wins a tie", &exe_first, Os::Windows, Cpu::X64, "c.zip"},
        {"empty list", &none, Os::Linux, Cpu::X64, std::nullopt},
    };
    for (const auto& c : cases) {
        auto picked = gitlab::pick_build(*c.list, c.os, c.cpu);
        // Both sides are optionals, so "nothing chosen" is compared like any other outcome and an
        // empty pick is never dereferenced.
        EXPECT_EQ(picked ? std::optional(picked->file_name) : std::nullopt, c.file) << c.name;
    }
}

// ---- the three sources against the fake GitLab --------------------------------------------

class BuildsTest : public ::testing::Test {
protected:
    // Must stay declared before the client, whose initialiser asks it for its address; members are
    // built in order of declaration.
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url(), gitlab::fixed_token("T")};

    void SetUp() override { fake.add_project(fake.make_project("ovra/mygame")); }

    // Returns a copy, so a test can change the project, package or asset text without touching
    // later lookups.
    BuildSource app(Source source = Source::Package) const
    {
        BuildSource a;
        a.project = "ovra/mygame";
        a.package = "mygame";
        a.source = source;
        return a;
    }

    // Packages are listed newest created_at first; `minute` orders them.
    fakes::FakeGitlab::FileIds add(const std::string& package, const std::string& version, const std::string& file,
                                   int minute, std::string bytes = "build")
    {
        // The minute is written into the timestamp as it is, so it has to stay between 0 and 59
        // for the date to parse and the order to hold.
        return fake.add_package_file("ovra/mygame", package, version, file, std::move(bytes),
                                     fmt::format("2024-05-01T10:{:02}:00.000Z", minute));
    }

    std::size_t requests_to(std::string_view part) const
    {
        // Counts every logged request whose path contains the text, since the start of the test or
        // the last clear_log.
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.path.find(part) != std::string::npos) ++n;
        return n;
    }
};

std::vector<std::string> summary(const std::vector<Build>& builds)
{
    // One string per build, so that a single comparison covers the versions, files, platforms and
    // order of a whole list.
    std::vector<std::string> out;
    for (const auto& b : builds)
        out.push_back(fmt::format("{} {} {}", b.version, b.file_name, platform::target_label(b.os, b.cpu)));
    return out;
}

TEST_F(BuildsTest, PackageKeepsTheNewestFilePerPlatformAcrossPackages)
{
    // The newest package here, with a name that merely begins with the one asked for. Matching by
    // prefix would let its 9.0 take the Linux place.
    add("mygame-tools", "9.0", "tools-linux-x64.tar.gz", 30);
    add("mygame", "1.9", "mygame-windows-x64.zip", 10);
    // The same file name is uploaded twice to one version. Both uploads remain under their own
    // ids, and the later one has to win.
    auto old_linux = add("mygame", "1.9", "mygame-linux-x64.tar.gz", 10, "old upload");
    auto new_linux = add("mygame", "1.9", "mygame-linux-x64.tar.gz", 10, "re-upload");
    // Names no platform and isn't a build, so it must not appear in the list.
    add("mygame", "1.9", "notes.txt", 10);
    add("mygame", "2.0", "mygame-windows-x64.zip", 20);

    auto list = gitlab::builds(client, app());
    ASSERT_TRUE(list) << error_of(list);
    EXPECT_EQ(summary(*list), (std::vector<std::string>{"2.0 mygame-windows-x64.zip Windows x64 (Intel/AMD)",
                                                        "1.9 mygame-linux-x64.tar.gz Linux x64 (Intel/AMD)"}));
    const Build& linux_build = (*list)[1];
    EXPECT_NE(new_linux.file_id, old_linux.file_id);
    // Checksum and size tell the two uploads apart, which share name and address: "re-upload" has
    // 9 bytes, "old upload" has 10.
    EXPECT_EQ(linux_build.sha256, util::to_hex(util::sha256("re-upload")));
    EXPECT_EQ(linux_build.size, 9u);
    EXPECT_EQ(linux_build.url, fake.url() + "/api/v4/projects/ovra%2Fmygame/packages/generic/mygame/1.9/mygame-linux-x64.tar.gz");
    EXPECT_EQ(linux_build.date, gitlab::parse_timestamp("2024-05-01T10:10:00Z"));
    // The earliest date among the packages named mygame, which is 1.9's minute 10 and not 2.0's
    // minute 20.
    EXPECT_EQ(linux_build.first_published, gitlab::parse_timestamp("2024-05-01T10:10:00Z"));

    // 2.0 has no Linux file, so a Linux machine gets 1.9 even though a newer version exists.
    auto picked = gitlab::pick_build(*list, Os::Linux, Cpu::X64);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->version, "1.9");

    // The whole target is compared, so the order of the query's parts counts too. The project's
    // slash travels as %2F because the project is a single path segment.
    auto listing = fake.requests().front();
    EXPECT_EQ(listing.target(), "/api/v4/projects/ovra%2Fmygame/packages?package_type=generic&package_name=mygame"
                                "&order_by=created_at&sort=desc&per_page=20");
    EXPECT_EQ(listing.header("Authorization"), "Bearer T");

    // The downloaded bytes are the re-upload's.
    auto reply = client.get(linux_build.url);
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ(gitlab::GitlabClient::read_body(**reply).value_or(""), "re-upload");
}

// Reading 3.0 finds Linux and reading 2.0 adds macOS and Windows. With all three systems found,
// older packages need no request.
TEST_F(BuildsTest, PackageStopsOnceEveryOperatingSystemIsFound)
{
    add("mygame", "1.0", "mygame-linux-x64.tar.gz", 1);
    add("mygame", "2.0", "mygame-macos-universal.dmg", 2);
    add("mygame", "2.0", "mygame-windows-x64.exe", 2);
    add("mygame", "2.0", "mygame-linux-arm64.tar.gz", 2);
    add("mygame", "3.0", "mygame-linux-x64.tar.gz", 3);

    auto list = gitlab::builds(client, app());
    ASSERT_TRUE(list) << error_of(list);
    // An opened package is used in full: Linux x64 comes from 3.0, and macOS, Windows and Linux
    // Arm64 from 2.0.
    EXPECT_EQ(list->size(), 4u);
    EXPECT_EQ(requests_to("package_files"), 2u); // 3.0 and 2.0; 1.0 is never fetched
}

TEST_F(BuildsTest, PackageAssetTextAndFirstPublished)
{
    // Versions 0.0 to 0.18 take minutes 10 to 28. Together with 1.0 below that makes 20 packages,
    // exactly the page size the lookup asks for.
    for (int i = 0; i < 19; ++i) add("mygame", fmt::format("0.{}", i), "mygame-server.tar.gz", 10 + i);
    add("mygame", "1.0", "mygame-client-linux-x64.tar.gz", 40);
    add("mygame", "1.0", "mygame-server-windows-x64.zip", 40);

    auto with_asset = app();
    // Leaves out 1.0's client file, the only one there that names Linux, so the Linux build has to
    // come from an older package.
    with_asset.asset = "server";
    auto list = gitlab::builds(client, with_asset);
    ASSERT_TRUE(list) << error_of(list);
    // 1.0's server file names Windows; the newest file without the platform form counts as Linux x64.
    EXPECT_EQ(summary(*list), (std::vector<std::string>{"1.0 mygame-server-windows-x64.zip Windows x64 (Intel/AMD)",
                                                        "0.18 mygame-server.tar.gz Linux x64 (Intel/AMD)"}));
    // A listing of 20 packages may not hold the first one: no first_published.
    EXPECT_EQ((*list)[0].first_published, std::nullopt);

    // 19 packages: the earliest parsed created_at.
    fakes::FakeGitlab small;
    small.add_project(small.make_project("ovra/mygame"));
    // One package fewer than a full page, so the listing is known to be complete. 0.18 is the
    // newest at minute 28, and 0.0 at minute 10 gives the first date.
    for (int i = 0; i < 19; ++i)
        small.add_package_file("ovra/mygame", "mygame", fmt::format("0.{}", i), "mygame-linux-x64.tar.gz", "b",
                               fmt::format("2024-05-01T10:{:02}:00Z", 10 + i));
    auto few = gitlab::builds(gitlab::GitlabClient(small.url()), app());
    ASSERT_TRUE(few) << error_of(few);
    ASSERT_EQ(few->size(), 1u);
    EXPECT_EQ((*few)[0].version, "0.18");
    EXPECT_EQ((*few)[0].first_published, gitlab::parse_timestamp("2024-05-01T10:10:00Z"));
}

TEST_F(BuildsTest, PackageEmptyAndFailures)
{
    // A project without packages is a success with an empty list; only a failed request is an
    // error.
    auto empty = gitlab::builds(client, app());
    ASSERT_TRUE(empty) << error_of(empty);
    EXPECT_TRUE(empty->empty());

    // The project now has a package, but under a longer name, which must count the same as having
    // none.
    add("mygame-tools", "1.0", "tools-linux-x64.tar.gz", 1);
    auto others = gitlab::builds(client, app());
    ASSERT_TRUE(others) << error_of(others);
    EXPECT_TRUE(others->empty());

    auto ids = add("mygame", "1.0", "mygame-linux-x64.tar.gz", 2);
    const std::string files_path = fmt::format("/api/v4/projects/ovra%2Fmygame/packages/{}/package_files", ids.package_id);
    // The listing still works and only the request for the package's files fails, so the error has
    // to name that second address. The script's path carries no query, while the address in the
    // message does.
    fake.script("GET", files_path, fakes::Reply{404, R"({"message":"404 Not found"})"});
    // The expected "Not Found" differs in case from the scripted body's "Not found": the message
    // takes the status's own wording, not the server's text.
    EXPECT_EQ(error_of(gitlab::builds(client, app())),
              fmt::format("GET {}{}?per_page=100: 404 Not Found", fake.url(), files_path));
    fake.clear_scripts();

    auto missing = app();
    missing.project = "ovra/nothing";
    EXPECT_EQ(error_of(gitlab::builds(client, missing)),
              fmt::format("GET {}/api/v4/projects/ovra%2Fnothing/packages?package_type=generic&package_name=mygame"
                          "&order_by=created_at&sort=desc&per_page=20: 404 Not Found",
                          fake.url()));

    // A 401 gets its own message without an address, since signing in again is what helps the
    // user.
    fake.script("GET", "/api/v4/projects/ovra%2Fmygame/packages", fakes::Reply{401, R"({"message":"401 Unauthorized"})"});
    EXPECT_EQ(error_of(gitlab::builds(client, app())), "GitLab rejected our credentials (401), sign in again");
    fake.clear_scripts();

}

TEST_F(BuildsTest, UnusableNamesAreSkippedAndTheRestResolves)
{
    // The only Linux file of 2.0. Once it is skipped, Linux has to come from 1.0, while the
    // Windows file beside it is still used.
    auto bad_file = add("mygame", "2.0", "mygame-linux-x64.tar.gz", 3);
    add("mygame", "2.0", "mygame-windows-x64.zip", 3);
    // Here the version is the unusable part, so the whole package drops out and macOS has to come
    // from 1.0 as well.
    auto bad_version = add("mygame", "1.9", "mygame-macos-universal.dmg", 2);
    add("mygame", "1.0", "mygame-linux-x64.tar.gz", 1);
    add("mygame", "1.0", "mygame-macos-universal.dmg", 1);
    // A file name that would leave the download folder, and a version that would climb out of
    // the package's address.
    fake.patch_package_file("ovra/mygame", bad_file.file_id, {{"file_name", "../mygame-linux-x64.tar.gz"}});
    fake.patch_package("ovra/mygame", bad_version.package_id, {{"version", ".."}});

    // Skipped entries don't fail the lookup; they are reported on stderr alone, so it is captured
    // around this one call.
    testing::internal::CaptureStderr();
    auto list = gitlab::builds(client, app());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(list) << error_of(list);
    EXPECT_EQ(summary(*list), (std::vector<std::string>{"2.0 mygame-windows-x64.zip Windows x64 (Intel/AMD)",
                                                        "1.0 mygame-macos-universal.dmg macOS Universal",
                                                        "1.0 mygame-linux-x64.tar.gz Linux x64 (Intel/AMD)"}));
    EXPECT_NE(err.find("warning: ovra/mygame 2.0: skipping a file: ../mygame-linux-x64.tar.gz isn't a usable file name"),
              std::string::npos) << err;
    EXPECT_NE(err.find("warning: ovra/mygame: skipping a package: the package version \"..\" can't be used in an address"),
              std::string::npos) << err;
    for (const auto& r : fake.requests()) EXPECT_EQ(r.path.find("/../"), std::string::npos) << r.target();
    // The skipped package's files must not even be asked for. The slash after the id keeps, say, 1
    // from also matching 12.
    EXPECT_EQ(requests_to(fmt::format("packages/{}/", bad_version.package_id)), 0u);

    // Ids of the catalogue entry itself are refused before anything is sent.
    fake.clear_log();
    struct Case {
        std::string project, package, error;
    };
    // An empty segment, "." or ".." would change which address is reached, so each is refused by
    // name, for the package and the project alike.
    const Case cases[] = {
        {"ovra/mygame", "", "the package name \"\" can't be used in an address"},
        {"ovra/mygame", "..", "the package name \"..\" can't be used in an address"},
        {"ovra/mygame", ".", "the package name \".\" can't be used in an address"},
        {"..", "mygame", "the project \"..\" can't be used in an address"},
    };
    for (const auto& c : cases) {
        auto a = app();
        a.project = c.project;
        a.package = c.package;
        EXPECT_EQ(error_of(gitlab::builds(client, a)), c.error);
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(BuildsTest, LookupsReadLaterPages)
{
    // 25 Linux-only packages fill the first page; the Windows build is on the second.
    add("mygame", "0.1", "mygame-windows-x64.zip", 0);
    // A page holds 20 packages, here 1.25 down to 1.6. The second page brings 1.5 to 1.1 and then
    // 0.1, the only one for Windows.
    for (int i = 1; i <= 25; ++i) add("mygame", fmt::format("1.{}", i), "mygame-linux-x64.tar.gz", i);
    auto list = gitlab::builds(client, app());
    ASSERT_TRUE(list) << error_of(list);
    EXPECT_EQ(summary(*list), (std::vector<std::string>{"1.25 mygame-linux-x64.tar.gz Linux x64 (Intel/AMD)",
                                                        "0.1 mygame-windows-x64.zip Windows x64 (Intel/AMD)"}));
    // The listing was read to its end: the first package's date is known.
    EXPECT_EQ(list->front().first_published, gitlab::parse_timestamp("2024-05-01T10:00:00Z"));

    // The newest matching job may be far down the list of successful jobs.
    auto ci = app(Source::Job);
    ci.job = "build";
    fake.add_job("ovra/mygame", {{"id", 100}, {"name", "build"}, {"ref", "main"}}, "zip");
    // The 150 lint jobs have higher ids and are listed before job 100. At 100 jobs a page, the
    // build job is on the second page, hence two requests below.
    for (int i = 0; i < 150; ++i) fake.add_job("ovra/mygame", {{"id", 200 + i}, {"name", "lint"}, {"ref", "main"}});
    fake.clear_log();
    auto jobs = gitlab::builds(client, ci);
    ASSERT_TRUE(jobs) << error_of(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    // The job was added without a commit, so only the id before the dash is checked.
    EXPECT_TRUE(jobs->front().version.starts_with("100-")) << jobs->front().version;
    EXPECT_EQ(requests_to("/jobs"), 2u);
}

TEST_F(BuildsTest, ReleaseLatestLink)
{
    // Having no release is an empty list, while a latest release without a usable link is an
    // error, as the next check shows.
    auto none = gitlab::builds(client, app(Source::Release));
    ASSERT_TRUE(none) << error_of(none);
    EXPECT_TRUE(none->empty());

    // The depth of the braces matters: nlohmann reads a list of pairs that start with strings as
    // an object, so the array of links needs a level of its own around its objects.
    fake.add_release("ovra/mygame", {{"tag_name", "v1.0"},
                                     {"released_at", "2024-01-01T00:00:00Z"},
                                     {"assets", {{"links", {{{"name", "notes.txt"}, {"url", "https://x.example/n"}}}}}}});
    EXPECT_EQ(error_of(gitlab::builds(client, app(Source::Release))), "release v1.0 has no build asset link");

    fake.add_release("ovra/mygame",
                     {{"tag_name", "v2.0"},
                      {"released_at", "2024-02-01T00:00:00Z"},
                      {"assets",
                       {{"links",
                         {{{"name", "notes.txt"}, {"url", "https://x.example/n"}},
                          {{"name", "game.zip"}, {"url", "https://x.example/g"}, {"direct_asset_url", "/downloads/game.zip"}},
                          {{"name", "game-linux-x64.tar.gz"}, {"url", "https://x.example/l"}, {"direct_asset_url", nullptr}}}}}}});
    // v2.0 has the later released_at, so v1.0 no longer counts. The link to notes.txt is passed
    // over, and game.zip wins as the first link that looks like a build.
    auto latest = gitlab::builds(client, app(Source::Release));
    ASSERT_TRUE(latest) << error_of(latest);
    ASSERT_EQ(latest->size(), 1u);
    const Build& b = latest->front();
    EXPECT_EQ(b.version, "v2.0");
    EXPECT_EQ(b.file_name, "game.zip");
    // direct_asset_url goes before url, and as it is relative it is completed with the server's
    // address.
    EXPECT_EQ(b.url, fake.url() + "/downloads/game.zip");
    EXPECT_EQ(b.sha256, std::nullopt);
    EXPECT_EQ(b.date, gitlab::parse_timestamp("2024-02-01T00:00:00Z"));
    // A zip whose name gives no platform counts as macOS Universal; the job artifacts further down
    // follow the same rule.
    EXPECT_EQ(platform::target_label(b.os, b.cpu), "macOS Universal");

    auto with_asset = app(Source::Release);
    with_asset.asset = "linux";
    auto linux_build = gitlab::builds(client, with_asset);
    ASSERT_TRUE(linux_build) << error_of(linux_build);
    EXPECT_EQ(summary(*linux_build), (std::vector<std::string>{"v2.0 game-linux-x64.tar.gz Linux x64 (Intel/AMD)"}));
    // This link's direct_asset_url is null, so its plain url is used unchanged, even though it is
    // on another host.
    EXPECT_EQ(linux_build->front().url, "https://x.example/l");
}

// As GitLab answers: the latest release is a 302 with a body and a relative Location, and the
// asset's package file is sent on to the object store on another origin.
TEST_F(BuildsTest, ReleaseBuildResolvesAndDownloadsFromTheObjectStore)
{
    // The release links to a package file, so the download goes from the release address to the
    // package file and from there to the object store.
    add("mygame", "3.1", "mygame-linux-x64.tar.gz", 5, "release tarball");
    const std::string file_url =
        fake.url() + "/api/v4/projects/ovra%2Fmygame/packages/generic/mygame/3.1/mygame-linux-x64.tar.gz";
    fake.add_release("ovra/mygame", {{"tag_name", "v3.1"},
                                     {"released_at", "2024-06-01T00:00:00Z"},
                                     {"assets", {{"links", {{{"name", "mygame-linux-x64.tar.gz"}, {"url", file_url}}}}}}});
    auto list = gitlab::builds(client, app(Source::Release));
    ASSERT_TRUE(list) << error_of(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().version, "v3.1");
    // The link's direct address, which GitLab sends on to the package file.
    EXPECT_EQ(list->front().url, fake.url() + "/ovra/mygame/-/releases/v3.1/downloads/mygame-linux-x64.tar.gz");

    test::TempDir dir;
    // Passed by reference and left false, so the download runs to its end.
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(gitlab::download_build(client, list->front().url, dir / "mygame-linux-x64.tar.gz", std::nullopt, cancel,
                                       {}));
    EXPECT_EQ(test::read_text(dir / "mygame-linux-x64.tar.gz"), "release tarball");
    auto storage = fake.storage_requests();
    // Exactly one request shows that the bytes did come through the object store and were fetched
    // once.
    ASSERT_EQ(storage.size(), 1u);
    // The token belongs to GitLab. The redirect leads to another origin, so the header must not go
    // along.
    EXPECT_EQ(storage[0].header("Authorization"), std::nullopt);
}

TEST(PickReleaseLink, AssetTextWithoutPlatformFormIsLinux)
{
    const std::vector<gitlab::Link> links = {{"game-client-linux-x64.tar.gz", "a", std::nullopt},
                                             {"Game Server", "b", std::nullopt}};
    BuildSource server;
    // Matches only the second link, whose name gives neither a platform nor a file ending. Since
    // the asset text picked it, it is taken as Linux x64.
    server.asset = "Server";
    auto picked = gitlab::pick_release_link(links, server);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->link.url, "b");
    EXPECT_EQ(picked->os, Os::Linux);
    EXPECT_EQ(picked->cpu, Cpu::X64);
    server.asset = "server"; // case-sensitive
    EXPECT_FALSE(gitlab::pick_release_link(links, server));
    // Without an asset text the link's name has to show the platform itself, which the first one
    // does.
    EXPECT_EQ(gitlab::pick_release_link(links, BuildSource{})->link.url, "a");
}

TEST_F(BuildsTest, JobArtifacts)
{
    // A missing job name is an error in the settings, found before any request is sent, as the
    // empty log confirms.
    EXPECT_EQ(error_of(gitlab::builds(client, app(Source::Job))), "source = \"job\" needs `job`");
    EXPECT_TRUE(fake.requests().empty());

    auto ci = app(Source::Job);
    ci.job = "build";
    ci.ref = "main";
    auto none = gitlab::builds(client, ci);
    ASSERT_TRUE(none) << error_of(none);
    EXPECT_TRUE(none->empty());

    // The only job that fits in every respect. Each of the four after it has a higher id and fails
    // on one point: no artifacts, another ref, another name, a failed status. A lookup that forgot
    // one of these checks could return a newer, wrong job.
    fake.add_job("ovra/mygame", {{"id", 4711}, {"name", "build"}, {"ref", "main"},
                                 {"finished_at", "2024-03-01T08:00:00Z"},
                                 {"commit", {{"id", std::string(40, 'c')}, {"short_id", "1a2b3c4d"}}}},
                 "zip bytes");
    fake.add_job("ovra/mygame", {{"id", 4712}, {"name", "build"}, {"ref", "main"}}); // no artifacts
    fake.add_job("ovra/mygame", {{"id", 4713}, {"name", "build"}, {"ref", "dev"}}, "dev zip");
    fake.add_job("ovra/mygame", {{"id", 4714}, {"name", "test"}, {"ref", "main"}}, "test zip");
    fake.add_job("ovra/mygame", {{"id", 4715}, {"name", "build"}, {"ref", "main"}, {"status", "failed"}}, "failed zip");
    fake.clear_log();

    auto list = gitlab::builds(client, ci);
    ASSERT_TRUE(list) << error_of(list);
    ASSERT_EQ(list->size(), 1u);
    const Build& b = list->front();
    // The job id and the commit's short_id. The full id is forty times "c", so the ending can't
    // have been cut from it.
    EXPECT_EQ(b.version, "4711-1a2b3c4d");
    EXPECT_EQ(b.file_name, "artifacts.zip");
    EXPECT_EQ(b.url, fake.url() + "/api/v4/projects/ovra%2Fmygame/jobs/4711/artifacts");
    EXPECT_EQ(b.date, gitlab::parse_timestamp("2024-03-01T08:00:00Z"));
    EXPECT_EQ(platform::target_label(b.os, b.cpu), "macOS Universal");
    EXPECT_EQ(fake.requests().at(0).target(), "/api/v4/projects/ovra%2Fmygame/jobs?scope[]=success&per_page=100");

    // Newer than 4711, so it is chosen; with a null commit the version is the id alone, without a
    // dash.
    fake.add_job("ovra/mygame", {{"id", 4716}, {"name", "build"}, {"ref", "main"}, {"commit", nullptr}}, "zip");
    auto without_commit = gitlab::builds(client, ci);
    ASSERT_TRUE(without_commit) << error_of(without_commit);
    EXPECT_EQ(without_commit->front().version, "4716");
}

// The expectations hold on a Linux x64 machine: elsewhere the Windows file could fit, or the
// AppImage might not.
TEST_F(BuildsTest, LauncherUpdateIsTheBuildForThisMachine)
{
    add("mygame", "2.0", "mygame-windows-x64.exe", 2);
    // The result holds an optional: the lookup succeeded, yet there is nothing for this machine.
    // That is why success and content are checked separately.
    auto windows_only = gitlab::launcher_update(client, app());
    ASSERT_TRUE(windows_only) << error_of(windows_only);
    EXPECT_EQ(windows_only->has_value(), false);

    // Older than the Windows 2.0, but the one that runs here, so the higher version must not hide
    // it.
    add("mygame", "1.0", "mygame-linux-x64.AppImage", 1);
    auto found = gitlab::launcher_update(client, app());
    ASSERT_TRUE(found && *found) << error_of(found);
    EXPECT_EQ((*found)->file_name, "mygame-linux-x64.AppImage");

    // A failed lookup has to arrive as an error and not look like "no update".
    auto broken = app();
    broken.project = "ovra/none";
    EXPECT_TRUE(error_of(gitlab::launcher_update(client, broken)).ends_with("404 Not Found"));
}

} // namespace
} // namespace gitlab_builds
