#pragma once
// Build resolution: an app's published builds from its source (generic packages, the latest
// release's asset link, or the newest successful CI job's artifacts), the choice of the build for
// one machine, and GitLab's timestamps as seconds.
//
// Lookups block; they run on worker threads or on the main thread of a command, each with its
// own copy of the client.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "gitlab/client.hpp"
#include "gitlab/records.hpp"
#include "platform/platform.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace gitlab {

// What build resolution reads of an app's catalogue entry.
struct BuildSource {
    std::string project;              // full project path, group included
    std::string package;              // generic package name (source package)
    std::string ref = "main";         // branch of the CI job (source job)
    std::optional<std::string> asset; // text a build file's name must contain
    std::optional<std::string> job;   // CI job name (source job)
    Source source = Source::Package;
    bool operator==(const BuildSource&) const = default;
};

// The fields above taken from a catalogue entry (or anything with fields of those names).
template <class App>
BuildSource source_of(const App& app)
{
    return BuildSource{app.project, app.package, app.ref, app.asset, app.job, app.source};
}

// The builds of the app, newest first. Source package: at most one per (os, cpu); release and
// job: at most one. A failure of any request fails the whole lookup; a package whose version, or
// a file whose name, can't be used is skipped with a warning on stderr.
util::Result<std::vector<Build>> builds(const GitlabClient& client, const BuildSource& app);
template <class App>
util::Result<std::vector<Build>> builds(const GitlabClient& client, const App& app)
{
    return builds(client, source_of(app));
}

// The build to install on (os, cpu): the newest version that serves the machine, and within it
// the exact processor over Universal over (on ARM64 macOS and Windows) x64, then a file not
// ending in ".exe". None when nothing serves the machine.
std::optional<Build> pick_build(std::span<const Build> builds, platform::Os os, platform::Cpu cpu);

// The launcher's newest build for this machine (Linux, x64); none when there is no such build.
util::Result<std::optional<Build>> launcher_update(const GitlabClient& client, const BuildSource& launcher);
template <class App>
util::Result<std::optional<Build>> launcher_update(const GitlabClient& client, const App& launcher)
{
    return launcher_update(client, source_of(launcher));
}

struct PickedLink {
    Link link;
    platform::Os os;
    platform::Cpu cpu;
    bool operator==(const PickedLink&) const = default;
};
// The first asset link that is a build (or that contains the app's `asset` text).
std::optional<PickedLink> pick_release_link(std::span<const Link> links, const BuildSource& app);

// The platform of a package file: by its name's build form, or, with an `asset` text, only for
// names containing it (the stem-os-cpu form, else Linux x64). None: the file is not a build.
std::optional<platform::Target> package_file_target(std::string_view file_name, const std::optional<std::string>& asset);

// The generic-package download address of one file.
std::string package_file_url(const GitlabClient& client, std::string_view project, std::string_view package,
                             std::string_view version, std::string_view file_name);

// Adds the build one package file stands for to `builds`, unless the file names no platform of
// the app or a file met earlier (the newer upload) already stands for its platform. A file whose
// name can't be a file of its own is passed over with a warning; the others still count.
void add_package_file_build(std::vector<Build>& builds, const GitlabClient& client, const BuildSource& app,
                            std::string_view package, std::string_view version, PackageFile&& file,
                            std::optional<std::int64_t> date);

// A build's file name becomes the name of the downloaded file: it must be one plain path
// component. Fails with "{} isn't a usable file name" otherwise.
util::Status check_build_file_name(std::string_view file_name);

// An id that goes into an address (project, package name, package version) must not be empty,
// "." or "..": fails with "the {what} \"{id}\" can't be used in an address" otherwise.
util::Status check_address_id(std::string_view id, std::string_view what);

// GitLab's times ("2024-05-01T12:30:45.123Z", "2024-05-01 12:30:45+02:00") as seconds since
// 1970-01-01T00:00:00Z; a time without a zone is refused.
using util::parse_timestamp;

} // namespace gitlab
