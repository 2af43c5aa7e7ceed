/*
 * Runs the GitLab client against a fake server and checks both sides of the exchange: the requests
 * the server logged and the results or error texts the client returned. A test usually seeds the
 * fake with projects or scripts a reply, calls the client, then reads the log. The log and the
 * scripts are shared state that builds up within a test, so loops over cases clear them before the
 * next request. Among the rules pinned here are where the token may go, how web links are
 * rewritten for a proxy, how listings page and stop, and how statuses become messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "gitlab/client.hpp"
#include "support/test_support.hpp"

namespace {

using namespace std::chrono_literals;
using gitlab::GitlabClient;
using Json = nlohmann::json;

// A fake GitLab with two projects and a client that counts how often it asked for its token.
class ClientTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so projects, scripts and logged
    // requests never carry over from one test to the next.
    fakes::FakeGitlab fake;
    // Held by shared pointer because the token source keeps its own copy of the pointer; however
    // often the client copies that source, they all bump this one counter.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

    // The numbers are the user's access levels. With 40 starfall passes the maintainer filter and
    // accepts writes; with 20 the tool project is left out of that filter and its writes are
    // refused with 403, which the topic and upload tests rely on.
    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/starfall", {{"topics", {"game"}}}), 40);
        fake.add_project(fake.make_project("ovra/sub/tool"), 20);
    }

    gitlab::TokenSource counting(std::string token)
    {
        // Copies the pointer and the token into the lambda instead of capturing the fixture, so
        // the source stays valid wherever the client stores it.
        return [asked = asked, token]() -> util::Result<std::string> {
            ++*asked;
            return token;
        };
    }

    // Passing nullopt doesn't give a client without a token: it falls back to the counting source
    // with token T. Tests that need an anonymous client construct GitlabClient directly. The slash
    // added to the URL sends the fixture's tests through the trimming of the base URL as well.
    GitlabClient client(std::optional<gitlab::TokenSource> auth = std::nullopt)
    {
        return GitlabClient(fake.url() + "/", auth ? std::move(auth) : counting("T"));
    }

    // The path is appended as it is, so callers must percent-encode it themselves, as in
    // projects/ovra%2Fstarfall.
    std::string api(const std::string& path) const { return fake.url() + "/api/v4/" + path; }

    // Returns a copy of the newest logged request. A function that returns a value can't use
    // ASSERT, so an empty log is recorded as a failure and answered with a blank request, which
    // avoids calling back() on an empty list.
    fakes::LoggedRequest last() const
    {
        auto log = fake.requests();
        EXPECT_FALSE(log.empty());
        return log.empty() ? fakes::LoggedRequest{} : log.back();
    }
};

// Gives a fixed text for a success instead of reading an error that isn't there, so a call that
// unexpectedly works shows up as a plain string mismatch.
std::string error_of(const auto& result) { return result ? std::string("<no error>") : result.error().to_string(); }

TEST(ClientBasics, BaseUrlsAndUrlForms)
{
    struct Case {
        const char* given;
        const char* api_base;
    };
    // Only slashes at the very end are trimmed, however many there are. The third URL ends in a
    // space, so its slash is not trailing and stays; a string of nothing but slashes shrinks to
    // the empty string.
    const Case cases[] = {{"https://g.example//", "https://g.example"},
                          {"https://g.example", "https://g.example"},
                          {"https://g.example/ ", "https://g.example/ "},
                          {"///", ""},
                          {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(GitlabClient(c.given).api_base(), c.api_base) << c.given;

    GitlabClient direct("https://g.example/");
    EXPECT_FALSE(direct.web_url());
    EXPECT_FALSE(direct.has_auth());
    // The project path is encoded as one path segment, so its slash becomes %2F and its space %20.
    // The rest of the address is passed through untouched, which keeps the ? and = of a query
    // working.
    EXPECT_EQ(direct.project_url("group/my game", "packages?package_type=generic"),
              "https://g.example/api/v4/projects/group%2Fmy%20game/packages?package_type=generic");
    // A leading slash in the second argument is not doubled: both "/projects" and "projects" would
    // follow the group after a single slash.
    EXPECT_EQ(direct.group_url("ovra", "/projects?per_page=100"), "https://g.example/api/v4/groups/ovra/projects?per_page=100");
    EXPECT_EQ(direct.user_url(), "https://g.example/api/v4/user");

    // A proxy client has two bases: API addresses are built on the first, while the second is kept
    // as the web URL whose links get rewritten. Both lose their trailing slashes.
    auto proxy = GitlabClient::via_proxy("https://s.example/v1/gitlab/", "https://g.example//", gitlab::fixed_token("x"));
    EXPECT_EQ(proxy.api_base(), "https://s.example/v1/gitlab");
    EXPECT_EQ(proxy.web_url(), "https://g.example");
    EXPECT_TRUE(proxy.has_auth());
    EXPECT_EQ(proxy.project_url("a/b", "avatar"), "https://s.example/v1/gitlab/api/v4/projects/a%2Fb/avatar");
}

TEST(ClientBasics, PercentEncodeAndHex)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Letters, digits and - . _ ~ stay as they are, and other characters are encoded byte by byte,
    // so é, two bytes in UTF-8, gives two escapes. The plus sign has to be encoded too, since many
    // query parsers read a bare one as a space.
    const Case cases[] = {{"group/my game", "group%2Fmy%20game"}, {"é", "%C3%A9"}, {"1.2-rc_3~x", "1.2-rc_3~x"},
                          {"", ""}, {"group/sub group/app", "group%2Fsub%20group%2Fapp"}, {"a+b", "a%2Bb"},
                          {"~._-", "~._-"}, {"scope[]", "scope%5B%5D"}};
    for (const auto& c : cases) EXPECT_EQ(gitlab::percent_encode(c.in), c.out) << c.in;
    // The length is given explicitly because the first byte is zero; taken as a C string, the
    // input would be empty.
    EXPECT_EQ(gitlab::to_hex(std::string_view("\x00\xAB\xFF", 3)), "00abff");
    EXPECT_EQ(gitlab::to_hex(std::string_view()), "");
    // A SHA-256 digest has 32 bytes and each becomes two hex digits, hence 64.
    EXPECT_EQ(gitlab::to_hex(util::sha256("")).size(), 64u);
}

// The reply of get has three outcomes: an error, a success holding a reply, and a success holding
// nothing. A 404 is the last kind, so callers must test both layers before they use the reply.
TEST_F(ClientTest, StatusesOfGet)
{
    struct Case {
        int status;
        bool found;
        std::string error; // "" when get succeeds
    };
    std::string url = api("projects/ovra%2Fstarfall/thing");
    const Case cases[] = {
        {200, true, ""},
        {204, true, ""},
        {404, false, ""},
        {401, false, "GitLab rejected our credentials (401), sign in again"},
        {403, false, "GET " + url + ": 403 Forbidden"},
        {500, false, "GET " + url + ": 500 Internal Server Error"},
        {503, false, "GET " + url + ": 503 Service Unavailable"},
        {599, false, "GET " + url + ": 599 <unknown status code>"},
    };
    auto gl = client();
    for (const auto& c : cases) {
        // A script without a times count keeps answering, so the previous case's reply has to be
        // removed before the next one is set.
        fake.clear_scripts();
        fake.script("GET", "/api/v4/projects/ovra%2Fstarfall/thing", {.status = c.status, .body = "hi"});
        auto reply = gl.get(url);
        if (!c.error.empty()) {
            EXPECT_EQ(error_of(reply), c.error) << c.status;
            continue;
        }
        ASSERT_TRUE(reply) << c.status << ": " << reply.error().to_string();
        EXPECT_EQ(reply->has_value(), c.found) << c.status;
        // The body is compared for 200 alone, because a 204 reply carries no body by definition,
        // whatever the script says.
        if (c.found && c.status == 200) {
            EXPECT_EQ(GitlabClient::read_body(**reply), "hi");
        }
    }
}

TEST_F(ClientTest, TransportFailuresNameTheRequest)
{
    // Counts on nothing listening on port 1 of this machine, so the connection fails before any
    // HTTP is exchanged.
    GitlabClient closed("http://127.0.0.1:1", gitlab::fixed_token("T"));
    auto reply = closed.get("http://127.0.0.1:1/api/v4/user");
    ASSERT_FALSE(reply);
    // message() is compared here rather than to_string(): it holds the outermost layer, the method
    // and URL. The cause beneath it depends on the system, so the next check merely asks that the
    // chain has at least one more entry.
    EXPECT_EQ(reply.error().message(), "GET http://127.0.0.1:1/api/v4/user");
    EXPECT_GE(reply.error().chain().size(), 2u);

    // The writing calls wrap a transport failure the same way as get, with their own method and
    // the full address, including the encoded project path.
    auto topics = closed.save_topics("a/b", {});
    ASSERT_FALSE(topics);
    EXPECT_EQ(topics.error().message(), "PUT http://127.0.0.1:1/api/v4/projects/a%2Fb");
    auto commit = closed.commit("a/b", "main", json::Value(json::Value::Object{}));
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error().message(), "POST http://127.0.0.1:1/api/v4/projects/a%2Fb/repository/commits");

    // A server that stays silent longer than the time-out fails the request.
    net::ClientOptions quick = GitlabClient::http_options();
    // The three times lie far apart on purpose: the client gives up after 200 ms of silence, the
    // fake would answer after 60 s, and the test allows 30 s. A slow machine still passes, while a
    // client that waits for the answer fails.
    quick.idle_timeout = 200ms;
    GitlabClient impatient(fake.url(), std::nullopt, net::HttpClient(quick));
    fake.script("GET", "/api/v4/user", {.delay = 60000ms}); // ends early when the fake stops
    auto start = std::chrono::steady_clock::now();
    auto slow = impatient.get(api("user"));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message(), "GET " + api("user"));
    EXPECT_NE(slow.error().to_string().find("timed out"), std::string::npos) << slow.error().to_string();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "long before the server's minute";
}

TEST_F(ClientTest, TokenOnlyUnderTheApiBase)
{
    fake.redirect_downloads_to_storage(true);
    auto gl = client();
    struct Case {
        std::string url;
        std::string path_seen;
        std::string query_seen;
        std::optional<std::string> authorization;
    };
    // The base URL counts as matched when the address ends there or goes on with a slash or a
    // question mark, so the bare server address gets the token too. An empty path_seen marks the
    // row that goes to the storage server, whose requests are logged separately.
    const Case cases[] = {
        {api("user"), "/api/v4/user", "", "Bearer T"},
        {fake.url() + "?x=1", "/", "x=1", "Bearer T"},
        {fake.url(), "/", "", "Bearer T"},
        {fake.storage_url() + "/objects/1/asset.zip", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        fake.clear_log();
        auto reply = gl.get(c.url);
        // This holds even if the fake has nothing at an address, since get reports a 404 as a
        // success without a reply.
        ASSERT_TRUE(reply) << c.url << ": " << reply.error().to_string();
        if (c.path_seen.empty()) {
            // On another server: no token, and none asked for.
            ASSERT_EQ(fake.storage_requests().size(), 1u);
            EXPECT_EQ(fake.storage_requests()[0].header("Authorization"), std::nullopt);
            continue;
        }
        auto seen = last();
        EXPECT_EQ(seen.path, c.path_seen);
        EXPECT_EQ(seen.query, c.query_seen);
        EXPECT_EQ(seen.header("Authorization"), c.authorization) << c.url;
        EXPECT_EQ(seen.header("User-Agent"), "ovra-launcher");
    }
    // Four addresses were fetched, but just the three under the API base asked for a token; the
    // storage request didn't touch the source.
    EXPECT_EQ(*asked, 3);

    // Without a token source nothing carries a token.
    fake.clear_log();
    GitlabClient anonymous(fake.url());
    ASSERT_TRUE(anonymous.get(api("projects/ovra%2Fstarfall")));
    EXPECT_EQ(last().header("Authorization"), std::nullopt);
}

TEST_F(ClientTest, TokenIsAskedAnewAndCopiesShareIt)
{
    auto counter = std::make_shared<std::atomic<int>>(0);
    // Each call returns a new token, T1, T2, T3, so the log shows which call to the source served
    // which request. A client that cached its token would send T1 three times.
    GitlabClient gl(fake.url(), gitlab::TokenSource([counter]() -> util::Result<std::string> {
                        return "T" + std::to_string(++*counter);
                    }));
    // The copy shares the source rather than starting its own, which is why its request, the
    // second of the three, carries T2 and the original then goes on with T3.
    GitlabClient copy = gl;
    ASSERT_TRUE(gl.get(api("projects/ovra%2Fstarfall")));
    ASSERT_TRUE(copy.get(api("projects/ovra%2Fstarfall")));
    ASSERT_TRUE(gl.get(api("projects/ovra%2Fstarfall")));
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer T1");
    EXPECT_EQ(log[1].header("Authorization"), "Bearer T2");
    EXPECT_EQ(log[2].header("Authorization"), "Bearer T3");
}

// The source's error reaches the caller word for word, without the method and URL that transport
// failures get. The token is fetched before anything is sent, so the fake's log stays empty for
// reads and writes alike.
TEST_F(ClientTest, FailingTokenSourceSendsNothing)
{
    GitlabClient gl(fake.url(), gitlab::TokenSource([]() -> util::Result<std::string> {
                        return util::fail("GitLab session expired, sign in again");
                    }));
    EXPECT_EQ(error_of(gl.get(api("user"))), "GitLab session expired, sign in again");
    EXPECT_EQ(error_of(gl.group_projects("ovra")), "GitLab session expired, sign in again");
    EXPECT_EQ(error_of(gl.save_topics("ovra/starfall", {"game"})), "GitLab session expired, sign in again");
    EXPECT_EQ(error_of(gl.commit("ovra/starfall", "main", json::Value(json::Value::Object{}))),
              "GitLab session expired, sign in again");
    EXPECT_TRUE(fake.requests().empty());
    // An address on another server needs no token and still works.
    fake.redirect_downloads_to_storage(true);
    EXPECT_TRUE(gl.get(fake.storage_url() + "/objects/1/x"));
}

TEST_F(ClientTest, ProxyRewrite)
{
    // The fake stands in for the social server; the web URL is a path on it, so nothing leaves
    // this machine whichever way a URL goes.
    std::string web = fake.url() + "/gitlab";
    auto proxy = GitlabClient::via_proxy(fake.url() + "/v1/gitlab/", web + "/", counting("S"));
    struct Case {
        std::string url;
        std::string target_seen;
        std::optional<std::string> authorization;
    };
    // A link under the web URL has that prefix replaced by the proxy base and keeps the rest,
    // query included. The prefix must end at a segment boundary: /gitlab-mirror merely begins with
    // the same letters, so it goes out unchanged and without a token. The API base follows the
    // same rule, so /v1/gitlabx gets no token either.
    const Case cases[] = {
        {web + "/group/name/-/releases/1", "/v1/gitlab/group/name/-/releases/1", "Bearer S"},
        {web, "/v1/gitlab", "Bearer S"},
        {web + "?a=1", "/v1/gitlab?a=1", "Bearer S"},
        {web + "-mirror/x", "/gitlab-mirror/x", std::nullopt},
        {web + "-other/", "/gitlab-other/", std::nullopt},
        {fake.url() + "/v1/gitlab/api/v4/user", "/v1/gitlab/api/v4/user", "Bearer S"},
        {fake.url() + "/v1/gitlabx", "/v1/gitlabx", std::nullopt},
    };
    for (const auto& c : cases) {
        fake.clear_log();
        auto reply = proxy.get(c.url);
        ASSERT_TRUE(reply) << c.url << ": " << reply.error().to_string();
        auto seen = last();
        // target() joins path and query, so one comparison covers both halves of the rewritten
        // address.
        EXPECT_EQ(seen.target(), c.target_seen) << c.url;
        EXPECT_EQ(seen.header("Authorization"), c.authorization) << c.url;
    }
}

// The social server may live under the GitLab server's own URL: addresses already under the API
// base go out as they are, GitLab's links under the rest of its URL through the proxy once.
TEST_F(ClientTest, ProxyUnderTheGitlabUrl)
{
    auto proxy = GitlabClient::via_proxy(fake.url() + "/social/v1/gitlab", fake.url(), counting("S"));
    struct Case {
        std::string url;
        std::string target_seen;
    };
    // The API base has to be checked before the web URL. Here both match the first three
    // addresses, and rewriting those would put /social/v1/gitlab in front twice. The gitlabx
    // address is not under the API base, since another letter follows the prefix, but it is under
    // the GitLab URL, so it gets the proxy prefix like any other link.
    const Case cases[] = {
        {proxy.project_url("a/b", "avatar"), "/social/v1/gitlab/api/v4/projects/a%2Fb/avatar"},
        {proxy.user_url(), "/social/v1/gitlab/api/v4/user"},
        {proxy.group_url("ovra", "/projects?per_page=100"), "/social/v1/gitlab/api/v4/groups/ovra/projects?per_page=100"},
        {fake.url() + "/ovra/starfall/-/releases/v1", "/social/v1/gitlab/ovra/starfall/-/releases/v1"},
        {fake.url() + "/social/v1/gitlabx/y", "/social/v1/gitlab/social/v1/gitlabx/y"},
        {fake.url(), "/social/v1/gitlab"},
    };
    for (const auto& c : cases) {
        fake.clear_log();
        auto reply = proxy.get(c.url);
        ASSERT_TRUE(reply) << c.url << ": " << reply.error().to_string();
        EXPECT_EQ(last().target(), c.target_seen) << c.url;
        EXPECT_EQ(last().header("Authorization"), "Bearer S") << c.url;
    }
}

TEST_F(ClientTest, RedirectsKeepTheTokenInsideTheApiBaseOnly)
{
    fake.add_package_file("ovra/starfall", "starfall", "1.2.0", "starfall-linux-x64.tar.gz", "build bytes");
    fake.add_release("ovra/starfall", {{"tag_name", "v1.2.0"}});
    auto gl = client();

    // Real GitLab answers the latest release with a 302 inside the API.
    auto latest = gl.project_json("ovra/starfall", "releases/permalink/latest", gitlab::release_reader());
    ASSERT_TRUE(latest) << latest.error().to_string();
    EXPECT_EQ(latest->tag_name, "v1.2.0");
    auto log = fake.requests();
    // Two entries show that the redirect was followed: the permalink request, then the release it
    // pointed to. The token goes along because the target still lies under the API base.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/api/v4/projects/ovra%2Fstarfall/releases/v1.2.0");
    EXPECT_EQ(log[1].header("Authorization"), "Bearer T");

    // Package files sent on to object storage on another origin: the token stays behind.
    fake.redirect_downloads_to_storage(true);
    fake.clear_log();
    auto reply = gl.get(gl.project_url("ovra/starfall", "packages/generic/starfall/1.2.0/starfall-linux-x64.tar.gz"));
    // Both layers are checked: the first fails on an error, the second on a 404. error_of copes
    // with either, so the message can be printed in both cases.
    ASSERT_TRUE(reply && *reply) << error_of(reply);
    EXPECT_EQ(GitlabClient::read_body(**reply), "build bytes");
    // last() reads the GitLab log, so this is the request before the redirect. The one that
    // followed it is in the storage log, where the header must be missing.
    EXPECT_EQ(last().header("Authorization"), "Bearer T");
    ASSERT_EQ(fake.storage_requests().size(), 1u);
    EXPECT_EQ(fake.storage_requests()[0].header("Authorization"), std::nullopt);
}

TEST_F(ClientTest, BadRepliesGiveClearErrors)
{
    // The same address in two forms: the path is what the fake matches its script against, the
    // full URL is what the client's error message quotes.
    const std::string path = "/api/v4/projects/ovra%2Fstarfall/packages";
    const std::string url = api("projects/ovra%2Fstarfall/packages");
    struct Case {
        const char* name;
        fakes::Reply reply;
        std::string error_prefix;
    };
    // The truncated body has 9 bytes against 200 announced, and the message reports both. The
    // oversized reply really holds two bytes, so its refusal goes by the announced length and not
    // by what was read. Unlike get, project_json treats a 404 as an error, because it has to
    // return a decoded value.
    const Case cases[] = {
        {"not JSON", {.body = "<html>oops</html>"}, "error decoding response body: "},
        {"empty", {.body = ""}, "error decoding response body: "},
        {"trailing text", {.body = "[] []"}, "error decoding response body: trailing characters"},
        {"wrong type", {.body = R"([{"id":"1","name":"a","version":"1"}])"}, "error decoding response body: invalid type"},
        {"negative id", {.body = R"([{"id":-1,"name":"a","version":"1"}])"}, "error decoding response body: invalid value"},
        {"missing field", {.body = R"([{"id":1,"version":"1"}])"}, "error decoding response body: missing field `name`"},
        {"object, not list", {.body = R"({"id":1})"}, "error decoding response body: invalid type"},
        {"truncated", {.body = R"([{"id":1,)", .declared_length = 200},
         "error reading response body: the reply ended after 9 of its 200 announced bytes"},
        {"over the limit", {.body = "[]", .declared_length = gitlab::kMaxReplyBytes + 1},
         "error reading response body: the reply is 67108865 bytes, more than the limit of 67108864"},
        {"missing", {.status = 404, .body = R"({"message":"404 Project Not Found"})"}, "GET " + url + ": 404 Not Found"},
    };
    auto gl = client();
    for (const auto& c : cases) {
        fake.clear_scripts();
        fake.script("GET", path, c.reply);
        auto packages = gl.project_json("ovra/starfall", "packages", json::list(gitlab::package_reader()));
        ASSERT_FALSE(packages) << c.name;
        // Just the start is compared, which leaves the decoder free to add details such as a
        // position after the pinned text.
        EXPECT_TRUE(packages.error().to_string().starts_with(c.error_prefix))
            << c.name << ": " << packages.error().to_string();
    }
    fake.clear_scripts();
    // Fields the reader doesn't know are skipped, however deeply nested, so additions to GitLab's
    // replies don't break decoding.
    fake.script("GET", path, {.body = R"([{"id":1,"name":"a","version":"1","extra":{"deep":[1,{"x":null}]}}])"});
    auto fine = gl.project_json("ovra/starfall", "packages", json::list(gitlab::package_reader()));
    ASSERT_TRUE(fine) << fine.error().to_string();
    ASSERT_EQ(fine->size(), 1u);
    EXPECT_EQ((*fine)[0].name, "a");
}

TEST_F(ClientTest, GroupListings)
{
    // Three of the 150 projects get level 40 and the others 30, so the plain listing and the
    // maintained one must differ.
    for (int i = 0; i < 150; ++i) fake.add_project(fake.make_project("many/p" + std::to_string(i)), i < 3 ? 40 : 30);
    fake.add_project(fake.make_project("many/sub/deep"), 50);
    // Has a sufficient access level but is archived, so it must be missing from both listings: the
    // first then counts 150 + 1 = 151, over pages of 100 and 51.
    fake.add_project(fake.make_project("many/gone", {{"archived", true}}), 40);
    auto gl = client();

    fake.clear_log();
    auto projects = gl.group_projects("many");
    ASSERT_TRUE(projects) << projects.error().to_string();
    EXPECT_EQ(projects->size(), 151u); // both pages
    auto first = fake.requests().at(0);
    EXPECT_EQ(first.target(), "/api/v4/groups/many/projects?include_subgroups=true&archived=false&per_page=100");
    EXPECT_EQ(first.header("Authorization"), "Bearer T");
    EXPECT_EQ(last().header("Authorization"), "Bearer T");
    EXPECT_NE(last().query.find("page=2"), std::string::npos) << last().target();

    fake.clear_log();
    auto maintained = gl.maintained_projects("many");
    ASSERT_TRUE(maintained) << maintained.error().to_string();
    EXPECT_EQ(fake.requests().at(0).target(),
              "/api/v4/groups/many/projects?include_subgroups=true&archived=false&min_access_level=40&simple=true&per_page=100");
    // The filter is a minimum, so the level 50 project in the subgroup is included along with the
    // three at 40.
    EXPECT_EQ(*maintained, (std::set<std::string>{"many/p0", "many/p1", "many/p2", "many/sub/deep"}));

    auto ovra = gl.maintained_projects("ovra");
    ASSERT_TRUE(ovra);
    EXPECT_EQ(*ovra, std::set<std::string>{"ovra/starfall"});

    // An unknown group is an error, not an empty listing, so a mistyped group name can't look like
    // a group without projects.
    EXPECT_EQ(error_of(gl.group_projects("nobody")), "GET " + api("groups/nobody/projects") +
                                                          "?include_subgroups=true&archived=false&per_page=100: 404 Not Found");
    EXPECT_EQ(error_of(gl.maintained_projects("nobody")),
              "GET " + api("groups/nobody/projects") +
                  "?include_subgroups=true&archived=false&min_access_level=40&simple=true&per_page=100: 404 Not Found");

    // One bad project fails the whole listing.
    fake.add_project(fake.make_project("ovra/broken", {{"topics", nullptr}}), 40);
    auto broken = gl.group_projects("ovra");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().to_string().starts_with("error decoding response body: invalid type: null"))
        << broken.error().to_string();
}

TEST_F(ClientTest, ListingsFollowEveryPage)
{
    // 250 projects at 100 a page take three requests: 100, 100 and 50. The zero-padded names make
    // p000 and p249 the two ends of the listing.
    for (int i = 0; i < 250; ++i) fake.add_project(fake.make_project(fmt::format("big/p{:03}", i)));
    auto gl = client();
    fake.clear_log();
    auto projects = gl.group_projects("big");
    ASSERT_TRUE(projects) << projects.error().to_string();
    ASSERT_EQ(projects->size(), 250u);
    std::set<std::string> paths;
    for (const auto& p : *projects) paths.insert(p.path_with_namespace);
    // Collecting the paths in a set shows that no project came twice, which a count of 250 alone
    // would miss if one page were repeated and another skipped.
    EXPECT_EQ(paths.size(), 250u);
    EXPECT_TRUE(paths.contains("big/p000") && paths.contains("big/p249"));
    const auto log = fake.requests();
    ASSERT_EQ(log.size(), 3u);
    for (const auto& r : log) EXPECT_EQ(r.header("Authorization"), "Bearer T") << r.target();

    // Each pagination header alone is enough; Link wins when both are there.
    const std::string path = "/api/v4/groups/paged/projects";
    // Builds a 200 reply that lists a single project, so the name tells which page it came from.
    // The scripts match on the path and ignore the query; with times set to 1 each answers once
    // and then gives way to the next.
    auto page_of = [&](const std::string& name) {
        return fakes::Reply{200, nlohmann::json::array({fake.make_project("paged/" + name)}).dump()};
    };
    auto one = page_of("one");
    one.headers = {{"X-Next-Page", "2"}};
    one.times = 1;
    auto two = page_of("two");
    // The two headers disagree on purpose: Link names page 3 and X-Next-Page names 9. The query of
    // the third request shows which one was followed.
    two.headers = {{"Link", "<" + fake.url() + path + "?per_page=100&page=3>; rel=\"next\", <" + fake.url() + path +
                                 "?page=1>; rel=\"first\""},
                   {"X-Next-Page", "9"}};
    two.times = 1;
    auto three = page_of("three");
    // This page ends the listing: its X-Next-Page is empty and its Link holds a "first" relation
    // but no "next".
    three.headers = {{"X-Next-Page", ""}, {"Link", "<" + fake.url() + path + "?page=1>; rel=\"first\""}};
    three.times = 1;
    for (auto& r : {one, two, three}) fake.script("GET", path, r);
    fake.clear_log();
    auto paged = gl.group_projects("paged");
    ASSERT_TRUE(paged) << paged.error().to_string();
    ASSERT_EQ(paged->size(), 3u);
    EXPECT_EQ((*paged)[2].path_with_namespace, "paged/three");
    // X-Next-Page is a bare number, so the client adds page=2 to its own query and keeps the
    // filters. A Link is a whole address and is used as given, which is why the third query lacks
    // them.
    EXPECT_EQ(fake.requests().at(1).query, "include_subgroups=true&archived=false&per_page=100&page=2");
    EXPECT_EQ(fake.requests().at(2).query, "per_page=100&page=3");
    fake.clear_scripts();

    // A next page on another server is not followed, nor is a listing without end.
    auto away = page_of("away");
    away.headers = {{"Link", "<http://127.0.0.2:1/steal?page=2>; rel=\"next\""}};
    fake.script("GET", path, away);
    // The whole listing fails here; returning the first page alone would pass off a partial list
    // as complete.
    EXPECT_EQ(error_of(gl.group_projects("paged")),
              "GET " + fake.url() + path + "?include_subgroups=true&archived=false&per_page=100: the next page "
              "http://127.0.0.2:1/steal?page=2 lies outside the server");
    fake.clear_scripts();
    auto endless = page_of("again");
    // Having no times count, this script answers page 2 as well, and names page 2 as the next one.
    // The client notices that the address repeats and stops right there instead of asking until
    // the page cap.
    endless.headers = {{"X-Next-Page", "2"}};
    fake.script("GET", path, endless);
    auto looping = gl.group_projects("paged");
    ASSERT_FALSE(looping);
    EXPECT_NE(looping.error().to_string().find("the next page is the same page again"), std::string::npos)
        << looping.error().to_string();
    fake.clear_scripts();

    // More pages than the cap: a clear error, not a silently shortened catalogue.
    for (int i = 0; i < gitlab::kMaxListPages * 100 + 1; ++i)
        fake.add_project(fake.make_project(fmt::format("vast/p{}", i)));
    // One project more than the capped number of pages can hold, so a page beyond the last
    // permitted one is needed and the listing is refused.
    auto vast = gl.group_projects("vast");
    ASSERT_FALSE(vast);
    EXPECT_NE(vast.error().to_string().find("the listing runs past 50 pages"), std::string::npos)
        << vast.error().to_string();

    // One reply may not list more than the cap.
    nlohmann::json huge = nlohmann::json::array();
    // The <= is deliberate: it makes one entry more than the cap, 1001 against 1000, in a single
    // reply. The page cap can't catch this, as there is only one page.
    for (std::size_t i = 0; i <= gitlab::kMaxListEntries; ++i) huge.push_back(fake.make_project(fmt::format("huge/p{}", i)));
    fake.script("GET", path, fakes::Reply{200, huge.dump()});
    auto capped = gl.group_projects("paged");
    ASSERT_FALSE(capped);
    EXPECT_NE(capped.error().to_string().find("the listing holds more than 1000 entries"), std::string::npos)
        << capped.error().to_string();
}

TEST_F(ClientTest, RepositoryTreeFilesAndAvatar)
{
    fake.set_file("ovra/starfall", "main", ".ovra/cover.png", "PNGDATA");
    fake.set_file("ovra/starfall", "main", ".ovra/hero/layer0.png", "L0");
    fake.set_file("ovra/starfall", "main", "README.md", "hi");
    auto gl = client();

    auto tree = gl.list_tree("ovra/starfall", "main", ".ovra");
    ASSERT_TRUE(tree) << tree.error().to_string();
    // The listing holds bare names of one level: hero appears as a folder, its layer0.png doesn't,
    // and neither does the README outside the requested path.
    EXPECT_EQ(*tree, (std::set<std::string>{"cover.png", "hero"}));
    EXPECT_EQ(last().target(), "/api/v4/projects/ovra%2Fstarfall/repository/tree?path=.ovra&ref=main&per_page=100");
    auto nested = gl.list_tree("ovra/starfall", "feature/x y", ".ovra/hero");
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->empty()); // no such ref: GitLab's 404
    // Slashes and spaces in the path and the ref are encoded, so a branch such as feature/x y
    // arrives as one query value.
    EXPECT_EQ(last().query, "path=.ovra%2Fhero&ref=feature%2Fx%20y&per_page=100");
    auto absent = gl.list_tree("ovra/starfall", "main", "nothing/here");
    ASSERT_TRUE(absent);
    EXPECT_TRUE(absent->empty());

    auto cover = gl.raw_file("ovra/starfall", "main", ".ovra/cover.png");
    ASSERT_TRUE(cover) << cover.error().to_string();
    EXPECT_EQ(*cover, "PNGDATA");
    EXPECT_EQ(last().target(), "/api/v4/projects/ovra%2Fstarfall/repository/files/.ovra%2Fcover.png/raw?ref=main");
    // A missing file is a success with an empty optional, so callers can tell "not there" from a
    // failed request. The avatar call follows the same rule.
    auto missing = gl.raw_file("ovra/starfall", "main", ".ovra/none.png");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);

    auto no_avatar = gl.project_avatar("ovra/starfall");
    ASSERT_TRUE(no_avatar);
    EXPECT_FALSE(*no_avatar);
    // The length of 6 keeps the zero byte and what follows it; this shows that binary content
    // isn't cut off at the first zero.
    fake.set_avatar("ovra/starfall", std::string("\x89PNG\0\1", 6));
    auto avatar = gl.project_avatar("ovra/starfall");
    ASSERT_TRUE(avatar && *avatar);
    EXPECT_EQ(**avatar, std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(last().path, "/api/v4/projects/ovra%2Fstarfall/avatar");

    // An entry without a name fails the listing instead of being skipped.
    fake.script("GET", "/api/v4/projects/ovra%2Fstarfall/repository/tree", {.body = R"([{"type":"blob"}])"});
    EXPECT_TRUE(error_of(gl.list_tree("ovra/starfall", "main", "")).starts_with(
        "error decoding response body: missing field `name`"));
}

TEST_F(ClientTest, CurrentUser)
{
    struct Case {
        Json user;
        std::string result; // or the start of the error
        bool ok;
    };
    // A name counts as blank when it holds nothing but spaces, and then the username is used;
    // otherwise it comes back untrimmed, as in " Mae ". With neither field the result is an empty
    // string, still a success, but an explicit null is a decoding error. The array row gives the
    // fields by position, name first. Json::object() is spelled out because empty braces would
    // make a JSON null.
    const Case cases[] = {
        {{{"id", 1}, {"name", "Mae Maintainer"}, {"username", "mae"}}, "Mae Maintainer", true},
        {{{"name", " Mae "}, {"username", "mae"}}, " Mae ", true},
        {{{"name", "   "}, {"username", "mae"}}, "mae", true},
        {{{"username", "mae"}}, "mae", true},
        {Json::object(), "", true},
        {{{"name", nullptr}}, "error decoding response body: invalid type: null", false},
        {Json::array({"Mae", "mae"}), "Mae", true},
    };
    auto gl = client();
    for (const auto& c : cases) {
        fake.set_user(c.user);
        auto name = gl.current_user();
        if (c.ok) {
            ASSERT_TRUE(name) << c.user.dump() << ": " << name.error().to_string();
            EXPECT_EQ(*name, c.result) << c.user.dump();
        } else {
            EXPECT_TRUE(error_of(name).starts_with(c.result)) << error_of(name);
        }
    }
    EXPECT_EQ(last().path, "/api/v4/user");
    // A 404 is an error here and doesn't turn into an empty name.
    fake.script("GET", "/api/v4/user", {.status = 404});
    EXPECT_EQ(error_of(gl.current_user()), "GET " + api("user") + ": 404 Not Found");
}

TEST_F(ClientTest, SaveTopics)
{
    auto gl = client();
    struct Case {
        std::vector<std::string> topics;
        const char* body;
    };
    // The bodies are compared as text, so they also pin the compact form and the escaping of
    // quotes. An empty list is sent as [] rather than left out.
    const Case cases[] = {{{}, R"({"topics":[]})"}, {{"game", "co-op \"local\""}, R"({"topics":["game","co-op \"local\""]})"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(gl.save_topics("ovra/starfall", c.topics));
        auto seen = last();
        EXPECT_EQ(seen.method, "PUT");
        EXPECT_EQ(seen.path, "/api/v4/projects/ovra%2Fstarfall");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Type"), "application/json");
        EXPECT_EQ(seen.header("Authorization"), "Bearer T");
    }
    auto project = gl.get(api("projects/ovra%2Fstarfall"));
    ASSERT_TRUE(project && *project);
    // Reads back what the last case stored, so this expectation depends on the order of the rows
    // above.
    EXPECT_EQ(Json::parse(*GitlabClient::read_body(**project))["topics"], Json::array({"game", "co-op \"local\""}));

    EXPECT_EQ(error_of(gl.save_topics("ovra/sub/tool", {"game"})),
              "GitLab refused (403 Forbidden). You need Maintainer access to ovra/sub/tool.");
    fake.script("PUT", "/api/v4/projects/ovra%2Fstarfall", {.status = 401, .body = "{}"});
    // A 401 is worded as missing access here, just like a 403; get and commit answer it with the
    // advice to sign in again.
    EXPECT_EQ(error_of(gl.save_topics("ovra/starfall", {})),
              "GitLab refused (401 Unauthorized). You need Maintainer access to ovra/starfall.");
    // Without this the 401 script would go on answering the next call.
    fake.clear_scripts();
    fake.script("PUT", "/api/v4/projects/ovra%2Fstarfall", {.status = 500, .body = "boom\nand more"});
    EXPECT_EQ(error_of(gl.save_topics("ovra/starfall", {})), "saving topics failed (500 Internal Server Error): boom\nand more");
}

// Builds a commit with a single file action. The content is base64 because JSON strings can't
// carry arbitrary bytes. The branch in the body is fixed to main, whatever branch the caller
// passes to commit.
json::Value commit_body(const std::string& action, const std::string& path, const std::string& content)
{
    using V = json::Value;
    return V(V::Object{{"branch", V("main")},
                       {"commit_message", V("Update cover art")},
                       {"actions", V(V::Array{V(V::Object{{"action", V(action)},
                                                          {"file_path", V(path)},
                                                          {"content", V(util::base64_encode(content))},
                                                          {"encoding", V("base64")}})})}});
}

TEST_F(ClientTest, CommitFiles)
{
    auto gl = client();
    auto id = gl.commit("ovra/starfall", "main", commit_body("create", ".ovra/cover.png", "NEWPNG"));
    ASSERT_TRUE(id) << id.error().to_string();
    // The returned id is the short one of 8 characters, taken from short_id, as the last row of
    // the table below confirms.
    EXPECT_EQ(id->size(), 8u);
    auto seen = last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/api/v4/projects/ovra%2Fstarfall/repository/commits");
    EXPECT_EQ(Json::parse(seen.body)["actions"][0]["file_path"], ".ovra/cover.png");
    auto written = gl.raw_file("ovra/starfall", "main", ".ovra/cover.png");
    ASSERT_TRUE(written && *written);
    EXPECT_EQ(**written, "NEWPNG");

    // The fake's own refusals: an existing file, then a protected branch.
    EXPECT_EQ(error_of(gl.commit("ovra/starfall", "main", commit_body("create", ".ovra/cover.png", "X"))),
              "committing to `main` failed (400 Bad Request): A file with this name already exists");
    fake.protect_branch("ovra/starfall", "main");
    EXPECT_EQ(error_of(gl.commit("ovra/starfall", "main", commit_body("update", ".ovra/cover.png", "X"))),
              "GitLab won't let us commit to `main` (403 Forbidden): You are not allowed to push into this branch. If "
              "`main` is protected against direct pushes, allow Maintainers to push to it (Settings → Repository → "
              "Protected branches) or add the files in a merge request.");

    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The detail after the colon comes from the reply's message field. A string is shown bare, a
    // list or object as its JSON. A body that isn't JSON, or is JSON but not an object, is shown
    // whole. In the last row the status says the commit was made, yet the call still reports an
    // error because short_id is missing.
    const Case cases[] = {
        {400, R"({"message":["a","b"]})", R"(committing to `art` failed (400 Bad Request): ["a","b"])"},
        {400, R"({"message":{"x":1}})", R"(committing to `art` failed (400 Bad Request): {"x":1})"},
        {400, "not json", "committing to `art` failed (400 Bad Request): not json"},
        {422, R"(["message"])", R"(committing to `art` failed (422 Unprocessable Entity): ["message"])"},
        {500, "", "committing to `art` failed (500 Internal Server Error): "},
        {401, R"({"message":"401 Unauthorized"})", "GitLab rejected our credentials (401), sign in again"},
        {403, R"({"message":"denied"})",
         "GitLab won't let us commit to `art` (403 Forbidden): denied. If `art` is protected against direct pushes, "
         "allow Maintainers to push to it (Settings → Repository → Protected branches) or add the files in a merge "
         "request."},
        {201, R"({"id":"x"})", "error decoding response body: missing field `short_id`"},
    };
    for (const auto& c : cases) {
        fake.clear_scripts();
        fake.script("POST", "/api/v4/projects/ovra%2Fstarfall/repository/commits", {.status = c.status, .body = c.body});
        // The body still names main, so the art in the expected texts shows that messages take the
        // branch from the argument.
        auto result = gl.commit("ovra/starfall", "art", commit_body("create", "x", "y"));
        EXPECT_TRUE(error_of(result).starts_with(c.error)) << c.status << ": " << error_of(result);
    }
}

TEST_F(ClientTest, CreateRelease)
{
    auto gl = client();
    ASSERT_TRUE(gl.create_release("ovra/starfall", "v1.3.0", "main", "starfall", "1.3.0",
                                  {"starfall-linux-x64.tar.gz", "starfall-windows-x64.zip"}, std::nullopt));
    auto seen = last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/api/v4/projects/ovra%2Fstarfall/releases");
    std::string link = api("projects/ovra%2Fstarfall/packages/generic/starfall/1.3.0/");
    // Compared as text, so the order of the keys matters. No description key appears when none was
    // given. Each link's URL is the address upload_package would use for that package, version and
    // file name.
    EXPECT_EQ(seen.body, R"({"tag_name":"v1.3.0","ref":"main","name":"1.3.0","assets":{"links":[)"
                         R"({"name":"starfall-linux-x64.tar.gz","url":")" +
                             link + R"(starfall-linux-x64.tar.gz","direct_asset_path":"/starfall-linux-x64.tar.gz","link_type":"package"},)"
                                    R"({"name":"starfall-windows-x64.zip","url":")" +
                             link + R"(starfall-windows-x64.zip","direct_asset_path":"/starfall-windows-x64.zip","link_type":"package"}]}})");

    // The release is there, and its link leads to the uploaded package address.
    auto latest = gl.project_json("ovra/starfall", "releases/permalink/latest", gitlab::release_reader());
    ASSERT_TRUE(latest) << latest.error().to_string();
    ASSERT_EQ(latest->assets.links.size(), 2u);
    // The fake hands back the stored links, so this ties the release to the package address rather
    // than just to the text that was sent.
    EXPECT_EQ(latest->assets.links[0].url, link + "starfall-linux-x64.tar.gz");

    ASSERT_TRUE(gl.create_release("ovra/starfall", "v1.4.0", "main", "starfall", "1.4.0", {}, "Notes\n- one"));
    EXPECT_EQ(Json::parse(last().body)["description"], "Notes\n- one");
    // The tag exists from the call just above, which is what makes the fake answer 409. The raw
    // reply is quoted, not its message field as commit does.
    EXPECT_EQ(error_of(gl.create_release("ovra/starfall", "v1.4.0", "main", "starfall", "1.4.0", {}, std::nullopt)),
              R"(creating the release failed (409 Conflict): {"message":"Release already exists"})");
    fake.script("POST", "/api/v4/projects/ovra%2Fstarfall/releases", {.status = 403, .body = "nope"});
    EXPECT_EQ(error_of(gl.create_release("ovra/starfall", "v9", "main", "p", "9", {}, std::nullopt)),
              "creating the release failed (403 Forbidden): nope");

    auto asset = gitlab::package_asset_link(gl, "a/b", "my pkg", "1 0", "f g.zip");
    const json::Value* url = asset.find("url");
    ASSERT_TRUE(url && url->as_string());
    // In the URL the project, package, version and file name are each encoded, while
    // direct_asset_path below keeps the space in the file name as it is.
    EXPECT_EQ(*url->as_string(), api("projects/a%2Fb/packages/generic/my%20pkg/1%200/f%20g.zip"));
    EXPECT_EQ(*asset.find("direct_asset_path")->as_string(), "/f g.zip");
}

TEST_F(ClientTest, UploadPackage)
{
    test::TempDir dir;
    test::write_text(dir / "build.tar.gz", std::string(300000, 'b'));
    test::write_text(dir / "empty.zip", "");
    auto gl = client();

    struct Case {
        const char* local;
        std::uint64_t length;
    };
    // Both files go up under the same remote name, and the empty one must come second: the
    // download after the loop expects the newest upload, an empty body.
    const Case cases[] = {{"build.tar.gz", 300000}, {"empty.zip", 0}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
        auto st = gl.upload_package("ovra/starfall", "starfall", "1.3.0", dir / c.local, "starfall-linux-x64.tar.gz",
                                    [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
        ASSERT_TRUE(st) << st.error().to_string();
        auto seen = last();
        EXPECT_EQ(seen.method, "PUT");
        EXPECT_EQ(seen.path, "/api/v4/projects/ovra%2Fstarfall/packages/generic/starfall/1.3.0/starfall-linux-x64.tar.gz");
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(seen.body.size(), c.length);
        EXPECT_EQ(seen.header("Authorization"), "Bearer T");
        ASSERT_FALSE(progress.empty()) << c.local;
        // The final report for the large file is 300000 of 300000. For the empty file it is 0 of
        // 1, so a fraction worked out from it never divides by zero, but it doesn't reach the
        // total either.
        EXPECT_EQ(progress.back(), std::make_pair(c.length, c.length == 0 ? 1 : c.length)) << c.local;
    }
    // The newest upload of a name is what a download then gets.
    auto reply = gl.get(gl.project_url("ovra/starfall", "packages/generic/starfall/1.3.0/starfall-linux-x64.tar.gz"));
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ(GitlabClient::read_body(**reply), "");

    auto missing = gl.upload_package("ovra/starfall", "starfall", "1", dir / "nope.zip", "x.zip", {});
    // The file name in the error is the local path, not the remote one. The wording after it is
    // that of a POSIX system for error 2.
    EXPECT_EQ(error_of(missing), "opening " + (dir / "nope.zip").string() + ": No such file or directory (os error 2)");
    // The user's level of 20 on this project is too low for an upload, so the fake itself refuses;
    // no script is needed.
    EXPECT_EQ(error_of(gl.upload_package("ovra/sub/tool", "tool", "1", dir / "empty.zip", "x.zip", {})),
              "GitLab refused the upload (403 Forbidden). You need Developer access to ovra/sub/tool.");
    fake.script("PUT", "/api/v4/projects/ovra%2Fstarfall/packages/generic/starfall/2/x.zip",
                {.status = 400, .body = R"({"message":"400 Bad request - file is too large"})"});
    EXPECT_EQ(error_of(gl.upload_package("ovra/starfall", "starfall", "2", dir / "empty.zip", "x.zip", {})),
              R"(upload failed (400 Bad Request): {"message":"400 Bad request - file is too large"})");
}

TEST_F(ClientTest, SampleFolderServesTheDocumentedShapes)
{
    // A separate server, so the two projects the fixture adds to its own fake don't mix with the
    // sample's. The folder comes from a macro the build has to define.
    fakes::FakeGitlab sample;
    sample.load_sample(OVRA_FAKE_SAMPLE_DIR);
    GitlabClient gl(sample.url(), gitlab::fixed_token("T"));
    auto projects = gl.group_projects("ovra");
    ASSERT_TRUE(projects) << projects.error().to_string();
    std::set<std::string> paths;
    for (const auto& p : *projects) paths.insert(p.path_with_namespace);
    EXPECT_EQ(paths, (std::set<std::string>{"ovra/nightly-runner", "ovra/ovra-launcher", "ovra/starfall",
                                            "ovra/tools/pixel-forge"}));
    auto packages = gl.project_json("ovra/starfall",
                                    "packages?package_type=generic&package_name=starfall&order_by=created_at&sort=desc&per_page=20",
                                    json::list(gitlab::package_reader()));
    ASSERT_TRUE(packages) << packages.error().to_string();
    ASSERT_EQ(packages->size(), 2u);
    // The query sorts by creation time, newest first, so the first entry is the latest package.
    // Its id then leads to the list of its files.
    EXPECT_EQ((*packages)[0].version, "1.2.0");
    auto files = gl.project_json("ovra/starfall", fmt::format("packages/{}/package_files?per_page=100", (*packages)[0].id),
                                 json::list(gitlab::package_file_reader()));
    ASSERT_TRUE(files) << files.error().to_string();
    ASSERT_EQ(files->size(), 2u);
    // A SHA-256 in hex has 64 digits. The field is dereferenced without a check, so the sample
    // must give a hash for the first file.
    EXPECT_EQ((*files)[0].file_sha256->size(), 64u);
    auto release = gl.project_json("ovra/tools/pixel-forge", "releases/permalink/latest", gitlab::release_reader());
    ASSERT_TRUE(release) << release.error().to_string();
    EXPECT_EQ(release->tag_name, "v2.0.0");
    ASSERT_FALSE(release->assets.links.empty());
    // Follows the link exactly as the release gives it, so the sample's links must lead to a file
    // this server can deliver.
    auto build = gl.get(release->assets.links[0].url);
    ASSERT_TRUE(build && *build) << error_of(build);
    auto bytes = GitlabClient::read_body(**build);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 2), "\x1f\x8b"); // a gzip stream
    EXPECT_EQ(gl.current_user(), "Mae Maintainer");
    auto maintained = gl.maintained_projects("ovra");
    ASSERT_TRUE(maintained);
    // One of the sample's four projects passes the maintainer filter, so the sample has to keep
    // the other three below that level.
    EXPECT_EQ(*maintained, std::set<std::string>{"ovra/starfall"});
}

} // namespace
