/*
 * Supplies sample catalogue, build and configuration records, and the methods by which CoreParts
 * stands in for the application's records. Tests change those records through set_apps and
 * install, which also raise the generation, and then call view to get what a page draws from.
 * install touches records only; install_program adds the file on disk.
 */
#include "support/core_parts.hpp"

#include <utility>

#include <fmt/format.h>

#include "support/test_support.hpp"

namespace test {

CatalogApp sample_app(std::string id, std::string name)
{
    CatalogApp app;
    // `id` is read here and for the package before it is moved into app.id; moving it earlier
    // would leave these built from a moved-from string. "alpha" gives the project "ovra/alpha".
    app.project = "ovra/" + id;
    app.package = id;
    app.id = std::move(id);
    app.name = std::move(name);
    app.ref = "main";
    app.topics = {"game"};
    return app;
}

gitlab::Build sample_build(const std::string& id, std::string version)
{
    gitlab::Build build;
    // Uses `version` before it is moved below, and the URL reuses the result: "alpha" with "1.2.0"
    // gives "alpha-1.2.0-linux-x64.zip".
    build.file_name = fmt::format("{}-{}-linux-x64.zip", id, version);
    build.url = fmt::format("http://127.0.0.1:9/{}", build.file_name);
    build.version = std::move(version);
    build.os = platform::Os::Linux;
    build.cpu = platform::Cpu::X64;
    return build;
}

std::string offline_config()
{
    // The closing newline lets further keys be appended, as AppFixture does with install_dir.
    return "gitlab_url = \"http://127.0.0.1:9\"\ngroup = \"ovra\"\n";
}

std::string token_config(const std::string& gitlab_url, const std::string& group)
{
    return fmt::format("gitlab_url = \"{}\"\ngroup = \"{}\"\ntoken = \"test-token\"\n", gitlab_url, group);
}

Config parsed_config(const std::string& text) { return Config::parse(text, "config.toml").value(); }

launcher::CoreView CoreParts::view() const
{
    // An empty optional becomes a null pointer; a filled one is pointed at in place. Those
    // pointers hold only while this CoreParts lives and the optional is not reset, so take a new
    // view after changing server_user, hub or pads.
    return launcher::CoreView{.apps = apps,
                              .state = state,
                              .library = library,
                              .missing_programs = missing_programs,
                              .busy = busy,
                              .presence = presence,
                              .unseen_updates = unseen_updates,
                              .config = config,
                              .install_dir = install_dir,
                              .generation = generation,
                              .gitlab_access = gitlab_access,
                              .server_user = server_user ? &*server_user : nullptr,
                              .signed_in_with_gitlab = signed_in_with_gitlab,
                              .hub = hub ? &*hub : nullptr,
                              .pads = pads ? &*pads : nullptr};
}

void CoreParts::set_apps(const std::vector<CatalogApp>& list)
{
    // Installed records and missing_programs stay as they were; only the entries, the library
    // state and the generation change.
    apps.clear();
    for (const CatalogApp& record : list) apps.emplace_back(record);
    library.state = launcher::LibraryState::Ready{};
    ++generation;
}

void CoreParts::install(const std::string& id, const std::string& version)
{
    // The path is fixed from install_dir at this moment, so changing install_dir later does not
    // move an app already recorded. An earlier record for the same id is overwritten.
    state.installed[id] = launcher::Installed{version, install_dir / id / "game"};
    missing_programs.erase(id);
    ++generation;
}

void install_program(CoreParts& core, const std::string& id, const std::string& version)
{
    core.install(id, version);
    // install has just made this entry, so at() finds it. Reading the path back from the record
    // keeps the file and the record in agreement: "alpha" is written to install_dir/alpha/game.
    const std::filesystem::path& program = core.state.installed.at(id).path;
    std::filesystem::create_directories(program.parent_path());
    write_text(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

} // namespace test
