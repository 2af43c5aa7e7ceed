/*
 * Checks that a build download leaves either exactly the expected bytes in its file or no file at
 * all. The fixture serves one known body from two loopback servers, one that declares its length
 * and one that doesn't, and records the progress fractions reported. Tests pass the same cancel
 * flag to the download, and a callback may set it midway; it then stays set until a test clears
 * it. The last two tests put the download inside an install job and try the checksum comparison on
 * its own, without a server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/loopback_server.hpp"
#include "gitlab/download.hpp"
#include "install/worker.hpp"
#include "support/test_support.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 256 * 1024;

// Gives a placeholder on success, so a test that expected a failure shows readable text and
// doesn't ask a good result for its error.
std::string error_of(const util::Status& result) { return result ? std::string("<no error>") : result.error().to_string(); }

// Each byte depends on its index alone, so the body served and the file written can be compared in
// full. Index 1 gives 7919 >> 3 = 989, which the cast cuts to its low eight bits, 221 as unsigned.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

// A package file on the fake GitLab, and a second loopback server that streams bytes without
// announcing their length.
class DownloadTest : public ::testing::Test {
protected:
    fakes::FakeGitlab fake;
    fakes::LoopbackServer plain;
    // Members are built in the order they are declared, so fake must stay above client, which asks
    // for its URL here.
    gitlab::GitlabClient client{fake.url(), gitlab::fixed_token("T")};
    test::TempDir dir;
    const std::string bytes = pattern(2 * kChunk + 1000);
    std::string url;
    std::string sha;
    // An atomic can't be copied, so the download watches this very flag and sees a change made by
    // a callback while it runs.
    std::atomic<bool> cancel{false};
    std::vector<float> progress;

    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/game"));
        fake.add_package_file("ovra/game", "game", "1.0", "game-linux-x64.tar.gz", bytes);
        url = fake.url() + "/api/v4/projects/ovra%2Fgame/packages/generic/game/1.0/game-linux-x64.tar.gz";
        sha = util::to_hex(util::sha256(bytes));
        plain.http().Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                // httplib calls the provider again with the offset reached so far. Eight calls of
                // 64 KiB cover 524288 of the 525288 bytes, the ninth sends the last 1000, and the
                // tenth ends the body.
                if (offset < bytes.size()) {
                    sink.write(bytes.data() + offset, std::min<std::size_t>(64 * 1024, bytes.size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
        });
        plain.start();
    }

    fs::path file() const { return dir / "game-linux-x64.tar.gz"; }

    util::Status download(const std::string& from, std::optional<std::string> expected)
    {
        return gitlab::download_build(client, from, file(), expected, cancel,
                                      [this](float f) { progress.push_back(f); });
    }
};

TEST_F(DownloadTest, StreamsToTheFileWithOneProgressEventPerChunk)
{
    auto done = download(url, sha);
    ASSERT_TRUE(done) << error_of(done);
    EXPECT_EQ(test::read_text(file()), bytes);
    const float total = static_cast<float>(bytes.size());
    ASSERT_EQ(progress.size(), 3u); // chunks of 256 KiB, 256 KiB and the rest

    // 262144 / 525288 is about 0.499: the value is the share of the whole body received so far,
    // not of the current chunk.
    EXPECT_FLOAT_EQ(progress[0], kChunk / total);
    EXPECT_FLOAT_EQ(progress[1], 2 * kChunk / total);
    EXPECT_FLOAT_EQ(progress[2], 1.0f);
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer T");

    // An old file of that name (or a link in its place) is replaced, never written through.
    progress.clear();
    test::write_text(dir / "elsewhere", "keep me");
    fs::remove(file());
    fs::create_symlink(dir / "elsewhere", file());
    ASSERT_TRUE(download(url, std::nullopt));
    // Reading through a surviving link would show the right bytes too, so it takes this check and
    // the untouched target to prove the replacement.
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(test::read_text(file()), bytes);
    EXPECT_EQ(test::read_text(dir / "elsewhere"), "keep me");
}

TEST_F(DownloadTest, WithoutADeclaredLengthThereIsNoProgress)
{
    // A chunked reply gives no total to divide by, so there is no fraction to report; the digest
    // still covers the whole body.
    auto done = download(plain.url() + "/stream", sha);
    ASSERT_TRUE(done) << error_of(done);
    EXPECT_EQ(test::read_text(file()), bytes);
    EXPECT_TRUE(progress.empty());
}

TEST_F(DownloadTest, ChecksumAcceptsCaseAndBlanksAndRefusesADifferentDigest)
{
    std::string upper = sha;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(download(url, " " + upper + "\n"));

    const std::string wrong(64, '0');
    EXPECT_EQ(error_of(download(url, wrong + "\n")),
              "game-linux-x64.tar.gz failed its checksum check (expected SHA-256 " + wrong + ", got " + sha +
                  "), so it wasn't installed. The download may be corrupt; try again.");
    // The accepted download above left a file at this same path, so this also shows that a failed
    // one doesn't leave the older build behind.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(download(url, sha.substr(0, 63))); // a prefix is no match
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DownloadTest, CancelLeavesNothingAndIsRecognised)
{
    // Set while the first chunk is being reported: no further event, no file.
    auto result = gitlab::download_build(client, url, file(), sha, cancel, [this](float f) {
        // Recorded before the flag is set, so the count of 1 below means that no second chunk was
        // reported.
        progress.push_back(f);
        cancel = true;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "download cancelled");
    EXPECT_TRUE(install::is_cancelled(result.error()));
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_FALSE(fs::exists(file()));

    // Set before the first read.
    progress.clear();
    // Nothing has cleared the flag since the callback set it, so this download starts out
    // cancelled.
    auto early = download(url, sha);
    ASSERT_FALSE(early);
    EXPECT_TRUE(install::is_cancelled(early.error()));
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DownloadTest, FailuresLeaveNoFile)
{
    // A body that ends before its announced length is no build.
    const std::string short_path = "/api/v4/projects/ovra%2Fgame/packages/generic/game/1.0/short.tar.gz";
    fakes::Reply cut{200, bytes.substr(0, 1000)};
    // Promises 525288 bytes but sends 1000. No digest is passed below, so the length alone has to
    // give the cut away.
    cut.declared_length = bytes.size();
    cut.content_type = "application/octet-stream";
    fake.script("GET", short_path, cut);
    auto short_body = download(fake.url() + short_path, std::nullopt);
    EXPECT_NE(error_of(short_body).find("the reply ended after 1000 of its " + std::to_string(bytes.size()) +
                                        " announced bytes"),
              std::string::npos)
        << error_of(short_body);
    EXPECT_FALSE(fs::exists(file()));

    const std::string missing = fake.url() + "/api/v4/projects/ovra%2Fgame/packages/generic/game/9.9/x.tar.gz";
    EXPECT_EQ(error_of(download(missing, std::nullopt)), "GET " + missing + ": 404 Not Found");

    // The download doesn't create a missing parent folder; creating the file fails and the
    // system's own error is passed on.
    auto nowhere = gitlab::download_build(client, url, dir / "no-folder" / "f", std::nullopt, cancel, {});
    EXPECT_EQ(error_of(nowhere), "creating " + (dir / "no-folder" / "f").string() + ": No such file or directory (os error 2)");

    // Plain http leaves this computer: refused before any connection.
    EXPECT_NE(error_of(download("http://downloads.invalid/game.tar.gz", std::nullopt)).find("only https"), std::string::npos);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DownloadTest, TheTokenStaysWithGitlabWhenStorageServesTheFile)
{
    fake.redirect_downloads_to_storage(true);
    auto done = download(url, sha);
    ASSERT_TRUE(done) << error_of(done);
    EXPECT_EQ(test::read_text(file()), bytes);
    auto storage = fake.storage_requests();
    // The storage request must carry no token although the GitLab request that led to it did. The
    // two are recorded in separate lists, so back() below is still the GitLab one.
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer T");
}

// The download through the install worker's seam: a refused download installs nothing, a
// cancelled one reports nothing at all.
TEST_F(DownloadTest, FailedDownloadsInstallNothing)
{
    const fs::path games = dir / "games";
    fs::create_directories(games);
    struct Case {
        const char* name;
        std::optional<std::string> sha;
        bool cancel_at_first_chunk;
        std::optional<std::string> error_start; // none: no final report
    };
    const Case cases[] = {
        {"digest mismatch", std::string(64, 'f'), false, "game-linux-x64.tar.gz failed its checksum check"},
        {"cancelled", sha, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // A cancelled case leaves the flag set, which would also cancel a case added after it.
        cancel = false;
        // Tells three outcomes apart: empty when no final report came, otherwise a Result with
        // either a path or an error.
        std::optional<util::Result<fs::path>> finished;
        install::InstallRequest request{games, "game", "game-linux-x64.tar.gz"};
        install::run_install_job(
            request,
            [&](const fs::path& to) {
                return gitlab::download_build(client, url, to, c.sha, cancel, [&](float) {
                    if (c.cancel_at_first_chunk) cancel = true;
                });
            },
            cancel, install::InstallReports{{}, [&](util::Result<fs::path> r) { finished = std::move(r); }});
        if (c.error_start) {
            ASSERT_TRUE(finished && !*finished) << c.name;
            EXPECT_TRUE(finished->error().to_string().starts_with(*c.error_start)) << finished->error().to_string();
        } else {
            EXPECT_FALSE(finished) << c.name;
        }
        EXPECT_TRUE(fs::is_empty(games)) << c.name;
    }
}

TEST(VerifySha256, Message)
{
    const std::string actual(64, 'a');
    struct Case {
        fs::path path;
        std::string expected;
        std::string error; // empty: a match
    };
    // The first two rows match because letter case and surrounding blanks are ignored; a prefix of
    // 63 characters doesn't. The byte 0xFF is not valid UTF-8 and appears in the message as
    // U+FFFD, the bytes EF BF BD. A path that ends in a slash has no file name, so its message
    // starts with the blank that would follow the name.
    const Case cases[] = {
        {"/tmp/x/a.zip", std::string(64, 'A'), ""},
        {"/tmp/x/a.zip", "\t" + std::string(64, 'a') + " \n", ""},
        {"/tmp/x/a.zip", std::string(63, 'a'), "a.zip failed its checksum check (expected SHA-256 " + std::string(63, 'a') + ", got " + actual + ")"},
        {"/tmp/x/a\xff.zip", "", "a\xEF\xBF\xBD.zip failed its checksum check (expected SHA-256 , got " + actual + ")"},
        {"/tmp/x/", "b", " failed its checksum check (expected SHA-256 b, got " + actual + ")"},
    };
    for (const auto& c : cases) {
        auto result = gitlab::verify_sha256(actual, c.expected, c.path);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.path;
        } else {
            EXPECT_EQ(error_of(result), c.error + ", so it wasn't installed. The download may be corrupt; try again.") << c.path;
        }
    }
}

} // namespace
