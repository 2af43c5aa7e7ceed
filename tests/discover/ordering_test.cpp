/*
 * Checks how a catalogue of apps is ordered and how recent apps are picked and labelled. Small
 * builders fill in just the fields a case needs, and tables of inputs with expected results are
 * run through the sorting, build-summary and badge functions. Apps are identified by their index
 * in the facts or summaries vector, so a sort permutes a list of indices and leaves the facts
 * where they are. Builds are condensed into a summary with newest date, first publication and
 * version, which feeds both the order facts and the new-and-updated picks. Times are in seconds
 * relative to a fixed now, so no case depends on the clock.
 */
#include "discover/ordering.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using discover::NewsBadge;
using discover::OrderFacts;
using discover::StoreSort;

constexpr std::int64_t day = 86'400;

// Starts from the indices in catalogue order, lets sort_apps reorder that vector in place, then
// maps the indices back to names so that a failed row is readable. The return value is not needed
// here; SortsOnlyTheVisibleSubset checks it.
std::vector<std::string> ranked(StoreSort sort, const std::vector<OrderFacts>& facts)
{
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < facts.size(); ++i) visible.push_back(i);
    library::sort_apps(sort, facts, visible);
    std::vector<std::string> names;
    for (auto i : visible) names.push_back(facts[i].name);
    return names;
}

// Accepts counts that make no sense together, such as 50 positive of 10 or a total of -2, because
// the rating cases need them. Fields not set here keep their defaults.
OrderFacts reviewed(std::string name, std::int64_t positive, std::int64_t total)
{
    OrderFacts f;
    f.name = std::move(name);
    f.positive = positive;
    f.total = total;
    return f;
}

// An empty server value means no record, while 0 is a record of no play time. The table has a row
// for each, expecting both to rank alike.
OrderFacts played(std::string name, std::optional<std::int64_t> server, std::uint64_t local)
{
    OrderFacts f;
    f.name = std::move(name);
    f.played = server;
    f.local_secs = local;
    return f;
}

OrderFacts dated(std::string name, std::optional<std::int64_t> date)
{
    OrderFacts f;
    f.name = std::move(name);
    f.newest_date = date;
    return f;
}

// Names within one row must differ, at least in case, or the expected list could not tell two apps
// apart.
struct SortCase {
    const char* what;
    StoreSort sort;
    std::vector<OrderFacts> facts; // in catalogue order
    std::vector<std::string> expected;
};

TEST(SortApps, EveryOrderAndItsTies)
{
    // Ties show the secondary keys. 50 of 10 is cut to 10 of 10, equals "exact", and the name
    // decides. With equal server time 100, x leads through own time 2 against 1, then y precedes z
    // by name. Names equal after lower-casing, such as Beta and BETA, keep catalogue order. Ölig
    // follows zebra because ö compares above z, and a plain ASCII lower-casing would not make Ölig
    // and ÖLIG tie.
    const std::vector<SortCase> cases = {
        {"featured leaves catalogue order", StoreSort::Featured,
         {reviewed("b", 9, 9), reviewed("a", 1, 1)}, {"b", "a"}},
        {"no reviews anywhere: name order", StoreSort::TopRated,
         {reviewed("Zed", 0, 0), reviewed("alpha", 0, 0), reviewed("Mid", 0, 0)}, {"alpha", "Mid", "Zed"}},
        {"90 of 100 above 9 of 10", StoreSort::TopRated,
         {reviewed("small", 9, 10), reviewed("large", 90, 100)}, {"large", "small"}},
        {"positive above total scores as all positive", StoreSort::TopRated,
         {reviewed("clamped", 50, 10), reviewed("exact", 10, 10), reviewed("lower", 9, 10)},
         {"clamped", "exact", "lower"}},
        {"no or negative total ranks below one positive review", StoreSort::TopRated,
         {reviewed("none", 0, 0), reviewed("negative", 3, -2), reviewed("one", 1, 1)}, {"one", "none", "negative"}},
        {"case-only name difference keeps catalogue order", StoreSort::TopRated,
         {reviewed("Beta", 0, 0), reviewed("BETA", 0, 0), reviewed("alpha", 0, 0)}, {"alpha", "Beta", "BETA"}},
        {"no server figures: own play time", StoreSort::MostPlayed,
         {played("a", {}, 10), played("b", {}, 300), played("c", {}, 10)}, {"b", "a", "c"}},
        {"one server record ranks first, others by own time", StoreSort::MostPlayed,
         {played("a", {}, 10), played("b", {}, 300), played("c", 5, 0)}, {"c", "b", "a"}},
        {"a server record of 0 ties with none", StoreSort::MostPlayed,
         {played("a", {}, 10), played("b", 0, 0), played("c", {}, 300)}, {"c", "a", "b"}},
        {"equal server time: own time, then name", StoreSort::MostPlayed,
         {played("z", 100, 1), played("y", 100, 1), played("x", 100, 2)}, {"x", "y", "z"}},
        {"undated last in name order", StoreSort::RecentlyUpdated,
         {dated("q", {}), dated("old", 10), dated("p", {}), dated("new", 20), dated("same", 20)},
         {"new", "same", "old", "p", "q"}},
        {"name order lower-cases fully and breaks ties by position", StoreSort::Name,
         {reviewed("Ölig", 0, 0), reviewed("zebra", 0, 0), reviewed("ÖLIG", 0, 0), reviewed("ab", 0, 0),
          reviewed("a", 0, 0)},
         {"a", "ab", "zebra", "Ölig", "ÖLIG"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ranked(c.sort, c.facts), c.expected) << c.what;
}

TEST(SortApps, SortsOnlyTheVisibleSubset)
{
    // App 1 is left out of the visible list and must not appear in the result. The others have
    // dates 1, 3 and 2 at indices 0, 2 and 3, so latest first gives 2, 3, 0.
    const std::vector<OrderFacts> facts = {dated("a", 1), played("b", 99, 0), dated("c", 3), dated("d", 2)};
    std::vector<std::size_t> visible = {0, 2, 3};
    EXPECT_EQ(library::sort_apps(StoreSort::RecentlyUpdated, facts, visible), (std::vector<std::size_t>{2, 3, 0}));
    // The server figure of a hidden app still switches most played to the server order.
    visible = {0, 2};
    // Neither visible app has a server figure, so they tie on it and own time decides: 5 at index
    // 2 goes before 1 at index 0.
    std::vector<OrderFacts> local = {played("a", {}, 1), played("b", 99, 0), played("c", {}, 5)};
    EXPECT_EQ(library::sort_apps(StoreSort::MostPlayed, local, visible), (std::vector<std::size_t>{2, 0}));
}

TEST(Ordering, WilsonBoundAndComparisons)
{
    // Without a positive total there is no share to compute, so the bound is exactly 0.
    EXPECT_EQ(discover::wilson_lower_bound(5, 0), 0.0);
    EXPECT_EQ(discover::wilson_lower_bound(5, -1), 0.0);
    // Both have a 90 % share, but the bound grows with the sample: with z about 1.96, 9 of 10
    // gives 0.5958 and 90 of 100 gives 0.8256. This is why the larger app wins in the TopRated
    // table.
    EXPECT_NEAR(discover::wilson_lower_bound(9, 10), 0.5958, 1e-4);
    EXPECT_NEAR(discover::wilson_lower_bound(90, 100), 0.8256, 1e-4);
    // A negative positive count is raised to 0, so both calls compute from the same input and can
    // be compared exactly.
    EXPECT_EQ(discover::wilson_lower_bound(-4, 10), discover::wilson_lower_bound(0, 10));

    // The names differ just in case, so the comparison reports Equal and leaves the choice by
    // position to the sort.
    const std::vector<OrderFacts> facts = {reviewed("a", 1, 2), reviewed("A", 1, 2)};
    EXPECT_EQ(discover::by_rating(facts, 0, 1), discover::Order::Equal);
    EXPECT_EQ(discover::by_updated(facts, 0, 1), discover::Order::Equal);
    const std::vector<OrderFacts> dates = {dated("a", {}), dated("b", 1)};
    // The result tells where the first index goes relative to the second: undated app 0 comes
    // after dated app 1, and swapping the arguments gives First.
    EXPECT_EQ(discover::by_updated(dates, 0, 1), discover::Order::After);
    EXPECT_EQ(discover::by_updated(dates, 1, 0), discover::Order::First);
}

TEST(Ordering, FactsWithoutSocialDataHaveNoPlaysAndNoReviews)
{
    discover::BuildSummary builds{.newest_date = 42, .first_published = {}, .version = "1.0"};
    const OrderFacts bare = discover::order_facts("Game", builds, 77);
    // Tests that the optional is empty; a stored 0 would fail here.
    EXPECT_FALSE(bare.played);
    EXPECT_EQ(bare.total, 0);
    EXPECT_EQ(bare.positive, 0);
    EXPECT_EQ(bare.newest_date, 42);
    EXPECT_EQ(bare.local_secs, 77u);
    const OrderFacts social =
        discover::order_facts("Game", builds, 0, {.played = 5, .reviews = discover::ReviewCounts{3, 4}});
    EXPECT_EQ(social.played, 5);
    EXPECT_EQ(social.positive, 3);
    EXPECT_EQ(social.total, 4);
}

gitlab::Build build(std::string version, std::optional<std::int64_t> date, std::optional<std::int64_t> first = {})
{
    gitlab::Build b;
    b.version = std::move(version);
    b.date = date;
    b.first_published = first;
    return b;
}

TEST(OrderKey, NewestDateVersionAndFirstPublished)
{
    struct Case {
        const char* what;
        std::vector<gitlab::Build> builds;
        discover::BuildSummary expected;
    };
    // Summaries read newest date, first publication, version. The three need not come from one
    // build: with dates 100, 300 and 200, build 2.0 supplies 300 and the version, while first
    // publication 40 comes from build 1.5.
    const std::vector<Case> cases = {
        {"no builds", {}, {{}, {}, ""}},
        {"no dates: first build's version", {build("1.0", {}), build("2.0", {})}, {{}, {}, "1.0"}},
        {"newest dated build gives the version",
         {build("1.0", 100, 50), build("2.0", 300), build("1.5", 200, 40)}, {300, 40, "2.0"}},
        {"shared newest date: the last such build", {build("a", 300), build("b", 300), build("c", 100)},
         {300, {}, "b"}},
        {"undated builds are skipped", {build("x", {}), build("y", 5)}, {5, {}, "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(library::order_key(c.builds), c.expected) << c.what;

    // An app without builds still gets an empty summary, which keeps summary indices in step with
    // app indices.
    const std::vector<std::vector<gitlab::Build>> apps = {{build("1", 1)}, {}};
    const auto summaries = discover::build_summaries(apps);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].newest_date, 1);
    EXPECT_EQ(summaries[1], discover::BuildSummary{});
}

using Picks = std::vector<std::pair<std::size_t, NewsBadge>>;

NewsBadge is_new() { return {NewsBadge::Kind::New, {}}; }
NewsBadge updated(std::string v) { return {NewsBadge::Kind::Updated, std::move(v)}; }
NewsBadge version(std::string v) { return {NewsBadge::Kind::Version, std::move(v)}; }

TEST(NewAndUpdated, PicksFreshAppsLatestFirst)
{
    // Large enough that even the oldest offset used, 900 days, leaves a positive time.
    const std::int64_t now = 1'000 * day;
    struct Case {
        const char* what;
        std::vector<discover::BuildSummary> apps;
        Picks expected;
    };
    // An app first published within 30 days is new, and otherwise a build within 14 days makes it
    // updated; both limits are inclusive, and one second more is too old. Picks are ordered by
    // date, where a new app uses the later of its two dates: published 20 days ago but built 1 day
    // ago, it precedes an update from 3 days ago. Version badges appear when nothing is fresh, so
    // builds 50, 60 and 70 days old are kept and the one of 100 days is dropped.
    const std::vector<Case> cases = {
        {"published 29 days ago and updated 2 days ago",
         {{now - 29 * day, now - 29 * day, "1.0"}, {now - 2 * day, now - 400 * day, "2.1"}},
         {{1, updated("2.1")}, {0, is_new()}}},
        {"new uses a later newest build as its pick date",
         {{now - 1 * day, now - 20 * day, "1"}, {now - 3 * day, {}, "2"}}, {{0, is_new()}, {1, updated("2")}}},
        {"new ignores a newest date before first publication",
         {{now - 25 * day, now - 5 * day, "1"}, {now - 3 * day, {}, "2"}}, {{1, updated("2")}, {0, is_new()}}},
        {"new needs no dated build", {{{}, now - 10 * day, ""}}, {{0, is_new()}}},
        {"windows end at exactly 30 and 14 days",
         {{now - 30 * day, now - 30 * day, "a"}, {now - 30 * day - 1, now - 30 * day - 1, "b"},
          {now - 14 * day, {}, "c"}, {now - 14 * day - 1, {}, "d"}},
         {{2, updated("c")}, {0, is_new()}}},
        {"old first publication falls back to updated",
         {{now - 1 * day, now - 90 * day, "3.0"}}, {{0, updated("3.0")}}},
        {"future dates count as fresh", {{now + day, {}, "9"}}, {{0, updated("9")}}},
        {"equal dates by app index",
         {{now - day, {}, "x"}, {now - day, {}, "y"}}, {{0, updated("x")}, {1, updated("y")}}},
        {"nothing fresh: the 3 latest dated builds as versions",
         {{now - 100 * day, {}, "1.0"}, {}, {now - 50 * day, {}, "b"}, {now - 60 * day, now - 900 * day, "2"},
          {now - 70 * day, {}, "x"}},
         {{2, version("b")}, {3, version("2")}, {4, version("x")}}},
        {"no dated build at all: empty", {{}, {{}, now - 400 * day, "1"}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(discover::new_and_updated(c.apps, now), c.expected) << c.what;
}

TEST(NewAndUpdated, KeepsAtMostSixFresh)
{
    const std::int64_t now = 500 * day;
    std::vector<discover::BuildSummary> apps;
    // Each app is one hour older than the one before, so all eight are fresh and the limit must
    // drop the two oldest, 6 and 7.
    for (int i = 0; i < 8; ++i) apps.push_back({now - i * 3600, {}, std::to_string(i)});
    const auto picks = discover::new_and_updated(apps, now);
    ASSERT_EQ(picks.size(), 6u);
    for (std::size_t i = 0; i < picks.size(); ++i) EXPECT_EQ(picks[i].first, i);
}

TEST(Badges, TextsAndVersionLabels)
{
    // A v is added when the text starts with digits followed by a dot, so "2." changes but "12"
    // and "1-rc" do not. An existing v or V is not doubled.
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"1.4.2", "v1.4.2"}, {"2.", "v2."}, {"v1.0", "v1.0"}, {"V2", "V2"}, {"12", "12"},
        {"", ""}, {"nightly", "nightly"}, {"beta.1", "beta.1"}, {"1-rc", "1-rc"},
    };
    for (const auto& [in, out] : labels) EXPECT_EQ(discover::version_label(in), out) << in;

    EXPECT_EQ(discover::badge_text(is_new()), "NEW");
    EXPECT_EQ(discover::badge_text(updated("1.4.2")), "UPDATED v1.4.2");
    EXPECT_EQ(discover::badge_text(updated("nightly")), "UPDATED nightly");
    EXPECT_EQ(discover::badge_text(version("3.0")), "v3.0");
    EXPECT_EQ(discover::badge_text(version("42")), "42");
}

} // namespace
