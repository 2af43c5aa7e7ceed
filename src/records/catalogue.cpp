/*
 * Builds the list of apps from GitLab projects and the configured overrides, and derives an app's
 * category from its topics. merge_overrides works in a fixed order: projects become entries,
 * overrides change them or add new ones, hidden apps go, and the rest is sorted by name. The app
 * id ties the steps together, since overrides find their entry by an exact match on it. The
 * launcher's own entry is made separately, from the configuration alone.
 */
#include "records/catalogue.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace {

// Matches the whole topic, so "Game" counts as "game" but "games" doesn't.
bool is_topic(const std::string& topic, std::string_view word)
{
    return topic.size() == word.size() && util::ascii_iequals(topic, word);
}

CatalogApp entry_from_project(gitlab::Project project)
{
    CatalogApp app;
    // The path is copied here and moved into package further down; moving it here would leave
    // package empty.
    app.id = project.path;
    app.name = std::move(project.name);
    app.description = project.description.value_or("");
    app.project = std::move(project.path_with_namespace);
    app.package = std::move(project.path);
    app.ref = project.default_branch.value_or("main");
    app.topics = std::move(project.topics);
    return app;
}

// Only fields that are set replace the entry's, and a set but empty string counts as set. Id and
// topics are never touched, so an override can't change the category.
void apply(const AppOverride& override_, CatalogApp& app)
{
    if (override_.name) app.name = *override_.name;
    if (override_.description) app.description = *override_.description;
    if (override_.project) app.project = *override_.project;
    if (override_.source) app.source = *override_.source;
    if (override_.package) app.package = *override_.package;
    if (override_.ref) app.ref = *override_.ref;
    if (override_.asset) app.asset = *override_.asset;
    if (override_.job) app.job = *override_.job;
}

} // namespace

AppKind CatalogApp::kind() const
{
    auto has = [&](std::string_view word) {
        return std::any_of(topics.begin(), topics.end(), [&](const std::string& t) { return is_topic(t, word); });
    };
    if (has("game")) return AppKind::Game;
    if (has("software")) return AppKind::Software;
    return AppKind::Uncategorized;
}

std::vector<std::string> CatalogApp::topics_for_kind(AppKind kind) const
{
    std::vector<std::string> out;
    for (const auto& topic : topics) {
        // Both category words are dropped whatever their case, so a change of kind can't leave
        // two: "Game", "rust" set to Software gives "rust", "software".
        if (!is_topic(topic, "game") && !is_topic(topic, "software")) out.push_back(topic);
    }
    if (kind == AppKind::Game) out.emplace_back("game");
    if (kind == AppKind::Software) out.emplace_back("software");
    return out;
}

namespace config {

std::vector<CatalogApp> merge_overrides(std::vector<gitlab::Project> projects, const Config& config)
{
    std::vector<CatalogApp> apps;
    apps.reserve(projects.size());
    for (auto& project : projects) {
        const bool own = project.path_with_namespace.size() == config.launcher_project.size() &&
                         util::ascii_iequals(project.path_with_namespace, config.launcher_project);
        if (!own) apps.push_back(entry_from_project(std::move(project)));
    }

    for (const auto& override_ : config.app) {
        // The search also sees entries added by earlier overrides, so two with the same id act on
        // one app and the later one wins field by field.
        auto found = std::find_if(apps.begin(), apps.end(), [&](const CatalogApp& a) { return a.id == override_.id; });
        if (found == apps.end()) {
            // An override that matches no app can only add one if it says where the builds come
            // from; otherwise it is passed over.
            if (!override_.project) continue;
            CatalogApp added;
            added.id = override_.id;
            added.name = override_.id;
            added.project = *override_.project;
            added.package = override_.id;
            added.ref = "main";
            apps.push_back(std::move(added));
            // push_back may move the whole vector, so the iterator is taken anew.
            found = std::prev(apps.end());
        }
        apply(override_, *found);
    }

    // One hidden override is enough to remove the app, even if another with the same id isn't
    // hidden.
    std::erase_if(apps, [&](const CatalogApp& app) {
        return std::any_of(config.app.begin(), config.app.end(),
                           [&](const AppOverride& o) { return o.hidden && o.id == app.id; });
    });

    // Each name is lower-cased once; byte order of the lower-cased UTF-8, stable.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i) keys.emplace_back(util::to_lower(apps[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CatalogApp> sorted;
    sorted.reserve(apps.size());
    // Each index occurs once in keys, so no app is moved from twice. "beta" and "Alpha" have the
    // keys ("beta", 0) and ("alpha", 1), and Alpha comes out first.
    for (const auto& key : keys) sorted.push_back(std::move(apps[key.second]));
    return sorted;
}

CatalogApp launcher_app(const Config& config)
{
    const std::string& path = config.launcher_project;
    const auto slash = path.rfind('/');
    CatalogApp app;
    // "group/tools/launcher" gives "launcher"; a path without "/" is used whole.
    app.id = slash == std::string::npos ? path : path.substr(slash + 1);
    app.name = "Ovra Launcher";
    app.project = path;
    app.package = app.id;
    app.ref = "main";
    return app;
}

std::string launcher_app_id(const Config* config)
{
    // Asking launcher_app keeps this id equal to that of the launcher's own entry.
    return config ? launcher_app(*config).id : std::string("ovra-launcher");
}

} // namespace config
