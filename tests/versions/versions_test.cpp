/*
 * Checks how the list of an app's published versions is built from GitLab packages, releases or
 * jobs, and how it is kept for display. The fixture runs a fake GitLab server and a real client
 * against it; tests upload files or script replies, list the versions for Linux x64, then compare
 * both the result and the requests the server logged. Because that log and the scripts last for a
 * whole test, they are cleared between steps that count pages or need normal replies again. The
 * last test runs the load worker on a thread and follows the stored entry through success, failure
 * and reload.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "versions/versions.hpp"

namespace {

using gitlab::BuildSource;
using platform::Cpu;
using platform::Os;
using versions::AppVersion;
using Json = nlohmann::json;

// A success gives a marker text instead of reading an error that is not there, so a comparison
// with an expected message fails readably.
std::string error_of(const auto& result) { return result ? std::string("<no error>") : result.error().to_string(); }

class VersionsTest : public ::testing::Test {
protected:
    // The server must be declared before the client: members are initialised in this order, and
    // the client takes its address from fake.url().
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url(), gitlab::fixed_token("T")};
    // The slash of the project path is sent as %2F, and the request log keeps it that way.
    const std::string listing_path = "/api/v4/projects/ovra%2Fgame/packages";

    void SetUp() override { fake.add_project(fake.make_project("ovra/game")); }

    // The asset and the job stay unset; tests that need them fill them in on the returned copy.
    BuildSource app(Source source = Source::Package) const
    {
        BuildSource a;
        a.project = "ovra/game";
        a.package = "game";
        a.source = source;
        return a;
    }

    // The content is derived from the file name, so a test can work out the expected hash. The day
    // is padded to two digits and must be a valid day in March. Adding to the same version again
    // puts another file in that version.
    fakes::FakeGitlab::FileIds add(const std::string& version, const std::string& file, int day,
                                   const std::string& package = "game")
    {
        return fake.add_package_file("ovra/game", package, version, file, "bytes of " + file,
                                     fmt::format("2025-03-{:02}T09:00:00.000Z", day));
    }

    util::Result<std::vector<AppVersion>> list(const BuildSource& source)
    {
        // The platform is fixed, so the results do not depend on the machine that runs the tests.
        return versions::list_versions(client, source, Os::Linux, Cpu::X64);
    }

    // Gives the page numbers of the listing requests in the order they were made. The search runs
    // from the end because "per_page=" also contains "page=". The page must be the last parameter,
    // since everything after the match is kept.
    std::vector<std::string> listing_pages() const
    {
        std::vector<std::string> pages;
        for (const auto& r : fake.requests())
            if (r.path == listing_path) pages.push_back(r.query.substr(r.query.rfind("page=") + 5));
        return pages;
    }
};

std::vector<std::string> summary(const std::vector<AppVersion>& list)
{
    std::vector<std::string> out;
    // An entry without a date leaves two spaces between version and file name.
    for (const auto& v : list) out.push_back(v.build.version + " " + v.date + " " + v.build.file_name);
    return out;
}

TEST_F(VersionsTest, NewestFirstOneEntryPerVersionForThisMachine)
{
    add("1.0", "game-linux-x64.tar.gz", 1);
    add("1.1", "game-windows-x64.exe", 2); // other platforms only: no entry
    add("1.2", "notes.txt", 3);
    add("1.2", "game-linux-x64.tar.gz", 3);
    // The same file name is uploaded twice to 1.2, which must still give one entry.
    auto reupload = add("1.2", "game-linux-x64.tar.gz", 3);
    add("1.3", "game-linux-universal.tar.gz", 4);
    // This name only begins with the wanted one. Although it is the newest package, it must not
    // appear.
    add("9.0", "tools-linux-x64.tar.gz", 9, "game-tools");

    auto listed = list(app());
    ASSERT_TRUE(listed) << error_of(listed);
    EXPECT_EQ(summary(*listed), (std::vector<std::string>{"1.3 2025-03-04 game-linux-universal.tar.gz",
                                                          "1.2 2025-03-03 game-linux-x64.tar.gz",
                                                          "1.0 2025-03-01 game-linux-x64.tar.gz"}));
    // Index 1 is version 1.2, the one with the repeated upload.
    const gitlab::Build& b = (*listed)[1].build;
    EXPECT_EQ(b.sha256, util::to_hex(util::sha256("bytes of game-linux-x64.tar.gz")));
    EXPECT_EQ(b.url, fake.url() + "/api/v4/projects/ovra%2Fgame/packages/generic/game/1.2/game-linux-x64.tar.gz");
    EXPECT_EQ(b.date, gitlab::parse_timestamp("2025-03-03T09:00:00Z"));
    EXPECT_EQ(b.first_published, std::nullopt);
    (void)reupload;

    const auto log = fake.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].target(), listing_path + "?package_type=generic&package_name=game&order_by=created_at&sort=desc"
                                              "&per_page=100&page=1");
    // Fewer than 100 packages came back, so no second page is asked for.
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1"}));
}

TEST_F(VersionsTest, TheNewestPackageOfAVersionStandsForIt)
{
    auto old_ids = add("2.0", "game-linux-x64.tar.gz", 1);
    // The second package is uploaded under another version and then renamed to 2.0, which leaves
    // two packages with the same version. The newer one has just a Windows file, so 2.0 gets no
    // entry at all: the older package's Linux file is not used as a fallback.
    auto new_ids = add("2.0-dup", "game-windows-x64.zip", 2);
    fake.patch_package("ovra/game", new_ids.package_id, {{"version", "2.0"}});
    auto listed = list(app());
    ASSERT_TRUE(listed) << error_of(listed);
    EXPECT_TRUE(listed->empty()) << summary(*listed).size();
    (void)old_ids;
}

TEST_F(VersionsTest, HigherFileIdWinsWithinAVersion)
{
    auto first = add("1.0", "game-linux-x64.tar.gz", 1);
    auto second = add("1.0", "game-x64.tar.gz", 1); // also Linux x64, uploaded later
    // The test means nothing unless the later upload really has the higher id.
    ASSERT_GT(second.file_id, first.file_id);
    auto listed = list(app());
    ASSERT_TRUE(listed) << error_of(listed);
    EXPECT_EQ(summary(*listed), (std::vector<std::string>{"1.0 2025-03-01 game-x64.tar.gz"}));
}

TEST_F(VersionsTest, AssetText)
{
    add("1.0", "game.bin", 1);
    add("1.0", "other.tar.gz", 1);
    auto with_asset = app();
    // Neither file name states a platform. With the text "game" the earlier game.bin is picked;
    // without it the choice falls on other.tar.gz.
    with_asset.asset = "game";
    auto listed = list(with_asset);
    ASSERT_TRUE(listed) << error_of(listed);
    EXPECT_EQ(summary(*listed), (std::vector<std::string>{"1.0 2025-03-01 game.bin"}));
    auto without = list(app());
    ASSERT_TRUE(without) << error_of(without);
    EXPECT_EQ(summary(*without), (std::vector<std::string>{"1.0 2025-03-01 other.tar.gz"}));
}

TEST_F(VersionsTest, PagesOfAHundredUpToTen)
{
    // A page of 100 packages, all of another name, is still a full page.
    Json other = Json::array();
    for (int i = 0; i < 100; ++i)
        other.push_back({{"id", 1000 + i}, {"name", "game-tools"}, {"version", std::to_string(i)},
                         {"created_at", "2025-01-01T00:00:00Z"}});
    // The same full page answers each request, so nothing in the replies ends the reading. It
    // stops after ten pages, and reaching that limit is not an error.
    fake.script("GET", listing_path, fakes::Reply{200, other.dump()});
    auto ten = list(app());
    ASSERT_TRUE(ten) << error_of(ten);
    EXPECT_TRUE(ten->empty());
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    // The scripted page would hide the real packages, and the ten logged requests would spoil the
    // next count.
    fake.clear_scripts();
    fake.clear_log();

    // Exactly 100 packages fill the first page, so a second request is needed to learn that
    // nothing follows. The days stay within 1 to 28.
    for (int i = 0; i < 100; ++i) add(fmt::format("0.{}", i), "game-linux-x64.tar.gz", 1 + i % 28);
    auto hundred = list(app());
    ASSERT_TRUE(hundred) << error_of(hundred);
    EXPECT_EQ(hundred->size(), 100u);
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1", "2"}));

    // 99: one request.
    fake.clear_log();
    // A separate package name is used because "game" already has 100 versions.
    auto ninety_nine = app();
    ninety_nine.package = "solo";
    for (int i = 0; i < 99; ++i) add(fmt::format("1.{}", i), "solo-linux-x64.tar.gz", 1, "solo");
    auto solo = list(ninety_nine);
    ASSERT_TRUE(solo) << error_of(solo);
    EXPECT_EQ(solo->size(), 99u);
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1"}));
}

// A server that sends smaller pages than asked for names the next one: every page is read,
// package files included, and a failure on a later page fails the listing.
TEST_F(VersionsTest, FollowsTheServersPagesAndFailsOnALaterPage)
{
    // With 20 entries a page, the 46 packages take three pages (20, 20 and 6), and so do the 45
    // files of version 9.0 (20, 20 and 5). A reader that stopped at the first page with fewer than
    // 100 entries would miss most of them.
    fake.set_max_per_page(20);
    for (int i = 0; i < 45; ++i) add(fmt::format("0.{}", i), "game-linux-x64.tar.gz", 1 + i % 28);
    // A package whose Linux build is the last of three pages of files.
    for (int i = 0; i < 44; ++i) add("9.0", fmt::format("game-{}-windows-x64.zip", i), 30);
    add("9.0", "game-linux-x64.tar.gz", 30);

    auto listed = list(app());
    ASSERT_TRUE(listed) << error_of(listed);
    // The size must hold before front() is read, which needs a list that is not empty.
    ASSERT_EQ(listed->size(), 46u);
    EXPECT_EQ(listed->front().build.version, "9.0");
    EXPECT_EQ(listed->front().build.file_name, "game-linux-x64.tar.gz");
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1", "2", "3"}));

    fake.clear_log();
    // The first script lets one request through to the normal answer and is then used up, so page
    // 2 gets the 502.
    fake.script("GET", listing_path, fakes::Reply{.times = 1, .passthrough = true});
    fake.script("GET", listing_path, fakes::Reply{502, R"({"message":"bad gateway"})"});
    // The text after << is evaluated only on failure. Otherwise the second listing would add
    // requests to the log checked below.
    EXPECT_TRUE(error_of(list(app())).ends_with("&page=2: 502 Bad Gateway")) << error_of(list(app()));
    EXPECT_EQ(listing_pages(), (std::vector<std::string>{"1", "2"}));
}

// However short its entries, one reply may hold at most kMaxListEntries.
TEST_F(VersionsTest, AnOversizedPageFailsTheListing)
{
    Json many = Json::array();
    // The loop includes the limit itself, so the reply has one entry too many.
    for (std::size_t i = 0; i <= gitlab::kMaxListEntries; ++i)
        many.push_back({{"id", i + 1}, {"name", "x"}, {"version", "1"}, {"created_at", "2025-01-01T00:00:00Z"}});
    fake.script("GET", listing_path, fakes::Reply{200, many.dump()});
    EXPECT_TRUE(error_of(list(app())).starts_with("error decoding response body: the listing holds more than 1000 entries"))
        << error_of(list(app()));
}

TEST_F(VersionsTest, FailuresEndTheWholeListing)
{
    auto ids = add("1.0", "game-linux-x64.tar.gz", 1);
    auto later = add("1.1", "game-linux-x64.tar.gz", 2);

    const std::string files_path = fmt::format("/api/v4/projects/ovra%2Fgame/packages/{}/package_files", ids.package_id);
    const std::string later_path = fmt::format("/api/v4/projects/ovra%2Fgame/packages/{}/package_files", later.package_id);
    fake.script("GET", files_path, fakes::Reply{404, R"({"message":"404 Not found"})"});
    fake.script("GET", later_path, fakes::Reply{500, R"({"message":"boom"})"});
    // Both lookups fail in one group: the error is the first package's in list order (1.1 is newer).
    EXPECT_EQ(error_of(list(app())), fmt::format("GET {}{}?per_page=100: 500 Internal Server Error", fake.url(), later_path));
    // Now only the older package fails. Its 404 still ends the listing, so the good entry for 1.1
    // is not returned alone.
    fake.clear_scripts();
    fake.script("GET", files_path, fakes::Reply{404, R"({"message":"404 Not found"})"});
    EXPECT_EQ(error_of(list(app())), fmt::format("GET {}{}?per_page=100: 404 Not Found", fake.url(), files_path));
    fake.clear_scripts();

    // The version list needs every package's created_at.
    fake.patch_package("ovra/game", ids.package_id, {{"created_at", nullptr}}); // removes the key
    EXPECT_TRUE(error_of(list(app())).starts_with("error decoding response body: missing field `created_at`"))
        << error_of(list(app()));

    auto missing = app();
    missing.project = "ovra/none";
    EXPECT_EQ(error_of(list(missing)),
              fmt::format("GET {}/api/v4/projects/ovra%2Fnone/packages?package_type=generic&package_name=game"
                          "&order_by=created_at&sort=desc&per_page=100&page=1: 404 Not Found",
                          fake.url()));
}

TEST_F(VersionsTest, ReleaseAndJobSourcesGiveAtMostOneUndatedEntry)
{
    // A project without releases gives an empty list, not an error.
    auto none = list(app(Source::Release));
    ASSERT_TRUE(none) << error_of(none);
    EXPECT_TRUE(none->empty());

    fake.add_release("ovra/game", {{"tag_name", "v3"},
                                   {"assets", {{"links", {{{"name", "game-linux-x64.tar.gz"}, {"url", "https://x.example/l"}}}}}}});
    auto release = list(app(Source::Release));
    ASSERT_TRUE(release) << error_of(release);
    // The two spaces show the empty date.
    EXPECT_EQ(summary(*release), (std::vector<std::string>{"v3  game-linux-x64.tar.gz"}));

    auto ci = app(Source::Job);
    ci.job = "build";
    fake.add_job("ovra/game", {{"id", 77}, {"name", "build"}, {"ref", "main"}}, "zip");
    auto job = list(ci); // artifacts.zip is a macOS build: nothing for Linux
    ASSERT_TRUE(job) << error_of(job);
    EXPECT_TRUE(job->empty());
    // A job source without a job name is a mistake in the settings, so it is reported rather than
    // shown as an empty list.
    EXPECT_EQ(error_of(list(app(Source::Job))), "source = \"job\" needs `job`");
}

TEST_F(VersionsTest, StateKeepsTheOldListOnAFailedReload)
{
    add("1.0", "game-linux-x64.tar.gz", 1);
    auto store = std::make_shared<versions::VersionsState>();
    // The counter is atomic because the worker calls the repaint from its own thread.
    std::atomic<int> repaints{0};
    auto repaint = [&] { ++repaints; };

    EXPECT_FALSE(store->entry("game"));
    // begin_load claims the load and must come before the worker, which later ends the loading
    // state.
    ASSERT_TRUE(store->begin_load("game"));
    EXPECT_FALSE(store->begin_load("game")); // one load per app at a time
    EXPECT_TRUE(store->begin_load("other"));
    // Joining at once means the result is stored before the checks run.
    std::thread([&] { versions::load_worker(client, "game", app(), store, repaint); }).join();
    auto loaded = store->entry("game");
    ASSERT_TRUE(loaded && loaded->value());
    EXPECT_EQ(loaded->value()->size(), 1u);
    EXPECT_FALSE(loaded->loading());
    EXPECT_FALSE(loaded->error());
    EXPECT_EQ(repaints, 1);

    fake.script("GET", listing_path, fakes::Reply{503, "{}"});
    ASSERT_TRUE(store->begin_load("game"));
    EXPECT_EQ(store->entry("game")->value()->size(), 1u); // shown while reloading
    std::thread([&] { versions::load_worker(client, "game", app(), store, repaint); }).join();
    auto failed = store->entry("game");
    // After a failure the entry holds both the old list and the error, so a caller must not take a
    // value to mean that the last load worked.
    ASSERT_TRUE(failed && failed->value() && failed->error());
    EXPECT_EQ(failed->value()->size(), 1u);
    EXPECT_EQ(*failed->error(), fmt::format("GET {}{}?package_type=generic&package_name=game&order_by=created_at"
                                          "&sort=desc&per_page=100&page=1: 503 Service Unavailable",
                                          fake.url(), listing_path));
    // A failed load asks for a repaint too; otherwise the error would not be drawn.
    EXPECT_EQ(repaints, 2);

    ASSERT_TRUE(store->begin_load("game"));
    // Starting a new load clears the previous error at once.
    EXPECT_FALSE(store->entry("game")->error());
    bool seen = false;
    // The callback allows for a null entry. The flag starts as false, so the check also fails if
    // the callback is not run.
    store->read("game", [&](const versions::VersionsEntry* e) { seen = e && e->loading(); });
    EXPECT_TRUE(seen);
}

} // namespace
