/*
 * Finds, creates, reads and completes the launcher's TOML config. Config::load makes sure that a
 * file exists and hands its text to Config::parse, which runs the TOML parser and then read_config
 * with its helpers. Each helper returns either a value or a TomlFault with its place in the
 * document, and the first fault ends the reading; located turns it into a message that shows the
 * line. Environment variables and built-in defaults fill in what the file leaves out, after which
 * addresses and the install folder are brought into one form. token and oauth_app apply their own
 * fallbacks when they are called.
 */
#include "config/config.hpp"

#include <charconv>

#include <toml++/toml.h>

#include "platform/folders.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace config {

std::filesystem::path config_path()
{
    // This variable names the file itself, not a folder, so nothing is appended to it.
    if (auto value = std::getenv("OVRA_LAUNCHER_CONFIG")) return std::filesystem::path(value);
    std::filesystem::path home_config;
    if (auto xdg = platform::xdg_dir("XDG_CONFIG_HOME"))
        home_config = *xdg;
    else if (auto home = platform::home_dir())
        home_config = *home / ".config";
    else
        home_config = ".";
    return home_config / "ovra-launcher" / "config.toml";
}

// read_config calls this only when the file has no gitlab_url, so the file wins over the variable.
// An empty variable counts as unset.
std::string gitlab_url()
{
    if (auto env = util::env_nonempty("GITLAB_URL")) return *env;
    return std::string(default_gitlab_server);
}

// A relative path is resolved against the working folder of the moment: from /srv/work, "../apps"
// becomes /srv/apps. If that folder cannot be determined, the path comes back unchanged.
std::filesystem::path absolute_path(const std::filesystem::path& path)
{
    if (path.is_absolute()) return path;
    std::error_code ec;
    auto resolved = std::filesystem::absolute(path, ec);
    return ec ? path : resolved.lexically_normal();
}

std::filesystem::path install_dir(const Config& config)
{
    if (config.install_dir) return absolute_path(*config.install_dir);
    std::filesystem::path data_home;
    if (auto xdg = platform::xdg_dir("XDG_DATA_HOME"))
        data_home = *xdg;
    else if (auto home = platform::home_dir())
        data_home = *home / ".local/share";
    else
        data_home = std::filesystem::path(".") / ".local/share";
    // Needed for the last fallback above, which starts at "." and would otherwise change its
    // meaning with the working folder.
    return absolute_path(data_home / "ovra" / "apps");
}

std::string normalise_gitlab_url(std::string url)
{
    while (url.ends_with('/')) url.pop_back();
    // The slashes have to go first, or "host/api/v4/" would not end in this suffix. The 7
    // characters cut are its length, which leaves "host".
    if (url.ends_with("/api/v4")) url.resize(url.size() - 7);
    return url;
}

// Each line is blank or a comment, so the text reads as an empty document and the built-in
// defaults stay in force until the user uncomments something. The server addresses come from the
// same constants the code falls back on, which keeps the two in step.
std::string default_text()
{
    std::string gitlab(default_gitlab_server), social(default_social_server);
    std::string lines[] = {
        "# Ovra Launcher config. Everything here is optional: by default every",
        "# project in the GitLab group shows up in the library.",
        "",
        "# gitlab_url = \"" + gitlab + "\"   # or GITLAB_URL env var",
        "# group = \"ovra\"",
        "# launcher_project = \"ovra/ovra-launcher\"   # self-updates come from here",
        "",
        "# Sign-in: OAuth via the \"Sign in with GitLab\" button, or a personal access",
        "# token with `read_api` (or GITLAB_TOKEN).",
        "# oauth_client_id = \"...\"",
        "# oauth_client_secret = \"...\"   # only if the OAuth app is marked confidential",
        "# token = \"glpat-...\"",
        "",
        "# install_dir = \"/Applications\"   # default: ~/.local/share/ovra/apps",
        "",
        "# Friends, profiles, play time, lobbies and leaderboards come from Ovra Server at",
        "# " + social + " by default (or OVRA_SOCIAL_URL). The launcher still works",
        "# fully when it's unreachable. Point it at another server, or set \"\" to turn the",
        "# social features off entirely:",
        "# social_url = \"" + social + "\"",
        "# social_url = \"\"",
        "",
        "# Per-app overrides, keyed by project path within the group.",
        "#",
        "# [[app]]",
        "# id = \"old-prototype\"",
        "# hidden = true",
        "#",
        "# [[app]]",
        "# id = \"skyline-drift\"",
        "# source = \"job\"        # package (default) | release | job",
        "# job = \"build-macos\"",
        "# ref = \"main\"",
        "#",
        "# source = \"package\": newest upload to the project's generic package",
        "#   registry under `package` (default: the app's id).",
        "# source = \"release\": the latest GitLab Release's .dmg/.zip asset link.",
        "# source = \"job\": artifacts of the newest successful `job` on `ref`.",
        "# `asset` = substring the file name must contain, to pick between several.",
    };
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace config

// read_source compares against these words, so changing one changes what a config file may say.
std::string_view source_word(Source source)
{
    switch (source) {
    case Source::Package: return "package";
    case Source::Release: return "release";
    case Source::Job: return "job";
    }
    return "package";
}

namespace {

// A reading failure with the place in the document it concerns.
struct TomlFault {
    std::string reason;
    toml::source_region where{};
};

// Names a value for an "invalid type" message: scalars with their content, tables and arrays by
// kind only.
std::string describe(const toml::node& node)
{
    if (auto s = node.as_string()) {
        std::string out = "string \"";
        for (char c : s->get()) {
            // Quotes and backslashes are escaped so that the end of the quoted value stays clear
            // in the message.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    if (auto i = node.as_integer()) return fmt::format("integer `{}`", i->get());
    if (auto f = node.as_floating_point()) {
        double v = f->get();
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        std::string text(buffer, end);
        // to_chars writes 3.0 as "3", which would look like an integer in the message, so ".0" is
        // added. The n in the set leaves "inf" and "nan" alone, and the e leaves exponents alone.
        if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
        return fmt::format("floating point `{}`", text);
    }
    if (auto b = node.as_boolean()) return fmt::format("boolean `{}`", b->get() ? "true" : "false");
    if (node.is_table()) return "map";
    if (node.is_array()) return "sequence";
    // Dates, times and date-times are the kinds of TOML value left at this point.
    return "datetime";
}

TomlFault invalid_type(const toml::node& node, std::string_view expected)
{
    // The place is that of the value, so the marker in the message points at what has to change.
    return {fmt::format("invalid type: {}, expected {}", describe(node), expected), node.source()};
}

std::expected<std::string, TomlFault> read_text(const toml::node& node)
{
    if (auto s = node.as_string()) return s->get();
    return std::unexpected(invalid_type(node, "a string"));
}

std::expected<Source, TomlFault> read_source(const toml::node& node)
{
    auto variant = [&](std::string_view word) -> std::expected<Source, TomlFault> {
        // A new source has to be added to this list and to the message below as well as to
        // source_word; otherwise it is refused as unknown.
        for (Source s : {Source::Package, Source::Release, Source::Job})
            if (source_word(s) == word) return s;
        return std::unexpected(TomlFault{
            fmt::format("unknown variant `{}`, expected one of `package`, `release`, `job`", word), node.source()});
    };
    if (auto s = node.as_string()) return variant(s->get());
    if (auto t = node.as_table()) {
        // The one-key table form (`source = { job = {} }`) names the variant by its key.
        if (t->size() != 1)
            return std::unexpected(TomlFault{
                fmt::format("wanted exactly 1 element, found {} elements", t->size()), node.source()});
        // Only the key counts; the value behind it is not looked at.
        return variant(t->begin()->first.str());
    }
    return std::unexpected(TomlFault{"wanted string or table", node.source()});
}

using Read = std::expected<void, TomlFault>;

// A missing key leaves out as it was. A value of another type is a fault and does not count as
// missing.
Read read_optional_text(const toml::table& table, std::string_view key, std::optional<std::string>& out)
{
    if (auto node = table.get(key)) {
        auto text = read_text(*node);
        if (!text) return std::unexpected(text.error());
        out = std::move(*text);
    }
    return {};
}

std::expected<AppOverride, TomlFault> read_app_table(const toml::table& table)
{
    AppOverride app;
    if (auto node = table.get("id")) {
        auto id = read_text(*node);
        if (!id) return std::unexpected(id.error());
        app.id = std::move(*id);
    }
    // serde checks fields as they come and reports the missing one at the end; the order of
    // checks here follows the record's field order, which gives the same first error.
    for (auto [key, slot] : {std::pair{"name", &app.name}, std::pair{"description", &app.description},
                             std::pair{"project", &app.project}}) {
        // slot points at a member of app, so the text goes straight into the record and the same
        // loop body serves each key.
        if (auto r = read_optional_text(table, key, *slot); !r) return std::unexpected(r.error());
    }
    if (auto node = table.get("source")) {
        auto source = read_source(*node);
        if (!source) return std::unexpected(source.error());
        app.source = *source;
    }
    for (auto [key, slot] : {std::pair{"package", &app.package}, std::pair{"asset", &app.asset},
                             std::pair{"job", &app.job}, std::pair{"ref", &app.ref}}) {
        if (auto r = read_optional_text(table, key, *slot); !r) return std::unexpected(r.error());
    }
    if (auto node = table.get("hidden")) {
        auto b = node->as_boolean();
        if (!b) return std::unexpected(invalid_type(*node, "a boolean"));
        app.hidden = b->get();
    }
    // Checked last, so a table with `hidden = 1` and no id is reported for hidden. Keys that are
    // not asked for anywhere above raise no fault.
    if (!table.contains("id")) return std::unexpected(TomlFault{"missing field `id`", table.source()});
    return app;
}

// The array form holds the values in field order; `hidden` may be left off.
std::expected<AppOverride, TomlFault> read_app_array(const toml::array& array)
{
    constexpr std::size_t fields = 10;
    // Nine or ten values pass. TOML has no null, so this form cannot leave out a text in the
    // middle: each one must be given as a string, if only an empty one.
    if (array.size() < fields - 1)
        return std::unexpected(TomlFault{
            fmt::format("invalid length {}, expected struct AppOverride with {} elements", array.size(), fields),
            array.source()});
    if (array.size() > fields)
        return std::unexpected(TomlFault{
            fmt::format("invalid length {}, expected fewer elements in array", array.size()), array.source()});
    AppOverride app;
    // The first place is null because id is a plain string and not an optional; the loop treats
    // index 0 separately and never follows that pointer.
    std::optional<std::string>* texts[] = {nullptr, &app.name, &app.description, &app.project};
    for (std::size_t i = 0; i < 4; ++i) {
        auto text = read_text(*array.get(i));
        if (!text) return std::unexpected(text.error());
        if (i == 0)
            app.id = std::move(*text);
        else
            *texts[i] = std::move(*text);
    }
    auto source = read_source(*array.get(4));
    if (!source) return std::unexpected(source.error());
    app.source = *source;
    std::optional<std::string>* rest[] = {&app.package, &app.asset, &app.job, &app.ref};
    for (std::size_t i = 0; i < 4; ++i) {
        // Positions 5 to 8 follow the source at 4. The length check above guarantees that they
        // exist, so the pointer from get can be followed without a test.
        auto text = read_text(*array.get(5 + i));
        if (!text) return std::unexpected(text.error());
        *rest[i] = std::move(*text);
    }
    if (array.size() == fields) {
        auto node = array.get(9);
        auto b = node->as_boolean();
        if (!b) return std::unexpected(invalid_type(*node, "a boolean"));
        app.hidden = b->get();
    }
    return app;
}

// Reads the values as written, apart from defaults for missing keys; Config::parse tidies them
// afterwards. The order of the reads decides which fault is reported when there are several.
std::expected<Config, TomlFault> read_config(const toml::table& doc)
{
    Config config;
    std::optional<std::string> gitlab_url, group, launcher_project, social_url;
    for (auto [key, slot] : {std::pair{"gitlab_url", &gitlab_url}, std::pair{"group", &group},
                             std::pair{"launcher_project", &launcher_project},
                             std::pair{"token", &config.file_token},
                             std::pair{"oauth_client_id", &config.oauth_client_id},
                             std::pair{"oauth_client_secret", &config.oauth_client_secret}}) {
        if (auto r = read_optional_text(doc, key, *slot); !r) return std::unexpected(r.error());
    }
    if (auto node = doc.get("install_dir")) {
        auto s = node->as_string();
        if (!s) return std::unexpected(invalid_type(*node, "path string"));
        config.install_dir = std::filesystem::path(s->get());
    }
    if (auto r = read_optional_text(doc, "social_url", social_url); !r) return std::unexpected(r.error());
    if (auto node = doc.get("app")) {
        // `[[app]]` makes an array of tables. A single `[app]` makes a table and is refused here.
        auto array = node->as_array();
        if (!array) return std::unexpected(invalid_type(*node, "a sequence"));
        for (const auto& element : *array) {
            std::expected<AppOverride, TomlFault> app;
            // The kind is decided for each element, so an inline array may mix the table form and
            // the array form.
            if (auto t = element.as_table())
                app = read_app_table(*t);
            else if (auto a = element.as_array())
                app = read_app_array(*a);
            else
                app = std::unexpected(invalid_type(element, "struct AppOverride"));
            if (!app) return std::unexpected(app.error());
            config.app.push_back(std::move(*app));
        }
    }
    // The name before :: is looked up among namespaces and types only, so config:: means the
    // namespace although a local variable has the same name.
    config.gitlab_url = gitlab_url ? *gitlab_url : config::gitlab_url();
    // Without the key, the value that Config starts with stays.
    if (group) config.group = *group;
    if (launcher_project) config.launcher_project = *launcher_project;
    // An empty string in the file is a value and is kept, which turns the social features off;
    // only a missing key brings in the default server.
    config.social_url = social_url.value_or(std::string(config::default_social_server));
    return config;
}

// The parser's own words for a few faults, in the wording the rest of the reading uses.
std::string parser_reason(std::string_view description)
{
    // These tests look for parts of the library's own messages. If its wording changes, nothing
    // breaks: the description is passed on as it is.
    if (description.find("cannot redefine") != std::string_view::npos) return "duplicate key";
    if (description.find("not representable") != std::string_view::npos) return "integer number overflowed";
    if (description.find("floating-point") != std::string_view::npos &&
        description.find("could not be interpreted") != std::string_view::npos)
        return "floating-point number overflowed";
    return std::string(description);
}

// "TOML parse error at line L, column C", the line with a marker under the place, then the reason.
std::string located(std::string_view text, const toml::source_region& where, const std::string& reason)
{
    std::size_t line_no = where.begin.line;
    std::size_t column = where.begin.column;
    if (line_no == 0) return reason;
    // Walks to the start of the wanted line, counting from 1. If the text has fewer lines, start
    // ends at its size and the line shown is empty.
    std::size_t start = 0;
    for (std::size_t l = 1; l < line_no && start < text.size(); ++l) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            start = text.size();
            break;
        }
        start = nl + 1;
    }
    auto end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // With Windows line ends, the carriage return would otherwise end up inside the message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // One caret is the minimum, also for a region that runs over several lines, since only its
    // first line is shown.
    std::size_t width = 1;
    if (where.end.line == where.begin.line && where.end.column > where.begin.column)
        width = where.end.column - where.begin.column;
    std::string gutter(std::to_string(line_no).size(), ' ');
    std::string marker(column > 0 ? column - 1 : 0, ' ');
    marker += std::string(width, '^');
    return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}\n{}", line_no, column, gutter,
                       line_no, line, gutter, marker, reason);
}

} // namespace

util::Result<Config> Config::parse(std::string_view text, const std::string& path)
{
    // The parser throws while read_config returns its faults. Both end up in this one value, so
    // the line, the marker and the path are added in a single place.
    std::expected<Config, TomlFault> read;
    try {
        toml::table doc = toml::parse(text, std::string_view(path));
        read = read_config(doc);
    } catch (const toml::parse_error& e) {
        read = std::unexpected(TomlFault{parser_reason(e.description()), e.source()});
    }
    if (!read)
        return std::unexpected(
            util::Error(located(text, read.error().where, read.error().reason)).context(fmt::format("parsing {}", path)));

    Config config = std::move(*read);
    // Done after read_config has filled in the fallback, so an address from GITLAB_URL is
    // normalised like one from the file.
    config.gitlab_url = config::normalise_gitlab_url(std::move(config.gitlab_url));
    // Games are started from inside their own folder, so every path recorded from here on must
    // not depend on the working folder: a relative install folder is taken from it once, now.
    if (config.install_dir) config.install_dir = config::absolute_path(*config.install_dir);
    // OVRA_SOCIAL_URL wins even when empty: that is how social features are switched off.
    if (auto env = util::env_text("OVRA_SOCIAL_URL")) config.social_url = *env;
    // Whitespace goes first, because a space after the last slash would hide that slash from the
    // loop. An empty value passes through unchanged.
    std::string social(util::trim(config.social_url));
    while (social.ends_with('/')) social.pop_back();
    config.social_url = std::move(social);
    return config;
}

namespace {

// A hand-written file: even thousands of [[app]] tables stay far below this.
constexpr std::uint64_t max_file_bytes = 1'000'000;

} // namespace

util::Result<Config> Config::load()
{
    auto path = config::config_path();
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (ec) {
        // A bare file name has no parent and needs no folder. Folders that already exist are no
        // error for create_directories.
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path(), ec);
            if (ec) return std::unexpected(util::error_from(ec));
        }
        if (auto written = util::write_file(path, config::default_text()); !written)
            return std::unexpected(written.error());
    }
    // A file that was just created is read back the same way as one written by hand, so both take
    // the same path through parse.
    auto bytes = util::read_file(path, max_file_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    if (!util::is_valid_utf8(*bytes)) return util::fail("stream did not contain valid UTF-8");
    return parse(*bytes, path.string());
}

std::optional<std::string> Config::token() const
{
    if (file_token) {
        // An empty token in the file is a choice to have none: it also keeps GITLAB_TOKEN from
        // being used. The variable is consulted only when the key is missing.
        if (file_token->empty()) return std::nullopt;
        return file_token;
    }
    return util::env_nonempty("GITLAB_TOKEN");
}

std::optional<OAuthApp> Config::oauth_app() const
{
    // A client id in the file replaces the built-in one even when it is empty, and an empty id
    // means that there is no app to sign in with.
    std::string id = oauth_client_id ? *oauth_client_id : std::string(config::default_oauth_client_id);
    if (id.empty()) return std::nullopt;
    OAuthApp app{gitlab_url, std::move(id), std::nullopt};
    // An empty secret is treated as absent, so the token request does not send an empty
    // client_secret.
    if (oauth_client_secret && !oauth_client_secret->empty()) app.client_secret = *oauth_client_secret;
    return app;
}
