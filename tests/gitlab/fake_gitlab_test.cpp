// The fake GitLab itself: the shapes other tests rely on (pagination headers, filters, the
// release downloads and uploads), seen through the real HTTP client.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "net/http.hpp"

namespace {

using Json = nlohmann::json;

// Holds one reply for checking. The raw text is kept beside the parsed body because some replies
// aren't JSON, and a header is stored only if it was sent, so contains() tells a missing one from
// an empty one.
struct Fetched {
    int status = 0;
    Json body;
    std::string raw;
    std::map<std::string, std::string> headers;
};

// Redirects aren't followed, so a 302 and its Location stay visible to the tests. If no reply
// comes, the running test is marked as failed and an empty result with status 0 is returned.
Fetched fetch(const std::string& url, net::Request request = {})
{
    request.url = url;
    auto reply = net::HttpClient().send(std::move(request));
    EXPECT_TRUE(reply) << url << ": " << reply.error().to_string();
    if (!reply) return {};
    Fetched f;
    f.status = reply->status();
    for (const char* name : {"X-Page", "X-Per-Page", "X-Total", "X-Total-Pages", "X-Next-Page", "X-Prev-Page", "Location", "Link"})
        if (auto v = reply->header(name)) f.headers[name] = *v;
    f.raw = reply->read_all(1 << 20).value_or("");
    // With exceptions turned off, text that isn't JSON gives a discarded value instead of ending
    // the test.
    f.body = Json::parse(f.raw, nullptr, false);
    return f;
}

TEST(FakeGitlab, PaginationHeaders)
{
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("g/app"));
    for (int i = 0; i < 5; ++i) fake.add_package_file("g/app", "app", "1." + std::to_string(i), "app-linux-x64.tar.gz", "x");

    struct Case {
        const char* query;
        std::size_t count;
        const char* page;
        const char* next;
        const char* prev;
        const char* first_version;
    };
    // Five packages at two per page make three pages, and page 2 starts at index (2 - 1) * 2 = 2,
    // which is version 1.2. A page past the end is still a 200 with an empty list, no next page
    // and a previous page of 8. The last row reverses the order, so the newest version comes
    // first.
    const Case cases[] = {
        {"per_page=2", 2, "1", "2", "", "1.0"},
        {"per_page=2&page=2", 2, "2", "3", "1", "1.2"},
        {"per_page=2&page=3", 1, "3", "", "2", "1.4"},
        {"per_page=2&page=9", 0, "9", "", "8", nullptr},
        {"sort=desc&order_by=created_at", 5, "1", "", "", "1.4"},
    };
    for (const auto& c : cases) {
        auto f = fetch(fake.url() + "/api/v4/projects/g%2Fapp/packages?" + c.query);
        EXPECT_EQ(f.status, 200);
        ASSERT_TRUE(f.body.is_array()) << c.query;
        EXPECT_EQ(f.body.size(), c.count) << c.query;
        EXPECT_EQ(f.headers["X-Page"], c.page) << c.query;
        EXPECT_EQ(f.headers["X-Next-Page"], c.next) << c.query;
        EXPECT_EQ(f.headers["X-Prev-Page"], c.prev) << c.query;
        EXPECT_EQ(f.headers["X-Total"], "5");
        if (c.first_version) {
            EXPECT_EQ(f.body[0]["version"], c.first_version) << c.query;
        }
    }
    auto first = fetch(fake.url() + "/api/v4/projects/g%2Fapp/packages?per_page=2");
    EXPECT_NE(first.headers["Link"].find("page=2>; rel=\"next\""), std::string::npos) << first.headers["Link"];
}

TEST(FakeGitlab, CommitsAsGitlabServesThem)
{
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("g/app"));
    // The loop index becomes the last digit of the hour: "main 0" is dated 20:00 and "main 3"
    // 23:00, both in UTC.
    for (int i = 0; i < 4; ++i)
        fake.add_commit("g/app", {{"title", "main " + std::to_string(i)}, {"committed_date", "2026-11-10T2" + std::to_string(i) + ":00:00Z"}});
    // Dated before main 3, yet it leads the dev list below: the branch's own commit sits on top of
    // main's history.
    fake.add_commit("g/app", {{"title", "on dev"}, {"branch", "dev"}, {"committed_date", "2026-11-10T22:30:00Z"}});
    const std::string base = fake.url() + "/api/v4/projects/g%2Fapp/repository/commits";

    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // Both ends of a range are included: 21:00 to 22:00 gives main 1 and main 2. In the next row
    // 22:00+01:00 is 21:00 UTC, so main 1 belongs in the list; comparing the dates as text would
    // drop it. The plus sign is sent as %2B because a bare one in a query can be read as a blank.
    const Case cases[] = {
        {"", {"main 3", "main 2", "main 1", "main 0"}},
        {"ref_name=dev", {"on dev", "main 3", "main 2", "main 1", "main 0"}},
        {"since=2026-11-10T21%3A00%3A00Z&until=2026-11-10T22%3A00%3A00Z", {"main 2", "main 1"}},
        {"since=2026-11-10T22%3A00%3A00%2B01%3A00", {"main 3", "main 2", "main 1"}},
        {"per_page=2&page=2", {"main 1", "main 0"}},
    };
    for (const auto& c : cases) {
        auto f = fetch(base + "?" + c.query);
        ASSERT_EQ(f.status, 200) << c.query;
        std::vector<std::string> titles;
        for (const auto& commit : f.body) {
            titles.push_back(commit["title"]);
            // The branch key tells the fake where a commit belongs and must not leak into the
            // reply.
            EXPECT_FALSE(commit.contains("branch")) << c.query;
        }
        EXPECT_EQ(titles, c.titles) << c.query;
        // These checks must come before any operator[] with the same name, which would insert the
        // key and make contains() true.
        EXPECT_FALSE(f.headers.contains("X-Total")) << c.query;
        EXPECT_FALSE(f.headers.contains("X-Total-Pages")) << c.query;
        EXPECT_EQ(f.headers["Link"].find("rel=\"last\""), std::string::npos) << f.headers["Link"];
    }
    auto first = fetch(base + "?per_page=2");
    EXPECT_EQ(first.headers["X-Next-Page"], "2");
    EXPECT_NE(first.headers["Link"].find("page=2>; rel=\"next\""), std::string::npos) << first.headers["Link"];
    // Each commit's parent is the one before it, as in a straight history.
    EXPECT_EQ(first.body[0]["parent_ids"], Json::array({first.body[1]["id"]}));
    // A date that can't be parsed is refused, not ignored, so a badly built query doesn't pass for
    // an unfiltered one.
    EXPECT_EQ(fetch(base + "?since=yesterday").status, 400);
}

TEST(FakeGitlab, FiltersAndErrors)
{
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("g/app"));
    fake.add_package_file("g/app", "app", "1", "app-linux-x64.tar.gz", "x");
    fake.add_package_file("g/app", "app-tools", "1", "tools.zip", "y");
    // The third argument is the content of the job's artifact archive, fetched back further down;
    // the failed job is given none.
    fake.add_job("g/app", {{"status", "success"}, {"name", "build"}}, "zipbytes");
    fake.add_job("g/app", {{"status", "failed"}, {"name", "build"}});

    struct Case {
        std::string path;
        int status;
        std::size_t count; // for lists
    };
    const Case cases[] = {
        {"/api/v4/projects/g%2Fapp/packages?package_name=app", 200, 2}, // GitLab matches part of the name
        {"/api/v4/projects/g%2Fapp/packages?package_name=tools", 200, 1},
        {"/api/v4/projects/g%2Fapp/jobs?scope[]=success&per_page=100", 200, 1},
        {"/api/v4/projects/g%2Fapp/jobs", 200, 2},
        {"/api/v4/projects/g%2Fnone/packages", 404, 0},
        {"/api/v4/projects/g/app/packages", 404, 0}, // the project path must be one encoded segment
        {"/api/v4/groups/none/projects", 404, 0},
        {"/api/v4/projects/g%2Fapp/releases/permalink/latest", 404, 0},
    };
    for (const auto& c : cases) {
        auto f = fetch(fake.url() + c.path);
        EXPECT_EQ(f.status, c.status) << c.path;
        // The count applies to lists alone; an error reply is an object with a message.
        if (c.status == 200) {
            EXPECT_EQ(f.body.size(), c.count) << c.path;
        } else {
            EXPECT_TRUE(f.body.contains("message")) << c.path << ": " << f.raw;
        }
    }
    // The test doesn't choose the job's id, so it has to read it from the list before it can build
    // the artifact URL.
    auto jobs = fetch(fake.url() + "/api/v4/projects/g%2Fapp/jobs?scope[]=success");
    ASSERT_EQ(jobs.body.size(), 1u);
    EXPECT_EQ(jobs.body[0]["artifacts_file"]["filename"], "artifacts.zip");
    auto artifacts = fetch(fake.url() + "/api/v4/projects/g%2Fapp/jobs/" + std::to_string(jobs.body[0]["id"].get<int>()) + "/artifacts");
    EXPECT_EQ(artifacts.raw, "zipbytes");

    // Set last, because the requests above carry no token and would be refused from here on.
    fake.require_token("secret");
    EXPECT_EQ(fetch(fake.url() + "/api/v4/projects/g%2Fapp").status, 401);
    net::Request with;
    with.bearer = "secret";
    EXPECT_EQ(fetch(fake.url() + "/api/v4/projects/g%2Fapp", with).status, 200);
}

// By default the fake answers like GitLab's web server; the kind replies remain an option.
TEST(FakeGitlab, AnswersInGitlabShapesByDefault)
{
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("g/app"));
    fake.add_package_file("g/app", "app", "2.0", "app-linux-x64.tar.gz", "the build");
    fake.add_release("g/app", {{"tag_name", "v2.0"}});
    const std::string latest = fake.url() + "/api/v4/projects/g%2Fapp/releases/permalink/latest";
    const std::string file = fake.url() + "/api/v4/projects/g%2Fapp/packages/generic/app/2.0/app-linux-x64.tar.gz";
    const std::string listing = fake.url() + "/api/v4/projects/g%2Fapp/packages";
    // fetch() doesn't collect Content-Length, so this asks for it separately. nullopt means that
    // the header was absent or that the request failed, and a failed request also fails the test.
    auto length_of = [](const std::string& url) {
        auto reply = net::HttpClient().send(net::Request::get(url));
        EXPECT_TRUE(reply);
        return reply ? reply->header("Content-Length") : std::nullopt;
    };

    auto moved = fetch(latest);
    EXPECT_EQ(moved.status, 302);
    // This Location is a path without a host, so a client has to resolve it against the request's
    // URL; the kind reply below gives an absolute one.
    EXPECT_EQ(moved.headers["Location"], "/api/v4/projects/g%2Fapp/releases/v2.0");
    EXPECT_NE(moved.raw.find("redirected"), std::string::npos);
    auto stored = fetch(file);
    EXPECT_EQ(stored.status, 302);
    EXPECT_TRUE(stored.headers["Location"].starts_with(fake.storage_url() + "/objects/"));
    EXPECT_FALSE(stored.raw.empty());
    EXPECT_EQ(length_of(listing), std::nullopt); // chunked

    // Two separate switches: this one changes the shape of replies (absolute Location, empty
    // redirect body, a declared length), while the next lets the package bytes come straight from
    // the API URL.
    fake.set_kind_replies(true);
    fake.redirect_downloads_to_storage(false);
    auto kind = fetch(latest);
    EXPECT_EQ(kind.headers["Location"], fake.url() + "/api/v4/projects/g%2Fapp/releases/v2.0");
    EXPECT_EQ(kind.raw, "");
    EXPECT_EQ(fetch(file).raw, "the build");
    EXPECT_TRUE(length_of(listing).has_value());
}

TEST(FakeGitlab, ReleaseAssetDownloadsAndUploads)
{
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("g/app"));
    fake.add_package_file("g/app", "app", "2.0", "app-linux-x64.tar.gz", "the build");
    std::string package_url = fake.url() + "/api/v4/projects/g%2Fapp/packages/generic/app/2.0/app-linux-x64.tar.gz";
    // The extra braces around the link matter: a braced list of string-keyed pairs becomes a JSON
    // object, and one more level makes an array that holds this single object.
    fake.add_release("g/app", {{"tag_name", "v2.0"},
                               {"assets",
                                {{"links",
                                  {{{"name", "app-linux-x64.tar.gz"},
                                    {"url", package_url},
                                    {"direct_asset_path", "/app-linux-x64.tar.gz"},
                                    {"link_type", "package"}}}}}}});
    auto release = fetch(fake.url() + "/api/v4/projects/g%2Fapp/releases/v2.0");
    std::string direct = release.body["assets"]["links"][0]["direct_asset_url"];
    EXPECT_EQ(direct, fake.url() + "/g/app/-/releases/v2.0/downloads/app-linux-x64.tar.gz");
    auto asset = fetch(direct);
    EXPECT_EQ(asset.status, 302);
    EXPECT_EQ(asset.headers["Location"], package_url);

    fake.redirect_downloads_to_storage(true);
    auto moved = fetch(package_url);
    EXPECT_EQ(moved.status, 302);
    EXPECT_TRUE(moved.headers["Location"].starts_with(fake.storage_url() + "/objects/"));
    EXPECT_EQ(fetch(moved.headers["Location"]).raw, "the build");

    net::Request upload;
    upload.method = net::Method::Post;
    upload.content_type = "multipart/form-data; boundary=XyZ";
    // Each delimiter is two dashes plus the boundary, and the closing one has two more at its end.
    // The content lies between the blank line and the line break before the delimiter, so exactly
    // the four bytes PNG! must come back.
    upload.body = std::string("--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"shot.png\"\r\n"
                              "Content-Type: image/png\r\n\r\nPNG!\r\n--XyZ--\r\n");
    auto uploaded = fetch(fake.url() + "/api/v4/projects/g%2Fapp/uploads", upload);
    EXPECT_EQ(uploaded.status, 201);
    std::string path = uploaded.body.value("url", "");
    EXPECT_TRUE(path.starts_with("/uploads/")) << uploaded.raw;
    // The returned path is relative to the project, so the project's own path goes in front of it.
    EXPECT_EQ(fetch(fake.url() + "/g/app" + path).raw, "PNG!");
}

} // namespace
