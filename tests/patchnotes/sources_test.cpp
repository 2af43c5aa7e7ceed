/*
 * Checks how notes and version lists are put together from GitLab releases, GitLab packages and a
 * changelog text. The first tests call the pure steps with literal data: comparing versions,
 * choosing the notes for one version, shortening them to a few lines and merging rows. The later
 * ones run the whole fetch against a fake GitLab server, whose request log shows which lists were
 * asked for and in what order. Version comparison underlies the rest, as tags, package versions
 * and changelog headings may write the same version with or without a "v".
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "patchnotes/sources.hpp"

namespace {

using patchnotes::NotesOrigin;
using patchnotes::ReleaseInfo;
using patchnotes::VersionNotes;
using patchnotes::VersionRow;

TEST(NotesVersions, NormalizeAndEqual)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Surrounding blanks and a "v" or "V" before a number do not count, but the "v" of "version"
    // stays. Nothing is padded, so "1.2" differs from "1.2.0". An empty or blank version equals
    // nothing, not even itself, so it can never match a release by accident.
    for (const auto& c : std::vector<Case>{{"v1.2", "1.2", true},
                                           {" V10 ", "10", true},
                                           {"1.2", "1.2.0", false},
                                           {"version", "ersion", false},
                                           {"v", "", false},
                                           {"", "", false},
                                           {"  ", "  ", false},
                                           {"1.0", " v1.0\t", true},
                                           {"vv1", "v1", false}})
        EXPECT_EQ(patchnotes::versions_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(patchnotes::normalize_version("version"), "version");
    EXPECT_EQ(patchnotes::normalize_version(" v2.0 "), "2.0");
}

// Takes the arguments in another order than the fields of ReleaseInfo: the name comes last here
// because few cases need one.
ReleaseInfo release(std::string tag, std::optional<std::string> description,
                    std::optional<std::string> released_at = std::nullopt, std::optional<std::string> name = std::nullopt)
{
    return ReleaseInfo{std::move(tag), std::move(name), std::move(description), std::move(released_at)};
}

TEST(NotesForVersion, ReleasesComeFirst)
{
    // The list is searched in order, by tag and also by release name: "1.5" finds "build-7"
    // through its name. Two entries stand for 1.0 to show that the earlier one is taken.
    std::vector<ReleaseInfo> releases = {
        release("v1.1", "  - newer  \n", "2026-02-01T10:00:00Z"),
        release("v1.0", "- first match wins", "2026-01-05T10:00:00Z"),
        release("1.0", "- second match is ignored"),
        release("build-7", "- named", std::nullopt, "1.5"),
    };
    // The notes carry the version as it was asked for, not the tag, and their text is trimmed. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(patchnotes::notes_for_version("1.1", releases, std::nullopt),
              (VersionNotes{"1.1", "1 Feb 2026", NotesOrigin::Release, "- newer"}));
    EXPECT_EQ(patchnotes::notes_for_version("v1.0", releases, std::nullopt),
              (VersionNotes{"v1.0", "5 Jan 2026", NotesOrigin::Release, "- first match wins"}));
    EXPECT_EQ(patchnotes::notes_for_version("1.5", releases, std::nullopt),
              (VersionNotes{"1.5", std::nullopt, NotesOrigin::Release, "- named"}));
    EXPECT_FALSE(patchnotes::notes_for_version("2.0", releases, std::nullopt));
}

TEST(NotesForVersion, EmptyReleasesFallBackToTheChangelogAndLendTheirDate)
{
    const std::string changelog = "# Changelog\n\n## [1.2.0] - 2024-03-05\n- from the changelog\n";
    // Three ways for a release to say nothing: no description, only blanks, or only an HTML
    // comment. Each must count as no notes, so that the changelog gets its turn.
    for (const auto& description : std::vector<std::optional<std::string>>{std::nullopt, "   ", "<!-- nothing -->"}) {
        std::vector<ReleaseInfo> releases = {release("v1.2.0", description, "2026-04-01T00:00:00Z")};
        EXPECT_FALSE(patchnotes::notes_for_version("1.2.0", releases, std::nullopt));
        // The section itself is dated 5 Mar 2024, but the matching release's date replaces it even
        // though the text comes from the changelog.
        EXPECT_EQ(patchnotes::notes_for_version("1.2.0", releases, changelog),
                  (VersionNotes{"1.2.0", "1 Apr 2026", NotesOrigin::Changelog, "- from the changelog"}));
        // As the store does it: the changelog alone, then the release's date.
        auto alone = patchnotes::notes_for_version("1.2.0", {}, changelog);
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->date, "5 Mar 2024");
        EXPECT_EQ(patchnotes::release_date(*alone, "1.2.0", releases).date, "1 Apr 2026");
    }
    // A release without a readable date leaves the section's date.
    auto alone = *patchnotes::notes_for_version("1.2.0", {}, changelog);
    // "soon" cannot be read as a date, so it must not wipe out the one already there. The next
    // line expects the same when no release matches.
    EXPECT_EQ(patchnotes::release_date(alone, "1.2.0", {release("v1.2.0", std::nullopt, "soon")}).date, "5 Mar 2024");
    EXPECT_EQ(patchnotes::release_date(alone, "1.2.0", {}).date, "5 Mar 2024");
}

TEST(NotesForVersion, ChangelogSections)
{
    struct Case {
        const char* name;
        std::string changelog;
        const char* version;
        std::optional<std::string> text; // none: no notes
        std::optional<std::string> date;
    };
    // A section runs from the heading that names the version to the next heading of the same or a
    // higher level, so "### Fixed" stays inside "## 1.2.0" while "# Older" ends it. Headings
    // inside a code fence do not count, and a fence closes only with its own kind of mark: after
    // "```" the "~~~" closes nothing, so "## 1.1.0" and "- after" remain part of the text.
    const std::vector<Case> cases = {
        {"bracketed", "## [1.2.0] - 2024-03-05\n- a", "v1.2.0", "- a", "5 Mar 2024"},
        {"parenthesised", "## 1.2.0 (2024-03-05)\n- a", "1.2.0", "- a", "5 Mar 2024"},
        {"linked", "## [1.2.0](https://example.invalid/compare/1.1...1.2) - 2024-03-05\n- a", "1.2.0", "- a",
         "5 Mar 2024"},
        {"en dash", "## 1.2.0 \u2013 2024-03-05\n- a", "1.2.0", "- a", "5 Mar 2024"},
        {"text date", "## 1.2.0 - March 2024\n- a", "1.2.0", "- a", "March 2024"},
        {"no date", "## 1.2.0\n- a", "1.2.0", "- a", std::nullopt},
        {"deeper headings stay", "## 1.2.0\n### Fixed\n- a\n## 1.1.0\n- old", "1.2.0", "### Fixed\n- a", std::nullopt},
        {"ends at a higher heading", "## 1.2.0\n- a\n# Older\n- old", "1.2.0", "- a", std::nullopt},
        {"level 3 section", "### 1.2.0\n- a\n### 1.1.0\n- b", "1.2.0", "- a", std::nullopt},
        {"indented is no heading", "  ## 1.2.0\n- a", "1.2.0", std::nullopt, std::nullopt},
        {"hash without space", "##1.2.0\n- a", "1.2.0", std::nullopt, std::nullopt},
        {"inside a fence", "```\n## 1.2.0\n```\n- a", "1.2.0", std::nullopt, std::nullopt},
        {"fence in a section", "## 1.2.0\n```\n## 1.1.0\n~~~\n- after", "1.2.0", "```\n## 1.1.0\n~~~\n- after",
         std::nullopt},
        {"tilde fence", "~~~\n## 1.2.0\n~~~\n## 1.2.0\n- real", "1.2.0", "- real", std::nullopt},
        {"crlf", "## 1.2.0\r\n- a\r\n- b\r\n", "1.2.0", "- a\n- b", std::nullopt},
        {"first section only, even empty", "## 1.2.0\n\n## v1.2.0\n- later", "1.2.0", std::nullopt, std::nullopt},
        {"other versions", "## 1.2.1\n- a\n## 1.2\n- b", "1.2.0", std::nullopt, std::nullopt},
        {"unreleased", "## [Unreleased]\n- x\n## [1.2.0]\n- y", "1.2.0", "- y", std::nullopt},
    };
    for (const auto& c : cases) {
        auto notes = patchnotes::notes_for_version(c.version, {}, c.changelog);
        // Has to be an ASSERT: the lines below dereference the expected text, which is empty in
        // the cases without notes.
        ASSERT_EQ(notes.has_value(), c.text.has_value()) << c.name;
        if (!notes) continue;
        EXPECT_EQ(notes->text, *c.text) << c.name;
        EXPECT_EQ(notes->date, c.date) << c.name;
        EXPECT_EQ(notes->origin, NotesOrigin::Changelog) << c.name;
        EXPECT_EQ(notes->version, c.version) << c.name;
    }
}

TEST(NotesSummary, BulletLines)
{
    VersionNotes notes{"1", std::nullopt, NotesOrigin::Release, "# Title\n- a\n  - b\n```\ncode\n```\ntext\n- six"};
    // The code block is left out and uses up none of the limit, so title, "a", "b", "text" and
    // "six" fill exactly five lines. A nested item gets a deeper indent and a hollow bullet.
    EXPECT_EQ(patchnotes::bullet_lines(notes, 5), "Title\n\u2022 a\n    \u25E6 b\ntext\n\u2022 six");
    EXPECT_EQ(patchnotes::bullet_lines(notes, 2), "Title\n\u2022 a");
    EXPECT_EQ(patchnotes::bullet_lines(notes, 0), "");

    // 88 letters, a blank and three accented letters make 92 characters, which is too long. The
    // cut leaves neither the blank nor part of the last word before the ellipsis.
    std::string long_line = std::string(88, 'x') + " \u00e9\u00e9\u00e9";
    notes.text = "- " + long_line + "\n- **bold** [link](https://e.invalid)";
    EXPECT_EQ(patchnotes::bullet_lines(notes, 5),
              "\u2022 " + std::string(88, 'x') + "\u2026\n\u2022 bold link");
    // Exactly 90 characters still fit, so no ellipsis is added.
    notes.text = std::string(90, 'y');
    EXPECT_EQ(patchnotes::bullet_lines(notes, 5), std::string(90, 'y'));
}

TEST(NotesRows, FromPackagesAndReleases)
{
    using changelog::Package;
    // The second package has an unreadable date, which a release may fill in. The third has a
    // blank version and gets no row, although its date is valid.
    std::vector<Package> packages = {
        {"game", "1.4.0", "2026-03-01T00:00:00Z"},
        {"game", "1.3.0", "garbage"},
        {"game", " ", "2026-03-05T00:00:00Z"},
    };
    // Releases are matched to package rows by version, so "V1.3.0" joins "1.3.0" instead of adding
    // a second row. Unmatched tags add rows without their leading "v"; the bare tag "v" leaves
    // nothing to show and adds none.
    std::vector<ReleaseInfo> releases = {
        release("v1.4.0", "-", "2026-03-09T00:00:00Z"), // the package's date wins
        release("V1.3.0", "-", "2026-02-01T00:00:00Z"), // fills the package row that had no date
        release("version-2", "-", "2026-04-01T00:00:00Z"),
        release("v", "-", "2026-05-01T00:00:00Z"),
        release("v0.9", "-"),
        release("v0.8", "-", "not a date"),
    };
    // Newest date first, across both sources. Rows without a date come last, here in the order
    // they were given.
    std::vector<VersionRow> expected = {
        {"ersion-2", "1 Apr 2026"},
        {"1.4.0", "1 Mar 2026"},
        {"1.3.0", "1 Feb 2026"},
        {"0.9", std::nullopt},
        {"0.8", std::nullopt},
    };
    EXPECT_EQ(patchnotes::build_version_rows(packages, releases), expected);

    // Without packages (release or job source) the rows are named after the tags.
    EXPECT_EQ(patchnotes::build_version_rows({}, {release("v2.0", "-"), release("1.0", "-")}),
              (std::vector<VersionRow>{{"2.0", std::nullopt}, {"1.0", std::nullopt}}));
    // A package written "v1.5" names the row of tag "1.5".
    EXPECT_EQ(patchnotes::build_version_rows({{"game", "v1.5", "x"}}, {release("1.5", "-", "2026-01-01T00:00:00Z")}),
              (std::vector<VersionRow>{{"v1.5", "1 Jan 2026"}}));
}

// Runs the real client against a fake server. The fixture is built anew for each test, so the
// request log and the scripted replies start out fresh.
class NotesFetchGitlab : public ::testing::Test {
protected:
    // Must stay declared before the client, which takes the server's address while it is being
    // constructed.
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url()};
    CatalogApp app;

    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/starfall"));
        fake.add_package_file("ovra/starfall", "starfall", "1.0", "f.zip", "a", "2026-01-01T00:00:00Z");
        // Its name merely begins with the app's package name. The server's name filter lets it
        // through, so the fetch has to drop it by comparing the full name.
        fake.add_package_file("ovra/starfall", "starfall-tools", "9.0", "t.zip", "b", "2026-05-01T00:00:00Z");
        fake.add_release("ovra/starfall", {{"tag_name", "v1.1"}, {"description", "- b"}, {"released_at", "2026-02-01T00:00:00Z"}});
        app.id = "starfall";
        app.project = "ovra/starfall";
        app.package = "starfall";
        app.ref = "main";
    }
};

TEST_F(NotesFetchGitlab, ReadsReleasesThenPackages)
{
    auto data = patchnotes::fetch_gitlab(client, app);
    ASSERT_TRUE(data) << data.error().to_string();
    ASSERT_EQ(data->releases.size(), 1u);
    EXPECT_EQ(data->releases[0].tag_name, "v1.1");
    // 1.1 comes from the release and 1.0 from the package. The tools' 9.0 would be on top with its
    // May date if it were not filtered out.
    EXPECT_EQ(data->versions, (std::vector<VersionRow>{{"1.1", "1 Feb 2026"}, {"1.0", "1 Jan 2026"}}));
    auto log = fake.requests();
    // One request for each list, releases first. The slash in the project path is sent as %2F,
    // since the API takes the whole path as one segment.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target(), "/api/v4/projects/ovra%2Fstarfall/releases?order_by=released_at&sort=desc&per_page=50");
    EXPECT_EQ(log[1].target(), "/api/v4/projects/ovra%2Fstarfall/packages?package_type=generic&package_name=starfall"
                               "&order_by=created_at&sort=desc&per_page=50");

    // Empties the log so that the count below covers the second fetch alone.
    fake.clear_log();
    app.source = Source::Release;
    data = patchnotes::fetch_gitlab(client, app);
    ASSERT_TRUE(data);
    // With releases as the source the package list is not requested at all, so 1.0 is gone and a
    // single request remains.
    EXPECT_EQ(data->versions, (std::vector<VersionRow>{{"1.1", "1 Feb 2026"}}));
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(NotesFetchGitlab, FirstErrorEndsTheFetch)
{
    // The releases are still read before this reply is reached, so the failed fetch makes two
    // requests. The releases it already has are not returned.
    fake.script("GET", "/api/v4/projects/ovra%2Fstarfall/packages", fakes::Reply{502, "{}"});
    EXPECT_FALSE(patchnotes::fetch_gitlab(client, app));
    fake.clear_scripts();
    // The status is fine here, but an entry without a tag makes the whole list unusable. The
    // earlier script is cleared first so that only this reply can cause the failure.
    fake.script("GET", "/api/v4/projects/ovra%2Fstarfall/releases", fakes::Reply{200, R"([{"name":"no tag"}])"});
    EXPECT_FALSE(patchnotes::fetch_gitlab(client, app));
    EXPECT_EQ(fake.requests().size(), 3u); // the broken releases stopped it before the packages
}

// Releases and packages over several pages, as a server with small pages sends them: every
// page is read, and a failure on a later page ends the fetch.
TEST_F(NotesFetchGitlab, EveryPageOfReleasesAndPackages)
{
    // The client asks for 50 entries and gets at most 4, so a page shorter than requested must not
    // be taken for the last one.
    fake.set_max_per_page(4);
    for (int i = 0; i < 9; ++i)
        fake.add_release("ovra/starfall", {{"tag_name", fmt::format("v3.{}", i)},
                                           {"released_at", fmt::format("2026-03-{:02}T00:00:00Z", i + 1)}});
    // Dated 2 to 10 February, after the release v1.1 of 1 February and before the releases of
    // March, so that every row has its own date and the order is certain.
    for (int i = 0; i < 9; ++i)
        fake.add_package_file("ovra/starfall", "starfall", fmt::format("2.{}", i), "f.zip", "p",
                              fmt::format("2026-02-{:02}T00:00:00Z", i + 2));
    auto data = patchnotes::fetch_gitlab(client, app);
    ASSERT_TRUE(data) << data.error().to_string();
    EXPECT_EQ(data->releases.size(), 10u);
    EXPECT_EQ(data->releases.back().tag_name, "v1.1");
    // Ten releases and ten of the app's own packages, with no version in common: 10 + 10 = 20
    // rows. A lost page would make the number smaller.
    ASSERT_EQ(data->versions.size(), 20u);
    EXPECT_EQ(data->versions.front().version, "3.8");
    EXPECT_EQ(data->versions.back().version, "1.0");
    // 10 releases and 11 packages (the tools' one among them): three pages each.
    EXPECT_EQ(fake.requests().size(), 6u);

    // Breaks each list in turn. In the second round the releases load normally and only the
    // packages fail.
    for (const char* path : {"/api/v4/projects/ovra%2Fstarfall/releases", "/api/v4/projects/ovra%2Fstarfall/packages"}) {
        fake.clear_scripts();
        // Replies are used up in order: the first lets one request through to the fake's normal
        // answer, and the second then meets the request for page 2.
        fake.script("GET", path, fakes::Reply{.times = 1, .passthrough = true});
        fake.script("GET", path, fakes::Reply{500, R"({"message":"boom"})"});
        auto failed = patchnotes::fetch_gitlab(client, app);
        ASSERT_FALSE(failed) << path;
        // The error must name page 2, which proves that the first page was read and that its
        // entries were not passed off as the full list.
        EXPECT_NE(failed.error().to_string().find("page=2: 500"), std::string::npos) << failed.error().to_string();
    }
}

} // namespace
