#pragma once
// The GitLab records of the catalogue, of builds and of the project operations, and their
// readers. Every reply is read by the strict rules of json/read.hpp: keys matched exactly,
// every key a record does not list skipped (GitLab sends many), a repeated key refused, the first
// missing required field (in field order) named, optional fields none for null or absence, the
// array form accepted, and one bad element failing a whole list reply.
//
// Values are kept exactly as received: texts are neither trimmed nor checked, times stay text
// until gitlab::parse_timestamp reads them, a digest stays hexadecimal text.
//
// Each record has a reader of one value (to nest, or to pass to GitlabClient::project_json,
// e.g. json::list(gitlab::project_reader())) and readers of a whole reply body. A reading
// failure carries the reading message and its place ("missing field `path` at line 1 column 2");
// the client puts "error decoding response body" around it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "platform/platform.hpp"
#include "util/error.hpp"

namespace gitlab {

// One project of the configured group ("struct Project"). It has no numeric id.
struct Project {
    std::string path;                          // the path segment within its group
    std::string path_with_namespace;           // the full path, group included
    std::string name;                          // display name
    std::optional<std::string> description;    // optional
    std::optional<std::string> default_branch; // optional
    std::vector<std::string> topics;           // defaulted: absent is empty, null refused
    bool operator==(const Project&) const = default;
};

// One generic package of a project as build resolution reads it ("struct Package").
struct Package {
    std::uint64_t id = 0;                  // names the package in the package-files request
    std::string name;
    std::string version;
    std::optional<std::string> created_at; // optional, defaulted
    bool operator==(const Package&) const = default;
};

// One file of a package ("struct PackageFile").
struct PackageFile {
    std::uint64_t id = 0;
    std::string file_name;
    std::optional<std::string> file_sha256; // optional, defaulted: 64 hexadecimal digits as listed
    std::optional<std::uint64_t> size;      // optional, defaulted: bytes
    bool operator==(const PackageFile&) const = default;
};

// One asset link of a release ("struct Link").
struct Link {
    std::string name;
    std::string url;
    std::optional<std::string> direct_asset_url; // optional (not defaulted)
    bool operator==(const Link&) const = default;
};

// The assets of a release ("struct Assets").
struct Assets {
    std::vector<Link> links; // required: null refused, an empty list allowed
    bool operator==(const Assets&) const = default;
};

// The latest release of a project ("struct Release").
struct Release {
    std::string tag_name;
    Assets assets;                          // required
    std::optional<std::string> released_at; // optional, defaulted
    bool operator==(const Release&) const = default;
};

// One published build of an app, made by build resolution from the records above (never read
// from JSON). `date` and `first_published` are seconds since 1970-01-01T00:00:00Z.
struct Build {
    std::string version;
    std::string file_name;
    std::string url;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> size;
    std::optional<std::int64_t> date;
    std::optional<std::int64_t> first_published; // source package only
    platform::Os os = platform::Os::Linux;
    platform::Cpu cpu = platform::Cpu::X64;
    bool operator==(const Build&) const = default;
};

// One entry of a repository folder listing ("struct Item").
struct Item {
    std::string name;
    bool operator==(const Item&) const = default;
};

// The reply to a commit ("struct Created").
struct Created {
    std::string short_id;
    bool operator==(const Created&) const = default;
};

// The signed-in GitLab user ("struct User"); both texts defaulted (absent: empty, null refused).
struct User {
    std::string name;
    std::string username;
    bool operator==(const User&) const = default;
};

// Readers of one value.
const json::Record<Project>& project_reader();
const json::Record<Package>& package_reader();
const json::Record<PackageFile>& package_file_reader();
const json::Record<Link>& link_reader();
const json::Record<Assets>& assets_reader();
const json::Record<Release>& release_reader();
const json::Record<Item>& item_reader();
const json::Record<Created>& created_reader();
const json::Record<User>& user_reader();

// Readers of a whole reply body: one record, or a list of them.
util::Result<Project> read_project(std::string_view body);
util::Result<std::vector<Project>> read_projects(std::string_view body);
util::Result<Package> read_package(std::string_view body);
util::Result<std::vector<Package>> read_packages(std::string_view body);
util::Result<PackageFile> read_package_file(std::string_view body);
util::Result<std::vector<PackageFile>> read_package_files(std::string_view body);
util::Result<Release> read_release(std::string_view body);
util::Result<std::vector<Release>> read_releases(std::string_view body);
util::Result<Assets> read_assets(std::string_view body);
util::Result<Link> read_link(std::string_view body);
util::Result<std::vector<Link>> read_links(std::string_view body);
util::Result<Item> read_item(std::string_view body);
util::Result<std::vector<Item>> read_items(std::string_view body);
util::Result<Created> read_created(std::string_view body);
util::Result<User> read_user(std::string_view body);

} // namespace gitlab

namespace versions {

// A generic package as an app's version list reads it ("struct Package"): the keys of
// gitlab::Package, all four required, so a package without `created_at` fails the reply.
struct Package {
    std::uint64_t id = 0;
    std::string name;
    std::string version;
    std::string created_at;
    bool operator==(const Package&) const = default;
};

const json::Record<Package>& package_reader();
util::Result<Package> read_package(std::string_view body);
util::Result<std::vector<Package>> read_packages(std::string_view body);

} // namespace versions
