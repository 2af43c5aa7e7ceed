/*
 * Prints the builds of one app that suit this machine, then its pin. The catalogue is loaded
 * first, the app is looked up in it, and the local state supplies the installed version and the
 * pin. Each failure ends the command with a message on `err` before anything goes to `out`.
 */
#include "main/versions_command.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "records/catalogue.hpp"
#include "main/check.hpp"
#include "records/state.hpp"
#include "platform/platform.hpp"
#include "util/print.hpp"
#include "util/text.hpp"
#include "versions/versions.hpp"

namespace launcher {

namespace {

// Blanks on the right up to `width` characters (code points); longer texts stay whole.
std::string padded(std::string_view text, std::size_t width)
{
    std::string out(text);
    // Counts characters, not bytes, so accented text still lines up: five characters at width 24
    // get 19 blanks.
    const std::size_t count = util::char_count(text);
    if (count < width) out.append(width - count, ' ');
    return out;
}

} // namespace

void versions_command(const std::vector<std::string>& args, const GitlabAccess& access, std::FILE* out, std::FILE* err,
                      std::chrono::milliseconds limit)
{
    if (args.empty()) return util::print_line(err, "usage: ovra-launcher versions <app-id>");
    const std::string& app_id = args[0];

    // Fixed before the catalogue is loaded, so the loading uses up part of the same limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto loaded = load_command_catalogue(access, err, deadline);
    if (!loaded) {
        out_of_time("versions", deadline, limit, err);
        return;
    }
    const Config& config = loaded->config;
    // Points into `loaded`, as do the references around it, so `loaded` has to live until the end
    // of the function.
    const gitlab::GitlabClient* client = &loaded->client;
    const std::vector<CatalogApp>& apps = loaded->apps;
    auto app = std::find_if(apps.begin(), apps.end(), [&](const CatalogApp& a) { return a.id == app_id; });
    if (app == apps.end()) return util::print_line(err, "no app `{}` in group `{}`", app_id, config.group);

    const State state = State::read_only(); // a command that only reads never moves the file
    // Left empty when the app is not installed; an empty optional equals no version, so no line
    // gets the star.
    std::optional<std::string> installed;
    if (auto it = state.installed.find(app_id); it != state.installed.end()) installed = it->second.version;

    auto listed = versions::list_versions(*client, *app, platform::this_machine.os, platform::this_machine.cpu);
    if (!listed) {
        util::print_line(err, "{}: {}", app_id, listed.error().to_string());
        out_of_time("versions", deadline, limit, err);
        return;
    }

    for (const auto& v : *listed) {
        const gitlab::Build& b = v.build;
        util::print_line(out, "{} {} {} {} ({})", installed == b.version ? "*" : " ", padded(b.version, 24),
                         padded(v.date, 12), b.file_name, platform::target_label(b.os, b.cpu));
    }
    // Stands apart from the list, so the pin is shown even when no build was listed.
    if (auto pin = state.pinned.find(app_id); pin != state.pinned.end())
        util::print_line(out, "pinned to {}", pin->second);
}

void versions_command(const std::vector<std::string>& args) { versions_command(args, command_access(), stdout, stderr); }

} // namespace launcher
