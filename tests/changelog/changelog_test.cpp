/*
 * Checks how a launcher app's changelog gets from GitLab to the panel. The plain tests cover the
 * pieces: reading timestamps, wording ages, cleaning raw commits and laying out the panel's rows.
 * The fixture tests run fetch_commits against a fake GitLab, where the publishing times of two
 * packages become the time range of the commit listing, and they check both the result and the
 * requests sent. The last tests poll panel_changes, which starts a fetch in the background and
 * keeps its outcome in a cache entry per app, and call fetch_job directly to see which results
 * that entry accepts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/counting_repaint.hpp"
#include "changelog/changelog.hpp"
#include "util/time.hpp"
#include "fakes/fake_gitlab.hpp"

namespace {

using namespace std::chrono_literals;
using changelog::Changes;
using changelog::CommitLine;
using Json = nlohmann::json;

// Zone offsets are subtracted to reach UTC: 23:41:10+01:00 is 22:41:10Z, and 17:11:10-05:30 is the
// same moment. A text without a zone counts as UTC because the call passes MissingZone::Utc.
TEST(ChangelogTime, ParseTime)
{
    const std::int64_t base = 1794350470; // 2026-11-10T22:41:10Z
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // Fractions of a second are dropped, and an offset may be written +05:30, +0530 or +05. A
    // space in place of the T, missing seconds or an unknown zone gives no value rather than a
    // guess.
    for (const auto& c : std::vector<Case>{
             {"2026-11-10T22:41:10Z", base},
             {"2026-11-10T22:41:10.000Z", base},
             {"2026-11-10T22:41:10", base},
             {"2026-11-10T23:41:10+01:00", base},
             {"2026-11-10T22:41:10.123+05:30", base - 5 * 3600 - 30 * 60},
             {"2026-11-10T22:41:10+0530", base - 5 * 3600 - 30 * 60},
             {"2026-11-10T22:41:10+05", base - 5 * 3600},
             {"2026-11-10T17:11:10-05:30", base},
             {"1970-01-01T00:00:00Z", 0},
             {"1969-12-31T23:59:59Z", -1},
             {"2000-02-29T00:00:00Z", 951782400},
             {"2026-11-10 22:41:10", std::nullopt},
             {"2026-11-10T22:41", std::nullopt},
             {"2026-11-10T22:41:10 UTC", std::nullopt},
             {"2026-11-10T22:41:10+x", std::nullopt},
             {"20x6-11-10T22:41:10Z", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(util::parse_timestamp(c.text, util::MissingZone::Utc), c.seconds) << c.text;
}

// Each unit is rounded down, so 119 s is still 1 minute. The values sit on both sides of the
// limits: 86400 s is one day, 1209600 s is 14 days and so 2 weeks, and 31536000 s is 365 days.
// Months count 30 days, which is why 364 full days read as 12 months and not as a year. A time in
// the future, as from a clock that is behind, reads "just now".
TEST(ChangelogText, AgoText)
{
    struct Case {
        std::int64_t age;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{59, "just now"},
                                           {-5, "just now"},
                                           {60, "1 minute ago"},
                                           {119, "1 minute ago"},
                                           {120, "2 minutes ago"},
                                           {3600, "1 hour ago"},
                                           {86399, "23 hours ago"},
                                           {86400, "yesterday"},
                                           {172799, "yesterday"},
                                           {172800, "2 days ago"},
                                           {1209599, "13 days ago"},
                                           {1209600, "2 weeks ago"},
                                           {5184000, "2 months ago"},
                                           {31535999, "12 months ago"},
                                           {31536000, "1 year ago"},
                                           {3 * 31536000, "3 years ago"}})
        EXPECT_EQ(changelog::ago_text(1'000'000'000 + c.age, 1'000'000'000), c.text) << c.age;
}

TEST(ChangelogText, CleanCommits)
{
    // A commit is dropped as a merge for its title or for having two parents. The title test is
    // exact about case and wording: "Merge branches" and "merge branch x" stay.
    std::vector<changelog::Commit> raw = {
        {"Merge branch 'main'", "Ann", "2026-11-10T22:41:10Z", {"a"}},
        {"Merge remote-tracking branch 'x'", "Ann", "", {}},
        {"Merge pull request #4", "Ann", "", {}},
        {"Plain fix", "Bo Builder", "2026-11-10T22:41:10Z", {"a", "b"}}, // two parents: a merge
        {"Merge branches", "Ann Author", "2026-11-10T22:41:10Z", {"a"}},
        {"merge branch x", "  Cy  ", "bad time", {}},
        {"  First line  \r\nsecond line", "", "", {}},
        {"   \nbody only", "\tDee\u00a0Dev", "", {}},
    };
    // What is kept is reduced: the title to its trimmed first line, even if that is empty, and the
    // author to the first word, where a no-break space also ends a word. An unreadable or empty
    // date leaves the time unset but keeps the commit.
    std::vector<CommitLine> expected = {
        {1794350470, "Merge branches", "Ann"},
        {std::nullopt, "merge branch x", "Cy"},
        {std::nullopt, "First line", ""},
        {std::nullopt, "", "Dee"},
    };
    EXPECT_EQ(changelog::clean_commits(raw), expected);
}

// The commits carry the time 1000, so a view made at 2000 shows an age of 1000 s.
Changes changes_of(std::size_t count, bool between, bool cut_off)
{
    Changes c{{}, between, cut_off};
    for (std::size_t i = 0; i < count; ++i) c.commits.push_back({1000, "commit " + std::to_string(i), "Ann"});
    return c;
}

TEST(ChangelogPanel, ViewTexts)
{
    struct Case {
        std::size_t commits;
        bool between;
        bool cut_off;
        std::size_t rows;
        std::optional<std::string> more;
    };
    // At most 15 rows are shown and the rest is counted: 16 commits leave 1, 40 leave 25. A
    // cut-off listing adds a plus sign, since the true number is unknown, and therefore gives "0+"
    // even when all 10 commits fit.
    for (const auto& c : std::vector<Case>{{16, true, false, 15, "and 1 more"},
                                           {15, true, false, 15, std::nullopt},
                                           {40, true, true, 15, "and 25+ more"},
                                           {10, true, true, 10, "and 0+ more"},
                                           {10, false, false, 10, std::nullopt}}) {
        auto view = changelog::panel_view(changes_of(c.commits, c.between, c.cut_off), "1.0", "main", 2000);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->rows.size(), c.rows) << c.commits;
        EXPECT_EQ(view->more, c.more) << c.commits;
    }

    auto between = changelog::panel_view(changes_of(1, true, false), "1.0", "main", 2000);
    EXPECT_EQ(between->heading, "What's new");
    EXPECT_EQ(between->subtitle, "Changes since 1.0");
    auto latest = changelog::panel_view(changes_of(1, false, false), "1.0", "develop", 2000);
    EXPECT_EQ(latest->heading, "Recent changes");
    EXPECT_EQ(latest->subtitle, "Latest commits on develop");
    // Without commits there is no view at all, even if the listing was cut off.
    EXPECT_FALSE(changelog::panel_view(Changes{{}, true, true}, "1.0", "main", 0));

    // The four commits cover each mix of known and unknown author and time. The separating dot
    // appears when both are there; 7200 s after the commit is 2 hours.
    Changes meta{{{1000, "a", "Ann"}, {1000, "b", ""}, {std::nullopt, "c", "Cy"}, {std::nullopt, "d", ""}}, true, false};
    // auto copies the rows out, so they outlive the temporary view they come from.
    auto rows = changelog::panel_view(meta, "1.0", "main", 1000 + 7200)->rows;
    EXPECT_EQ(rows[0].meta, "Ann · 2 hours ago");
    EXPECT_EQ(rows[1].meta, "2 hours ago");
    EXPECT_EQ(rows[2].meta, "Cy");
    EXPECT_EQ(rows[3].meta, "");
}

// A fake GitLab with one app whose packages 1.0 and 1.1 were published an hour apart.
class ChangelogFetch : public ::testing::Test {
protected:
    // fake has to stay ahead of client: members are initialised in the order they are declared,
    // and client needs the fake's address.
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url()};
    CatalogApp app;
    // The project's slash is written %2F because GitLab takes the whole project path as one
    // segment of the URL.
    const std::string commits_path = "/api/v4/projects/ovra%2Fstarfall/repository/commits";
    const std::string packages_path = "/api/v4/projects/ovra%2Fstarfall/packages";

    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/starfall"));
        fake.add_package_file("ovra/starfall", "starfall", "1.0", "starfall-linux-x64.zip", "a", "2026-11-10T20:00:00Z");
        fake.add_package_file("ovra/starfall", "starfall", "1.1", "starfall-linux-x64.zip", "b", "2026-11-10T21:00:00Z");
        // Same version but another package name, and an hour older: if it were taken for the app's
        // own 1.0, the range would start at 19:00 and not at 20:00.
        fake.add_package_file("ovra/starfall", "starfall-tools", "1.0", "t.zip", "c", "2026-11-10T19:00:00Z");
        app.id = "starfall";
        app.name = "Starfall";
        app.project = "ovra/starfall";
        app.package = "starfall";
        // The slash in the branch name shows in the expected queries as release%2F1, so the
        // escaping is checked along the way.
        app.ref = "release/1";
        app.source = Source::Package;
    }

    // Commits on the app's branch between the two builds (20:00 and 21:00), a second apart.
    void add_commits(int count, int merges = 0)
    {
        int second = 0;
        // Turns the running second into a clock time from 20:01:00 on: 0 gives 20:01:00 and 75
        // gives 20:02:15. Even 100 commits end well before 21:00.
        auto at = [&] { return fmt::format("2026-11-10T20:{:02}:{:02}Z", 1 + second / 60, second % 60); };
        for (int i = 0; i < count; ++i, ++second)
            fake.add_commit("ovra/starfall", {{"title", "change " + std::to_string(i)}, {"branch", app.ref},
                                              {"committed_date", at()}});
        for (int i = 0; i < merges; ++i, ++second)
            fake.add_commit("ovra/starfall", {{"title", "Merge branch 'x'"}, {"branch", app.ref}, {"committed_date", at()}});
    }

    // Counting these tells how many pages were read, and an empty list proves that a fetch ended
    // before it asked for commits.
    std::vector<std::string> commit_queries() const
    {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.path == commits_path) out.push_back(r.query);
        return out;
    }
};

TEST_F(ChangelogFetch, BetweenBuildsAsksForTheRangeOfThePackages)
{
    add_commits(3);
    auto changes = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(changes) << changes.error().to_string();
    EXPECT_TRUE(changes->between_builds);
    EXPECT_FALSE(changes->cut_off);
    EXPECT_EQ(changes->commits.size(), 3u);
    auto log = fake.requests();
    // Exactly two requests, packages first: their creation times supply since and until for the
    // commit listing. Both answers are shorter than a page, so no further page is asked for.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target(), packages_path + "?package_type=generic&package_name=starfall&order_by=created_at"
                                               "&sort=desc&per_page=100");
    EXPECT_EQ(log[1].target(), commits_path + "?ref_name=release%2F1&since=2026-11-10T20%3A00%3A00Z"
                                              "&until=2026-11-10T21%3A00%3A00Z&per_page=100");
}

// The listing as GitLab serves it: filtered by branch and by committer time, merges with two
// parents, pages without total counts.
TEST_F(ChangelogFetch, OnlyTheBranchsCommitsBetweenTheBuildsAreShown)
{
    // Without parents the field is left out of the commit altogether instead of being sent as
    // null.
    auto add = [&](std::string title, std::string branch, std::string when, Json parents = nullptr) {
        Json commit = {{"title", std::move(title)}, {"branch", std::move(branch)}, {"committed_date", std::move(when)},
                       {"author_name", "Ann Author"}};
        if (!parents.is_null()) commit["parent_ids"] = std::move(parents);
        fake.add_commit("ovra/starfall", std::move(commit));
    };
    add("before the installed build", app.ref, "2026-11-10T19:59:59Z");
    add("first fix", app.ref, "2026-11-10T20:10:00+00:00");
    add("on another branch", "main", "2026-11-10T20:20:00Z");
    // The title does not look like a merge, so the two parents are the sole reason for this commit
    // to be dropped.
    add("Bring in the art", app.ref, "2026-11-10T20:30:00Z", Json::array({std::string(40, 'a'), std::string(40, 'b')}));
    add("second fix\n\nwith a body", app.ref, "2026-11-10T21:30:00+01:00"); // 20:30 UTC
    add("after the newest build", app.ref, "2026-11-10T21:00:01Z");

    auto changes = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(changes) << changes.error().to_string();
    EXPECT_TRUE(changes->between_builds);
    EXPECT_FALSE(changes->cut_off);
    // Of six commits, two lie a second outside the range, one is on another branch and one is a
    // merge. The remaining two come newest first.
    ASSERT_EQ(changes->commits.size(), 2u);
    EXPECT_EQ(changes->commits[0].title, "second fix");
    EXPECT_EQ(changes->commits[0].author, "Ann");
    EXPECT_EQ(changes->commits[1].title, "first fix");

    auto log = fake.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, commits_path);
}

TEST_F(ChangelogFetch, HundredCommitsAreCutOffAndCountedBeforeCleaning)
{
    // 40 changes and 60 merges make the full 100. Had the limit been checked after cleaning, 40
    // commits would look like a complete list and the panel would say "and 25 more" without the
    // plus.
    add_commits(40, 60);
    auto changes = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->cut_off);
    EXPECT_EQ(changes->commits.size(), 40u);
    EXPECT_EQ(changelog::panel_view(*changes, "1.0", app.ref, 0)->more, "and 25+ more");
}

// A server that sends small pages: the packages are read on until both builds are placed, and
// the commits between them over every page, up to the cap of 100.
TEST_F(ChangelogFetch, PackagesAndCommitsAreReadOverPages)
{
    fake.set_max_per_page(10);
    // Fifteen newer packages stand before 1.1 and 1.0 in the descending list, which makes those
    // two the 16th and 17th. The fifteen older ones fill further pages that need not be read.
    for (int i = 0; i < 15; ++i)
        fake.add_package_file("ovra/starfall", "starfall", fmt::format("2.{}", i), "s.zip", "n",
                              fmt::format("2026-11-11T{:02}:00:00Z", i));
    for (int i = 0; i < 15; ++i)
        fake.add_package_file("ovra/starfall", "starfall", fmt::format("0.{}", i), "s.zip", "o",
                              fmt::format("2026-11-09T{:02}:00:00Z", i));
    add_commits(25);
    auto changes = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(changes) << changes.error().to_string();
    EXPECT_TRUE(changes->between_builds);
    EXPECT_FALSE(changes->cut_off);
    EXPECT_EQ(changes->commits.size(), 25u);
    std::size_t package_pages = 0;
    // The comparison adds 1 for a package request and 0 for others.
    for (const auto& r : fake.requests()) package_pages += r.path == packages_path;
    EXPECT_EQ(package_pages, 2u); // 1.1 and 1.0 are on the second of four pages
    // 25 commits in pages of 10 take three requests.
    EXPECT_EQ(commit_queries().size(), 3u);

    // 120 commits in pages of 50: reading ends with the page that reaches 100.
    fake.set_max_per_page(50);
    // Together with the 25 from above this makes the 120 commits. The log is cleared afterwards so
    // that the count below covers the second fetch alone.
    add_commits(95);
    fake.clear_log();
    auto capped = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(capped) << capped.error().to_string();
    EXPECT_TRUE(capped->cut_off);
    EXPECT_EQ(capped->commits.size(), 100u);
    EXPECT_EQ(commit_queries().size(), 2u);
}

TEST_F(ChangelogFetch, AFailedLaterPageFailsTheFetch)
{
    fake.set_max_per_page(1);
    add_commits(3);
    // Replies scripted for the same path are used in turn: the first lets one request through to
    // the fake's own data, the next answers 503. With one package per page, 1.1 is found and the
    // page that should hold 1.0 fails.
    fake.script("GET", packages_path, fakes::Reply{.times = 1, .passthrough = true});
    fake.script("GET", packages_path, fakes::Reply{503, R"({"message":"busy"})"});
    auto packages = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_FALSE(packages);
    EXPECT_NE(packages.error().to_string().find("503"), std::string::npos) << packages.error().to_string();
    EXPECT_TRUE(commit_queries().empty());

    fake.clear_scripts();
    // Two commit pages arrive whole and the third is not JSON. The commits already read are not
    // handed out as a partial list; the fetch fails as a whole.
    fake.script("GET", commits_path, fakes::Reply{.times = 2, .passthrough = true});
    fake.script("GET", commits_path, fakes::Reply{200, "not json"});
    EXPECT_FALSE(changelog::fetch_commits(client, app, "1.0", "1.1"));
    // The failed package read above sent no commit request, so these three belong to the second
    // fetch.
    EXPECT_EQ(commit_queries().size(), 3u);
}

TEST_F(ChangelogFetch, SameOrUnplaceableBuildsGiveNothingBetween)
{
    add_commits(3);
    // Equal versions: start and end are the same time.
    auto same = changelog::fetch_commits(client, app, "1.1", "1.1");
    ASSERT_TRUE(same);
    // An empty range is a success that still counts as between builds, which sets it apart from a
    // version that has no start.
    EXPECT_EQ(*same, (Changes{{}, true, false}));
    // A newest package whose time can't be read.
    fake.add_package_file("ovra/starfall", "starfall", "1.2", "x.zip", "d", "not a time");
    auto unreadable = changelog::fetch_commits(client, app, "1.0", "1.2");
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(*unreadable, (Changes{{}, true, false}));
    // Neither case sends a commit request, since there is no range to ask for. The open-ended
    // fetch below relies on this, as it expects its own query to be the single one in the log.
    EXPECT_TRUE(commit_queries().empty());

    // The newest version not among the packages: only a start, so only "since".
    auto open_ended = changelog::fetch_commits(client, app, "1.0", "9.9");
    ASSERT_TRUE(open_ended);
    EXPECT_TRUE(open_ended->between_builds);
    EXPECT_EQ(commit_queries(), std::vector<std::string>{"ref_name=release%2F1&since=2026-11-10T20%3A00%3A00Z&per_page=100"});
}

TEST_F(ChangelogFetch, LatestCommitsWithoutAStart)
{
    // The two merges are the newest of 16 commits. Ten are left in the result, so the list is
    // shortened after cleaning; shortening first would leave eight.
    add_commits(14, 2);
    // "starfall-tools" 1.0 is another package: only exact names count, so 0.5 has no start.
    auto unknown = changelog::fetch_commits(client, app, "0.5", "1.1");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->between_builds);
    EXPECT_EQ(unknown->commits.size(), 10u);
    // Ten latest commits are a chosen number and not a cut range, so the panel does not mention
    // more.
    EXPECT_FALSE(changelog::panel_view(*unknown, "0.5", app.ref, 0)->more);

    fake.clear_log();
    // A release app has no packages to place in time, so the package listing is skipped and the
    // commits are asked for without since and until.
    app.source = Source::Release;
    auto release = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_TRUE(release);
    EXPECT_FALSE(release->between_builds);
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target(), commits_path + "?ref_name=release%2F1&per_page=30");
}

TEST_F(ChangelogFetch, FailedRequestsFailTheFetch)
{
    fake.script("GET", packages_path, fakes::Reply{500, R"({"message":"boom"})"});
    auto packages = changelog::fetch_commits(client, app, "1.0", "1.1");
    ASSERT_FALSE(packages);
    EXPECT_NE(packages.error().to_string().find("500"), std::string::npos);
    EXPECT_TRUE(commit_queries().empty());

    fake.clear_scripts();
    // Valid JSON with status 200 is not enough: a commit without a title fails the fetch instead
    // of becoming an empty row.
    fake.script("GET", commits_path, fakes::Reply{200, R"([{"no_title": 1}])"});
    EXPECT_FALSE(changelog::fetch_commits(client, app, "1.0", "1.1"));
}

// The clock the cache's retry rule reads; tests move it by hand.
struct FakeClock {
    std::shared_ptr<changelog::Clock::time_point> at = std::make_shared<changelog::Clock::time_point>();
    changelog::ChangelogCache::Now now() const
    {
        // The lambda holds its own copy of the shared pointer, so the cache sees each later change
        // to *at and the time stays alive as long as the cache can ask for it.
        return [at = at] { return *at; };
    }
};

// The limit only catches what never happens: a loaded 2-core machine can take seconds to run a
// worker's few requests.
template <class Pred>
bool eventually(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the limit, in case the condition came true during the final sleep.
    return pred();
}

TEST_F(ChangelogFetch, PanelFetchesOncePerVersionsAndRetriesAfterFiveMinutes)
{
    add_commits(2);
    FakeClock clock;
    changelog::ChangelogCache cache(clock.now());
    test::CountingRepaint context;

    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.0", "1.1"));
    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.0", "1.1")); // loading: no second fetch
    std::optional<Changes> shown;
    // The predicate also stores the value, so the checks below use the very result that ended the
    // wait. Polling panel_changes is harmless because a loading or ready entry starts no new
    // fetch.
    ASSERT_TRUE(eventually([&] { return (shown = changelog::panel_changes(cache, context, client, app, "1.0", "1.1")).has_value(); }));
    EXPECT_EQ(shown->commits.size(), 2u);
    EXPECT_EQ(commit_queries().size(), 1u);
    EXPECT_GE(context.repaint_requests(), 1u);

    // Failures are kept for 300 s, then fetched again.
    fake.script("GET", commits_path, fakes::Reply{503, "{}"});
    // Dropping the entry makes the next call fetch again although the versions are unchanged.
    changelog::invalidate(cache, app.id);
    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.0", "1.1"));
    // panel_changes returns nothing both while loading and after a failure, so the entry itself
    // has to be read to tell the two apart.
    ASSERT_TRUE(eventually([&] {
        auto e = cache.entry(app.id);
        return e && e->fetch.failed();
    }));
    EXPECT_NE(cache.entry(app.id)->fetch.error().value_or("").find("503 Service Unavailable"), std::string::npos);
    // The number is taken from the log and not assumed, so the checks below hold however many
    // requests the failed fetch made.
    const auto failures = commit_queries().size();
    *clock.at += 299s;
    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.0", "1.1"));
    EXPECT_EQ(commit_queries().size(), failures);
    // The scripted 503 has to go before the clock reaches 300 s, or the retry would meet it again.
    fake.clear_scripts();
    *clock.at += 1s;
    // The call that finds the failure expired starts the retry and still returns nothing; the
    // result arrives with a later call.
    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.0", "1.1"));
    ASSERT_TRUE(eventually([&] { return changelog::panel_changes(cache, context, client, app, "1.0", "1.1").has_value(); }));
    EXPECT_EQ(commit_queries().size(), failures + 1);

    // Other versions start another fetch under the new versions.
    EXPECT_FALSE(changelog::panel_changes(cache, context, client, app, "1.1", "1.1"));
    // Equal versions finish without a commit request, so the log can't show this fetch. The
    // entry's version and state are checked instead.
    ASSERT_TRUE(eventually([&] {
        auto e = cache.entry(app.id);
        return e && e->installed == "1.1" && e->fetch.ready();
    }));
}

TEST_F(ChangelogFetch, AResultForOtherVersionsIsDropped)
{
    add_commits(1);
    changelog::ChangelogCache cache;
    test::CountingRepaint context;
    // Stands for a fetch of 1.0 to 1.2 that is still running when the result for 1.0 to 1.1 comes
    // in. Storing that result would show the wrong changes and end the other fetch's loading
    // state.
    changelog::ChangelogEntry loading{"1.0", "1.2"};
    loading.fetch.begin();
    cache.shared()->entries["starfall"] = loading;
    // Called directly, the job runs on the test's own thread, so its effect on the cache can be
    // read at once without waiting.
    changelog::fetch_job(client, app, "1.0", "1.1", cache, context);
    auto kept = cache.entry("starfall");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->newest, "1.2");
    EXPECT_TRUE(kept->fetch.loading());

    // An entry removed meanwhile is stored again under the fetch's versions.
    changelog::invalidate(cache, "starfall");
    changelog::fetch_job(client, app, "1.0", "1.1", cache, context);
    auto stored = cache.entry("starfall");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->newest, "1.1");
    EXPECT_TRUE(stored->fetch.ready());
}

} // namespace
