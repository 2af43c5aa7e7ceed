// [SECTION] index
//  - choosing a build and a release link
//  - the three sources: package, release, job
#include "gitlab/builds.hpp"

#include <algorithm>
#include <limits>

#include "gitlab/notes_records.hpp"
#include "install/names.hpp"
#include "util/text.hpp"

namespace gitlab {

using platform::Cpu;
using platform::Os;
using platform::Target;

namespace {

// 0: the wanted processor; 1: Universal; 2: x64 standing in for ARM64 on macOS and Windows
// (both run x64 programs); none: the build does not serve the machine.
std::optional<int> cpu_rank(Cpu build, Os os, Cpu cpu)
{
    if (build == cpu) return 0;
    if (build == Cpu::Universal) return 1;
    // Linux is left out, so an ARM64 Linux machine gets no x64 build.
    if (cpu == Cpu::Arm64 && (os == Os::MacOs || os == Os::Windows) && build == Cpu::X64) return 2;
    return std::nullopt;
}

// Tells whether a build may fix the version that pick_build then stays with. On ARM64 macOS and
// Windows any build for the system will do, as x64 builds run there too; elsewhere it must be for
// the machine's own processor or universal.
bool is_anchor(const Build& b, Os os, Cpu cpu)
{
    if (b.os != os) return false;
    if (cpu != Cpu::Arm64) return b.cpu == cpu || b.cpu == Cpu::Universal;
    if (os == Os::Linux) return b.cpu == Cpu::Arm64 || b.cpu == Cpu::Universal;
    return true;
}

bool ends_in_exe(const Build& b) { return util::ascii_iends_with(b.file_name, ".exe"); }

bool has_os(const std::vector<Build>& list, Os os)
{
    return std::any_of(list.begin(), list.end(), [&](const Build& b) { return b.os == os; });
}

// One package listing page: kept for the whole listing's first_published.
constexpr int kPackagesPerPage = 20;

// Goes through the listing page by page and keeps the first build found for each system and
// processor, so the result can mix versions: if the first package has only a Linux file, a later
// one can supply Windows. A failed request fails the whole call, while an unusable version or file
// name only skips that item with a warning.
util::Result<std::vector<Build>> package_builds(const GitlabClient& client, const BuildSource& app)
{
    if (auto ok = check_address_id(app.package, "package name"); !ok) return std::unexpected(std::move(ok.error()));
    std::string url = client.packages_url(app.project, app.package, kPackagesPerPage);

    std::vector<Build> result;
    std::optional<std::int64_t> earliest;
    // Only a listing read to its end knows when the app was first published: one page of fewer
    // than a full page, or the last of several pages.
    bool whole_history = false;
    for (int page = 1;; ++page) {
        auto reply = client.get(url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        // An empty reply stands for 404. It is an error here, whereas release_builds takes it to
        // mean that there is no release yet.
        if (!*reply) return util::failf("GET {}: 404 Not Found", url);
        auto next = client.next_page(**reply, url);
        if (!next) return std::unexpected(std::move(next.error()));
        auto listed = GitlabClient::read_json(**reply, capped_list(package_reader()));
        if (!listed) return std::unexpected(std::move(listed.error()));
        // A single page of 19 packages, or a last page 2, counts as the whole history. A single
        // full page of 20 does not, even when no next page is named.
        if (!*next) whole_history = page > 1 || listed->size() < static_cast<std::size_t>(kPackagesPerPage);

        bool complete = false;
        for (auto& package : *listed) {
            // Packages with other names in the listing add neither builds nor dates.
            if (package.name != app.package) continue;
            const auto date = package.created_at ? parse_timestamp(*package.created_at) : std::nullopt;
            // Done before the checks below, so a package that ends up giving no build still counts
            // for the earliest date.
            if (date && (!earliest || *date < *earliest)) earliest = date;
            if (complete) continue; // still counted for first_published
            if (auto ok = check_address_id(package.version, "package version"); !ok) {
                fmt::print(stderr, "warning: {}: skipping a package: {}\n", app.project, ok.error().to_string());
                continue;
            }
            // One more request for each package that gets this far, which is spared once complete
            // is set.
            auto files = client.package_files(app.project, package.id);
            if (!files) return std::unexpected(std::move(files.error()));
            // The newest upload of a file name comes first.
            std::stable_sort(files->begin(), files->end(),
                             [](const PackageFile& a, const PackageFile& b) { return a.id > b.id; });
            // add_package_file_build keeps the first file for a target, so together with the sort
            // above the newest upload wins. All files get the package's date, not one of their
            // own.
            for (auto& file : *files) add_package_file_build(result, client, app, package.name, package.version, std::move(file), date);
            // Only the system counts, not the processor: once each of the three has some build,
            // older packages are not searched for a missing processor.
            complete = has_os(result, Os::MacOs) && has_os(result, Os::Windows) && has_os(result, Os::Linux);
        }
        // Later pages are read only while an operating system is still missing; a long history
        // beyond the page cap is simply not searched further.
        if (complete || !*next || page >= kMaxListPages) break;
        url = std::move(**next);
    }
    // If the loop stopped before the end of the listing, the earliest date seen may not be the
    // first one, so first_published stays unset.
    if (whole_history)
        for (auto& b : result) b.first_published = earliest;
    return result;
}

util::Result<std::vector<Build>> release_builds(const GitlabClient& client, const BuildSource& app)
{
    const std::string url = client.project_url(app.project, "releases/permalink/latest");
    auto reply = client.get(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!*reply) return std::vector<Build>(); // no release yet: no builds
    auto release = GitlabClient::read_json(**reply, release_reader());
    if (!release) return std::unexpected(std::move(release.error()));

    auto picked = pick_release_link(release->assets.links, app);
    if (!picked) return util::failf("release {} has no build asset link", release->tag_name);
    if (auto ok = check_build_file_name(picked->link.name); !ok) return std::unexpected(std::move(ok.error()));

    // The direct address is preferred and the plain one is used only when it is missing.
    std::string address = picked->link.direct_asset_url ? *picked->link.direct_asset_url : picked->link.url;
    // A link given as a path starting with a slash has no host, so the client's API base goes in
    // front.
    if (address.starts_with('/')) address = client.api_base() + address;

    Build b;
    b.version = release->tag_name;
    b.file_name = std::move(picked->link.name);
    b.url = std::move(address);
    b.date = release->released_at ? parse_timestamp(*release->released_at) : std::nullopt;
    b.os = picked->os;
    b.cpu = picked->cpu;
    return std::vector<Build>{std::move(b)};
}

util::Result<std::vector<Build>> job_builds(const GitlabClient& client, const BuildSource& app)
{
    if (!app.job) return util::fail("source = \"job\" needs `job`");
    // The newest matching job, page after page (a busy project has many jobs of other names).
    std::string url = client.project_url(app.project, "jobs?scope[]=success&per_page=100");
    std::optional<Job> match;
    for (int page = 1; !match; ++page) {
        auto reply = client.get(url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (!*reply) return util::failf("GET {}: 404 Not Found", url);
        auto next = client.next_page(**reply, url);
        if (!next) return std::unexpected(std::move(next.error()));
        auto jobs = GitlabClient::read_json(**reply, capped_list(job_reader()));
        if (!jobs) return std::unexpected(std::move(jobs.error()));
        // Name, ref and artifacts must all fit. Unsuccessful jobs are already left out by the
        // scope in the address.
        auto found = std::find_if(jobs->begin(), jobs->end(), [&](const Job& j) {
            return j.name == *app.job && j.ref == app.ref && j.has_artifacts();
        });
        // Having no matching job by the last page or the page cap is not an error but an empty
        // list.
        if (found != jobs->end()) match = std::move(*found);
        else if (!*next || page >= kMaxListPages) return std::vector<Build>();
        else url = std::move(**next);
    }
    const Job* found = &*match;

    Build b;
    // Job 4711 with the short commit id a1b2c3d gives "4711-a1b2c3d"; without a commit it is just
    // "4711".
    b.version = found->commit ? fmt::format("{}-{}", found->id, found->commit->short_id) : std::to_string(found->id);
    b.file_name = "artifacts.zip";
    b.url = client.project_url(app.project, fmt::format("jobs/{}/artifacts", found->id));
    b.date = found->finished_at ? parse_timestamp(*found->finished_at) : std::nullopt;
    // Only the fixed name artifacts.zip is looked at, so the target doesn't depend on the job's
    // contents. If the name tells nothing, macOS universal is assumed.
    const Target target = platform::classify_build(b.file_name).value_or(Target{Os::MacOs, Cpu::Universal});
    b.os = target.os;
    b.cpu = target.cpu;
    return std::vector<Build>{std::move(b)};
}

} // namespace

// ---- choosing a build and a release link --------------------------------------------------

std::optional<Build> pick_build(std::span<const Build> builds, Os os, Cpu cpu)
{
    // The first suitable build in list order fixes the version, and only builds of that version
    // are compared below. A better processor match in another version therefore doesn't win.
    auto anchor = std::find_if(builds.begin(), builds.end(), [&](const Build& b) { return is_anchor(b, os, cpu); });
    if (anchor == builds.end()) return std::nullopt;

    const Build* best = nullptr;
    int best_rank = 0;
    for (const Build& b : builds) {
        if (b.version != anchor->version || b.os != os) continue;
        auto rank = cpu_rank(b.cpu, os, cpu);
        if (!rank) continue;
        // A lower rank wins: on ARM64 Windows a universal build (1) replaces an x64 one (2). At
        // equal rank a file that is not an .exe replaces an .exe; otherwise the earlier one stays.
        if (!best || *rank < best_rank || (*rank == best_rank && !ends_in_exe(b) && ends_in_exe(*best))) {
            best = &b;
            best_rank = *rank;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<PickedLink> pick_release_link(std::span<const Link> links, const BuildSource& app)
{
    for (const Link& link : links) {
        if (!app.asset) {
            // Without a configured asset text the link's name must itself reveal a target; links
            // whose names don't are passed over.
            if (auto target = platform::classify_build(link.name)) return PickedLink{link, target->os, target->cpu};
        } else if (link.name.find(*app.asset) != std::string::npos) {
            // The asset text already identifies the link, so a name without a recognisable target
            // is still accepted, as Linux x64.
            const Target target = platform::target_from_name(link.name).value_or(Target{Os::Linux, Cpu::X64});
            return PickedLink{link, target.os, target.cpu};
        }
    }
    return std::nullopt;
}

// Applies the rule of pick_release_link to a single package file. No result means that the file is
// not one of the app's builds.
std::optional<Target> package_file_target(std::string_view file_name, const std::optional<std::string>& asset)
{
    if (!asset) return platform::classify_build(file_name);
    if (file_name.find(*asset) == std::string_view::npos) return std::nullopt;
    return platform::target_from_name(file_name).value_or(Target{Os::Linux, Cpu::X64});
}

std::string package_file_url(const GitlabClient& client, std::string_view project, std::string_view package,
                             std::string_view version, std::string_view file_name)
{
    return client.generic_package_url(project, package, version, file_name);
}

void add_package_file_build(std::vector<Build>& builds, const GitlabClient& client, const BuildSource& app,
                            std::string_view package, std::string_view version, PackageFile&& file,
                            std::optional<std::int64_t> date)
{
    auto target = package_file_target(file.file_name, app.asset);
    if (!target) return;
    // The first file for a system and processor stays, so callers must add the preferred files
    // first. Testing this before the name also avoids warnings about files that would not be used
    // anyway.
    if (std::any_of(builds.begin(), builds.end(),
                    [&](const Build& b) { return b.os == target->os && b.cpu == target->cpu; }))
        return;
    if (auto ok = check_build_file_name(file.file_name); !ok) {
        fmt::print(stderr, "warning: {} {}: skipping a file: {}\n", app.project, version, ok.error().to_string());
        return;
    }
    Build b;
    b.version = std::string(version);
    // Must come before the next line, which moves the file name away.
    b.url = package_file_url(client, app.project, package, version, file.file_name);
    b.file_name = std::move(file.file_name);
    b.sha256 = std::move(file.file_sha256);
    b.size = file.size;
    b.date = date;
    b.os = target->os;
    b.cpu = target->cpu;
    builds.push_back(std::move(b));
}

util::Status check_build_file_name(std::string_view file_name) { return install::check_file_name(file_name); }

util::Status check_address_id(std::string_view id, std::string_view what)
{
    // As a part of an address path, an empty id would vanish and "." or ".." would be resolved
    // away, so the request would go to a different resource.
    if (id.empty() || id == "." || id == "..") return util::failf("the {} \"{}\" can't be used in an address", what, id);
    return {};
}

// ---- the three sources --------------------------------------------------------------------

util::Result<std::vector<Build>> builds(const GitlabClient& client, const BuildSource& app)
{
    // Checked once here for all three sources, since each of them puts the project into its
    // addresses.
    if (auto ok = check_address_id(app.project, "project"); !ok) return std::unexpected(std::move(ok.error()));
    switch (app.source) {
    case Source::Release: return release_builds(client, app);
    case Source::Job: return job_builds(client, app);
    case Source::Package: break;
    }
    return package_builds(client, app);
}

// Picks the launcher's build for the machine it runs on. An empty result means that no build fits,
// which is different from an error. The version is not compared with the running one here, so a
// result alone doesn't mean that it is newer.
util::Result<std::optional<Build>> launcher_update(const GitlabClient& client, const BuildSource& launcher)
{
    auto list = builds(client, launcher);
    if (!list) return std::unexpected(std::move(list.error()));
    return pick_build(*list, platform::this_machine.os, platform::this_machine.cpu);
}

} // namespace gitlab
