/*
 * Turns JSON reply bodies from GitLab into typed records. Each record type has a table that maps
 * JSON keys to members, kept in a function-local static and handed out by reference. The read
 * functions pass the body and such a table to json::read, wrapping the table in json::list where
 * the reply is an array. Release nests Assets, and Assets nests Link, through the same tables, so
 * a change to an inner table also changes which release replies are accepted. The tables hold
 * nothing of a reply, so the readers can be called in any order.
 */
#include "gitlab/records.hpp"

namespace gitlab {

const json::Record<Project>& project_reader()
{
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so callers may hold on to the reference. The order of the entries counts: the reply
    // `{}` is reported as missing `path`, because that is the first required entry.
    static const json::Record<Project> reader{"struct Project", {
        json::required("path", &Project::path),
        json::required("path_with_namespace", &Project::path_with_namespace),
        json::required("name", &Project::name),
        json::optional("description", &Project::description),
        json::optional("default_branch", &Project::default_branch),
        json::defaulted("topics", &Project::topics),
    }};
    return reader;
}

const json::Record<Package>& package_reader()
{
    // A package without `created_at` still reads here and leaves the member empty, while the table
    // of the same name in the versions namespace refuses it.
    static const json::Record<Package> reader{"struct Package", {
        json::required("id", &Package::id),
        json::required("name", &Package::name),
        json::required("version", &Package::version),
        json::optional_defaulted("created_at", &Package::created_at),
    }};
    return reader;
}

const json::Record<PackageFile>& package_file_reader()
{
    static const json::Record<PackageFile> reader{"struct PackageFile", {
        json::required("id", &PackageFile::id),
        json::required("file_name", &PackageFile::file_name),
        json::optional_defaulted("file_sha256", &PackageFile::file_sha256),
        json::optional_defaulted("size", &PackageFile::size),
    }};
    return reader;
}

const json::Record<Link>& link_reader()
{
    static const json::Record<Link> reader{"struct Link", {
        json::required("name", &Link::name),
        json::required("url", &Link::url),
        json::optional("direct_asset_url", &Link::direct_asset_url),
    }};
    return reader;
}

const json::Record<Assets>& assets_reader()
{
    // Calling link_reader() inside the initialiser finishes the inner static first, so it is also
    // destroyed after this one. The nesting must stay free of cycles: a table that reached itself
    // this way would re-enter its own initialisation, which is undefined behaviour.
    static const json::Record<Assets> reader{"struct Assets", {
        json::required("links", &Assets::links, json::list(link_reader())),
    }};
    return reader;
}

const json::Record<Release>& release_reader()
{
    // The tables chain here: a link without `url` fails its list, then the assets and with them
    // the whole release.
    static const json::Record<Release> reader{"struct Release", {
        json::required("tag_name", &Release::tag_name),
        json::required("assets", &Release::assets, assets_reader()),
        json::optional_defaulted("released_at", &Release::released_at),
    }};
    return reader;
}

const json::Record<Item>& item_reader()
{
    static const json::Record<Item> reader{"struct Item", {json::required("name", &Item::name)}};
    return reader;
}

const json::Record<Created>& created_reader()
{
    static const json::Record<Created> reader{"struct Created", {json::required("short_id", &Created::short_id)}};
    return reader;
}

const json::Record<User>& user_reader()
{
    static const json::Record<User> reader{"struct User", {
        json::defaulted("name", &User::name),
        json::defaulted("username", &User::username),
    }};
    return reader;
}

util::Result<Project> read_project(std::string_view body)
{
    return json::read(body, project_reader());
}
util::Result<std::vector<Project>> read_projects(std::string_view body)
{
    return json::read(body, json::list(project_reader()));
}
util::Result<Package> read_package(std::string_view body)
{
    return json::read(body, package_reader());
}
util::Result<std::vector<Package>> read_packages(std::string_view body)
{
    return json::read(body, json::list(package_reader()));
}
util::Result<PackageFile> read_package_file(std::string_view body)
{
    return json::read(body, package_file_reader());
}
util::Result<std::vector<PackageFile>> read_package_files(std::string_view body)
{
    return json::read(body, json::list(package_file_reader()));
}
util::Result<Release> read_release(std::string_view body)
{
    return json::read(body, release_reader());
}
util::Result<std::vector<Release>> read_releases(std::string_view body)
{
    return json::read(body, json::list(release_reader()));
}
util::Result<Assets> read_assets(std::string_view body)
{
    return json::read(body, assets_reader());
}
util::Result<Link> read_link(std::string_view body)
{
    return json::read(body, link_reader());
}
util::Result<std::vector<Link>> read_links(std::string_view body)
{
    return json::read(body, json::list(link_reader()));
}
util::Result<Item> read_item(std::string_view body)
{
    return json::read(body, item_reader());
}
util::Result<std::vector<Item>> read_items(std::string_view body)
{
    return json::read(body, json::list(item_reader()));
}
util::Result<Created> read_created(std::string_view body)
{
    return json::read(body, created_reader());
}
util::Result<User> read_user(std::string_view body)
{
    return json::read(body, user_reader());
}

} // namespace gitlab

namespace versions {

// Unqualified names resolve to this namespace first, so `Package` and `package_reader` mean the
// stricter versions ones here, and the two read functions below don't touch gitlab's table.
const json::Record<Package>& package_reader()
{
    static const json::Record<Package> reader{"struct Package", {
        json::required("id", &Package::id),
        json::required("name", &Package::name),
        json::required("version", &Package::version),
        json::required("created_at", &Package::created_at),
    }};
    return reader;
}

util::Result<Package> read_package(std::string_view body)
{
    return json::read(body, package_reader());
}
util::Result<std::vector<Package>> read_packages(std::string_view body)
{
    return json::read(body, json::list(package_reader()));
}

} // namespace versions
