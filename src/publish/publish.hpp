#pragma once
// The maintainers' terminal commands: `publish` uploads one build file as a file of a version of
// the app project's generic package; `release` makes a GitLab release that links to files
// published that way. The window's upload job shares the version, the naming and the release.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace account {
class GitlabAuth;
}
namespace gitlab {
class GitlabClient;
}
struct Config;

namespace publish {

// Arguments after the command word. Progress lines go to standard output, the installer note to
// standard error; a failure comes back for the caller to print as "error: …".
util::Status run_publish(const std::vector<std::string>& args);
util::Status run_release(const std::vector<std::string>& args);

// The UTC time as a version: YYYY.MM.DD-HHMMSS (0 before the epoch).
std::string today_version(std::time_t now);
std::string today_version();

// The project path of the current folder's git origin (ssh, scp-like or https).
util::Result<std::string> project_from_git_origin();
// The part of a git origin address that names the project: scheme, user, host and port go, then
// trailing "/" and ".git".
std::string project_from_origin_text(std::string text);
// The project as typed with --project, else the git origin's.
util::Result<std::string> project_or_origin(const std::optional<std::string>& typed);
// The part after the project's last "/".
std::string package_name(const std::string& project);

// GitLab access that may write: the personal token, else a saved publishing sign-in, else a
// browser sign-in with scope api (saved to publish-auth.json).
util::Result<std::shared_ptr<account::GitlabAuth>> sign_in_for_publishing(const Config& config);

// Tells the social feed of a new version; prints one line when it worked, never fails.
void announce_in_feed(const Config& config, const std::shared_ptr<account::GitlabAuth>& access,
                      const std::string& project, const std::string& version);

// The release of `version` ("v{version}") linking to the published files, with the notes. A
// failure is one sentence: the files stay published.
util::Status create_release_with_notes(const gitlab::GitlabClient& client, const std::string& project,
                                       const std::string& package, const std::string& ref,
                                       const std::string& version, const std::vector<std::string>& names,
                                       const std::string& notes);

// The message of a file that is not a build.
std::string not_a_build_message(const std::string& path);

} // namespace publish
