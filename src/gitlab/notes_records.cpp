/*
 * Maps GitLab's JSON replies onto plain structs. Each record has one function holding its field
 * table, and the read functions run json::read with that table, either directly for a single
 * object or wrapped in json::list for an array. The tables are also used on their own:
 * GitlabClient passes changelog::commit_reader to its paged listing. Commit exists in two
 * namespaces with different fields, so the enclosing namespace decides which table a call gets.
 */
#include "gitlab/notes_records.hpp"

namespace changelog {

const json::Record<Package>& package_reader()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. C++ makes this initialisation safe when several threads arrive at once.
    static const json::Record<Package> reader{"struct Package", {
        json::required("name", &Package::name),
        json::required("version", &Package::version),
        json::required("created_at", &Package::created_at),
    }};
    return reader;
}

const json::Record<Commit>& commit_reader()
{
    // Only the title must be there: {"title":"Fix"} reads as a commit with empty author and date
    // and no parents, while "author_name":null is refused.
    static const json::Record<Commit> reader{"struct Commit", {
        json::required("title", &Commit::title),
        json::defaulted("author_name", &Commit::author_name),
        json::defaulted("committed_date", &Commit::committed_date),
        json::defaulted("parent_ids", &Commit::parent_ids),
    }};
    return reader;
}

util::Result<Package> read_package(std::string_view body)
{
    return json::read(body, package_reader());
}
util::Result<std::vector<Package>> read_packages(std::string_view body)
{
    // No limit is passed here, whereas GitlabClient's listings wrap the element reader in
    // capped_list.
    return json::read(body, json::list(package_reader()));
}
util::Result<Commit> read_commit(std::string_view body)
{
    return json::read(body, commit_reader());
}
util::Result<std::vector<Commit>> read_commits(std::string_view body)
{
    return json::read(body, json::list(commit_reader()));
}

} // namespace changelog

namespace whatsnew {

const json::Record<Release>& release_reader()
{
    // A release without description or date still reads, leaving those fields unset; one without
    // tag_name fails.
    static const json::Record<Release> reader{"struct Release", {
        json::required("tag_name", &Release::tag_name),
        json::optional_defaulted("description", &Release::description),
        json::optional_defaulted("released_at", &Release::released_at),
    }};
    return reader;
}

util::Result<Release> read_release(std::string_view body)
{
    return json::read(body, release_reader());
}
util::Result<std::vector<Release>> read_releases(std::string_view body)
{
    return json::read(body, json::list(release_reader()));
}

} // namespace whatsnew

namespace gitlab {

const json::Record<ReleaseInfo>& release_info_reader()
{
    static const json::Record<ReleaseInfo> reader{"struct ReleaseInfo", {
        json::required("tag_name", &ReleaseInfo::tag_name),
        json::optional_defaulted("name", &ReleaseInfo::name),
        json::optional_defaulted("description", &ReleaseInfo::description),
        json::optional_defaulted("released_at", &ReleaseInfo::released_at),
    }};
    return reader;
}

const json::Record<Commit>& commit_reader()
{
    // Shares its label with the changelog's commit but demands short_id instead of title, so the
    // two readers can't stand in for each other.
    static const json::Record<Commit> reader{"struct Commit", {json::required("short_id", &Commit::short_id)}};
    return reader;
}

const json::Record<Job>& job_reader()
{
    // The unqualified commit_reader() is this namespace's, so a job's nested commit needs a
    // short_id. artifacts_file goes through json::any, which accepts whatever shape it has, as
    // only its presence matters to has_artifacts.
    static const json::Record<Job> reader{"struct Job", {
        json::required("id", &Job::id),
        json::required("name", &Job::name),
        json::required("ref", &Job::ref),
        json::optional("commit", &Job::commit, commit_reader()),
        json::optional("artifacts_file", &Job::artifacts_file, json::any),
        json::optional_defaulted("finished_at", &Job::finished_at),
    }};
    return reader;
}

util::Result<ReleaseInfo> read_release_info(std::string_view body)
{
    return json::read(body, release_info_reader());
}
util::Result<std::vector<ReleaseInfo>> read_release_infos(std::string_view body)
{
    return json::read(body, json::list(release_info_reader()));
}
util::Result<Commit> read_commit(std::string_view body)
{
    return json::read(body, commit_reader());
}
util::Result<Job> read_job(std::string_view body)
{
    return json::read(body, job_reader());
}
util::Result<std::vector<Job>> read_jobs(std::string_view body)
{
    // One job lacking a required field, such as ref, fails the whole array rather than being
    // skipped.
    return json::read(body, json::list(job_reader()));
}

} // namespace gitlab
