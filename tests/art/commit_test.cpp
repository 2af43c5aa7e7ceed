/*
 * Checks that staged pictures and depth files become one GitLab commit that leaves the app's
 * `.ovra` folder consistent. The body tests need no server: they pass a set of existing file names
 * and a payload to the body builder and compare the parsed JSON. The repository tests go through a
 * fake GitLab, where the folder is listed first and the actions follow from that listing, so the
 * branch has to be filled before publishing. They then look at both the request log and the branch
 * itself. The last test goes the other way and fetches a picture by trying its extensions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "art_support.hpp"
#include "assets/art/commit.hpp"
#include "fakes/fake_gitlab.hpp"
#include "gitlab/client.hpp"
#include "json/write.hpp"
#include "util/crypto.hpp"

namespace {

using art::ArtKind;
using nlohmann::json;

// Nothing here decodes the bytes, so the body tests can pass a single letter as a picture; the
// extension alone decides the file name.
art::StagedArt image(std::string bytes, std::string extension)
{
    art::StagedArt staged;
    staged.upload_bytes = std::move(bytes);
    staged.extension = std::move(extension);
    return staged;
}

std::vector<art::DepthFile> cover_depth() { return {{"cover-depth.png", "cover depth bytes"}}; }
// A hero has up to three depth files while a cover has one, so the hero set is what shows whether
// partly present sets are handled file by file.
std::vector<art::DepthFile> hero_depth()
{
    return {{"hero-depth.png", "hero depth"}, {"hero-layers.png", "layers"}, {"hero-layers.json", R"({"bands":[[0,1]]})"}};
}

// Runs the body through the real JSON writer and parses it again, so the tests compare structure
// and don't depend on spacing or escaping.
json body_of(const std::set<std::string>& existing, const art::ArtPayload& payload)
{
    ::json::Writer w;
    w.value(assets::commit_art_files("main", existing, payload));
    return json::parse(*w.finish());
}

// "create cover.png" for each action, in order.
std::vector<std::string> actions_of(const json& body)
{
    std::vector<std::string> out;
    for (const json& a : body["actions"]) {
        // Cuts the folder off: in ".ovra/cover.png" the slash is at 5, so the name starts at 6. A
        // path without a slash stays whole, because npos + 1 wraps to 0.
        std::string path = a["file_path"];
        out.push_back(a["action"].get<std::string>() + " " + path.substr(path.find('/') + 1));
    }
    return out;
}

// A name in the listing gives "update", a missing one "create". A new picture also deletes its
// kind's other extensions and its old depth files, since those were made from the picture being
// replaced. A depth file that is written in the same commit is updated and not deleted, so one
// path never gets two actions in these cases.
TEST(CommitBody, ActionsFollowWhatTheBranchHolds)
{
    struct Case {
        const char* what;
        std::set<std::string> existing;
        art::ArtPayload payload;
        std::vector<std::string> actions;
        std::string message;
    } cases[] = {
        {"first publish, no folder yet",
         {},
         {{{ArtKind::Cover, image("C", "png")}, {ArtKind::Hero, image("H", "jpg")}}, {{ArtKind::Hero, hero_depth()}}},
         {"create cover.png", "create hero.jpg", "create hero-depth.png", "create hero-layers.png",
          "create hero-layers.json"},
         "chore(art): update cover, hero and 3D depth map via Ovra Launcher"},
        {"a PNG cover over a JPEG one with its depth map, no depth preview",
         {"cover.jpg", "cover-depth.png", "hero.png"},
         {{{ArtKind::Cover, image("C", "png")}}, {}},
         {"create cover.png", "delete cover.jpg", "delete cover-depth.png"},
         "chore(art): update cover via Ovra Launcher"},
        {"the same with a ready cover depth preview",
         {"cover.jpg", "cover-depth.png"},
         {{{ArtKind::Cover, image("C", "png")}}, {{ArtKind::Cover, cover_depth()}}},
         {"create cover.png", "delete cover.jpg", "update cover-depth.png"},
         "chore(art): update cover and 3D depth map via Ovra Launcher"},
        {"a hero depth set alone where only hero-depth.png exists",
         {"hero-depth.png", "hero.png"},
         {{}, {{ArtKind::Hero, hero_depth()}}},
         {"update hero-depth.png", "create hero-layers.png", "create hero-layers.json"},
         "chore(art): update 3D depth map via Ovra Launcher"},
        {"a depth set without layers deletes the stale layers",
         {"hero-depth.png", "hero-layers.png", "hero-layers.json"},
         {{}, {{ArtKind::Hero, {{"hero-depth.png", "d"}}}}},
         {"update hero-depth.png", "delete hero-layers.png", "delete hero-layers.json"},
         "chore(art): update 3D depth map via Ovra Launcher"},
        {"a new hero drops every old hero file",
         {"hero.jpeg", "hero.png", "hero-depth.png", "hero-layers.png", "hero-layers.json", "icon.png"},
         {{{ArtKind::Hero, image("H", "jpg")}}, {}},
         {"create hero.jpg", "delete hero.png", "delete hero.jpeg", "delete hero-depth.png", "delete hero-layers.png",
          "delete hero-layers.json"},
         "chore(art): update hero via Ovra Launcher"},
        {"kinds are named in their fixed order whatever the list's",
         {"icon.png"},
         {{{ArtKind::Icon, image("I", "png")}, {ArtKind::Cover, image("C", "jpg")}},
          {{ArtKind::Cover, cover_depth()}, {ArtKind::Hero, hero_depth()}}},
         {"update icon.png", "create cover.jpg", "create cover-depth.png", "create hero-depth.png",
          "create hero-layers.png", "create hero-layers.json"},
         "chore(art): update cover, icon and 3D depth maps via Ovra Launcher"},
        {"an icon and one depth set",
         {},
         {{{ArtKind::Icon, image("I", "png")}}, {{ArtKind::Cover, cover_depth()}}},
         {"create icon.png", "create cover-depth.png"},
         "chore(art): update icon and 3D depth map via Ovra Launcher"},
    };
    // Actions keep the payload's order, which is why the icon comes before the cover in one case,
    // while the message names the kinds in a fixed order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json body = body_of(c.existing, c.payload);
        EXPECT_EQ(body["branch"], "main");
        EXPECT_EQ(actions_of(body), c.actions);
        EXPECT_EQ(body["commit_message"], c.message);
        // The message is also built on its own from the payload, so the text from that function
        // and the text in the request can't drift apart.
        EXPECT_EQ(assets::commit_message(c.payload), c.message);
        for (const json& a : body["actions"]) {
            // A delete names just a path. Writes declare base64 because pictures are binary and
            // JSON strings can't carry arbitrary bytes.
            if (a["action"] == "delete") {
                EXPECT_FALSE(a.contains("content"));
                EXPECT_FALSE(a.contains("encoding"));
            } else {
                EXPECT_EQ(a["encoding"], "base64");
            }
        }
    }
}

TEST(CommitBody, ContentIsStandardBase64WithPadding)
{
    // The explicit length is needed: the bytes contain a zero, and a plain C string would end
    // there after 8 of the 11.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\xff\xfe", 11);
    art::ArtPayload payload{{{ArtKind::Cover, image(bytes, "png")}}, {}};
    const json body = body_of({}, payload);
    const std::string content = body["actions"][0]["content"];
    // 11 bytes are three groups of 3 and a rest of 2, so 12 + 4 characters with one "=". The two
    // slashes show the standard alphabet; the URL-safe one would have underscores there.
    EXPECT_EQ(content, "iVBORw0KGgoA//4=");
    EXPECT_EQ(util::base64_decode(content).value_or(""), bytes);
    EXPECT_EQ(body["actions"][0]["file_path"], ".ovra/cover.png");
}

// Each test gets its own server with one project, and the app's project and ref point at that
// project's main branch.
struct CommitRepo : ::testing::Test {
    fakes::FakeGitlab fake;
    CatalogApp app = arttest::repo_app();
    CommitRepo() { fake.add_project(fake.make_project("ovra/alpha"), 40); }
    gitlab::GitlabClient client() const { return gitlab::GitlabClient(fake.url(), gitlab::fixed_token("T")); }
    void put(const std::string& name, std::string bytes) { fake.set_file("ovra/alpha", "main", ".ovra/" + name, std::move(bytes)); }
    // Leaves out the GET requests for the listing, so a count of one means that a single commit
    // was sent.
    std::vector<fakes::LoggedRequest> posts() const
    {
        std::vector<fakes::LoggedRequest> out;
        for (auto& r : fake.requests())
            if (r.method == "POST") out.push_back(r);
        return out;
    }
};

TEST_F(CommitRepo, ACommitReplacesTheArtAndItsStaleFilesOnTheBranch)
{
    put("cover.jpg", "old jpeg");
    put("cover-depth.png", "old depth");
    // A file that isn't art: it appears in the listing but must not turn up among the actions.
    put("README", "kept");
    const std::string cover = arttest::png(60, 90);
    art::ArtPayload payload{{{ArtKind::Cover, image(cover, "png")}}, {}};
    auto id = assets::commit_art(client(), app, payload);
    ASSERT_TRUE(id) << id.error().to_string();
    EXPECT_EQ(id->size(), 8u);
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(actions_of(body), (std::vector<std::string>{"create cover.png", "delete cover.jpg", "delete cover-depth.png"}));
    EXPECT_EQ(body["commit_message"], "chore(art): update cover via Ovra Launcher");
    // The branch now holds the new cover only.
    EXPECT_EQ(client().raw_file(app.project, "main", ".ovra/cover.png").value().value_or(""), cover);
    // The outer result succeeds and the optional inside is empty: a missing file is an answer, not
    // an error.
    EXPECT_FALSE(client().raw_file(app.project, "main", ".ovra/cover.jpg").value());
    EXPECT_FALSE(client().raw_file(app.project, "main", ".ovra/cover-depth.png").value());

    // Publishing again updates rather than creates.
    auto again = assets::commit_art(client(), app, payload);
    ASSERT_TRUE(again) << again.error().to_string();
    // The listing is read anew for each publish. It now holds cover.png, and the stale files are
    // gone, so one update remains and no deletes.
    EXPECT_EQ(actions_of(json::parse(posts().back().body)), std::vector<std::string>{"update cover.png"});
}

TEST_F(CommitRepo, RefusalsAndFailedListingsComeBackAsTheirErrors)
{
    art::ArtPayload payload{{{ArtKind::Icon, image(arttest::png(8, 8), "png")}}, {}};
    fake.protect_branch("ovra/alpha", "main");
    auto refused = assets::commit_art(client(), app, payload);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("GitLab won't let us commit to `main` (403"), std::string::npos);
    EXPECT_NE(refused.error().to_string().find("Protected branches"), std::string::npos);

    // Forgets the requests of the refused commit; otherwise the check for no POST below would
    // count them.
    fake.clear_log();
    fake.script("GET", "/api/v4/projects/ovra%2Falpha/repository/tree",
                {500, "<html>500 Whoops, something went wrong on our end.</html>", "text/html"});
    // Without the listing the code can't tell create from update or find stale files, so it must
    // give up before the commit.
    auto unlisted = assets::commit_art(client(), app, payload);
    ASSERT_FALSE(unlisted);
    EXPECT_TRUE(posts().empty()); // nothing is sent without the listing

    // A second server, because the first one still has its protected branch. Here the listing
    // works and just the commit answers 401.
    fakes::FakeGitlab other;
    other.add_project(other.make_project("ovra/alpha"), 40);
    other.script("POST", "/api/v4/projects/ovra%2Falpha/repository/commits", {401, R"({"message":"401 Unauthorized"})"});
    auto expired = assets::commit_art(gitlab::GitlabClient(other.url(), gitlab::fixed_token("T")), app, payload);
    ASSERT_FALSE(expired);
    EXPECT_EQ(expired.error().to_string(), "GitLab rejected our credentials (401), sign in again");
}

TEST_F(CommitRepo, FetchRepoArtTriesTheExtensionsButStopsAtAnError)
{
    // A null client means signed out and is reported as an error before any repository access.
    EXPECT_EQ(assets::fetch_repo_art(nullptr, app, ArtKind::Cover).error().to_string(), "not signed in");
    const auto gl = client();
    // With every extension missing, the error names the kind.
    EXPECT_EQ(assets::fetch_repo_art(&gl, app, ArtKind::Hero).error().to_string(), "this app has no hero in its repo");
    put("cover.jpeg", "jpeg bytes");
    EXPECT_EQ(assets::fetch_repo_art(&gl, app, ArtKind::Cover).value_or(""), "jpeg bytes");
    put("hero.jpg", "hero bytes");
    // The scripted path has the slash of ".ovra/hero.png" encoded, as the file name is one path
    // segment. A 502 doesn't prove that hero.png is missing, so falling through to hero.jpg could
    // return the wrong picture.
    fake.script("GET", "/api/v4/projects/ovra%2Falpha/repository/files/.ovra%2Fhero.png/raw",
                {502, "<html>502 Bad Gateway</html>", "text/html"});
    auto failed = assets::fetch_repo_art(&gl, app, ArtKind::Hero);
    ASSERT_FALSE(failed); // the error, although hero.jpg exists
    EXPECT_NE(failed.error().to_string().find("502"), std::string::npos);
}

} // namespace
