/*
 * Prints a text report of the catalogue's apps, their builds and the launcher's own update state.
 * load_command_catalogue reads the configuration, gets a signed-in client and lists the group;
 * self_check then queries app by app and finishes with the launcher. One deadline, fixed at the
 * start, is carried by the client through these requests, and out_of_time is asked between them.
 */
#include "main/check.hpp"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>

#include "account/access.hpp"
#include "gitlab/builds.hpp"
#include "records/state.hpp"
#include "records/catalogue.hpp"
#include "platform/platform.hpp"
#include "util/print.hpp"

namespace launcher {

namespace {

using platform::this_machine;

std::string_view kind_word(AppKind kind)
{
    switch (kind) {
    case AppKind::Game: return "Games";
    case AppKind::Software: return "Software";
    case AppKind::Uncategorized: break;
    }
    return "uncategorized";
}

void check_app(const gitlab::GitlabClient& client, const CatalogApp& app, const std::set<std::string>& maintained,
               std::FILE* out)
{
    std::string category(kind_word(app.kind()));
    // An empty set also stands for a query that failed or was not made, so a missing "maintainer"
    // does not prove the user isn't one.
    if (maintained.contains(app.project)) category += ", maintainer";

    auto builds = gitlab::builds(client, app);
    // An error ends this app's report only; self_check goes on with the next app while time is
    // left.
    if (!builds) return util::print_line(out, "{}: ERROR {}", app.id, builds.error().to_string());
    if (builds->empty()) return util::print_line(out, "{} ({}): no builds published", app.id, category);

    auto chosen = gitlab::pick_build(*builds, this_machine.os, this_machine.cpu);
    util::print_line(out, "{} ({}):", app.id, category);
    for (const auto& b : *builds) {
        // The star marks the build picked for this machine, matched by url. When none fits, chosen
        // is empty and no line has a star.
        const char* mark = chosen && chosen->url == b.url ? "*" : " ";
        util::print_line(out, "  {} {}: {} -> {}", mark, platform::target_label(b.os, b.cpu), b.version, b.file_name);
    }
}

void check_launcher(const gitlab::GitlabClient& client, const Config& config, std::FILE* out)
{
    const std::string label = fmt::format("Ovra Launcher {} ({})", LAUNCHER_VERSION,
                                          platform::target_label(this_machine.os, this_machine.cpu));
    auto update = gitlab::launcher_update(client, config::launcher_app(config));
    // Two layers are told apart: the outer one holds a failed query, the inner one is empty when
    // no build was found.
    if (!update) return util::print_line(out, "{}: ERROR {}", label, update.error().to_string());
    if (!*update) return util::print_line(out, "{}: no launcher build for this machine", label);
    // Only equality is tested, so a lower version on the server is also printed as an update.
    if ((*update)->version == LAUNCHER_VERSION) return util::print_line(out, "{}: up to date", label);
    util::print_line(out, "{}: updates to {} -> {}", label, (*update)->version, (*update)->file_name);
}

} // namespace

GitlabAccess command_access()
{
    return [](const Config& config) {
        // Sign-in files always live in the default data folder, as for the window.
        return account::gitlab_access(config, auth::Env{data_dir()});
    };
}

std::optional<CommandCatalogue> load_command_catalogue(const GitlabAccess& access, std::FILE* err,
                                                       std::chrono::steady_clock::time_point deadline)
{
    auto loaded = Config::load();
    if (!loaded) {
        util::print_line(err, "config error: {}", loaded.error().to_string());
        return std::nullopt;
    }
    auto access_client = access(*loaded);
    if (!access_client) {
        util::print_line(err, "not signed in: open the launcher and sign in, or set GITLAB_TOKEN");
        return std::nullopt;
    }
    // The caller gets this same client back, so its later requests count against the same
    // deadline.
    auto client = access_client->with_deadline(deadline);
    auto projects = client.group_projects(loaded->group);
    if (!projects) {
        util::print_line(err, "listing group `{}`: {}", loaded->group, projects.error().to_string());
        return std::nullopt;
    }
    // The overrides are read from *loaded here, before the next line moves it away.
    auto apps = config::merge_overrides(std::move(*projects), *loaded);
    return CommandCatalogue{std::move(*loaded), std::move(client), std::move(apps)};
}

bool out_of_time(std::string_view command, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds limit, std::FILE* err)
{
    // libcurl may end a transfer a moment before the deadline it was given.
    if (std::chrono::steady_clock::now() + std::chrono::milliseconds(50) < deadline) return false;
    // Rounds up to whole seconds, at least 1: 1500 ms gives 2499 / 1000 = 2, and 0 ms gives 1.
    const auto seconds = std::max<long long>(1, (limit.count() + 999) / 1000);
    util::print_line(err, "{} gave up after {} s: the GitLab server didn't answer in time", command, seconds);
    return true;
}

void self_check(const GitlabAccess& access, std::FILE* out, std::FILE* err, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto loaded = load_command_catalogue(access, err, deadline);
    if (!loaded) {
        // The loader has already printed its own error; this adds the timeout line only if time is
        // up.
        out_of_time("--check", deadline, limit, err);
        return;
    }
    const Config& config = loaded->config;
    const gitlab::GitlabClient* client = &loaded->client;
    const std::vector<CatalogApp>& apps = loaded->apps;

    // Through the social server's proxy the maintainer set is not asked for.
    std::set<std::string> maintained;
    if (!client->web_url()) {
        if (auto set = client->maintained_projects(config.group)) maintained = std::move(*set);
    }

    for (const auto& app : apps) {
        // Asked before each app, so after the deadline the remaining apps don't each print an
        // error of their own.
        if (out_of_time("--check", deadline, limit, err)) return;
        check_app(*client, app, maintained, out);
    }
    if (out_of_time("--check", deadline, limit, err)) return;
    check_launcher(*client, config, out);
    // Nothing is left to stop, so the result is ignored; the call is for its message when the
    // launcher query used up the time.
    out_of_time("--check", deadline, limit, err);
}

void self_check() { self_check(command_access(), stdout, stderr); }

} // namespace launcher
