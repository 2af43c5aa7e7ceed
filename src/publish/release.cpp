/*
 * Parses the release command and asks GitLab for a release that links to files already published
 * in the project's package. run_release checks the arguments and reads the notes, then finds the
 * project, loads the configuration and signs in through the helpers it shares with publish, and
 * ends in one create_release call. create_release_with_notes makes the same call for a caller that
 * already has a client, and words a failure for files that are already up. Nothing here uploads a
 * file.
 */
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "account/gitlab_auth.hpp"
#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "publish/publish.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace publish {

namespace {

constexpr const char* kReleaseUsage =
    "usage: ovra-launcher release <version> <published file>... [--project group/name] [--ref main] "
    "[--notes notes.md]";

// positional[0] is the version and the words after it are the published files' names. ref keeps
// "main" unless --ref is given.
struct ReleaseArgs {
    std::string ref = "main";
    std::optional<std::string> project;
    std::optional<std::string> notes; // trimmed; none when the file held only white space
    std::vector<std::string> positional;
};

// Notes written by hand for one release: far below this.
util::Result<std::string> read_text(const std::string& path) { return util::read_file(path, 4'000'000); }

util::Result<ReleaseArgs> scan_release_args(const std::vector<std::string>& args)
{
    ReleaseArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--ref" && arg != "--project" && arg != "--notes") {
            out.positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) return util::fail(kReleaseUsage);
        const std::string& value = args[++i];
        if (arg == "--ref") {
            out.ref = value;
        } else if (arg == "--project") {
            out.project = value;
        } else {
            // The notes are read during the scan, so an unreadable file stops the command before
            // any sign-in or request.
            auto text = read_text(value);
            if (!text) return std::unexpected(std::move(text.error()).context(fmt::format("reading release notes {}", value)));
            const std::string trimmed(util::trim(util::to_valid_utf8(*text)));
            // The reset matters when --notes is repeated: a later blank file clears the text of an
            // earlier one.
            if (trimmed.empty()) out.notes.reset();
            else out.notes = trimmed;
        }
    }
    return out;
}

} // namespace

util::Status create_release_with_notes(const gitlab::GitlabClient& client, const std::string& project,
                                       const std::string& package, const std::string& ref,
                                       const std::string& version, const std::vector<std::string>& names,
                                       const std::string& notes)
{
    // The "v" belongs to the tag alone. For version "1.2" the tag is "v1.2", while the package
    // files are still looked up under "1.2".
    auto made = client.create_release(project, "v" + version, ref, package, version, names, notes);
    if (made) return {};
    return util::failf("{} is published, but its release with the notes isn't: {}", version,
                       made.error().to_string());
}

util::Status run_release(const std::vector<std::string>& args)
{
    auto scanned = scan_release_args(args);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    // One version and at least one file are required, so a release without downloads is refused.
    if (scanned->positional.size() < 2) return util::fail(kReleaseUsage);
    const std::string version = scanned->positional[0];
    const std::vector<std::string> files(scanned->positional.begin() + 1, scanned->positional.end());

    auto chosen = project_or_origin(scanned->project);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    const std::string project = std::move(*chosen);
    const std::string package = package_name(project);

    auto config = Config::load();
    if (!config) return std::unexpected(std::move(config.error()));
    auto access = sign_in_for_publishing(*config);
    if (!access) return std::unexpected(std::move(access.error()));
    const gitlab::GitlabClient client(config->gitlab_url, account::token_source(*access));

    const std::string tag = "v" + version;
    // Notes go on as an optional, so a release without them is told apart from one with text. The
    // error is returned unchanged, without the "is published" wording of
    // create_release_with_notes.
    if (auto made = client.create_release(project, tag, scanned->ref, package, version, files, scanned->notes); !made)
        return made;
    // The count is that of the names typed: "release 1.2 a.dmg b.zip" reports 2 downloads.
    fmt::print("Released {} of {} with {} downloads{}.\n", tag, project, files.size(),
               scanned->notes ? " and release notes" : "");
    return {};
}

} // namespace publish
