/*
 * Feeds JSON text to the GitLab record readers and checks the records that come out as well as the
 * exact wording and position of the errors. A long reply with many unlisted keys shows that a
 * record picks out its own fields, and tables of short bodies run through check_cases pin down the
 * rules for missing, null, duplicate and mistyped values. Records can be read from an object by
 * key or from an array by position, and the two forms differ in what may be left out. Similar
 * replies go through readers in the gitlab, versions, changelog and whatsnew namespaces, whose
 * records need different fields. Error positions count characters of the literals, so changing the
 * spacing of a body can change the expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "gitlab/notes_records.hpp"
#include "gitlab/records.hpp"

namespace {

// Replies shaped like GitLab's, with the many keys the records do not list.
constexpr const char* kProjects = R"([
  {
    "id": 12, "description": "A game about skies", "name": "Sky Game", "name_with_namespace": "Studio / Sky Game",
    "path": "sky", "path_with_namespace": "studio/sky", "created_at": "2024-01-02T03:04:05.678Z",
    "default_branch": "main", "tag_list": ["game"], "topics": ["game", "featured"],
    "ssh_url_to_repo": "git@gitlab.example:studio/sky.git", "http_url_to_repo": "https://gitlab.example/studio/sky.git",
    "web_url": "https://gitlab.example/studio/sky", "readme_url": null, "forks_count": 0, "avatar_url": null,
    "star_count": 3, "last_activity_at": "2024-05-01T00:00:00.000Z",
    "namespace": {"id": 7, "name": "Studio", "path": "studio", "kind": "group", "full_path": "studio", "parent_id": null,
                  "avatar_url": null, "web_url": "https://gitlab.example/groups/studio"},
    "_links": {"self": "https://gitlab.example/api/v4/projects/12", "issues": "x", "members": "y"},
    "packages_enabled": true, "empty_repo": false, "archived": false, "visibility": "internal",
    "permissions": {"project_access": null, "group_access": {"access_level": 50, "notification_level": 3}},
    "container_expiration_policy": {"cadence": "1d", "enabled": false, "keep_n": 10, "older_than": "90d",
                                    "name_regex": ".*", "name_regex_keep": null, "next_run_at": "2024-01-03T03:04:05.678Z"},
    "import_status": "none", "ci_config_path": "", "shared_with_groups": [], "compliance_frameworks": []
  },
  {"id": 13, "path": "tool", "path_with_namespace": "studio/sub/tool", "name": "Tool", "description": null,
   "web_url": "https://gitlab.example/studio/sub/tool", "avatar_url": "https://gitlab.example/uploads/t.png"}
])";

// The second project leaves out keys that the first one has, so one listing covers both the full
// and the sparse shape.
TEST(GitlabProject, ListingWithGitlabExtras)
{
    auto projects = gitlab::read_projects(kProjects);
    // This must be an ASSERT, because the lines below dereference the result; the reader's own
    // message is streamed so a failure shows what it rejected.
    ASSERT_TRUE(projects) << projects.error().to_string();
    ASSERT_EQ(projects->size(), 2u);
    // The nested namespace object has its own "name", "path" and "avatar_url". They must neither
    // overwrite the project's values nor count as duplicates, so the result stays "Sky Game" and
    // "sky". The topics come from "topics", not from the shorter "tag_list".
    EXPECT_EQ((*projects)[0], (gitlab::Project{"sky", "studio/sky", "Sky Game", "A game about skies", "main", {"game", "featured"}}));
    // The description is null here and default_branch is absent, and both end up as nullopt. The
    // absent topics key gives an empty list instead, as topics has no null state.
    EXPECT_EQ((*projects)[1], (gitlab::Project{"tool", "studio/sub/tool", "Tool", std::nullopt, std::nullopt, {}}));
}

// One row of a table for check_cases: the JSON to read and the full error text it must give.
struct Case {
    const char* body;
    const char* error; // nullptr: reads
};

// Calls the reader on the rows in order and compares the whole error text, position included. F
// can be any callable that takes a const char* and returns a result that tests as a bool and
// offers error().to_string(). The function has to return void because ASSERT_FALSE leaves it with
// a plain return.
template <class F>
void check_cases(const char* what, F read, std::initializer_list<Case> cases)
{
    // A body that reads although an error was expected ends the loop, so later rows of that table
    // go unchecked; the calling test still carries on after the call. A wrong error text or an
    // unexpected error only records a failure and moves to the next row.
    for (const auto& c : cases) {
        auto result = read(c.body);
        if (c.error) {
            // Guards the next line: error() may only be asked for once the result is known to hold
            // an error.
            ASSERT_FALSE(result) << what << ": " << c.body;
            EXPECT_EQ(result.error().to_string(), c.error) << what << ": " << c.body;
        } else {
            // GoogleTest evaluates the streamed operands only when the expectation fails, so
            // error() is not called on a result that holds a value.
            EXPECT_TRUE(result) << what << ": " << c.body << ": " << result.error().to_string();
        }
    }
}

TEST(GitlabProject, ReadingRules)
{
    // The column is the number of characters read when the fault is noticed. For "topics":null the
    // text before the value is 60 characters long and null takes four more, giving 64. A duplicate
    // key is reported right after the key, at 57, before its value is read, while a missing field
    // is noticed only at the closing brace. The unlisted key "deep" may appear twice, since only
    // listed fields are checked for duplicates. In array form description and default_branch need
    // a place, even if null, but the last element, topics, may be left out: five elements read and
    // three do not.
    check_cases("project", gitlab::read_project, {
        {R"({"path":"a","path_with_namespace":"g/a","name":"A"})", nullptr},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A","topics":null})",
         "invalid type: null, expected a sequence at line 1 column 64"},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A","topics":["x",null]})",
         "invalid type: null, expected a string at line 1 column 69"},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A","description":5})",
         "invalid type: integer `5`, expected a string at line 1 column 66"},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A","name":"A"})", "duplicate field `name` at line 1 column 57"},
        {R"({"path_with_namespace":"g/a"})", "missing field `path` at line 1 column 29"},
        {R"({"path":"a","name":"A","path_with_namespace":"g/a","deep":{"x":[[{"y":[]}]]},"deep":1})", nullptr},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A"} x)", "trailing characters at line 1 column 53"},
        {R"({"path":"a","path_with_namespace":"g/a","name":"A"}  )", nullptr},
        {R"(["a","g/a","A",null,null])", nullptr},
        {R"(["a","g/a","A"])", "invalid length 3, expected struct Project with 6 elements at line 1 column 15"},
        {R"(["a","g/a","A",null,null,[],1])", "trailing characters at line 1 column 29"},
        {R"("studio/sky")", "invalid type: string \"studio/sky\", expected struct Project at line 1 column 12"},
    });
    // Checks the values behind the first row of the table, which only showed that the body reads:
    // absent optional fields become nullopt and absent topics an empty list.
    EXPECT_EQ(gitlab::read_project(R"({"path":"a","path_with_namespace":"g/a","name":"A"})").value(),
              (gitlab::Project{"a", "g/a", "A", std::nullopt, std::nullopt, {}}));
    // An explicit null is accepted for description, unlike for topics, where the table above
    // expects an error.
    auto description = gitlab::read_project(R"({"path":"a","path_with_namespace":"g/a","name":"A","description":null})");
    EXPECT_EQ(description.value().description, std::nullopt);
    // Five elements: the null fills the description's place so that "main" lands in
    // default_branch, and the missing sixth leaves topics empty.
    auto array = gitlab::read_project(R"(["a","g/a","A",null,"main"])").value();
    EXPECT_EQ(array.default_branch, "main");
    EXPECT_TRUE(array.topics.empty());

    // One bad project fails the whole listing; an empty listing is an empty list.
    EXPECT_EQ(gitlab::read_projects(R"([{"path":"a","path_with_namespace":"g/a","name":"A"},{"path":"b","path_with_namespace":"g/b","name":"B","topics":null}])")
                  .error()
                  .to_string(),
              "invalid type: null, expected a sequence at line 1 column 117");
    // The empty array has to give a value and not an error, so a caller can tell "no projects"
    // from a reply that could not be read.
    EXPECT_TRUE(gitlab::read_projects("[]").value().empty());
    // GitLab answers a failed request with an object like this in place of the list. The type is
    // refused at the opening brace before anything is consumed, hence column 0, whereas a string
    // in the wrong place is read to its end first and reports its last column.
    EXPECT_EQ(gitlab::read_projects(R"({"message":"404 Group Not Found"})").error().to_string(),
              "invalid type: map, expected a sequence at line 1 column 0");
}

// The same listing goes through two readers whose Package records have the same four fields but
// disagree on created_at: gitlab::Package holds it as an optional, versions::Package requires it.
TEST(GitlabPackage, BuildResolutionAndVersionList)
{
    // The second package has no created_at on purpose; it is what separates the two readers below.
    const char* listing = R"([
      {"id": 31, "name": "sky", "version": "1.2.0", "package_type": "generic", "status": "default",
       "_links": {"web_path": "/studio/sky/-/packages/31", "delete_api_path": "x"},
       "created_at": "2024-05-01T12:30:45.123Z", "last_downloaded_at": null, "project_id": 12,
       "project_path": "studio/sky", "tags": [], "pipeline": null, "pipelines": []},
      {"id": 30, "name": "sky", "version": "1.1.0", "package_type": "generic"}
    ])";
    // Succeeds even though the second package lacks a timestamp, because this record does not need
    // one.
    auto packages = gitlab::read_packages(listing);
    ASSERT_TRUE(packages) << packages.error().to_string();
    EXPECT_EQ((*packages)[0], (gitlab::Package{31, "sky", "1.2.0", "2024-05-01T12:30:45.123Z"}));
    // The absent key gives nullopt, not an empty string, so a missing time stays distinguishable.
    EXPECT_EQ((*packages)[1].created_at, std::nullopt);
    // The version list needs created_at on every package.
    EXPECT_EQ(versions::read_packages(listing).error().to_string(), "missing field `created_at` at line 6 column 78");
    // A null does not stand in for the required string. It is refused as a wrong type at the end
    // of the null, column 50, and not as a missing field at the closing brace.
    EXPECT_EQ(versions::read_package(R"({"id":1,"name":"n","version":"v","created_at":null})").error().to_string(),
              "invalid type: null, expected a string at line 1 column 50");
    // The timestamp is kept as the text that came in: "t" is accepted, so reading does not check
    // that it is a date.
    EXPECT_EQ(versions::read_package(R"({"id":1,"name":"n","version":"v","created_at":"t"})").value(),
              (versions::Package{1, "n", "v", "t"}));

    // The id must be a whole number from 0 to 18446744073709551615, the largest u64. One more no
    // longer fits an integer and is read as a floating point number, so the error speaks of a
    // type. A negative integer such as -1 is the right type but out of range, so it is an invalid
    // value instead. Both -0 and 1e3 count as floating point because of how they are written, even
    // though 1e3 is whole. A number in quotes is not converted.
    check_cases("package", gitlab::read_package, {
        {R"({"id":18446744073709551615,"name":"n","version":"v"})", nullptr},
        {R"({"id":18446744073709551616,"name":"n","version":"v"})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 26"},
        {R"({"id":-1,"name":"n","version":"v"})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
        {R"({"id":-0,"name":"n","version":"v"})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 8"},
        {R"({"id":2.0,"name":"n","version":"v"})", "invalid type: floating point `2.0`, expected u64 at line 1 column 9"},
        {R"({"id":1e3,"name":"n","version":"v"})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 9"},
        {R"({"id":"2","name":"n","version":"v"})", "invalid type: string \"2\", expected u64 at line 1 column 9"},
        {R"([1,"n","v"])", nullptr},
        {R"([1,"n"])", "invalid length 2, expected struct Package with 4 elements at line 1 column 7"},
    });
    // Three elements are enough for gitlab::Package in the table above, but not here, as the
    // fourth is the required created_at.
    EXPECT_EQ(versions::read_package(R"([1,"n","v"])").error().to_string(),
              "invalid length 3, expected struct Package with 4 elements at line 1 column 11");
}

// Both the digest and the size may be missing, since the second file in the listing has neither.
TEST(GitlabPackageFile, OptionalDigestAndSize)
{
    // The size stands before the digest in this reply, while the record holds the digest first;
    // object keys are matched by name, so their order does not matter.
    const char* files = R"([
      {"id": 25, "package_id": 31, "created_at": "2024-05-01T12:31:00.000Z", "file_name": "Sky-linux-x64.tar.gz",
       "size": 1048576, "file_md5": null, "file_sha1": null,
       "file_sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "pipelines": []},
      {"id": 26, "package_id": 31, "file_name": "Sky-windows-x64.zip", "file_sha256": null}
    ])";
    auto listed = gitlab::read_package_files(files);
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ((*listed)[0], (gitlab::PackageFile{25, "Sky-linux-x64.tar.gz",
                                                 "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", 1048576}));
    // A null digest and an absent size both read as nullopt. A caller therefore cannot tell a size
    // that was not sent from one it should treat as zero unless it checks the optional.
    EXPECT_EQ((*listed)[1], (gitlab::PackageFile{26, "Sky-windows-x64.zip", std::nullopt, std::nullopt}));
    // Optional does not mean lenient: a size that is present must still be a whole number, so "12"
    // and 12.5 both fail. In array form the digest and the size can both be left out, so two
    // elements are enough.
    check_cases("package file", gitlab::read_package_file, {
        {R"({"id":1,"file_name":"f","size":"12"})", "invalid type: string \"12\", expected u64 at line 1 column 35"},
        {R"({"id":1,"file_name":"f","size":12.5})", "invalid type: floating point `12.5`, expected u64 at line 1 column 35"},
        {R"({"id":1})", "missing field `file_name` at line 1 column 8"},
        {R"([1,"f"])", nullptr},
        {R"([1])", "invalid length 1, expected struct PackageFile with 4 elements at line 1 column 3"},
    });
}

// Follows the nesting from Release through Assets to Link, where a fault at any of these levels
// fails the whole release.
TEST(GitlabRelease, AssetsAndLinks)
{
    // The second link has no direct_asset_url, and "author" and "commit" carry keys such as "name"
    // that belong to other levels.
    const char* latest = R"({
      "name": "v1.0", "tag_name": "v1.0", "description": "Notes", "created_at": "2024-05-02T09:00:00.000Z",
      "released_at": "2024-05-02T10:00:00.000Z", "upcoming_release": false,
      "author": {"id": 1, "username": "ann", "name": "Ann", "state": "active", "avatar_url": null},
      "commit": {"id": "abc", "short_id": "abc", "parent_ids": [], "title": "Release"},
      "milestones": [], "commit_path": "/studio/sky/-/commit/abc", "tag_path": "/studio/sky/-/tags/v1.0",
      "assets": {
        "count": 3,
        "sources": [{"format": "zip", "url": "https://gitlab.example/studio/sky/-/archive/v1.0/sky-v1.0.zip"}],
        "links": [
          {"id": 1, "name": "Sky-linux-x64.tar.gz", "url": "https://gitlab.example/studio/sky/-/packages/31",
           "direct_asset_url": "https://gitlab.example/studio/sky/-/releases/v1.0/downloads/Sky-linux-x64.tar.gz",
           "link_type": "package"},
          {"id": 2, "name": "notes.txt", "url": "https://example.org/notes.txt", "link_type": "other"}
        ]
      },
      "evidences": [{"sha": "e", "filepath": "x", "collected_at": "2024-05-02T10:00:00.000Z"}],
      "_links": {"self": "https://gitlab.example/studio/sky/-/releases/v1.0"}
    })";
    auto release = gitlab::read_release(latest);
    ASSERT_TRUE(release) << release.error().to_string();
    EXPECT_EQ(release->tag_name, "v1.0");
    EXPECT_EQ(release->released_at, "2024-05-02T10:00:00.000Z");
    // An ASSERT, because the next checks index into the links and would run past the end if fewer
    // had been read.
    ASSERT_EQ(release->assets.links.size(), 2u);
    EXPECT_EQ(release->assets.links[0].direct_asset_url,
              "https://gitlab.example/studio/sky/-/releases/v1.0/downloads/Sky-linux-x64.tar.gz");
    // The missing direct_asset_url becomes nullopt; it is not filled in from url.
    EXPECT_EQ(release->assets.links[1], (gitlab::Link{"notes.txt", "https://example.org/notes.txt", std::nullopt}));

    // The assets object and its links list must both be present and not null, though the list may
    // be empty. Positions nest in array form: in [[]] the outer array is Assets and the inner one
    // its empty links, while a bare [] has no links element and fails. A link given as ["a","u"]
    // also fails, because the third place has to be there even when it holds null, although an
    // object may leave that key out. For a link without url the column is 48, the closing brace of
    // the link itself and not of the release.
    check_cases("release", gitlab::read_release, {
        {R"({"tag_name":"v1"})", "missing field `assets` at line 1 column 17"},
        {R"({"tag_name":"v1","assets":{"links":[]}})", nullptr},
        {R"({"tag_name":"v1","assets":{"links":null}})", "invalid type: null, expected a sequence at line 1 column 39"},
        {R"({"tag_name":"v1","assets":{"count":0}})", "missing field `links` at line 1 column 37"},
        {R"({"tag_name":"v1","assets":null})", "invalid type: null, expected struct Assets at line 1 column 30"},
        {R"({"tag_name":"v1","assets":{"links":[{"name":"a"}]}})", "missing field `url` at line 1 column 48"},
        {R"({"tag_name":"v1","assets":{"links":[["a","u"]]}})",
         "invalid length 2, expected struct Link with 3 elements at line 1 column 45"},
        {R"({"tag_name":"v1","assets":[[]]})", nullptr},
        {R"({"tag_name":"v1","assets":[]})", "invalid length 0, expected struct Assets with 1 element at line 1 column 28"},
        {R"(["v1",[[["a","u",null]]]])", nullptr},
        {R"(["v1"])", "invalid length 1, expected struct Release with 3 elements at line 1 column 6"},
    });
    // The list is required but may be empty, so a release without links is a value and not an
    // error.
    EXPECT_TRUE(gitlab::read_release(R"({"tag_name":"v1","assets":{"links":[]}})").value().assets.links.empty());
}

// Covers three small records: Item with a required name, the created commit with its short_id, and
// User, whose fields fall back to empty strings.
TEST(GitlabOperations, ItemCreatedUser)
{
    auto tree = gitlab::read_items(R"([
      {"id": "a1b2", "name": "cover.png", "type": "blob", "path": ".ovra/cover.png", "mode": "100644"},
      {"id": "c3d4", "name": "art", "type": "tree", "path": ".ovra/art", "mode": "040000"}
    ])");
    ASSERT_TRUE(tree);
    // Files and folders come out alike, since Item keeps the name and drops the type: "art" is a
    // tree here and looks no different from "cover.png".
    EXPECT_EQ(*tree, (std::vector<gitlab::Item>{{"cover.png"}, {"art"}}));
    EXPECT_EQ(gitlab::read_items(R"([{"id":"x","type":"blob"}])").error().to_string(),
              "missing field `name` at line 1 column 25");
    // An empty array is a positional Item with no elements, not an empty list, because read_item
    // reads a single record.
    EXPECT_EQ(gitlab::read_item("[]").error().to_string(),
              "invalid length 0, expected struct Item with 1 element at line 1 column 2");

    // The long id and short_id both hold hashes; the check below makes sure the short one is
    // taken.
    auto created = gitlab::read_created(R"({"id": "ed899a2f4b50b4370feeea94676502b42383c746", "short_id": "ed899a2f",
      "title": "Add cover art", "author_name": "Ann", "parent_ids": ["6104942438c14ec7bd21c6cd5bd995272b3faff6"],
      "stats": {"additions": 1, "deletions": 0, "total": 1}, "status": null, "web_url": "https://gitlab.example/x"})");
    EXPECT_EQ(created.value().short_id, "ed899a2f");
    EXPECT_EQ(gitlab::read_created(R"({"short_id":null})").error().to_string(),
              "invalid type: null, expected a string at line 1 column 16");

    auto user = gitlab::read_user(R"({"id": 1, "username": "ann", "name": "Ann Lee", "state": "active", "locked": false,
      "avatar_url": "https://gitlab.example/uploads/a.png", "web_url": "https://gitlab.example/ann",
      "created_at": "2020-01-01T00:00:00.000Z", "bio": "", "is_admin": false, "identities": []})");
    EXPECT_EQ(user.value(), (gitlab::User{"Ann Lee", "ann"}));
    // Unlike the other records in this test, User needs nothing: an empty object gives two empty
    // strings, so callers have to cope with a blank name.
    EXPECT_EQ(gitlab::read_user("{}").value(), (gitlab::User{"", ""}));
    // Blanks are kept as they came; the reader does not trim.
    EXPECT_EQ(gitlab::read_user(R"({"name":"   "})").value().name, "   ");
    // The fallback to an empty string applies to an absent key only, and null is still an error.
    EXPECT_EQ(gitlab::read_user(R"({"name":null})").error().to_string(),
              "invalid type: null, expected a string at line 1 column 12");
}

TEST(GitlabNotes, PackagesAndReleasesOfTheReleaseNotes)
{
    // The changelog's Package has three elements starting with the name, so the id in the first
    // body is just another unlisted key. The creation time is required, and null does not satisfy
    // it.
    check_cases("changelog package", changelog::read_packages, {
        {R"([{"id":1,"name":"sky","version":"1.0","created_at":"2024-05-01T12:30:45.123Z","package_type":"generic"}])", nullptr},
        {R"([{"id":1,"name":"sky","version":"1.0"}])", "missing field `created_at` at line 1 column 38"},
        {R"([{"name":"sky","version":"1.0","created_at":null}])", "invalid type: null, expected a string at line 1 column 48"},
        {R"([["sky","1.0"]])", "invalid length 2, expected struct Package with 3 elements at line 1 column 14"},
    });
    // The same object reads for build resolution.
    EXPECT_TRUE(gitlab::read_packages(R"([{"id":1,"name":"sky","version":"1.0"}])"));

    // The keys arrive in a different order from the record, and the second release has no
    // released_at.
    auto infos = gitlab::read_release_infos(R"([
      {"name": null, "tag_name": "v2", "description": null, "released_at": "2024-06-01T00:00:00Z",
       "assets": {"count": 0, "sources": [], "links": []}, "author": {"name": "Ann"}},
      {"tag_name": "v1", "name": "First", "description": "# Hello"}
    ])");
    ASSERT_TRUE(infos) << infos.error().to_string();
    // A null name stays nullopt and does not fall back to the tag, so choosing a title to show is
    // left to the caller.
    EXPECT_EQ((*infos)[0], (gitlab::ReleaseInfo{"v2", std::nullopt, std::nullopt, "2024-06-01T00:00:00Z"}));
    EXPECT_EQ((*infos)[1], (gitlab::ReleaseInfo{"v1", "First", "# Hello", std::nullopt}));
    // Only tag_name is required. All three optional fields may be missing from the end of the
    // array, so one element is enough here, whereas gitlab::Release needs at least its assets as
    // well.
    check_cases("release info", gitlab::read_release_info, {
        {R"({"name":"x"})", "missing field `tag_name` at line 1 column 12"},
        {R"(["v1"])", nullptr},
        {R"([])", "invalid length 0, expected struct ReleaseInfo with 4 elements at line 1 column 2"},
    });
    EXPECT_EQ(gitlab::read_release_info(R"(["v1"])").value(), (gitlab::ReleaseInfo{"v1", std::nullopt, std::nullopt, std::nullopt}));

    // The assets are unlisted for this record and are skipped unchecked: the link inside could not
    // make the read fail.
    auto whats_new = whatsnew::read_releases(R"([{"tag_name":"2026.11.10-224110","description":"- faster",
      "released_at":"2026-11-10T22:41:10Z","assets":{"links":[{"name":"x","url":"y"}]}}])");
    ASSERT_TRUE(whats_new) << whats_new.error().to_string();
    EXPECT_EQ((*whats_new)[0], (whatsnew::Release{"2026.11.10-224110", "- faster", "2026-11-10T22:41:10Z"}));
    // Even the empty array is measured against the record's own three elements, which tells this
    // Release from gitlab::Release, whose message has the same name and count but a different set
    // of fields.
    EXPECT_EQ(whatsnew::read_release(R"([])").error().to_string(),
              "invalid length 0, expected struct Release with 3 elements at line 1 column 2");
}

// Commits are lenient about absent fields: a title alone is enough, and the rest become empty.
TEST(GitlabNotes, ChangelogCommits)
{
    // The first commit is a merge with two parents, and its date carries a +02:00 offset.
    auto commits = changelog::read_commits(R"([
      {"id": "6104942438c14ec7bd21c6cd5bd995272b3faff6", "short_id": "61049424", "created_at": "2024-05-01T10:00:00.000+02:00",
       "parent_ids": ["ae1d9fb46aa2b07ee9836d49862ec4e2c46fbbba", "0b4bc9a49b562e85de7cc9e834518ea6828729b9"],
       "title": "Merge branch 'feature' into 'main'", "message": "Merge branch...\n", "author_name": "Ann",
       "author_email": "ann@example.com", "authored_date": "2024-05-01T10:00:00.000+02:00", "committer_name": "Ann",
       "committer_email": "ann@example.com", "committed_date": "2024-05-01T10:00:00.000+02:00", "trailers": {},
       "extended_trailers": {}, "web_url": "https://gitlab.example/studio/sky/-/commit/6104942438c14ec7bd21c6cd5bd995272b3faff6"},
      {"title": "Only a title"}
    ])");
    ASSERT_TRUE(commits) << commits.error().to_string();
    EXPECT_EQ((*commits)[0].parent_ids.size(), 2u);
    // The offset survives, so the time is passed on as text and not converted to UTC.
    EXPECT_EQ((*commits)[0].committed_date, "2024-05-01T10:00:00.000+02:00");
    // The fallbacks here are empty strings and an empty list, not nullopt, so an absent author
    // looks the same as an empty one.
    EXPECT_EQ((*commits)[1], (changelog::Commit{"Only a title", "", "", {}}));
    // These fields may be absent but not null. The first body shows that a bad second commit fails
    // the list: its null ends at column 46, counted from the start of the whole text.
    check_cases("changelog commits", changelog::read_commits, {
        {R"([{"title":"a"},{"title":"b","author_name":null}])", "invalid type: null, expected a string at line 1 column 46"},
        {R"([{"title":"a","parent_ids":null}])", "invalid type: null, expected a sequence at line 1 column 31"},
        {R"([{"title":"a","committed_date":null}])", "invalid type: null, expected a string at line 1 column 35"},
        {R"([["a"]])", nullptr},
        {R"([[]])", "invalid length 0, expected struct Commit with 4 elements at line 1 column 3"},
    });
    EXPECT_EQ(changelog::read_commit(R"(["a"])").value(), (changelog::Commit{"a", "", "", {}}));
}

// Jobs mix required fields (id, name, ref) with a nested commit that may be null and an artifacts
// value of which only the presence matters.
TEST(GitlabNotes, Jobs)
{
    auto jobs = gitlab::read_jobs(R"([
      {"id": 4711, "status": "success", "stage": "build", "name": "build-game", "ref": "main", "tag": false,
       "coverage": null, "allow_failure": false, "created_at": "2024-05-03T07:55:00.000Z",
       "started_at": "2024-05-03T07:58:00.000Z", "finished_at": "2024-05-03T08:00:00.000Z", "erased_at": null,
       "duration": 120.5, "queued_duration": 1.25,
       "user": {"id": 1, "username": "ann", "name": "Ann", "state": "active"},
       "commit": {"id": "1a2b3c4d5e6f", "short_id": "1a2b3c4d", "title": "Build", "parent_ids": ["0f"],
                  "author_name": "Ann", "committed_date": "2024-05-03T07:50:00.000Z", "trailers": {}},
       "pipeline": {"id": 99, "project_id": 12, "ref": "main", "sha": "1a2b3c4d5e6f", "status": "success"},
       "web_url": "https://gitlab.example/studio/sky/-/jobs/4711", "project": {"ci_job_token_scope_enabled": false},
       "artifacts_file": {"filename": "artifacts.zip", "size": 1000},
       "artifacts": [{"file_type": "archive", "size": 1000, "filename": "artifacts.zip", "file_format": "zip"}],
       "runner": null, "artifacts_expire_at": null, "tag_list": []},
      {"id": 4710, "name": "test", "ref": "main", "commit": null, "artifacts_file": null}
    ])");
    ASSERT_TRUE(jobs) << jobs.error().to_string();
    const auto& build = (*jobs)[0];
    EXPECT_EQ(build.id, 4711u);
    // This is gitlab::Commit, which holds just the short_id, and not the changelog's Commit with
    // four fields.
    EXPECT_EQ(build.commit, (gitlab::Commit{"1a2b3c4d"}));
    EXPECT_TRUE(build.has_artifacts());
    EXPECT_EQ(build.finished_at, "2024-05-03T08:00:00.000Z");
    // The nested record is optional as a whole, so null gives no commit at all and not one with an
    // empty short_id.
    EXPECT_EQ((*jobs)[1].commit, std::nullopt);
    EXPECT_FALSE((*jobs)[1].has_artifacts());

    // Any artifacts value but null counts, whatever is inside.
    for (const char* artifacts : {"{}", "false", "0", "[]", "\"x\"", "{\"deep\":[[[]]]}"}) {
        // The std::string is needed to start the concatenation, as two const char* operands cannot
        // be added.
        auto job = gitlab::read_job(std::string(R"({"id":1,"name":"n","ref":"r","artifacts_file":)") + artifacts + "}");
        ASSERT_TRUE(job) << artifacts;
        EXPECT_TRUE(job->has_artifacts()) << artifacts;
    }
    // An absent key counts the same as null: no artifacts.
    EXPECT_FALSE(gitlab::read_job(R"({"id":1,"name":"n","ref":"r"})").value().has_artifacts());

    // A commit may be null, but if it is an object it needs its short_id, so {} fails at its own
    // closing brace, column 41. In array form the places for commit and artifacts must be filled,
    // with null if need be, and only the last element, finished_at, may be left out: five elements
    // read and four do not.
    check_cases("jobs", gitlab::read_jobs, {
        {R"([{"id":1,"name":"n","ref":"r","commit":{}}])", "missing field `short_id` at line 1 column 41"},
        {R"([{"id":1,"name":"n","ref":"r"},{"id":"2","name":"n","ref":"r"}])",
         "invalid type: string \"2\", expected u64 at line 1 column 40"},
        {R"([{"id":-2,"name":"n","ref":"r"}])", "invalid value: integer `-2`, expected u64 at line 1 column 9"},
        {R"([{"id":1,"name":"n","ref":"r","commit":"abc"}])",
         "invalid type: string \"abc\", expected struct Commit at line 1 column 44"},
        {R"([[1,"n","r",null,null]])", nullptr},
        {R"([[1,"n","r",["1a2b"],{},"2024-05-03T08:00:00Z"]])", nullptr},
        {R"([[1,"n","r",null]])", "invalid length 4, expected struct Job with 6 elements at line 1 column 17"},
        {R"([[1,"n","r",[]]])", "invalid length 0, expected struct Commit with 1 element at line 1 column 14"},
    });
    // The fourth element is itself an array and is read as a positional Commit, while the {} after
    // it counts as artifacts although it is empty.
    auto positional = gitlab::read_job(R"([1,"n","r",["1a2b"],{},"2024-05-03T08:00:00Z"])").value();
    EXPECT_EQ(positional.commit, (gitlab::Commit{"1a2b"}));
    EXPECT_TRUE(positional.has_artifacts());
    // With five elements the finishing time is the one left out, and it becomes nullopt.
    EXPECT_EQ(gitlab::read_job(R"([1,"n","r",null,null])").value().finished_at, std::nullopt);
}

} // namespace
