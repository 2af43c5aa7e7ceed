#pragma once
// The command-line self-check (`--check`): configuration, GitLab access, the group listing, the
// newest build of every app and the launcher's own update state, as one report on the terminal.
// It never opens the window and always ends with status 0.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "records/catalogue.hpp"

namespace launcher {

// The version of this build of the launcher, compared for equality with the newest published one.
inline constexpr std::string_view LAUNCHER_VERSION = "2026.11.10-224110";

// How a command reaches GitLab for a loaded configuration; none: not signed in. A client with a
// web URL goes through the social server's GitLab proxy, one without talks to GitLab directly.
using GitlabAccess = std::function<std::optional<gitlab::GitlabClient>(const Config&)>;

// The access the commands use, in the window's order: the personal token, the saved GitLab
// sign-in (refreshed when it has expired), then the social server's GitLab proxy.
GitlabAccess command_access();

// The longest a command may spend talking to GitLab, all requests together.
inline constexpr std::chrono::seconds kCommandTimeLimit{30};

// The commands' common start: config.toml, GitLab access and the group's catalogue. The client
// returned has every request bounded by `deadline`. On failure the reason has been written to
// `err` as one line and none is returned.
struct CommandCatalogue {
    Config config;
    gitlab::GitlabClient client;
    std::vector<CatalogApp> apps;
};
std::optional<CommandCatalogue> load_command_catalogue(const GitlabAccess& access, std::FILE* err,
                                                       std::chrono::steady_clock::time_point deadline);

// Once `deadline` has passed: writes "{command} gave up after {} s: the GitLab server didn't
// answer in time" to `err` and returns true.
bool out_of_time(std::string_view command, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds limit, std::FILE* err);

// Loads config.toml itself; report lines go to `out`, failures before the per-app lines to `err`.
// Stops with a sentence on `err` once `limit` has passed.
void self_check(const GitlabAccess& access, std::FILE* out, std::FILE* err,
                std::chrono::milliseconds limit = kCommandTimeLimit);
// With command_access(), stdout and stderr.
void self_check();

} // namespace launcher
