/*
 * Takes one build file from the command line to a GitLab project's generic package, then tells the
 * social feed. run_publish drives it: it scans the arguments, checks the file, settles the
 * platform, and works out the project and upload name before it loads the configuration and signs
 * in, so a mistyped command ends before a browser opens. The first failing step ends the run and
 * its error goes to the caller; only the feed announcement can fail without changing the outcome.
 * The helpers for project, package name and sign-in also serve the release command.
 */
#include "publish/publish.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "account/gitlab_auth.hpp"
#include "auth/oauth.hpp"
#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "install/nsis.hpp"
#include "records/state.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "social/client.hpp"
#include "social/feed.hpp"
#include "social/url.hpp"
#include "util/text.hpp"

namespace publish {

namespace {

// Serves both as the --help text on standard output and as the error when the file or an option's
// value is missing.
constexpr const char* kPublishUsage =
    "usage: ovra-launcher publish <file> [version] [--project group/name] [--os macos|windows|linux] "
    "[--arch x64|arm64|universal]";

// An option left out stays empty, which lets run_publish tell a typed choice from one it must work
// out. positional[0] is the file and positional[1] the version.
struct PublishArgs {
    std::optional<platform::Os> os;
    std::optional<platform::Cpu> cpu;
    std::optional<std::string> project;
    std::vector<std::string> positional;
    bool help = false;
};

util::Result<platform::Os> parse_os(const std::string& value)
{
    for (platform::Os os : {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux})
        if (util::ascii_iequals(value, platform::os_word(os))) return os;
    return util::failf("unknown --os {}: use macos, windows or linux", value);
}

// Lower-cases the word first, then folds common aliases together: "AMD64" and "x86_64" both give
// X64, "AArch64" gives Arm64.
util::Result<platform::Cpu> parse_cpu(const std::string& value)
{
    const std::string word = util::ascii_lower(value);
    if (word == "x64" || word == "amd64" || word == "x86_64") return platform::Cpu::X64;
    if (word == "arm64" || word == "aarch64") return platform::Cpu::Arm64;
    if (word == "universal") return platform::Cpu::Universal;
    return util::failf("unknown --arch {}: use x64, arm64 or universal", value);
}

// Goes through the words once, left to right. Options may stand before, between or after the
// positional words, and a repeated option keeps its last value.
util::Result<PublishArgs> scan_publish_args(const std::vector<std::string>& args)
{
    PublishArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends the scan at once, so what follows is not checked, but a bad value before it
        // has already failed: "--help --os beos" prints the usage, "--os beos --help" is an error.
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            return out;
        }
        const bool takes_value = arg == "--os" || arg == "--arch" || arg == "--project";
        if (!takes_value) {
            out.positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) return util::fail(kPublishUsage);
        // Moving i here consumes the value, so the next turn doesn't take it for a positional
        // word.
        const std::string& value = args[++i];
        if (arg == "--os") {
            auto os = parse_os(value);
            if (!os) return std::unexpected(std::move(os.error()));
            out.os = *os;
        } else if (arg == "--arch") {
            auto cpu = parse_cpu(value);
            if (!cpu) return std::unexpected(std::move(cpu.error()));
            out.cpu = *cpu;
        } else {
            out.project = value;
        }
    }
    return out;
}

// Universal builds are a macOS format, so that is the one CPU value tied to an OS; other pairs
// pass.
bool allowed(platform::Os os, platform::Cpu cpu)
{
    return os == platform::Os::MacOs || cpu != platform::Cpu::Universal;
}

// The installer test of an .exe: a plain program passes silently, an installer with an app
// archive passes with a note, one without is refused.
util::Status check_installer(const std::filesystem::path& path, const std::string& file_name)
{
    auto scan = install::find_nsis_app_archive(path);
    if (!scan) return std::unexpected(std::move(scan.error()));
    switch (scan->kind) {
    case install::NsisScan::Kind::NotInstaller:
        return {};
    case install::NsisScan::Kind::AppArchive:
        fmt::print(stderr,
                   "note: {} is an installer. The launcher installs the app inside it, but a .zip of the app folder "
                   "is the preferred Windows build (electron-builder: the `zip` target).\n",
                   file_name);
        return {};
    // Leaves the switch for the refusal below it, so a kind that no case handles is refused too.
    case install::NsisScan::Kind::NoAppArchive:
        break;
    }
    return util::failf("{} is an installer the launcher can't unpack, so it couldn't be installed. Publish a .zip of "
                       "the app folder instead.",
                       file_name);
}

// The access is taken by value: the client's token source gets its own share, and run_publish
// keeps one for the announcement after the upload.
gitlab::GitlabClient publishing_client(const Config& config, std::shared_ptr<account::GitlabAuth> access)
{
    return gitlab::GitlabClient(config.gitlab_url, account::token_source(std::move(access)));
}

} // namespace

std::string not_a_build_message(const std::string& path)
{
    return fmt::format("{} isn't a build the launcher can install (.dmg, .zip, .exe, .AppImage, .tar.gz)", path);
}

std::string today_version(std::time_t now)
{
    if (now < 0) now = 0;
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. A time of 0 gives
    // "1970.01.01-000000"; the zero padding keeps versions in time order when compared as text.
    return fmt::format("{}.{:02}.{:02}-{:02}{:02}{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                       utc.tm_min, utc.tm_sec);
}

std::string today_version() { return today_version(std::time(nullptr)); }

std::string project_from_origin_text(std::string text)
{
    std::string rest(util::trim(text));
    // The scheme is looked for first because "://" holds a colon that the branch below would cut
    // at. With the scheme gone, host:2222/group/app.git/ is cut after its first "/", which takes
    // the port along and leaves group/app.git/.
    if (auto scheme = rest.find("://"); scheme != std::string::npos) {
        rest.erase(0, scheme + 3);
        if (auto slash = rest.find('/'); slash != std::string::npos) rest.erase(0, slash + 1);
    } else if (auto colon = rest.find(':'); colon != std::string::npos) {
        // The scp-like form: host:group/app.git becomes group/app.git. Text with neither mark
        // keeps its full length.
        rest.erase(0, colon + 1);
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    while (rest.size() >= 4 && rest.compare(rest.size() - 4, 4, ".git") == 0) rest.erase(rest.size() - 4);
    // Slashes went before the suffix, since "group/app.git/" doesn't end in ".git" until its slash
    // is gone; the result is "group/app".
    return rest;
}

util::Result<std::string> project_from_git_origin()
{
    // Git's own error text is discarded, so the message below, which names the way out, is what
    // the user sees when git exits with a failure.
    auto run = platform::command("git").arg("remote").arg("get-url").arg("origin").stdin_null().stderr_null().output();
    if (!run) return std::unexpected(std::move(run.error()));
    if (run->status != 0) return util::fail("not in a git repo with an `origin` remote; pass --project group/name");
    return project_from_origin_text(util::to_valid_utf8(run->out));
}

// A typed project is returned as it stands and git isn't run, so --project works outside a repo.
util::Result<std::string> project_or_origin(const std::optional<std::string>& typed)
{
    if (typed) return *typed;
    return project_from_git_origin();
}

// "group/tools/app" gives "app"; a project without "/" is its own package name.
std::string package_name(const std::string& project)
{
    const auto slash = project.rfind('/');
    return slash == std::string::npos ? project : project.substr(slash + 1);
}

util::Result<std::shared_ptr<account::GitlabAuth>> sign_in_for_publishing(const Config& config)
{
    // A configured token wins before the OAuth app is looked at, so publishing with a token works
    // with no app configured.
    if (auto token = config.token()) return account::GitlabAuth::token(*token);
    const auto app = config.oauth_app();
    if (!app) return util::fail("no OAuth app configured; set GITLAB_TOKEN instead");
    // The same env goes to both look-ups and to finish_sign_in, so the session is read back from
    // the place the sign-in was given.
    const auth::Env env{launcher::data_dir()};
    if (auto saved = account::GitlabAuth::saved(*app, true, env)) return saved;

    auto pending = auth::start_sign_in(*app, true, env.redirect);
    if (!pending) return std::unexpected(std::move(pending.error()));
    fmt::print("Approve publishing access in your browser (one time)…\n");
    // The prompt must leave the output buffer before the wait for the browser, or the user may not
    // see what to approve.
    std::fflush(stdout);
    platform::open_external(pending->url);
    // finish_sign_in takes a cancel flag; this one is const and stays false, so nothing here
    // cancels the wait.
    const std::atomic<bool> cancel{false};
    if (auto done = auth::finish_sign_in(std::move(*pending), cancel, env); !done)
        return std::unexpected(std::move(done.error()));
    // The access handed out is read back from the saved session, the same way a later run gets it.
    if (auto saved = account::GitlabAuth::saved(*app, true, env)) return saved;
    return util::fail("sign-in didn't save a session");
}

void announce_in_feed(const Config& config, const std::shared_ptr<account::GitlabAuth>& access,
                      const std::string& project, const std::string& version)
{
    if (config.social_url.empty() || !social::is_secure_url(config.social_url)) return;
    std::string app = project;
    // The "/" in the prefix keeps similar group names apart: with group "acme", "acme/app" becomes
    // "app", while "acme-labs/app" stays whole.
    const std::string prefix = config.group + "/";
    if (app.starts_with(prefix)) app.erase(0, prefix.size());
    // Stays empty when there is no access or no token can be had; the post is still tried.
    std::optional<std::string> token;
    if (access) {
        if (auto current = access->access_token()) token = std::move(*current);
    }
    const social::SocialClient client(config.social_url, [token] { return token; });
    if (client.post_published_event(app, version)) fmt::print("Friends will see it in their activity feed.\n");
}

util::Status run_publish(const std::vector<std::string>& args)
{
    auto scanned = scan_publish_args(args);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    if (scanned->help) {
        fmt::print("{}\n", kPublishUsage);
        return {};
    }
    if (scanned->positional.empty()) return util::fail(kPublishUsage);

    const std::string& typed = scanned->positional[0];
    const std::filesystem::path path(typed);
    const std::string file_name = util::to_valid_utf8(path.filename().string());
    const auto suffix = platform::build_suffix(file_name);
    // The name is judged before the disk is touched, so a wrong file type is reported even when
    // the path is missing.
    if (!suffix) return util::fail(not_a_build_message(typed));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return util::failf("{} doesn't exist", typed);
    if (util::ascii_iequals(*suffix, ".exe")) {
        if (auto checked = check_installer(path, file_name); !checked) return checked;
    }

    // OS and CPU are settled separately, each from the option, then the file's contents, then its
    // name, then this machine. For a file sniffed as Windows x64, "--arch arm64" changes the CPU
    // alone and gives Windows arm64.
    const platform::Sniffed sniffed = platform::sniff_build(path);
    const platform::Target named = platform::classify_build(file_name).value_or(platform::this_machine);
    const platform::Os os = scanned->os ? *scanned->os : sniffed.os.value_or(named.os);
    const platform::Cpu cpu = scanned->cpu ? *scanned->cpu : sniffed.cpu.value_or(named.cpu);
    // Tested on the final pair, because its halves can come from different sources: "--os linux"
    // on a file sniffed as universal is refused here.
    if (!allowed(os, cpu))
        return util::failf("{} builds can't be {}", platform::os_label(os), platform::cpu_label(cpu));

    const std::string version = scanned->positional.size() > 1 ? scanned->positional[1] : today_version();
    auto chosen = project_or_origin(scanned->project);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    const std::string project = std::move(*chosen);
    const std::string package = package_name(project);
    // The uploaded name is built from package, platform and suffix; the rest of the local file
    // name is not passed on.
    const std::string upload = platform::asset_file_name(package, os, cpu, *suffix);

    auto config = Config::load();
    if (!config) return std::unexpected(std::move(config.error()));
    auto access = sign_in_for_publishing(*config);
    if (!access) return std::unexpected(std::move(access.error()));
    const gitlab::GitlabClient client = publishing_client(*config, *access);

    // The size is used for the progress line alone, where 5242880 bytes print as "5.0 MB".
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(util::Error(ec.message()));
    fmt::print("Publishing {} ({:.1f} MB, {}) as {} in {} {} to {}…\n", typed, static_cast<double>(size) / 1048576.0,
               platform::target_label(os, cpu), upload, package, version, project);
    std::fflush(stdout);
    // A failed upload returns here, so the feed never hears of a version that didn't arrive.
    if (auto sent = client.upload_package(project, package, version, path, upload, {}); !sent) return sent;
    fmt::print("Done. Ovra Launcher will offer {} as the update.\n", version);
    std::fflush(stdout);
    announce_in_feed(*config, *access, project, version);
    return {};
}

} // namespace publish
