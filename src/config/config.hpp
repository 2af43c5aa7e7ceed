#pragma once
// config.toml: the optional configuration file, completed by the environment. Every key has
// a default, so a missing or empty file gives a working launcher.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace config {

// Settings built into the program; config.toml and the environment override them.
inline constexpr std::string_view default_gitlab_server = "https://gitlab.ovra.gg";
inline constexpr std::string_view default_social_server = "https://server.ovra.gg";
// The public id of the launcher's GitLab OAuth application (PKCE, no secret).
inline constexpr std::string_view default_oauth_client_id =
    "5c1e0a8b3f2d49e6a7b8c9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4";

} // namespace config

// Where an app's builds come from.
enum class Source { Package, Release, Job };

std::string_view source_word(Source source);

// One [[app]] table.
struct AppOverride {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> project;
    std::optional<Source> source;
    std::optional<std::string> package;
    std::optional<std::string> asset;
    std::optional<std::string> job;
    std::optional<std::string> ref;
    bool hidden = false;

    bool operator==(const AppOverride&) const = default;
};

// The GitLab OAuth application browser sign-in uses.
struct OAuthApp {
    std::string gitlab_url;
    std::string client_id;                   // never empty
    std::optional<std::string> client_secret; // never empty when present

    bool operator==(const OAuthApp&) const = default;
};

struct Config {
    std::string gitlab_url;                                // normalised: no trailing "/" or "/api/v4"
    std::string group = "ovra";
    std::string launcher_project = "ovra/ovra-launcher";
    std::optional<std::string> file_token;                 // the `token` key as written in the file
    std::optional<std::string> oauth_client_id;
    std::optional<std::string> oauth_client_secret;
    std::optional<std::filesystem::path> install_dir;      // absolute once read
    std::string social_url;                                // resolved with the environment; "" = social off
    std::vector<AppOverride> app;

    // Reads config.toml (creating it with the default text when missing) and the environment.
    static util::Result<Config> load();
    // Reads a document without touching the file system or the environment for the file's keys;
    // `path` only names the file in errors. Normalising and the environment still apply.
    static util::Result<Config> parse(std::string_view text, const std::string& path);

    // The personal GitLab token: the file's `token` (empty = none, no fallback), else GITLAB_TOKEN.
    std::optional<std::string> token() const;
    // None when the file's oauth_client_id is empty (browser sign-in off).
    std::optional<OAuthApp> oauth_app() const;
};

namespace config {

std::filesystem::path config_path();
// GITLAB_URL when set and not empty, else the built-in server.
std::string gitlab_url();
// Always absolute: a relative folder is taken from the working folder.
std::filesystem::path install_dir(const Config& config);
// `path` when absolute, else the working folder joined with it, normalised.
std::filesystem::path absolute_path(const std::filesystem::path& path);
// The commented text written to a missing config.toml (39 lines).
std::string default_text();
// Removes trailing "/" and then one final "/api/v4".
std::string normalise_gitlab_url(std::string url);

} // namespace config
