/*
 * Checks how the catalogue of apps is put together: GitLab projects and the overrides in the
 * configuration go into config::merge_overrides, and the tests look at the ids, fields and order
 * of the list that comes out. Small helpers build the input and reduce a result to its ids, so one
 * comparison covers both membership and order. Further tests cover the kind an app gets from its
 * topics, the launcher's own entry, and the template for a new config.toml. That last test holds
 * the template against a configuration parsed from empty text, so a default changed in only one of
 * the two places fails.
 */
#include <gtest/gtest.h>

#include "records/catalogue.hpp"
#include "support/test_support.hpp"

namespace {

// Builds a project in the group ovra. A description or branch left out stays nullopt, the case in
// which the tests expect an empty description and the ref main.
gitlab::Project project(std::string path, std::string name, std::vector<std::string> topics = {},
                        std::optional<std::string> description = std::nullopt,
                        std::optional<std::string> branch = std::nullopt)
{
    gitlab::Project p;
    // Has to come before path is moved from on the next line, or the full path would be built from
    // a moved-from string.
    p.path_with_namespace = "ovra/" + path;
    p.path = std::move(path);
    p.name = std::move(name);
    p.topics = std::move(topics);
    p.description = std::move(description);
    p.default_branch = std::move(branch);
    return p;
}

// An override with nothing set but its id; a test then fills in just the fields it is about.
AppOverride override_for(std::string id)
{
    AppOverride o;
    o.id = std::move(id);
    return o;
}

// Keeps the order of the apps, so comparing the result with a list checks the sorting as well as
// which apps are there.
std::vector<std::string> ids(const std::vector<CatalogApp>& apps)
{
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
}

TEST(Catalogue, EntriesFromGroupProjects)
{
    Config config;
    // Three projects go in and two come out: ovra/ovra-launcher is the launcher_project of a
    // default Config.
    auto apps = config::merge_overrides(
        {project("ovra-launcher", "Launcher"), project("bare", "Bare"),
         project("full", "Full", {"game", "x"}, "A game", "develop")},
        config);
    // An ASSERT, because the lines below index into apps and a shorter list would be read past its
    // end.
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
    // The helper writes the group in lower case, so the full path is replaced here to make group
    // and project both differ from launcher_project in case.
    own.path_with_namespace = "OVRA/Ovra-Launcher";
    // One character longer than the launcher's own path. It has to stay in the list, so comparing
    // only the beginning of the path would not do.
    gitlab::Project longer = project("ovra-launcher2", "Other");
    auto apps = config::merge_overrides({own, longer}, config);
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"ovra-launcher2"}));
}

TEST(Catalogue, OverridesApplyByExactId)
{
    Config config;
    // Names no project, so it changes the group's project with the id tool. The name, description
    // and topics it leaves unset still come from that project.
    AppOverride job = override_for("tool");
    job.source = Source::Job;
    job.job = "build-linux";
    job.ref = "nightly";
    AppOverride wrong_case = override_for("Tool"); // no project: dropped
    wrong_case.name = "Never";
    // Differs from tool only in letter case, but it names a project, so it becomes an entry of its
    // own beside tool.
    AppOverride second_entry = override_for("TOOL");
    second_entry.project = "other/tool";
    AppOverride added = override_for("extra");
    added.project = "friends/extra";
    // Has no project either, but the override before it introduced extra, so its name and asset
    // land on that entry.
    AppOverride added_later = override_for("extra");
    added_later.name = "Extra Game";
    added_later.asset = "linux";
    // No group project and no override with a project has this id, so there is no entry to change
    // and none is made.
    AppOverride missing = override_for("nowhere");
    missing.name = "Ghost";
    config.app = {job, wrong_case, second_entry, added, added_later, missing};

    auto apps = config::merge_overrides({project("tool", "Tool", {"software"}, "Builds things")}, config);
    // "extra game" sorts before "tool". Tool and TOOL are equal once lower-cased, so they keep the
    // order they came in: the group's project first, then the entry an override added.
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

    // Its override sets no name, so the id serves as the name.
    EXPECT_EQ(apps[2].name, "TOOL");
    EXPECT_EQ(apps[2].project, "other/tool");
}

TEST(Catalogue, HiddenAppsAreRemovedWhateverComesLater)
{
    Config config;
    // The first override hides the app and the second renames it; the second must not bring it
    // back.
    AppOverride hide = override_for("a");
    hide.hidden = true;
    AppOverride later = override_for("a");
    later.name = "Renamed";
    // Introduces a project and hides it in the same override, so the entry doesn't reach the list.
    AppOverride hidden_added = override_for("z");
    hidden_added.project = "x/z";
    hidden_added.hidden = true;
    // Hiding an id that no app has is accepted and changes nothing.
    AppOverride hide_nothing = override_for("nobody");
    hide_nothing.hidden = true;
    config.app = {hide, later, hidden_added, hide_nothing};
    auto apps = config::merge_overrides({project("a", "A"), project("b", "B")}, config);
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"b"}));
}

TEST(Catalogue, SortedByLowerCasedNameStably)
{
    Config config;
    AppOverride added = override_for("added");
    added.project = "x/added";
    // Beta, BETA and beta are equal once lower-cased, so the stable sort decides: b1 and b2 stay
    // in project order, and this entry, added by an override, follows them.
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
    // A topic has to match as a whole word, in any letter case, and game wins over software
    // wherever it stands. In the last case games, videogame and softwares are near misses that
    // must not count.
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
    // Both kind topics are taken out whatever their case, and the one asked for is appended in
    // lower case. The others keep their order and their duplicates, so Software gives A, B, A,
    // software.
    app.topics = {"A", "Game", "B", "SOFTWARE", "A"};
    EXPECT_EQ(app.topics_for_kind(AppKind::Software), (std::vector<std::string>{"A", "B", "A", "software"}));
    EXPECT_EQ(app.topics_for_kind(AppKind::Game), (std::vector<std::string>{"A", "B", "A", "game"}));
    // Uncategorized has no topic of its own, so nothing is appended.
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

    // The id is what follows the last slash: the whole of "launcher", which has none, nothing for
    // "group/", and "tool" for "g/sub/tool".
    config.launcher_project = "launcher";
    EXPECT_EQ(config::launcher_app(config).id, "launcher");
    EXPECT_EQ(config::launcher_app(config).package, "launcher");
    config.launcher_project = "group/";
    EXPECT_EQ(config::launcher_app(config).id, "");

    config.launcher_project = "g/sub/tool";
    EXPECT_EQ(config::launcher_app_id(&config), "tool");
    // Without a configuration the id is the one a default Config gives.
    EXPECT_EQ(config::launcher_app_id(nullptr), "ovra-launcher");
}

// ---- the first-run config.toml --------------------------------------------------------------

// The commented text written to a new config.toml tells the user what happens without each key:
// every default it states, in a sentence or as a commented key, is the one the launcher uses.
TEST(ConfigTemplate, EveryDefaultItStatesIsTheOneInUse)
{
    test::TempDir dir;
    // The paths and URLs compared below must not depend on the machine that runs the test, so HOME
    // points into the temporary folder and the other variables are unset before the defaults are
    // parsed.
    test::ScopedEnv home("HOME", (dir / "home").string());
    test::ScopedEnv xdg_data("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv gitlab_url("GITLAB_URL", std::nullopt);
    test::ScopedEnv social_url("OVRA_SOCIAL_URL", std::nullopt);
    const Config defaults = Config::parse("", "config.toml").value();

    std::vector<std::string> lines;
    const std::string text = config::default_text();
    // Splits at each newline and leaves out any text after the last one: "a\nb\n" gives a and b,
    // while "a\nb" gives only a.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // Gives the first line that holds the part. A missing line is recorded as a failure and
    // returned as an empty string, so end() is not dereferenced.
    auto line_with = [&](std::string_view part) {
        auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        EXPECT_NE(found, lines.end()) << part;
        return found == lines.end() ? std::string() : *found;
    };
    auto after = [](const std::string& line, std::string_view marker) {
        const auto at = line.rfind(marker); // the last: a line may hold a key and a comment
        return at == std::string::npos ? std::string() : line.substr(at + marker.size());
    };

    // The commented keys of the top show the values in use: uncommented, they change nothing.
    for (std::string_view key : {"# gitlab_url = ", "# group = ", "# launcher_project = ", "# social_url = \"h"}) {
        const std::string line = line_with(key);
        // Cutting off the leading "# " leaves the line as it reads once a user uncomments it. All
        // four values are then compared, so a line that changes a key other than its own is caught
        // too.
        auto read = Config::parse(line.substr(2), "config.toml");
        ASSERT_TRUE(read) << line << ": " << read.error().to_string();
        EXPECT_EQ(read->gitlab_url, defaults.gitlab_url) << line;
        EXPECT_EQ(read->group, defaults.group) << line;
        EXPECT_EQ(read->launcher_project, defaults.launcher_project) << line;
        EXPECT_EQ(read->social_url, defaults.social_url) << line;
    }

    // The sentences that say "default".
    std::size_t checked = 0;
    { // "by default every project in the GitLab group shows up in the library"
        EXPECT_TRUE(line_with("by default every").ends_with("by default every")) << "the sentence goes on below";
        EXPECT_TRUE(defaults.app.empty());
        auto apps = config::merge_overrides({project("bare", "Bare"), project("other", "Other")}, defaults);
        EXPECT_EQ(ids(apps), (std::vector<std::string>{"bare", "other"}));
        ++checked;
    }
    { // install_dir
        const std::string stated = after(line_with("# install_dir = "), "# default: ");
        ASSERT_TRUE(stated.starts_with("~/")) << stated;
        // substr(2) drops the "~/" and the rest is put under the temporary home, so a stated "~/x"
        // has to equal dir/home/x.
        EXPECT_EQ(dir / "home" / stated.substr(2), config::install_dir(defaults));
        ++checked;
    }
    { // the social server
        const std::string line = line_with(" by default (or OVRA_SOCIAL_URL)");
        EXPECT_EQ(line, "# " + defaults.social_url + " by default (or OVRA_SOCIAL_URL). The launcher still works");
        ++checked;
    }
    { // source
        const std::string choices = after(line_with("# source = \"job\""), "# ");
        // The word before "(default)" is taken from a newly made CatalogApp, so changing its
        // initial source without changing the template fails here.
        EXPECT_TRUE(choices.starts_with(fmt::format("{} (default) |", source_word(CatalogApp{}.source)))) << choices;
        auto apps = config::merge_overrides({project("bare", "Bare")}, defaults);
        EXPECT_EQ(apps.at(0).source, Source::Package);
        ++checked;
    }
    { // the package name
        EXPECT_EQ(after(line_with("registry under `package`"), "(default: "), "the app's id).");
        Config with_override = defaults;
        AppOverride tool = override_for("tool");
        // The last part of this path, builder, differs from the id tool, so a package name taken
        // from the project instead of the id would show up.
        tool.project = "studio/builder";
        with_override.app.push_back(tool);
        auto apps = config::merge_overrides({project("skyline-drift", "Skyline Drift")}, with_override);
        ASSERT_EQ(ids(apps), (std::vector<std::string>{"skyline-drift", "tool"}));
        for (const CatalogApp& app : apps) EXPECT_EQ(app.package, app.id) << app.project;
        ++checked;
    }
    // Counts lines, not occurrences: a line that says "default" twice still counts once.
    const auto stating = std::count_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.find("default") != std::string::npos; });
    EXPECT_EQ(static_cast<std::size_t>(stating), checked) << "a default the template states is left unchecked";
}

} // namespace
