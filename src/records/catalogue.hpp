#pragma once
// The catalogue: the group's projects merged with the [[app]] overrides, less the launcher's own
// project and the hidden apps, in name order. Built afresh on every listing; nothing is stored.

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "gitlab/records.hpp"

// The category of an app, worked out from its topics.
enum class AppKind { Game, Software, Uncategorized };

// One app of the catalogue: a plain value, copied whole into workers.
struct CatalogApp {
    std::string id;          // the project's path in the group, or the override's id
    std::string name;        // display name
    std::string description; // "" when none
    std::string project;     // "group/name" of the project the builds come from
    std::string package;     // generic-package name (source package)
    std::string ref;         // branch: the project's default, "main" or the override's
    std::vector<std::string> topics;
    std::optional<std::string> asset; // text a build file's name must contain
    std::optional<std::string> job;   // CI job name (source job)
    Source source = Source::Package;

    // Game when a topic is "game", else Software when one is "software" (ASCII case ignored).
    AppKind kind() const;
    // The topics less "game" and "software", then the kind's own topic (none for Uncategorized).
    std::vector<std::string> topics_for_kind(AppKind kind) const;

    bool operator==(const CatalogApp&) const = default;
};

namespace config {

// The catalogue from the group's projects (in GitLab's order) and the configuration.
std::vector<CatalogApp> merge_overrides(std::vector<gitlab::Project> projects, const Config& config);
// The launcher's own entry: id and package are the last "/" segment of launcher_project.
CatalogApp launcher_app(const Config& config);
// The app id the launcher's own announcements are kept under: launcher_app's id, or
// "ovra-launcher" when no configuration is loaded.
std::string launcher_app_id(const Config* config);

} // namespace config
