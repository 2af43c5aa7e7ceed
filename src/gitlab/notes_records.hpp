#pragma once
// The GitLab records of release notes, the changelog, the launcher's what's-new window and
// builds taken from CI jobs. They follow the reading rules of gitlab/records.hpp; each has a
// reader of one value and readers of a whole reply body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "util/error.hpp"

namespace changelog {

// One generic package as the release notes and the changelog read it ("struct Package"): all
// three fields required, unlike gitlab::Package.
struct Package {
    std::string name;
    std::string version;
    std::string created_at;
    bool operator==(const Package&) const = default;
};

// One commit of an app's branch ("struct Commit").
struct Commit {
    std::string title;
    std::string author_name;             // defaulted text: absent is empty, null refused
    std::string committed_date;          // defaulted text
    std::vector<std::string> parent_ids; // defaulted: absent is empty, null refused; two or more: a merge
    bool operator==(const Commit&) const = default;
};

const json::Record<Package>& package_reader();
const json::Record<Commit>& commit_reader();
util::Result<Package> read_package(std::string_view body);
util::Result<std::vector<Package>> read_packages(std::string_view body);
util::Result<Commit> read_commit(std::string_view body);
util::Result<std::vector<Commit>> read_commits(std::string_view body);

} // namespace changelog

namespace whatsnew {

// One release of the launcher's own project ("struct Release"); no assets.
struct Release {
    std::string tag_name;
    std::optional<std::string> description; // optional, defaulted: markdown
    std::optional<std::string> released_at; // optional, defaulted
    bool operator==(const Release&) const = default;
};

const json::Record<Release>& release_reader();
util::Result<Release> read_release(std::string_view body);
util::Result<std::vector<Release>> read_releases(std::string_view body);

} // namespace whatsnew

namespace gitlab {

// One release of an app's project as the release notes read it ("struct ReleaseInfo").
struct ReleaseInfo {
    std::string tag_name;
    std::optional<std::string> name;        // optional, defaulted
    std::optional<std::string> description; // optional, defaulted: markdown
    std::optional<std::string> released_at; // optional, defaulted
    bool operator==(const ReleaseInfo&) const = default;
};

// The commit a CI job ran on ("struct Commit").
struct Commit {
    std::string short_id;
    bool operator==(const Commit&) const = default;
};

// One CI job of an app's project ("struct Job").
struct Job {
    std::uint64_t id = 0;
    std::string name;
    std::string ref;
    std::optional<Commit> commit;                // optional (not defaulted)
    std::optional<json::Value> artifacts_file;   // optional (not defaulted), kept unread: any value
                                                 // but null means the job has artifacts
    std::optional<std::string> finished_at;      // optional, defaulted
    bool has_artifacts() const { return artifacts_file.has_value(); }
    bool operator==(const Job&) const = default;
};

const json::Record<ReleaseInfo>& release_info_reader();
const json::Record<Commit>& commit_reader();
const json::Record<Job>& job_reader();
util::Result<ReleaseInfo> read_release_info(std::string_view body);
util::Result<std::vector<ReleaseInfo>> read_release_infos(std::string_view body);
util::Result<Commit> read_commit(std::string_view body);
util::Result<Job> read_job(std::string_view body);
util::Result<std::vector<Job>> read_jobs(std::string_view body);

} // namespace gitlab
