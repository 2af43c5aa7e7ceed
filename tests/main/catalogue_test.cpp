/*
 * Checks how the list of apps is built from a GitLab group's projects and the config's overrides,
 * and how the launcher describes itself. The merging tests feed hand-made projects and overrides
 * to config::merge_overrides and compare ids in order, so one expected list covers both membership
 * and sorting. The others exercise the kind and topic rules of CatalogApp, or derive the
 * launcher's own entry from its project path.
 */
#include <gtest/gtest.h>

#include "main/catalogue.hpp"

namespace {

gitlab::Project project(std::string path, std::string name, std::vector<std::string> topics = {},
                        std::optional<std::string> description = std::nullopt,
                        std::optional<std::string> branch = std::nullopt)
{
    gitlab::Project p;
    // Reads the path before the next line moves it away; swapped, the namespace path would come
    // from a moved-from string.
    p.path_with_namespace = "ovra/" + path;
    p.path = std::move(path);
    p.name = std::move(name);
    p.topics = std::move(topics);
    p.description = std::move(description);
    p.default_branch = std::move(branch);
    return p;
}

AppOverride override_for(std::string id)
{
    AppOverride o;
    o.id = std::move(id);
    return o;
}

std::vector<std::string> ids(const std::vector<CatalogApp>& apps)
{
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
}

// A project without a description or default branch gets an empty text and main. The launcher's
// project drops out through the default launcher_project, since the config is left as constructed.
TEST(Catalogue, EntriesFromGroupProjects)
{
    Config config;
    auto apps = config::merge_overrides(
        {project("ovra-launcher", "Launcher"), project("bare", "Bare"),
         project("full", "Full", {"game", "x"}, "A game", "develop")},
        config);
    ASSERT_EQ(ids(apps), (std::vector<std::string>{"bare", "full"}));
    const CatalogApp& bare = apps[0];
    EXPECT_EQ(bare.description, "");
    EXPECT_EQ(bare.ref, "main");
    EXPECT_EQ(bare.project, "ovra/bare");
    EXPECT_EQ(bare.package, "bare");
    EXPECT_EQ(bare.source, Source::Package);
    EXPECT_FALSE(bare.asset);
    EXPECT_FALSE(bare.job);
    const CatalogApp& full = apps[1];
    EXPECT_EQ(full.description, "A game");
    EXPECT_EQ(full.ref, "develop");
    EXPECT_EQ(full.topics, (std::vector<std::string>{"game", "x"}));
}

TEST(Catalogue, TheLauncherItselfIsLeftOutInAnyLetterCase)
{
    Config config;
    config.launcher_project = "ovra/ovra-launcher";
    gitlab::Project own = project("Ovra-Launcher", "Ovra Launcher");
    own.path_with_namespace = "OVRA/Ovra-Launcher";
    // Begins with the launcher's whole path and has one more character, so a comparison by prefix
    // would drop it too.
    gitlab::Project longer = project("ovra-launcher2", "Other");
    auto apps = config::merge_overrides({own, longer}, config);
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"ovra-launcher2"}));
}

// Overrides match ids letter by letter. With a project they can add an app; without one, an id
// that matches nothing is dropped. So job changes the group's tool, TOOL becomes a second app
// beside it, and the later extra entry amends the app the earlier one added.
TEST(Catalogue, OverridesApplyByExactId)
{
    Config config;
    AppOverride job = override_for("tool");
    job.source = Source::Job;
    job.job = "build-linux";
    job.ref = "nightly";
    AppOverride wrong_case = override_for("Tool"); // no project: dropped
    wrong_case.name = "Never";
    AppOverride second_entry = override_for("TOOL");
    second_entry.project = "other/tool";
    AppOverride added = override_for("extra");
    added.project = "friends/extra";
    AppOverride added_later = override_for("extra");
    added_later.name = "Extra Game";
    added_later.asset = "linux";
    AppOverride missing = override_for("nowhere");
    missing.name = "Ghost";
    config.app = {job, wrong_case, second_entry, added, added_later, missing};

    auto apps = config::merge_overrides({project("tool", "Tool", {"software"}, "Builds things")}, config);
    // Sorting uses lower-cased names: extra game comes before tool, and Tool and TOOL tie, so the
    // group's project stays ahead of the added app.
    ASSERT_EQ(ids(apps), (std::vector<std::string>{"extra", "tool", "TOOL"}));

    const CatalogApp& tool = apps[1];
    EXPECT_EQ(tool.name, "Tool");
    EXPECT_EQ(tool.description, "Builds things");
    EXPECT_EQ(tool.topics, (std::vector<std::string>{"software"}));
    EXPECT_EQ(tool.source, Source::Job);
    EXPECT_EQ(tool.job, "build-linux");
    EXPECT_EQ(tool.ref, "nightly");
    EXPECT_EQ(tool.project, "ovra/tool");

    const CatalogApp& extra = apps[0];
    EXPECT_EQ(extra.name, "Extra Game");
    EXPECT_EQ(extra.project, "friends/extra");
    EXPECT_EQ(extra.package, "extra");
    EXPECT_EQ(extra.ref, "main");
    EXPECT_EQ(extra.asset, "linux");
    EXPECT_TRUE(extra.topics.empty());
    EXPECT_EQ(extra.kind(), AppKind::Uncategorized);

    // An added app without a name shows its id.
    EXPECT_EQ(apps[2].name, "TOOL");
    EXPECT_EQ(apps[2].project, "other/tool");
}

// Hiding wins over order: the second override for a doesn't bring it back. An added app that is
// hidden at once is left out too, and hiding an unknown id does nothing.
TEST(Catalogue, HiddenAppsAreRemovedWhateverComesLater)
{
    Config config;
    AppOverride hide = override_for("a");
    hide.hidden = true;
    AppOverride later = override_for("a");
    later.name = "Renamed";
    AppOverride hidden_added = override_for("z");
    hidden_added.project = "x/z";
    hidden_added.hidden = true;
    AppOverride hide_nothing = override_for("nobody");
    hide_nothing.hidden = true;
    config.app = {hide, later, hidden_added, hide_nothing};
    auto apps = config::merge_overrides({project("a", "A"), project("b", "B")}, config);
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"b"}));
}

// Beta, BETA and beta lower-case to the same text, so they keep their input order: b1, b2, then
// the app added by the override.
TEST(Catalogue, SortedByLowerCasedNameStably)
{
    Config config;
    AppOverride added = override_for("added");
    added.project = "x/added";
    added.name = "beta";
    config.app = {added};
    auto apps = config::merge_overrides(
        {project("e1", "Émile"), project("b1", "Beta"), project("a1", "alpha"), project("b2", "BETA"),
         project("z1", "Zed")},
        config);
    // "é" lower-cases above every ASCII letter in byte order.
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"a1", "b1", "b2", "added", "z1", "e1"}));
}

TEST(Catalogue, KindFromTopics)
{
    // A topic must match as a whole, in any letter case, so games and softwares count for nothing.
    // Game wins over software whichever comes first.
    const std::pair<std::vector<std::string>, AppKind> cases[] = {
        {{}, AppKind::Uncategorized},
        {{"software", "GAME"}, AppKind::Game},
        {{"Game", "Software"}, AppKind::Game},
        {{"Software"}, AppKind::Software},
        {{"games", "videogame", "softwares"}, AppKind::Uncategorized},
    };
    for (const auto& [topics, kind] : cases) {
        CatalogApp app;
        app.topics = topics;
        EXPECT_EQ(app.kind(), kind) << ::testing::PrintToString(topics);
    }
}

TEST(Catalogue, TopicsForKind)
{
    CatalogApp app;
    app.topics = {"A", "Game", "B", "SOFTWARE", "A"};
    // Both kind words are removed in any letter case, then the wanted one is appended in lower
    // case. Other topics keep their order and their duplicates, which is why A shows up twice.
    EXPECT_EQ(app.topics_for_kind(AppKind::Software), (std::vector<std::string>{"A", "B", "A", "software"}));
    EXPECT_EQ(app.topics_for_kind(AppKind::Game), (std::vector<std::string>{"A", "B", "A", "game"}));
    EXPECT_EQ(app.topics_for_kind(AppKind::Uncategorized), (std::vector<std::string>{"A", "B", "A"}));
}

TEST(Catalogue, LauncherEntry)
{
    Config config;
    CatalogApp own = config::launcher_app(config);
    EXPECT_EQ(own.id, "ovra-launcher");
    EXPECT_EQ(own.package, "ovra-launcher");
    EXPECT_EQ(own.project, "ovra/ovra-launcher");
    EXPECT_EQ(own.name, "Ovra Launcher");
    EXPECT_EQ(own.ref, "main");
    EXPECT_EQ(own.source, Source::Package);

    config.launcher_project = "launcher";
    // The id is what follows the last slash: the whole text when there is none, and empty when the
    // path ends in one.
    EXPECT_EQ(config::launcher_app(config).id, "launcher");
    EXPECT_EQ(config::launcher_app(config).package, "launcher");
    config.launcher_project = "group/";
    EXPECT_EQ(config::launcher_app(config).id, "");

    config.launcher_project = "g/sub/tool";
    EXPECT_EQ(config::launcher_app_id(&config), "tool");
    // With no config at hand the id falls back to the default launcher's.
    EXPECT_EQ(config::launcher_app_id(nullptr), "ovra-launcher");
}

} // namespace
