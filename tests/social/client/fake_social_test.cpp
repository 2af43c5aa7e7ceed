// The fake social server's sample world, in process and as the program that serves it by hand.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "json/read.hpp"
#include "social/client.hpp"
#include "support/test_support.hpp"

namespace {

using njson = nlohmann::json;
using social::SocialClient;
using social::SocialError;

const std::filesystem::path sample_dir = OVRA_FAKE_SOCIAL_SAMPLE_DIR;

// The body of a successful request, as sent.
social::SocialResult<std::string> get_body(const SocialClient& client, net::Method method, const std::string& path)
{
    // The heartbeat is the one POST this helper makes, so a POST carries {"activity":null}
    // whatever the path; a GET carries no body. A failed send and a reply that is not a success
    // both come back as the error, so callers check one result.
    auto reply = client.send(SocialClient::Line::Main, method, path,
                             method == net::Method::Post ? std::optional(json::Value(json::Value::Object{{"activity", json::Value()}}))
                                                         : std::nullopt);
    if (!reply) return std::unexpected(reply.error());
    return social::read_reply_body(*reply);
}

TEST(FakeSocialSample, EveryRouteNamesARecordAndAFileThatReads)
{
    // njson throws on malformed text, which gtest reports as a failure of this test. The files
    // themselves go through json::read below.
    njson routes = njson::parse(test::read_text(sample_dir / "routes.json"));
    ASSERT_TRUE(routes.is_array());
    // An empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(routes.empty());
    for (const auto& route : routes) {
        EXPECT_TRUE(route.contains("record")) << route.dump();
        if (!route.contains("file")) continue; // answers 204 without a body
        std::string text = test::read_text(sample_dir / route.at("file").get<std::string>());
        // Every file reads by the strict layer (no key twice, well-formed), as record readers will.
        EXPECT_TRUE(json::read(text, json::any)) << route.at("file");
    }
}

TEST(FakeSocialSample, ServesTheWorldToBearersOfTheToken)
{
    fakes::FakeSocial fake;
    fake.load_sample(sample_dir);
    fake.require_token("demo-token");
    // The two clients differ in nothing but the token they present, so a refusal of the second one
    // comes from the token check.
    SocialClient signed_in(fake.url(), [] { return std::optional<std::string>("demo-token"); });
    SocialClient stranger(fake.url(), [] { return std::optional<std::string>("someone-else"); });

    // The three lobby rows share a path and differ in the query, so the server has to choose the
    // file by the query too. The row order matters to the log check below.
    const std::pair<std::string, std::string> gets[] = {
        {"/v1/me", "me.json"},
        {"/v1/friends", "friends.json"},
        {"/v1/party", "party.json"},
        {"/v1/lobbies?app=starfall&limit=20", "lobbies-starfall.json"},
        {"/v1/lobbies?app=pixel-forge&limit=20", "lobbies-pixel-forge.json"},
        {"/v1/lobbies?app=nightly-runner&limit=20", "lobbies-none.json"},
    };
    for (const auto& [path, file] : gets) {
        auto body = get_body(signed_in, net::Method::Get, path);
        ASSERT_TRUE(body) << path << ": " << body.error().debug_text();
        EXPECT_EQ(*body, test::read_text(sample_dir / file)) << path;
        auto refused = get_body(stranger, net::Method::Get, path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error(), SocialError::Unauthorized{}) << path;
    }
    auto heartbeat = get_body(signed_in, net::Method::Post, "/v1/heartbeat");
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(*heartbeat, test::read_text(sample_dir / "heartbeat.json"));

    // The log keeps what each request carried.
    auto log = fake.requests();
    // log.back() on an empty log is undefined, so this check has to stop the test.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, "POST");
    EXPECT_EQ(log.back().path, "/v1/heartbeat");
    EXPECT_EQ(log.back().body, R"({"activity":null})");
    EXPECT_EQ(log.back().header("Authorization"), "Bearer demo-token");
    // Each row above made two requests, signed_in first, and refused ones are logged as well. The
    // starfall lobbies are the row at index 3, so the signed-in request is at 2 * 3 = 6. Rows
    // added before it shift this index.
    EXPECT_EQ(log[6].query, "app=starfall&limit=20");

    // Routes the world does not have are the server's 404; scripts still come first.
    auto missing = get_body(signed_in, net::Method::Get, "/v1/users/999");
    ASSERT_FALSE(missing);
    // The last field is the server's message; this 404 gives a code and no message.
    EXPECT_EQ(missing.error(), (SocialError::Refused{404, "not_found", std::nullopt}));
    fakes::Reply busy;
    busy.status = 503;
    // The same path gave me.json earlier in this test, so an Offline here shows that the script
    // took the route over.
    fake.script("GET", "/v1/me", busy);
    EXPECT_EQ(get_body(signed_in, net::Method::Get, "/v1/me").error(), SocialError::Offline{});
}

// A child process that runs the server program and hands back the first line it prints.
class Child {
public:
    explicit Child(const std::vector<std::string>& args)
    {
        // O_CLOEXEC closes both pipe ends when the program starts. The copy that dup2 puts on
        // descriptor 1 does not inherit the flag, so the pipe survives there as standard output.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // If fork fails, pid_ is -1 and the parent's path still runs: the write end closes and
        // first_line() meets end of file instead of waiting.
        pid_ = ::fork();
        // Should execv fail, _exit ends the copied process at once; otherwise the child would
        // return from here and carry on with the tests.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            // The pointers borrow from args, which outlives the execv call. The cast is there
            // because execv takes char* and does not write through it.
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's own write end is closed first, or the child's exit would never show up as
        // end of file on out_.
        out_ = fds[0];
    }
    ~Child()
    {
        // The guard matters: kill with -1 signals every process the user may signal. After
        // SIGTERM, waitpid blocks until the child has ended, so no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // Gathers reads until a newline arrives. On a timeout, end of file or a read error it gives
    // what came so far, possibly nothing. Bytes after the newline in the same read are dropped,
    // and the timeout applies to each wait, not to the whole call.
    std::string first_line(int timeout_ms = 10'000)
    {
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) break;
            char buf[256];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(FakeSocialProgram, PrintsItsAddressAndServesTheSampleWorld)
{
    Child child({OVRA_FAKE_SOCIAL_EXE, "--token", "demo-token"});
    std::string line = child.first_line();
    const std::string prefix = "fake social server listening on ";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    // The address runs from the end of the prefix, 32 characters in, to the next space, or to the
    // end of the line when no space follows.
    std::string url = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;

    SocialClient client(url, [] { return std::optional<std::string>("demo-token"); });
    auto friends = get_body(client, net::Method::Get, "/v1/friends");
    ASSERT_TRUE(friends) << friends.error().debug_text();
    EXPECT_EQ(*friends, test::read_text(sample_dir / "friends.json"));
    auto info = get_body(client, net::Method::Get, "/v1/info");
    ASSERT_TRUE(info);
    EXPECT_EQ(njson::parse(*info).at("name"), "Ovra Server");
}

} // namespace
