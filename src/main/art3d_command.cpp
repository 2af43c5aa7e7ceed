/*
 * Makes depth layers for the cover and hero of the chosen catalogue apps and commits them through
 * services the caller passes in. Reading and writing use separate GitLab clients: the reader comes
 * from access already set up, the publisher from a sign-in made only after the catalogue has been
 * listed and filtered. Apps then run one at a time, and make_app_depth gathers an app's whole set
 * before its commit. An error before that loop ends the command; one inside it is printed and
 * counted, and the next app follows.
 */
#include "main/art3d_command.hpp"

#include "assets/art/commit.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "account/access.hpp"
#include "account/gitlab_auth.hpp"
#include "config/config.hpp"
#include "depthgen/layers.hpp"
#include "depthgen/tools.hpp"
#include "gitlab/client.hpp"
#include "records/state.hpp"
#include "publish/publish.hpp"
#include "util/print.hpp"

namespace launcher {

namespace {

std::string joined_names(const std::vector<art::DepthFile>& files)
{
    // The separator goes in only once something is there, so files a and b give "a, b" and an
    // empty list gives an empty string.
    std::string out;
    for (const auto& f : files) {
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

// The app's depth sets, or the error that ends the app.
util::Result<DepthSets> make_app_depth(const gitlab::GitlabClient& reader, const CatalogApp& app, std::FILE* out)
{
    // An empty set is not an error: it means neither picture was found, and art3d_command moves on
    // to the next app. If the hero's depth fails, the cover's finished files are dropped with it,
    // so nothing of that app is committed.
    DepthSets made;
    for (art::ArtKind kind : {art::ArtKind::Cover, art::ArtKind::Hero}) {
        const std::string_view word = art::kind_word(kind);
        auto image = assets::fetch_repo_art(&reader, app, kind);
        if (!image) {
            util::print_line(out, "  no {}, skipped", word);
            continue;
        }
        auto depth = depthgen::make_depth_layers(kind, *image);
        if (!depth) return std::unexpected(std::move(depth.error()));
        std::vector<art::DepthFile> files = depthgen::take_depth_png(std::move(*depth));
        util::print_line(out, "  {}: made {}", word, joined_names(files));
        made.emplace_back(kind, std::move(files));
    }
    return made;
}

} // namespace

Art3dServices art3d_services()
{
    Art3dServices services;
    services.sign_in_for_publishing = publish::sign_in_for_publishing;
    services.commit = [](const gitlab::GitlabClient& client, const CatalogApp& app,
                         const DepthSets& sets) -> util::Result<std::string> {
        art::ArtPayload payload; // depth files only, no staged images
        payload.depth = sets;
        return assets::commit_art(client, app, payload);
    };
    return services;
}

util::Status art3d_command(const std::vector<std::string>& args, const Art3dServices& services, std::FILE* out)
{
    const bool dry_run = std::find(args.begin(), args.end(), "--dry-run") != args.end();
    std::vector<std::string> wanted;
    // Arguments starting with two dashes are not taken as ids.
    for (const auto& a : args)
        if (!a.starts_with("--")) wanted.push_back(a);

    const depthgen::DepthTools tools = depthgen::DepthTools::create();
    if (!tools.status().is<depthgen::DepthStatus::Installed>())
        return util::fail("the 3D depth tools aren't installed: install them from an app's settings first");

    auto config = Config::load();
    if (!config) return std::unexpected(std::move(config.error()));

    // The personal token or the launcher's saved sign-in; the social server's proxy is not used.
    auto access = account::choose_gitlab_access(*config, auth::Env{data_dir()});
    if (!access || access->source == account::GitlabAccess::Source::ServerProxy)
        return util::fail("not signed in: open the launcher and sign in first");
    // A reference into access, which must therefore stay alive until the loop below has ended.
    const gitlab::GitlabClient& reader = access->client;

    auto projects = reader.group_projects(config->group);
    if (!projects) return std::unexpected(std::move(projects.error()));
    std::vector<CatalogApp> apps = config::merge_overrides(std::move(*projects), *config);
    if (!wanted.empty()) {
        // The filter keeps the catalogue's order, not that of the arguments, and an id given twice
        // counts once. An id that matches nothing is an error only when no app is left at all.
        const std::set<std::string> ids(wanted.begin(), wanted.end());
        std::erase_if(apps, [&](const CatalogApp& app) { return !ids.contains(app.id); });
    }
    if (apps.empty()) return util::fail("no matching apps");

    // Stays empty in a dry run. The loop's dry-run branch leaves the pass before the publisher is
    // dereferenced, so that check must stay ahead of the commit.
    std::optional<gitlab::GitlabClient> publisher;
    if (!dry_run) {
        auto auth = services.sign_in_for_publishing(*config);
        if (!auth) return std::unexpected(std::move(auth.error()));
        publisher.emplace(config->gitlab_url, account::token_source(std::move(*auth)));
    }

    int failed = 0;
    auto app_failed = [&](const util::Error& error) {
        util::print_line(out, "  ERROR {}", error.to_string());
        ++failed;
    };
    for (const CatalogApp& app : apps) {
        util::print_line(out, "{} ({} on {}):", app.id, app.project, app.ref);
        auto made = make_app_depth(reader, app, out);
        if (!made) {
            app_failed(made.error());
            continue;
        }
        if (made->empty()) continue;
        if (dry_run) {
            util::print_line(out, "  dry run: not committed");
            continue;
        }
        auto committed = services.commit(*publisher, app, *made);
        if (!committed) {
            app_failed(committed.error());
            continue;
        }
        util::print_line(out, "  committed {}", *committed);
    }
    // With three apps of which one fails, the other two are still handled and the command returns
    // "1 app(s) failed".
    if (failed > 0) return util::failf("{} app(s) failed", failed);
    return {};
}

util::Status art3d_command(const std::vector<std::string>& args) { return art3d_command(args, art3d_services(), stdout); }

} // namespace launcher
