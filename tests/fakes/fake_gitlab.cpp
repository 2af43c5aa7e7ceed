// [SECTION] index
//  - helpers: percent coding, times, pagination
//  - World: the fake's projects, packages, releases, jobs, repositories and scripts
//  - the API routes
//  - sample folders
#include "fakes/fake_gitlab.hpp"
#include "fakes/request_book.hpp"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/socket.h>

#include "util/crypto.hpp"

namespace fakes {

using nlohmann::json;

namespace {

// ---- helpers ------------------------------------------------------------------------------

std::string pct_encode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Taking the bytes as unsigned keeps isalnum defined and both table indexes within 0 to 15 for
    // bytes above 127. A slash is encoded too, so "group/app" becomes "group%2Fapp" and fits into
    // one segment of a path.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The value of one hex digit, or -1 for another character, by which pct_decode tells a real escape
// from a stray percent sign.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies a percent sign as it stands unless two hex digits follow, so "50%" survives and malformed
// input raises no error. "%2F" gives 2 * 16 + 15 = 47, the slash. A plus sign is left alone; Query
// turns it into a space before calling this.
std::string pct_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps empty parts, on which callers count: "/objects/5/a" gives "", "objects", "5" and "a", so
// the first name has index 1. An empty text gives one empty part, not an empty list.
std::vector<std::string> split(std::string_view text, char sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = text.find(sep, start);
        out.emplace_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return out;
}

// The time in UTC with a fixed fraction. The fixed width makes the text order of two such times
// their order in time, which sort_releases uses when it compares strings.
std::string iso_time(std::int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The _r form writes into the caller's own tm, so request threads do not share a static
    // buffer.
    gmtime_r(&t, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return buffer;
}

constexpr std::int64_t kEpoch = 1767261600; // 2026-01-01T10:00:00Z: the fake's clock starts here

// Two digits a byte: random_hex(20) has the 40 digits of a Git commit id. If no random bytes can
// be had, the result keeps the same length, so callers that cut off the first eight digits still
// can.
std::string random_hex(std::size_t bytes)
{
    auto raw = util::random_bytes(bytes);
    return raw ? util::to_hex(*raw) : std::string(bytes * 2, '0');
}

// The cast matters because tolower is undefined for the negative values a plain char can hold.
std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The decoded parameters of a query string, also used for the form body of the token request. It
// is a multimap since a name may come more than once, as in "scope[]=failed&scope[]=success".
struct Query {
    std::multimap<std::string, std::string> values;

    explicit Query(std::string_view raw)
    {
        if (raw.empty()) return;
        for (const auto& pair : split(raw, '&')) {
            if (pair.empty()) continue;
            // The text is cut at & and = before anything is decoded, so an encoded "%26" or "%3D"
            // stays part of its value. Without an equals sign the whole piece is the name and the
            // value is empty.
            auto eq = pair.find('=');
            std::string name = pct_decode(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            // Plus signs turn into spaces before the decoding, so an encoded plus is kept:
            // "a+b%2Bc" becomes "a b+c". The other order would lose it.
            std::replace(value.begin(), value.end(), '+', ' ');
            values.emplace(name, pct_decode(value));
        }
    }
    // Of several values under one name the first sent is returned, since a multimap keeps equal
    // keys in the order they were added.
    std::optional<std::string> get(const std::string& name) const
    {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> all(const std::string& name) const
    {
        std::vector<std::string> out;
        auto [a, b] = values.equal_range(name);
        for (auto it = a; it != b; ++it) out.push_back(it->second);
        return out;
    }
    // The fallback stands in for a missing, empty, non-numeric or too large value. stol stops at
    // the first character that does not fit, so "5x" counts as 5.
    long number(const std::string& name, long fallback) const
    {
        auto v = get(name);
        if (!v || v->empty()) return fallback;
        try {
            return std::stol(*v);
        } catch (...) {
            return fallback;
        }
    }
    // Only the exact text "true" switches a flag on; "1" or "True" leaves it off.
    bool flag(const std::string& name) const { return get(name) == std::optional<std::string>("true"); }
};

Answer message(int status, const std::string& text) { return json_answer(status, json{{"message", text}}); }
// With no name the text is "404 Not Found"; with "Project" it is "404 Project Not Found".
Answer not_found(const std::string& what = "") { return message(404, what.empty() ? "404 Not Found" : "404 " + what + " Not Found"); }
// A file name adds the header that marks the body as a download under that name. The name goes in
// as it is, without escaping quotes.
Answer bytes_answer(std::string bytes, const std::string& file_name = "")
{
    Answer a{200, std::move(bytes), "application/octet-stream", {}};
    if (!file_name.empty())
        a.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
    return a;
}

// GitLab's offset pagination: one page of the items and the X-* headers and Link it sends.
// `max_per_page` is the most a page holds, whatever per_page asks (100 on GitLab).
// `item(i)` gives the i-th of `total` items; only the page's own items are built.
Answer paginate(long total, const std::function<json(long)>& item, const Query& q, const std::string& page_url,
                long max_per_page, long default_per_page = 20)
{
    // The page size is held between 1 and the limit, so per_page=0 cannot divide by zero and
    // per_page=500 gives 100 under a limit of 100. clamp needs a limit of at least 1, which
    // set_max_per_page keeps.
    long per_page = std::clamp(q.number("per_page", std::min(default_per_page, max_per_page)), 1L, max_per_page);
    long page = std::max(1L, q.number("page", 1));
    // Division rounded up: 45 items at 20 a page make (45 + 19) / 20 = 3 pages. An empty listing
    // still counts as one page, so the "last" link has a page to name.
    long pages = std::max(1L, (total + per_page - 1) / per_page);
    json out = json::array();
    // For page 3 of those 45 items this runs from 40 to 44. A page past the end starts beyond the
    // total and yields an empty array with status 200, not an error.
    for (long i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) out.push_back(item(i));
    Answer a = json_answer(200, out);
    // Repeats the other parameters of the request in each link, so a client that follows "next"
    // keeps its filters and page size. They are encoded again because Query holds them decoded.
    auto link_to = [&](long p) {
        std::string query;
        for (const auto& [k, v] : q.values) {
            if (k == "page") continue;
            query += (query.empty() ? "" : "&") + pct_encode(k) + "=" + pct_encode(v);
        }
        query += (query.empty() ? "" : "&") + std::string("page=") + std::to_string(p);
        return page_url + "?" + query;
    };
    std::string link;
    auto add_link = [&](long p, const char* rel) {
        if (!link.empty()) link += ", ";
        link += "<" + link_to(p) + ">; rel=\"" + rel + "\"";
    };
    // "prev" and "next" appear only where such a page exists on that side. A client can thus stop
    // when "next" is missing, or when X-Next-Page is empty.
    if (page > 1) add_link(page - 1, "prev");
    if (page < pages) add_link(page + 1, "next");
    add_link(1, "first");
    add_link(pages, "last");
    a.headers = {
        {"X-Page", std::to_string(page)},
        {"X-Per-Page", std::to_string(per_page)},
        {"X-Total", std::to_string(total)},
        {"X-Total-Pages", std::to_string(pages)},
        {"X-Next-Page", page < pages ? std::to_string(page + 1) : ""},
        {"X-Prev-Page", page > 1 ? std::to_string(page - 1) : ""},
        {"Link", link},
    };
    return a;
}

Answer paginate(const std::vector<json>& items, const Query& q, const std::string& page_url, long max_per_page,
                long default_per_page = 20)
{
    // The callback holds the items by reference. That is sound because the other overload calls it
    // before it returns and keeps nothing of it.
    return paginate(static_cast<long>(items.size()), [&](long i) { return items[static_cast<std::size_t>(i)]; }, q,
                    page_url, max_per_page, default_per_page);
}

} // namespace

// Writes an answer the way GitLab's web server does, unless `kind`: a redirect carries a short
// HTML text, and a JSON body comes in chunks of a few kilobytes without a length.
void send_answer(httplib::Response& res, Answer a, bool kind)
{
    const bool redirect = a.status >= 300 && a.status < 400;
    // Two answers get special treatment: redirects, and JSON with status 200. Errors and file
    // downloads take the plain way whatever `kind` says.
    if (kind || (!redirect && (a.status != 200 || a.content_type != "application/json"))) return send(res, std::move(a));
    if (redirect && a.body.empty()) {
        std::string to;
        for (const auto& [k, v] : a.headers)
            if (k == "Location") to = v;
        a.body = "<html><body>You are being <a href=\"" + to + "\">redirected</a>.</body></html>";
        return send(res, std::move(a));
    }
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    // The server asks for the pieces after this function has returned, so the body must be owned
    // by the provider. A shared pointer does that and keeps the lambda copyable.
    auto body = std::make_shared<std::string>(std::move(a.body));
    res.set_chunked_content_provider(a.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
        // A body of 10'000 bytes goes out as 4096, 4096 and 1808 bytes, and done() follows with
        // the last piece. An empty body writes nothing and is done at the first call.
        std::size_t n = std::min<std::size_t>(4096, body->size() - offset);
        if (n > 0) sink.write(body->data() + offset, n);
        if (offset + n >= body->size()) sink.done();
        return true;
    });
}

// ---- World --------------------------------------------------------------------------------

struct FakeGitlab::World {
    struct Blob {
        std::uint64_t file_id = 0;
        std::string bytes;
    };
    // What the fake knows of one project. The parts hang together by ids: a package's id leads to
    // its files, and a file's id to its bytes. The JSON values are kept in the shape the routes
    // send, so most listings just page through them.
    struct Project {
        json data;
        // Level 30 is enough to upload packages, commit and make releases; changing the project's
        // own fields takes 40. Below that the routes answer 403.
        int access_level = 30;
        std::vector<json> packages;                              // in creation order
        std::map<std::uint64_t, std::vector<json>> files;        // package id -> files, in upload order
        std::map<std::uint64_t, std::string> blobs;              // file id -> bytes
        // Kept newest first by sort_releases after each addition; the permalink to the latest
        // release just takes the front.
        std::vector<json> releases;
        // In the order they were added; the jobs route walks them backwards to list the newest
        // first.
        std::vector<json> jobs;
        std::map<std::uint64_t, std::string> artifacts;
        std::map<std::string, std::map<std::string, std::string>> repo; // ref -> path -> bytes
        std::vector<json> commits;                               // newest first
        std::set<std::string> protected_branches;
        std::optional<std::string> avatar;
        std::map<std::string, std::string> uploads;              // "secret/name" -> bytes
    };
    // Guards the project data and the settings. The helper methods of World do not lock it
    // themselves: their callers hold it already, and a std::mutex must not be locked twice by one
    // thread. `book` is called without this lock.
    mutable std::mutex mutex;
    std::string base;         // http://127.0.0.1:port
    std::string storage_base; // the object storage stand-in
    std::map<std::string, Project> projects; // by path_with_namespace
    std::map<std::string, std::int64_t> group_ids;
    json user;
    std::optional<std::string> token;
    bool storage_redirect = true; // as on servers with object storage
    bool kind = false;            // plain replies: no bodies on 3xx, absolute Location, no chunking
    long max_per_page = 100;      // the largest page of any listing
    RequestBook book;
    std::vector<LoggedRequest> storage_log;
    std::mutex in_flight_mutex; // apart from `mutex`, which held replies wait outside of
    std::string in_flight_prefix;
    std::size_t in_flight = 0, peak_in_flight = 0;
    // Raised by count_in_flight at each restart. A request remembers the number it was counted
    // under, so one begun before the restart does not lower the new count.
    std::uint64_t in_flight_generation = 0;
    // What a sign-in request promised, kept under its code until the token request. The redirect
    // address and the challenge have to match then, and the scope is passed on to the token.
    struct Grant {
        std::string client_id, redirect_uri, challenge, scope;
    };
    struct OAuth {
        std::string client_id = "fake-client-id";
        std::optional<std::string> client_secret;
        // Only told to the client. No clock ends an access token here: it stays valid until the
        // refresh token that came with it is used. Without a value, expires_in is left out of the
        // answer.
        std::optional<std::uint64_t> expires_in = 7200;
        std::optional<std::string> deny_error, deny_description;
        bool required = false;
        std::map<std::string, Grant> codes;                 // unused codes
        std::map<std::string, std::string> refresh_tokens;  // live refresh token -> its access token
        std::set<std::string> access_tokens;                // live access tokens
        // One counter numbers both codes and token pairs, so the names differ even if the random
        // part of a code did not.
        std::uint64_t next = 1;
    } oauth;
    // These counters run across all projects. File ids in particular have to be unique among them,
    // because the storage server looks a file up by its id alone.
    std::uint64_t next_project = 100, next_package = 1000, next_file = 5000, next_job = 7000, next_link = 300,
                  next_upload = 1;
    std::int64_t clock = kEpoch;

    // Each call moves the fake's clock on by one minute, so times handed out one after another
    // differ and rise without any real waiting. The first call gives 10:01, and the same order of
    // calls gives the same times in each run.
    std::string now() { return iso_time(clock += 60); }

    // Gives a namespace a number at its first mention and the same number afterwards. The size
    // already includes the new entry, so the first group gets 11 and the second 12.
    std::int64_t group_id(const std::string& path)
    {
        auto [it, fresh] = group_ids.emplace(path, 0);
        if (fresh) it->second = 10 + static_cast<std::int64_t>(group_ids.size());
        return it->second;
    }

    // The API takes a project by its path or by its number, so the path is tried first and then
    // the ids are compared as text. The pointer stays good while the project is in the map, as map
    // nodes do not move; null means there is no such project.
    Project* find_project(const std::string& id)
    {
        if (auto it = projects.find(id); it != projects.end()) return &it->second;
        for (auto& [path, p] : projects)
            if (p.data.contains("id") && p.data["id"].is_number() && std::to_string(p.data["id"].get<std::int64_t>()) == id)
                return &p;
        return nullptr;
    }

    // The package as the listing shows it. created_at comes from the caller, so a sample can give
    // its packages fixed dates.
    json package_json(const std::string& full_path, std::uint64_t id, const std::string& name,
                      const std::string& version, const std::string& created_at) const
    {
        return json{
            {"id", id},
            {"name", name},
            {"version", version},
            {"package_type", "generic"},
            {"status", "default"},
            {"_links",
             {{"web_path", "/" + full_path + "/-/packages/" + std::to_string(id)},
              {"delete_api_path", base + "/api/v4/projects/" + pct_encode(full_path) + "/packages/" + std::to_string(id)}}},
            {"created_at", created_at},
            {"last_downloaded_at", nullptr},
            {"pipeline", nullptr},
            {"pipelines", json::array()},
            {"tags", json::array()},
        };
    }

    // Shared by uploads over HTTP and by the tests' own setup. The package of this name and
    // version is made when it does not exist yet. Sending a file name again adds a second record
    // beside the first, and the download route serves the later one. An unknown project throws.
    FileIds store_file(const std::string& full_path, const std::string& package, const std::string& version,
                       const std::string& file_name, std::string bytes, std::string created_at)
    {
        Project& p = projects.at(full_path);
        if (created_at.empty()) created_at = now();
        json* pkg = nullptr;
        for (auto& candidate : p.packages)
            if (candidate["name"] == package && candidate["version"] == version) pkg = &candidate;
        if (!pkg) {
            p.packages.push_back(package_json(full_path, next_package++, package, version, created_at));
            // The address is taken after push_back, because the vector may have moved its elements
            // while growing.
            pkg = &p.packages.back();
        }
        std::uint64_t package_id = (*pkg)["id"].get<std::uint64_t>();
        std::uint64_t file_id = next_file++;
        // Digest and size have to be taken from the bytes before they are moved into the blob
        // store below.
        auto digest = util::sha256(bytes);
        p.files[package_id].push_back(json{
            {"id", file_id},
            {"package_id", package_id},
            {"created_at", created_at},
            {"file_name", file_name},
            {"size", bytes.size()},
            {"file_md5", nullptr},
            {"file_sha1", nullptr},
            {"file_sha256", util::to_hex(digest)},
            {"pipelines", json::array()},
        });
        p.blobs[file_id] = std::move(bytes);
        return {package_id, file_id};
    }

    // Fills a release up to the shape the API sends, so a test need name only what it cares about.
    // Both add_release and the POST route pass through here, which lets web_route and the sorting
    // count on the same fields.
    json complete_release(const std::string& full_path, json r)
    {
        const std::string tag = r.value("tag_name", "v0");
        const std::string web = base + "/" + full_path;
        json defaults = {
            {"name", tag},
            {"tag_name", tag},
            {"description", ""},
            {"created_at", now()},
            {"upcoming_release", false},
            {"author", {{"id", 1}, {"username", "maintainer"}, {"name", "Mae Maintainer"}, {"state", "active"},
                        {"avatar_url", nullptr}, {"web_url", base + "/maintainer"}}},
            {"commit", {{"id", std::string(40, 'a')}, {"short_id", "aaaaaaaa"}, {"title", "Release " + tag}}},
            {"milestones", json::array()},
            {"commit_path", "/" + full_path + "/-/commit/" + std::string(40, 'a')},
            {"tag_path", "/" + full_path + "/-/tags/" + pct_encode(tag)},
            {"evidences", json::array()},
            {"_links", {{"self", web + "/-/releases/" + pct_encode(tag)}}},
        };
        // Given fields win over the defaults. The merge is shallow: a given "author" or "_links"
        // replaces the whole default object, not just the keys it names.
        defaults.update(r);
        // This has to follow the merge, so that a created_at given by the caller is the one
        // carried over. sort_releases orders by released_at.
        if (!defaults.contains("released_at")) defaults["released_at"] = defaults["created_at"];
        json assets = defaults.value("assets", json::object());
        json links = assets.value("links", json::array());
        // Each link gets an id, a type and its address on the project's site. For tag v1 and
        // direct_asset_path "/bin/app" the address ends in "/-/releases/v1/downloads/bin/app", and
        // web_route later finds the link by that ending. The path itself is only input and is
        // taken out again.
        for (auto& link : links) {
            if (!link.contains("id")) link["id"] = next_link++;
            if (!link.contains("link_type")) link["link_type"] = "other";
            if (!link.contains("direct_asset_url")) {
                std::string path = link.value("direct_asset_path", std::string("/") + link.value("name", "asset"));
                link["direct_asset_url"] = web + "/-/releases/" + pct_encode(tag) + "/downloads" + path;
            }
            link.erase("direct_asset_path");
        }
        assets["links"] = links;
        // The four source archives listed below count as assets too, so two links make a count of
        // 6.
        assets["count"] = links.size() + 4;
        assets["sources"] = json::array();
        for (const char* format : {"zip", "tar.gz", "tar.bz2", "tar"})
            assets["sources"].push_back(
                {{"format", format}, {"url", web + "/-/archive/" + tag + "/" + tag + "." + format}});
        defaults["assets"] = assets;
        return defaults;
    }

    // Newest first by comparing the times as text, which is right as long as they are written in
    // the same form and zone. Releases of equal time keep their order, so the one added later
    // stands behind.
    void sort_releases(Project& p)
    {
        std::stable_sort(p.releases.begin(), p.releases.end(), [](const json& a, const json& b) {
            return a.value("released_at", "") > b.value("released_at", "");
        });
    }
};

// ---- LoggedRequest ------------------------------------------------------------------------

std::optional<std::string> LoggedRequest::header(std::string_view name) const
{
    // Header names are compared without regard to case, as HTTP has it, and the first match is
    // returned.
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(std::string(name))) return v;
    return std::nullopt;
}

// Path and query joined again as they stand in a request line; without a query there is no
// trailing question mark.
std::string LoggedRequest::target() const { return query.empty() ? path : path + "?" + query; }

// ---- the API routes -----------------------------------------------------------------------

namespace {

// One request as the routes see it. It borrows the raw request and the body from the handler, so
// nothing may keep it past the answer.
struct Call {
    std::string method;
    std::string path;
    Query query;
    const httplib::Request& raw;
    // raw's body, when the route may take it (an upload read by the fake itself): a build of
    // hundreds of megabytes is moved into the project, not copied once more.
    std::string* own_body = nullptr;
};

// Three modes. With OAuth required only a live access token passes, and the fixed token is not
// looked at. Otherwise a fixed token is accepted as Bearer or as PRIVATE-TOKEN. With neither set
// the API is open to anyone.
bool has_access(const FakeGitlab::World& w, const httplib::Request& req)
{
    if (w.oauth.required) {
        std::string bearer = req.get_header_value("Authorization");
        return bearer.starts_with("Bearer ") && w.oauth.access_tokens.count(bearer.substr(7)) > 0;
    }
    if (!w.token) return true;
    std::string bearer = req.get_header_value("Authorization");
    return bearer == "Bearer " + *w.token || req.get_header_value("PRIVATE-TOKEN") == *w.token;
}

// The short form sent for simple=true. A field the project lacks is left out rather than sent as
// null.
json simple_project(const json& p)
{
    static const char* keys[] = {"id", "description", "name", "name_with_namespace", "path", "path_with_namespace",
                                 "created_at", "default_branch", "tag_list", "topics", "ssh_url_to_repo",
                                 "http_url_to_repo", "web_url", "readme_url", "forks_count", "avatar_url",
                                 "star_count", "last_activity_at", "namespace"};
    json out = json::object();
    for (const char* k : keys)
        if (p.contains(k)) out[k] = p[k];
    return out;
}

Answer group_projects(FakeGitlab::World& w, const std::string& group_id, const Call& c)
{
    std::string group = pct_decode(group_id);
    // The group may be given by number, and is then replaced by its path, on which the rest of the
    // function works.
    for (const auto& [path, id] : w.group_ids)
        if (std::to_string(id) == group) group = path;
    // A group exists here only through the projects below it. The slash in the prefix keeps "game"
    // from matching "games/app".
    bool known = std::any_of(w.projects.begin(), w.projects.end(), [&](const auto& kv) {
        return kv.first.starts_with(group + "/");
    });
    if (!known) return not_found("Group");
    bool subgroups = c.query.flag("include_subgroups");
    auto archived = c.query.get("archived");
    long min_access = c.query.number("min_access_level", 0);
    bool simple = c.query.flag("simple");
    std::vector<const FakeGitlab::World::Project*> picked;
    for (const auto& [path, p] : w.projects) {
        // The namespace is the path without its last part. "studio/tools/app" therefore lies in
        // "studio/tools", and shows up under "studio" only when subgroups are asked for.
        std::string ns = path.substr(0, path.rfind('/'));
        if (ns != group && !(subgroups && ns.starts_with(group + "/"))) continue;
        bool is_archived = p.data.value("archived", false);
        // Without the parameter, or with another value than "true" and "false", archived and
        // active projects are listed together.
        if (archived == std::optional<std::string>("false") && is_archived) continue;
        if (archived == std::optional<std::string>("true") && !is_archived) continue;
        if (p.access_level < min_access) continue;
        picked.push_back(&p);
    }
    // GitLab's default order: newest project first.
    std::vector<std::pair<long, const FakeGitlab::World::Project*>> by_id;
    for (auto* p : picked) by_id.emplace_back(p->data.value("id", 0L), p);
    std::stable_sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Called only for the items of the wanted page, so a group of thousands of projects does not
    // copy the JSON of each for one answer.
    auto item = [&](long i) {
        const json& data = by_id[static_cast<std::size_t>(i)].second->data;
        return simple ? simple_project(data) : data;
    };
    return paginate(static_cast<long>(by_id.size()), item, c.query, w.base + c.path, w.max_per_page);
}

Answer packages_list(FakeGitlab::World& w, FakeGitlab::World::Project& p, const Call& c)
{
    std::vector<json> items;
    auto name = c.query.get("package_name");
    auto type = c.query.get("package_type");
    for (const auto& pkg : p.packages) {
        // GitLab matches package_name as a part of the name, so "game" also lists "game-tools".
        if (name && lower(pkg["name"].get<std::string>()).find(lower(*name)) == std::string::npos) continue;
        if (type && pkg["package_type"] != *type) continue;
        items.push_back(pkg);
    }
    std::string order = c.query.get("order_by").value_or("created_at");
    // An unknown order falls back to the creation time instead of raising an error. "type" is the
    // name used in the request, while the field in the JSON is called package_type.
    if (order != "created_at" && order != "name" && order != "version" && order != "type") order = "created_at";
    if (order == "type") order = "package_type";
    // A package a test stripped of the ordering field sorts as null (reading a missing key of a
    // const object is undefined).
    const auto field = [&](const json& package) {
        const auto it = package.find(order);
        return it == package.end() ? json() : *it;
    };
    std::stable_sort(items.begin(), items.end(), [&](const json& a, const json& b) {
        // Values are compared as JSON text, so versions sort by character: "1.10.0" comes before
        // "1.9.0". A missing field is written null, which sorts behind quoted strings because n
        // follows the quote. Equal values are ordered by id.
        const json x = field(a), y = field(b);
        if (x == y) return a.value("id", std::uint64_t{0}) < b.value("id", std::uint64_t{0});
        return x.dump() < y.dump();
    });
    // Reversing after the sort turns the ties round as well, so packages of equal value come with
    // the highest id first.
    if (c.query.get("sort") == std::optional<std::string>("desc")) std::reverse(items.begin(), items.end());
    return paginate(items, c.query, w.base + c.path, w.max_per_page);
}

// Seconds since 1970 of an ISO 8601 time as GitLab takes them ("…Z", "…+01:00", a fraction, or no
// zone for UTC); none for anything else.
std::optional<std::int64_t> iso_seconds(const std::string& text)
{
    int y, mo, d, h, mi, sec, used = 0;
    // %n stores how many characters were read and does not add to the result, hence 6 and not 7.
    // What follows that position is the fraction and the zone.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(used));
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    }
    std::int64_t offset = 0;
    if (rest == "Z" || rest.empty()) {
    } else if ((rest.front() == '+' || rest.front() == '-') && rest.size() == 6 && rest[3] == ':') {
        // "+01:00" gives 3600, which is subtracted at the end: 10:00+01:00 is 09:00 in UTC. A
        // minus sign turns the offset round, so it is added instead.
        offset = (std::stoi(std::string(rest.substr(1, 2))) * 3600 + std::stoi(std::string(rest.substr(4, 2))) * 60) *
                 (rest.front() == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    // timegm reads the fields as UTC. mktime would apply the machine's own time zone and shift the
    // result.
    return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

// GET repository/commits as GitLab answers it: the commits of `ref_name` (the default branch
// without one; a commit added with a "branch" lies on that branch only, the others on every
// branch), `since` and `until` compared with committed_date, newest first, in offset pages with
// Link and X-Next-Page but without the total counts this listing never sends.
Answer list_commits(FakeGitlab::World& w, FakeGitlab::World::Project& p, const Call& c)
{
    const std::string ref = c.query.get("ref_name").value_or(p.data.value("default_branch", "main"));
    std::optional<std::int64_t> since, until;
    // Both limits go through the same steps. A limit that cannot be read ends the request with 400
    // and names the parameter, so a client's malformed time does not pass as if no limit had been
    // set.
    for (auto [name, slot] : {std::pair{"since", &since}, std::pair{"until", &until}}) {
        auto text = c.query.get(name);
        if (!text) continue;
        *slot = iso_seconds(*text);
        if (!*slot) return json_answer(400, json{{"error", std::string(name) + " is invalid"}});
    }
    std::vector<json> items;
    for (const json& commit : p.commits) {
        if (commit.contains("branch") && commit["branch"] != ref) continue;
        auto when = iso_seconds(commit.value("committed_date", ""));
        // Both limits include their own second. A commit whose date cannot be read fits no limit,
        // so it drops out as soon as one is given, but is listed without them.
        if (since && (!when || *when < *since)) continue;
        if (until && (!when || *when > *until)) continue;
        json shown = commit;
        // The mark belongs to the fake and is removed from the copy that is sent, not from the
        // stored commit.
        shown.erase("branch");
        items.push_back(std::move(shown));
    }
    Answer a = paginate(items, c.query, w.base + c.path, w.max_per_page);
    // The shared pagination writes these headers, so they are taken out afterwards.
    std::erase_if(a.headers, [](const auto& h) { return h.first == "X-Total" || h.first == "X-Total-Pages"; });
    for (auto& [name, value] : a.headers) {
        if (name != "Link") continue;
        // Without a count there is no last page to point at.
        std::vector<std::string> kept;
        // Cutting at commas is possible because the parameters inside a link are encoded and hold
        // none. Pieces after the first begin with the space of the old separator, which is removed
        // before they are joined again.
        for (const auto& part : split(value, ','))
            if (part.find("rel=\"last\"") == std::string::npos) kept.push_back(part.starts_with(" ") ? part.substr(1) : part);
        value.clear();
        for (const auto& part : kept) value += (value.empty() ? "" : ", ") + part;
    }
    return a;
}

// Makes a commit as the API does: the rights, the branch, the message and the list of actions are
// checked in turn, and the first failure is the answer. Only when each action has succeeded are
// the files and the history changed.
Answer commit_files(FakeGitlab::World& w, FakeGitlab::World::Project& p, const Call& c)
{
    if (p.access_level < 30) return message(403, "403 Forbidden");
    json body = json::parse(c.raw.body, nullptr, false);
    if (!body.is_object() || !body.contains("branch") || !body["branch"].is_string())
        return json_answer(400, json{{"error", "branch is missing"}});
    std::string branch = body["branch"];
    if (p.protected_branches.count(branch)) return message(403, "You are not allowed to push into this branch");
    if (!body.contains("commit_message") || !body["commit_message"].is_string())
        return json_answer(400, json{{"error", "commit_message is missing"}});
    if (!body.contains("actions") || !body["actions"].is_array() || body["actions"].empty())
        return json_answer(400, json{{"error", "actions is missing"}});
    // The actions work on a copy in the order given, so a later one sees what an earlier one did.
    // If the third of four fails, the copy is dropped and the branch's files stay as they were. A
    // new branch starts without files.
    auto files = p.repo[branch];
    for (const auto& a : body["actions"]) {
        std::string action = a.value("action", "");
        std::string path = a.value("file_path", "");
        std::string content = a.value("content", "");
        // Binary files travel as base64 and are stored decoded, so reading the file back gives the
        // bytes the client meant.
        if (a.value("encoding", "text") == "base64") {
            auto decoded = util::base64_decode(content);
            if (!decoded) return message(400, "Invalid base64 content");
            content = *decoded;
        }
        if (action == "create") {
            if (files.count(path)) return message(400, "A file with this name already exists");
            files[path] = content;
        } else if (action == "update") {
            if (!files.count(path)) return message(400, "A file with this name doesn't exist");
            files[path] = content;
        } else if (action == "delete") {
            if (!files.erase(path)) return message(400, "A file with this name doesn't exist");
        } else {
            return json_answer(400, json{{"error", "actions[0][action] does not have a valid value"}});
        }
    }
    p.repo[branch] = std::move(files);
    std::string id = random_hex(20);
    // The title is the first line of the message. Without a line break find gives npos, and substr
    // then takes the whole text.
    std::string text = body["commit_message"];
    std::string date = w.now();
    json commit = {
        {"id", id},
        {"short_id", id.substr(0, 8)},
        {"created_at", date},
        {"parent_ids", p.commits.empty() ? json::array() : json::array({p.commits.front()["id"]})},
        {"title", text.substr(0, text.find('\n'))},
        {"message", text},
        {"author_name", "Mae Maintainer"},
        {"author_email", "mae@example.invalid"},
        {"authored_date", date},
        {"committer_name", "Mae Maintainer"},
        {"committer_email", "mae@example.invalid"},
        {"committed_date", date},
        {"trailers", json::object()},
        {"web_url", w.base + "/" + p.data["path_with_namespace"].get<std::string>() + "/-/commit/" + id},
        {"stats", {{"additions", 1}, {"deletions", 0}, {"total", 1}}},
        {"status", nullptr},
        {"project_id", p.data.value("id", 0)},
        {"last_pipeline", nullptr},
    };
    // The front is the newest commit: list_commits sends them in this order, and the next commit
    // takes its parent from there.
    p.commits.insert(p.commits.begin(), commit);
    return json_answer(201, commit);
}

Answer project_route(FakeGitlab::World& w, const std::vector<std::string>& seg, const Call& c)
{
    // seg: projects, :id, rest...
    FakeGitlab::World::Project* p = w.find_project(pct_decode(seg[1]));
    if (!p) return not_found("Project");
    // From here on the project goes by its stored path, whichever way the request named it:
    // store_file and the links need the path even when the client sent the number.
    const std::string full = p->data["path_with_namespace"];
    std::vector<std::string> rest(seg.begin() + 2, seg.end());
    // Compares the rest of the path with a pattern of the same length, where "*" stands for any
    // one segment. The segments are still encoded at this point; a route decodes those it uses.
    auto is = [&](std::initializer_list<const char*> words) {
        if (rest.size() != words.size()) return false;
        std::size_t i = 0;
        for (const char* word : words) {
            if (std::string_view(word) != "*" && rest[i] != word) return false;
            ++i;
        }
        return true;
    };
    const std::string& m = c.method;

    if (rest.empty() && m == "GET") {
        json out = p->data;
        // The access level is kept beside the project's JSON and is added only to this copy, so
        // tests set it in a single place.
        out["permissions"] = {{"project_access", {{"access_level", p->access_level}, {"notification_level", 3}}},
                              {"group_access", nullptr}};
        return json_answer(200, out);
    }
    if (rest.empty() && m == "PUT") {
        if (p->access_level < 40) return message(403, "403 Forbidden");
        json body = json::parse(c.raw.body, nullptr, false);
        if (!body.is_object()) return json_answer(400, json{{"error", "body is not JSON"}});
        if (body.contains("topics")) {
            if (!body["topics"].is_array()) return json_answer(400, json{{"error", "topics is invalid"}});
            // Topics are sent under two names, so both are changed together; otherwise a client
            // reading tag_list would still see the old ones.
            p->data["topics"] = body["topics"];
            p->data["tag_list"] = body["topics"];
        }
        // Other fields in the body are ignored without an error, and the answer shows the project
        // as it now is.
        for (const char* key : {"description", "name", "default_branch"})
            if (body.contains(key)) p->data[key] = body[key];
        return json_answer(200, p->data);
    }
    if (is({"avatar"}) && m == "GET") {
        if (!p->avatar) return not_found();
        return Answer{200, *p->avatar, "image/png", {}};
    }
    if (is({"packages"}) && m == "GET") return packages_list(w, *p, c);
    if (is({"packages", "*", "package_files"}) && m == "GET") {
        // A package id that is not a number, or is too large for one, makes stoull throw and is
        // answered as an unknown package.
        std::uint64_t id = 0;
        try {
            id = std::stoull(rest[1]);
        } catch (...) {
            return not_found();
        }
        bool exists = std::any_of(p->packages.begin(), p->packages.end(), [&](const json& pkg) { return pkg["id"] == id; });
        if (!exists) return not_found();
        return paginate(p->files[id], c.query, w.base + c.path, w.max_per_page);
    }
    if (rest.size() == 5 && rest[0] == "packages" && rest[1] == "generic") {
        std::string name = pct_decode(rest[2]), version = pct_decode(rest[3]), file = pct_decode(rest[4]);
        if (m == "PUT") {
            if (p->access_level < 30) return message(403, "403 Forbidden");
            // An upload read by the handler hands over its body, which is empty afterwards.
            // Nothing may read it after this line; the request log took its copy before the route
            // was called.
            w.store_file(full, name, version, file, c.own_body ? std::move(*c.own_body) : c.raw.body, "");
            return message(201, "201 Created");
        }
        if (m == "GET") {
            // The newest upload of a name is the one served.
            std::optional<std::uint64_t> found;
            // There is no break on purpose of the order: files are kept in upload order, so each
            // later match replaces the earlier one and the last remains.
            for (const auto& pkg : p->packages) {
                if (pkg["name"] != name || pkg["version"] != version) continue;
                for (const auto& f : p->files[pkg["id"].get<std::uint64_t>()])
                    if (f["file_name"] == file) found = f["id"].get<std::uint64_t>();
            }
            if (!found) return not_found();
            // The bytes come from the second server. It finds them by the id in the path; the name
            // and the signature only give the address its usual look and are not checked.
            if (w.storage_redirect) {
                Answer a{302, "", "text/html", {}};
                a.headers.emplace_back("Location", w.storage_base + "/objects/" + std::to_string(*found) + "/" +
                                                       pct_encode(file) + "?X-Amz-Signature=" + random_hex(8));
                return a;
            }
            return bytes_answer(p->blobs[*found], file);
        }
    }
    if (is({"releases"}) && m == "GET") return paginate(p->releases, c.query, w.base + c.path, w.max_per_page);
    if (is({"releases"}) && m == "POST") {
        if (p->access_level < 30) return message(403, "403 Forbidden");
        json body = json::parse(c.raw.body, nullptr, false);
        if (!body.is_object() || !body.contains("tag_name") || !body["tag_name"].is_string())
            return json_answer(400, json{{"error", "tag_name is missing"}});
        // A tag can have one release. The comparison runs before anything is filled in, so a
        // refused request uses up no link ids and no time.
        for (const auto& r : p->releases)
            if (r["tag_name"] == body["tag_name"]) return message(409, "Release already exists");
        // "ref" says what a new tag should point at. It belongs to the request and would otherwise
        // be stored and sent as a field of the release.
        body.erase("ref");
        json release = w.complete_release(full, body);
        p->releases.push_back(release);
        w.sort_releases(*p);
        return json_answer(201, release);
    }
    if (is({"releases", "permalink", "latest"}) && m == "GET") {
        if (p->releases.empty()) return not_found();
        // GitLab names the release by a path relative to the server.
        Answer a{302, "", "text/html", {}};
        a.headers.emplace_back("Location", (w.kind ? w.base : std::string()) + "/api/v4/projects/" + seg[1] +
                                               "/releases/" +
                                               pct_encode(p->releases.front()["tag_name"].get<std::string>()));
        return a;
    }
    if (is({"releases", "*"}) && m == "GET") {
        std::string tag = pct_decode(rest[1]);
        for (const auto& r : p->releases)
            if (r["tag_name"] == tag) return json_answer(200, r);
        return not_found();
    }
    if (is({"jobs"}) && m == "GET") {
        // A filter may be sent as a list, "scope[]=", or as a single "scope=". Both are gathered,
        // and a job passes if its status is among them; without either each job passes.
        auto scopes = c.query.all("scope[]");
        for (auto& s : c.query.all("scope")) scopes.push_back(s);
        std::vector<json> items;
        for (auto it = p->jobs.rbegin(); it != p->jobs.rend(); ++it)
            if (scopes.empty() || std::find(scopes.begin(), scopes.end(), (*it)["status"]) != scopes.end())
                items.push_back(*it);
        return paginate(items, c.query, w.base + c.path, w.max_per_page);
    }
    if (is({"jobs", "*", "artifacts"}) && m == "GET") {
        for (const auto& [id, bytes] : p->artifacts)
            if (std::to_string(id) == rest[1]) return bytes_answer(bytes, "artifacts.zip");
        return not_found();
    }
    if (is({"repository", "tree"}) && m == "GET") {
        std::string ref = c.query.get("ref").value_or(p->data.value("default_branch", "main"));
        std::string folder = c.query.get("path").value_or("");
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        auto branch = p->repo.find(ref);
        if (branch == p->repo.end()) return not_found("Tree");
        // Folders are not stored, so they are derived from the file paths. In folder "docs" the
        // file "docs/a.md" gives the blob "a.md", and "docs/img/b.png" gives the tree "img". The
        // map names a folder once however many files it holds, and sorts the entries.
        std::map<std::string, std::string> entries; // name -> type
        std::string prefix = folder.empty() ? "" : folder + "/";
        for (const auto& [path, bytes] : branch->second) {
            if (!path.starts_with(prefix)) continue;
            std::string tail = path.substr(prefix.size());
            auto slash = tail.find('/');
            entries.emplace(tail.substr(0, slash), slash == std::string::npos ? "blob" : "tree");
        }
        // A folder without files does not exist here and is answered with 404. The top folder of
        // an empty branch does exist, and gives an empty list.
        if (entries.empty() && !folder.empty()) return not_found("Tree");
        std::vector<json> items;
        for (const auto& [name, type] : entries)
            items.push_back({{"id", random_hex(20)},
                             {"name", name},
                             {"type", type},
                             {"path", prefix + name},
                             {"mode", type == "blob" ? "100644" : "040000"}});
        return paginate(items, c.query, w.base + c.path, w.max_per_page);
    }
    if (rest.size() >= 3 && rest[0] == "repository" && rest[1] == "files" && m == "GET") {
        std::string path = pct_decode(rest[2]);
        // Unlike the tree route, this one does not fall back to the default branch: a request
        // without a ref looks for a branch with an empty name.
        std::string ref = c.query.get("ref").value_or("");
        auto branch = p->repo.find(ref);
        if (branch == p->repo.end() || !branch->second.count(path)) return not_found("File");
        const std::string& bytes = branch->second.at(path);
        if (rest.size() == 4 && rest[3] == "raw") return Answer{200, bytes, "text/plain; charset=utf-8", {}};
        // Without "raw" the file comes as JSON with its content in base64. For a file at the top
        // level rfind gives npos, and npos + 1 is 0, so the whole path is its name.
        if (rest.size() == 3)
            return json_answer(200, json{{"file_name", path.substr(path.rfind('/') + 1)},
                                         {"file_path", path},
                                         {"size", bytes.size()},
                                         {"encoding", "base64"},
                                         {"content", util::base64_encode(bytes)},
                                         {"content_sha256", util::to_hex(util::sha256(bytes))},
                                         {"ref", ref},
                                         {"blob_id", random_hex(20)},
                                         {"commit_id", random_hex(20)},
                                         {"last_commit_id", random_hex(20)}});
    }
    if (is({"repository", "commits"}) && m == "GET") return list_commits(w, *p, c);
    if (is({"repository", "commits"}) && m == "POST") return commit_files(w, *p, c);
    if (is({"uploads"}) && m == "POST") {
        if (!c.raw.has_file("file")) return json_answer(400, json{{"error", "file is missing"}});
        auto file = c.raw.get_file_value("file");
        // The random part is in the address and in the key alike, so web_route finds the upload by
        // the same "secret/name" text.
        std::string secret = random_hex(16);
        p->uploads[secret + "/" + file.filename] = file.content;
        std::string url = "/uploads/" + secret + "/" + file.filename;
        return json_answer(201, json{{"id", w.next_upload++},
                                     {"alt", file.filename},
                                     {"url", url},
                                     {"full_path", "/-/project/" + std::to_string(p->data.value("id", 0)) + url},
                                     {"markdown", "![" + file.filename + "](" + url + ")"}});
    }
    // Reached by unknown paths and by known paths with a method that is not handled; both look the
    // same to the client.
    return not_found();
}

Answer web_route(FakeGitlab::World& w, const std::string& path)
{
    // {full path}/-/releases/{tag}/downloads/{asset path}: GitLab sends the asset link's address.
    if (auto mark = path.find("/-/releases/"); mark != std::string::npos) {
        std::string full = path.substr(1, mark - 1);
        auto p = w.projects.find(full);
        // 12 is the length of "/-/releases/", so the tail begins with the tag.
        std::string tail = path.substr(mark + 12);
        auto downloads = tail.find("/downloads/");
        if (p != w.projects.end() && downloads != std::string::npos) {
            std::string tag = pct_decode(tail.substr(0, downloads));
            // Skipping 10 characters leaves out "/downloads" but keeps the slash, so the asset
            // reads "/bin/app" and can be compared with the end of the link's address.
            std::string asset = pct_decode(tail.substr(downloads + 10));
            for (const auto& r : p->second.releases) {
                if (r["tag_name"] != tag) continue;
                for (const auto& link : r["assets"]["links"])
                    if (link.value("direct_asset_url", "").ends_with("/downloads" + asset)) {
                        Answer a{302, "", "text/html", {}};
                        a.headers.emplace_back("Location", link["url"].get<std::string>());
                        return a;
                    }
            }
        }
    }
    // {full path}/uploads/{secret}/{name}
    if (auto mark = path.find("/uploads/"); mark != std::string::npos) {
        // The project's path stands before the mark without the leading slash. The 9 characters of
        // "/uploads/" are skipped, which leaves the key the upload was stored under.
        auto p = w.projects.find(path.substr(1, mark - 1));
        if (p != w.projects.end()) {
            auto it = p->second.uploads.find(pct_decode(path.substr(mark + 9)));
            if (it != p->second.uploads.end()) return bytes_answer(it->second);
        }
    }
    return Answer{404, "<html><body>Not Found</body></html>", "text/html", {}};
}

// ---- OAuth sign-in ------------------------------------------------------------------------

bool is_loopback_callback(const std::string& uri)
{
    static const std::string prefix = "http://127.0.0.1:";
    if (!uri.starts_with(prefix)) return false;
    auto slash = uri.find('/', prefix.size());
    return slash != std::string::npos && uri.substr(slash) == "/callback";
}

// Stands in for the whole sign-in page: there is no form to fill in, the answer is at once a
// redirect to the app, either with a new code or with the error set by deny_sign_in.
Answer oauth_authorize(FakeGitlab::World& w, const Call& c)
{
    const Query& q = c.query;
    std::string redirect = q.get("redirect_uri").value_or("");
    std::string scope = q.get("scope").value_or("");
    // A faulty request gets a page and no redirect, so the app's callback hears nothing of it.
    // PKCE is demanded: the method must be S256 and the challenge must not be empty.
    if (q.get("client_id") != w.oauth.client_id || !is_loopback_callback(redirect) || q.get("response_type") != "code" ||
        (scope != "api" && scope != "read_api") || q.get("code_challenge_method") != "S256" ||
        q.get("code_challenge").value_or("").empty())
        return Answer{400, "<html><body>The client is not authorized to request an authorization code.</body></html>",
                      "text/html", {}};
    std::string location = redirect + "?";
    if (w.oauth.deny_error) {
        location += "error=" + pct_encode(*w.oauth.deny_error);
        if (w.oauth.deny_description) location += "&error_description=" + pct_encode(*w.oauth.deny_description);
    } else {
        std::string code = "code-" + std::to_string(w.oauth.next++) + "-" + random_hex(8);
        // The code stands for these values until it is exchanged, when oauth_token compares them
        // with what the client sends then.
        w.oauth.codes[code] = {*q.get("client_id"), redirect, *q.get("code_challenge"), scope};
        location += "code=" + pct_encode(code);
    }
    // Sent back on refusal as well as on success, because the app uses it to match the callback
    // with the sign-in it started.
    if (auto state = q.get("state")) location += "&state=" + pct_encode(*state);
    Answer a{302, "", "text/html", {}};
    a.headers.emplace_back("Location", location);
    return a;
}

Answer oauth_token(FakeGitlab::World& w, const Call& c)
{
    Query form(c.raw.body);
    auto invalid_grant = [] {
        return json_answer(400, json{{"error", "invalid_grant"},
                                     {"error_description", "The provided authorization grant is invalid, expired, "
                                                           "revoked, does not match the redirection URI used in the "
                                                           "authorization request, or was issued to another client."}});
    };
    // Optional values are compared, so an app without a secret has to send none: a secret that was
    // not asked for is refused just as a wrong one is.
    if (form.get("client_id") != w.oauth.client_id || form.get("client_secret") != w.oauth.client_secret)
        return json_answer(401, json{{"error", "invalid_client"},
                                     {"error_description", "Client authentication failed due to unknown client, no "
                                                           "client authentication included, or unsupported "
                                                           "authentication method."}});
    std::string scope = "read_api";
    std::string grant = form.get("grant_type").value_or("");
    if (grant == "authorization_code") {
        auto it = w.oauth.codes.find(form.get("code").value_or(""));
        if (it == w.oauth.codes.end()) return invalid_grant();
        // The grant is copied because erase destroys the entry it lies in. The code is used up
        // before the checks, so a failed exchange cannot be tried again with the same code.
        FakeGitlab::World::Grant g = it->second;
        w.oauth.codes.erase(it);
        // PKCE: the challenge is the SHA-256 of the verifier in base64url. The client sent the
        // challenge at sign-in and shows the verifier only now, which proves that both requests
        // come from the same app.
        auto digest = util::sha256(form.get("code_verifier").value_or(""));
        std::string challenge =
            util::base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
        if (form.get("redirect_uri") != g.redirect_uri || challenge != g.challenge) return invalid_grant();
        scope = g.scope;
    } else if (grant == "refresh_token") {
        auto it = w.oauth.refresh_tokens.find(form.get("refresh_token").value_or(""));
        if (it == w.oauth.refresh_tokens.end()) return invalid_grant();
        // A refresh token works once, and using it also ends the access token it came with. A
        // client that goes on using the old pair gets 401 from the API and invalid_grant from
        // here.
        w.oauth.access_tokens.erase(it->second);
        w.oauth.refresh_tokens.erase(it);
    } else {
        return json_answer(400, json{{"error", "unsupported_grant_type"}});
    }
    // Both tokens carry the same number, which makes a pair easy to recognise in a request log.
    // The map from refresh to access token is what lets the next refresh end the old one.
    std::string n = std::to_string(w.oauth.next++);
    std::string access = "oauth-access-" + n, refresh = "oauth-refresh-" + n;
    w.oauth.access_tokens.insert(access);
    w.oauth.refresh_tokens[refresh] = access;
    json answer{{"access_token", access}, {"token_type", "Bearer"}, {"refresh_token", refresh},
                {"scope", scope}, {"created_at", w.clock}};
    if (w.oauth.expires_in) answer["expires_in"] = *w.oauth.expires_in;
    return json_answer(200, answer);
}

// The order of the checks matters. Sign-in and the web pages come before has_access, so they need
// no token; what lies under /api/v4/ comes after it.
Answer route(FakeGitlab::World& w, const Call& c)
{
    if (c.path == "/oauth/authorize" && c.method == "GET") return oauth_authorize(w, c);
    if (c.path == "/oauth/token" && c.method == "POST") return oauth_token(w, c);
    if (!c.path.starts_with("/api/v4/")) return web_route(w, c.path);
    if (!has_access(w, c.raw)) return message(401, "401 Unauthorized");
    // The 8 characters of "/api/v4/" are cut off. The path is split before decoding, so a project
    // written as "group%2Fapp" stays one segment.
    auto seg = split(std::string_view(c.path).substr(8), '/');
    if (seg.size() == 1 && seg[0] == "user" && c.method == "GET") {
        // This route wants some credential even when the API is open, since without one there is
        // no user to describe.
        if (c.raw.get_header_value("Authorization").empty() && c.raw.get_header_value("PRIVATE-TOKEN").empty())
            return message(401, "401 Unauthorized");
        return json_answer(200, w.user);
    }
    if (seg.size() == 3 && seg[0] == "groups" && seg[2] == "projects" && c.method == "GET")
        return group_projects(w, seg[1], c);
    if (seg.size() >= 2 && seg[0] == "projects") return project_route(w, seg, c);
    return not_found();
}



} // namespace

// ---- FakeGitlab ---------------------------------------------------------------------------

FakeGitlab::FakeGitlab(int port, std::size_t workers) : world_(std::make_unique<World>())
{
    World& w = *world_;
    w.user = {{"id", 1}, {"username", "mae"}, {"name", "Mae Maintainer"}, {"state", "active"},
              {"locked", false}, {"avatar_url", nullptr}, {"web_url", ""}, {"created_at", iso_time(kEpoch)},
              {"bio", ""}, {"public_email", nullptr}, {"bot", false}};

    // Between an upload's last byte and the answer the client hears nothing: what is done per
    // byte of a large body then is one copy into the log and the digest (a loaded machine took
    // longer than the client's 15 s of silence to make three copies of a 100 MiB build).
    auto serve = [this](const httplib::Request& req, httplib::Response& res, std::string* own_body) {
        World& w = *world_;
        // The entry is made before the body can be moved away by an upload. Path and query are
        // copied out of it because the entry itself goes into the book further down.
        LoggedRequest entry = log_entry(req);
        const std::string path = entry.path, query = entry.query;
        // Leaving the handler, the answer is only set: its bytes go out afterwards.
        struct InFlight {
            World& w;
            std::optional<std::uint64_t> counted; // in this generation of the count
            // Counts the request if its path begins with the chosen prefix, and raises the peak if
            // needed. The prefix is empty at first, so each request counts until count_in_flight
            // narrows it.
            InFlight(World& world, const std::string& path) : w(world)
            {
                std::lock_guard lock(w.in_flight_mutex);
                if (!path.starts_with(w.in_flight_prefix)) return;
                counted = w.in_flight_generation;
                w.peak_in_flight = std::max(w.peak_in_flight, ++w.in_flight);
            }
            ~InFlight()
            {
                std::lock_guard lock(w.in_flight_mutex);
                // A request that was not counted has no value and matches no generation. One from
                // before a restart does not match either; lowering the fresh count for it would
                // wrap the unsigned number below zero.
                if (counted == w.in_flight_generation) --w.in_flight;
            }
        } in_flight(w, path);
        // The request is logged before any wait, so a test can see that it has arrived while the
        // answer is still held back. The waits that follow are made without `mutex`, so other
        // requests are served meanwhile.
        std::optional<Reply> scripted = w.book.record(std::move(entry));
        if (scripted && scripted->delay.count() > 0 && !server_.pause_for(scripted->delay)) return;
        if (scripted && scripted->hold && !scripted->hold_after &&
            !server_.pause_until([&] { return scripted->hold->released(); }))
            return;
        // A scripted reply replaces the routes and leaves the projects unchanged. With passthrough
        // the script only delays the request, which then runs through the routes like any other.
        if (scripted && !scripted->passthrough)
            return answer_scripted(*scripted, res, [this](const std::function<bool()>& ready) { return server_.pause_until(ready); });
        Answer a;
        // The whole route runs under one lock, so a request sees no half-made change of a test or
        // of another request. A missing key or a wrong JSON type throws, and is turned into a 500
        // that carries the text of the exception.
        try {
            std::lock_guard lock(w.mutex);
            a = route(w, Call{req.method, path, Query(query), req, own_body});
        } catch (const std::exception& e) {
            a = message(500, std::string("500 Internal Server Error: ") + e.what());
        }
        // Read under the lock, since a test may change it from its own thread, and kept in a local
        // so that the answer is built without holding it.
        bool kind;
        {
            std::lock_guard lock(w.mutex);
            kind = w.kind;
        }
        send_answer(res, std::move(a), kind);
    };
    // The other methods get no body to take over; a route that needs theirs reads it from the
    // request.
    auto handler = [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, nullptr); };
    auto& http = server_.http();
    http.Get(".*", handler);
    http.Post(".*", handler);
    // Package uploads are whole builds of hundreds of megabytes: their bodies are read here in
    // pieces into a buffer that doubles (the library's own reading slows to a crawl on them).
    http.Put(".*", [serve](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
        // The request passed in is const and comes without its body, so a copy is completed here
        // and handed on.
        httplib::Request whole = req;
        std::string body;
        // Its announced size at once: no copies while the buffer grows (a false one only costs them).
        if (const std::string length = req.get_header_value("Content-Length"); !length.empty()) {
            try {
                // The reservation stops at 2 GiB, so a false length cannot ask for more than that.
                // A length that is no number is passed over, and the buffer then grows while
                // reading.
                body.reserve(std::min<std::size_t>(std::stoull(length), std::size_t{1} << 31));
            } catch (...) {
            }
        }
        read([&](const char* data, std::size_t length) {
            // Doubling keeps the copying small in sum: a buffer of 64 MiB grows to 128 MiB in one
            // step, not again for each piece that arrives.
            if (body.size() + length > body.capacity()) body.reserve(std::max(body.capacity() * 2, body.size() + length));
            body.append(data, length);
            return true;
        });
        whole.body = std::move(body);
        // own_body points into `whole`, which lives until this call is over; that is long enough,
        // as the route stores the bytes by moving them out.
        serve(whole, res, &whole.body);
    });
    http.Delete(".*", handler);
    http.Patch(".*", handler);
    // The kernel lets a loopback connection's receive buffer grow to tens of megabytes. A loaded
    // machine starves this fake's reading, and the tail of a large upload then waits in that
    // buffer, unread for many seconds, while the client, its last byte handed over, hears
    // nothing. A fixed small buffer keeps the tail short, as a server does that reads as fast as
    // the network brings the bytes. (Accepted connections take the listening socket's size.)
    http.set_socket_options([](int sock) {
        // Setting own options replaces the library's, so its defaults are applied first.
        httplib::default_socket_options(sock);
        const int bytes = 256 * 1024;
        ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    });
    // Workers, handlers and socket options are all in place before the start. The address is asked
    // for only afterwards, because the port may be picked by the system.
    server_.set_workers(workers);
    server_.start(port);
    w.base = server_.url();
    w.user["web_url"] = w.base + "/mae";

    // The storage server asks for no token and logs what it gets apart from the API's log, so a
    // test can look at the headers that reach it after a redirect.
    auto serve_object = [this](const httplib::Request& req, httplib::Response& res) {
        World& w = *world_;
        std::lock_guard lock(w.mutex);
        w.storage_log.push_back(log_entry(req));
        auto parts = split(req.path, '/'); // "", objects, id, name
        if (parts.size() >= 3 && parts[1] == "objects") {
            // The address holds no project, so the file's id is looked for in each of them.
            for (auto& [path, p] : w.projects)
                for (auto& [id, bytes] : p.blobs)
                    if (std::to_string(id) == parts[2]) return send_answer(res, bytes_answer(bytes), w.kind);
        }
        send_answer(res, Answer{404, "<Error><Code>NoSuchKey</Code></Error>", "application/xml", {}}, w.kind);
    };
    storage_.http().Get(".*", serve_object);
    // Port 0 lets the system pick a free one.
    storage_.start(0);
    w.storage_base = storage_.url();
}

FakeGitlab::~FakeGitlab()
{
    // Both servers are stopped while world_ still exists, because their handlers reach into it
    // until the last request has ended.
    storage_.stop();
    server_.stop();
}

std::string FakeGitlab::url() const { return world_->base; }
std::string FakeGitlab::storage_url() const { return world_->storage_base; }

json FakeGitlab::make_project(const std::string& full_path) const { return make_project(full_path, json::object()); }

json FakeGitlab::make_project(const std::string& full_path, const json& fields) const
{
    // Only builds the JSON; the project is served once add_project has been called with it. An id
    // is used up by each call, even if the result is thrown away.
    World& w = *world_;
    std::lock_guard lock(w.mutex);
    auto slash = full_path.rfind('/');
    std::string ns = slash == std::string::npos ? "" : full_path.substr(0, slash);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text becomes the name and
    // the namespace stays empty.
    std::string path = full_path.substr(slash + 1);
    std::int64_t id = static_cast<std::int64_t>(w.next_project++);
    std::string web = w.base + "/" + full_path;
    std::string api = w.base + "/api/v4/projects/" + std::to_string(id);
    json p = {
        {"id", id},
        {"description", nullptr},
        {"name", path},
        {"name_with_namespace", ns + " / " + path},
        {"path", path},
        {"path_with_namespace", full_path},
        {"created_at", iso_time(kEpoch - 86400 * 30)},
        {"default_branch", "main"},
        {"tag_list", json::array()},
        {"topics", json::array()},
        {"ssh_url_to_repo", "git@127.0.0.1:" + full_path + ".git"},
        {"http_url_to_repo", web + ".git"},
        {"web_url", web},
        {"readme_url", web + "/-/blob/main/README.md"},
        {"forks_count", 0},
        {"avatar_url", nullptr},
        {"star_count", 0},
        {"last_activity_at", iso_time(kEpoch)},
        {"namespace",
         {{"id", w.group_id(ns)},
          {"name", ns.substr(ns.rfind('/') + 1)},
          {"path", ns.substr(ns.rfind('/') + 1)},
          {"kind", "group"},
          {"full_path", ns},
          {"parent_id", nullptr},
          {"avatar_url", nullptr},
          {"web_url", w.base + "/groups/" + ns}}},
        {"container_registry_image_prefix", "registry.example.invalid/" + full_path},
        {"_links",
         {{"self", api},
          {"issues", api + "/issues"},
          {"merge_requests", api + "/merge_requests"},
          {"repo_branches", api + "/repository/branches"},
          {"labels", api + "/labels"},
          {"events", api + "/events"},
          {"members", api + "/members"},
          {"cluster_agents", api + "/cluster_agents"}}},
        {"packages_enabled", true},
        {"empty_repo", false},
        {"archived", false},
        {"visibility", "private"},
        {"resolve_outdated_diff_discussions", false},
        {"container_registry_enabled", true},
        {"issues_enabled", true},
        {"merge_requests_enabled", true},
        {"wiki_enabled", true},
        {"jobs_enabled", true},
        {"snippets_enabled", true},
        {"service_desk_enabled", false},
        {"can_create_merge_request_in", true},
        {"issues_access_level", "enabled"},
        {"repository_access_level", "enabled"},
        {"merge_requests_access_level", "enabled"},
        {"builds_access_level", "enabled"},
        {"creator_id", 1},
        {"import_status", "none"},
        {"open_issues_count", 0},
        {"ci_default_git_depth", 20},
        {"public_jobs", true},
        {"shared_with_groups", json::array()},
        {"only_allow_merge_if_pipeline_succeeds", false},
        {"request_access_enabled", true},
        {"printing_merge_request_link_enabled", true},
        {"merge_method", "merge"},
        {"squash_option", "default_off"},
        {"autoclose_referenced_issues", true},
        {"ci_config_path", nullptr},
    };
    // The given fields replace defaults of the same name as a whole: a "namespace" with two keys
    // ends up with just those two.
    p.update(fields);
    return p;
}

void FakeGitlab::add_project(json project, int access_level)
{
    World& w = *world_;
    std::lock_guard lock(w.mutex);
    std::string full = project.at("path_with_namespace");
    // Registers the namespace, so that the group can also be asked for by number even if the
    // project's JSON was written by hand.
    w.group_id(full.substr(0, full.rfind('/')));
    World::Project p;
    p.data = std::move(project);
    p.access_level = access_level;
    // Adding a path a second time starts it afresh: packages, releases, files and the rest of the
    // earlier project are gone.
    w.projects[full] = std::move(p);
}

// Puts a file in place without a request, so no access level is checked and nothing is logged. An
// empty created_at takes the next minute of the fake's clock.
FakeGitlab::FileIds FakeGitlab::add_package_file(const std::string& project, const std::string& package,
                                                 const std::string& version, const std::string& file_name,
                                                 std::string bytes, std::string created_at)
{
    std::lock_guard lock(world_->mutex);
    return world_->store_file(project, package, version, file_name, std::move(bytes), std::move(created_at));
}

void FakeGitlab::patch_package(const std::string& project, std::uint64_t package_id, const json& fields)
{
    std::lock_guard lock(world_->mutex);
    // merge_patch removes a field given as null and merges objects key by key, so a test can make
    // a package that lacks a field. An id that is not found changes nothing.
    for (auto& pkg : world_->projects.at(project).packages)
        if (pkg["id"] == package_id) pkg.merge_patch(fields);
}

void FakeGitlab::patch_package_file(const std::string& project, std::uint64_t file_id, const json& fields)
{
    std::lock_guard lock(world_->mutex);
    // Only the record is changed, not the stored bytes. A test can in this way announce a size or
    // a digest that the download does not match.
    for (auto& [id, files] : world_->projects.at(project).files)
        for (auto& f : files)
            if (f["id"] == file_id) f.merge_patch(fields);
}

void FakeGitlab::add_release(const std::string& project, json release)
{
    std::lock_guard lock(world_->mutex);
    auto& p = world_->projects.at(project);
    p.releases.push_back(world_->complete_release(project, std::move(release)));
    world_->sort_releases(p);
}

void FakeGitlab::add_job(const std::string& project, json job, std::optional<std::string> artifacts)
{
    World& w = *world_;
    std::lock_guard lock(w.mutex);
    auto& p = w.projects.at(project);
    // An id given by the caller is kept, which lets a sample name its artifact archives after it;
    // otherwise the next number is taken.
    std::uint64_t id = job.contains("id") ? job["id"].get<std::uint64_t>() : w.next_job++;
    std::string finished = w.now();
    json full = {
        {"id", id},
        {"status", "success"},
        {"stage", "build"},
        {"name", "build"},
        {"ref", p.data.value("default_branch", "main")},
        {"tag", false},
        {"coverage", nullptr},
        {"allow_failure", false},
        {"created_at", finished},
        {"started_at", finished},
        {"finished_at", finished},
        {"erased_at", nullptr},
        {"duration", 61.5},
        {"queued_duration", 0.8},
        {"user", {{"id", 1}, {"username", "mae"}, {"name", "Mae Maintainer"}}},
        {"commit", {{"id", std::string(40, 'b')}, {"short_id", "bbbbbbbb"}, {"title", "Build"}}},
        {"pipeline", {{"id", id / 2}, {"project_id", p.data.value("id", 0)}, {"ref", "main"}, {"status", "success"}}},
        {"web_url", w.base + "/" + project + "/-/jobs/" + std::to_string(id)},
        {"artifacts", json::array()},
        {"runner", nullptr},
        {"artifacts_expire_at", nullptr},
        {"tag_list", json::array()},
    };
    full.update(job);
    full["id"] = id;
    if (artifacts) {
        // The sizes are read here, before the archive is moved into the project below. Without an
        // archive these fields are missing, and the download route answers 404.
        full["artifacts_file"] = {{"filename", "artifacts.zip"}, {"size", artifacts->size()}};
        full["artifacts"] = json::array({{{"file_type", "archive"}, {"size", artifacts->size()},
                                          {"filename", "artifacts.zip"}, {"file_format", "zip"}}});
        p.artifacts[id] = std::move(*artifacts);
    }
    p.jobs.push_back(std::move(full));
}

void FakeGitlab::set_file(const std::string& project, const std::string& ref, const std::string& path, std::string bytes)
{
    std::lock_guard lock(world_->mutex);
    // Ref and path come into being at first use, and an existing file is overwritten. No commit is
    // made for it, so the history does not change.
    world_->projects.at(project).repo[ref][path] = std::move(bytes);
}

void FakeGitlab::set_avatar(const std::string& project, std::string bytes)
{
    std::lock_guard lock(world_->mutex);
    // The picture is served by the API's avatar route; avatar_url in the project's JSON tells
    // clients that there is one.
    auto& p = world_->projects.at(project);
    p.avatar = std::move(bytes);
    p.data["avatar_url"] = world_->base + "/uploads/-/system/project/avatar/" + std::to_string(p.data.value("id", 0)) + "/avatar.png";
}

void FakeGitlab::add_commit(const std::string& project, json commit)
{
    World& w = *world_;
    std::lock_guard lock(w.mutex);
    // A commit without an id gets a random one, and the short id is cut from whichever is used.
    // The current front becomes the parent, so a history has to be added oldest first.
    std::string id = commit.value("id", random_hex(20));
    std::string date = w.now();
    auto& commits = w.projects.at(project).commits;
    json full = {{"id", id},
                 {"short_id", id.substr(0, 8)},
                 {"created_at", date},
                 {"parent_ids", commits.empty() ? json::array() : json::array({commits.front()["id"]})},
                 {"title", "Commit"},
                 {"message", "Commit"},
                 {"author_name", "Mae Maintainer"},
                 {"author_email", "mae@example.invalid"},
                 {"authored_date", date},
                 {"committer_name", "Mae Maintainer"},
                 {"committer_email", "mae@example.invalid"},
                 {"committed_date", date},
                 {"trailers", json::object()},
                 {"web_url", w.base + "/" + project + "/-/commit/" + id}};
    // Given fields win, including the dates. A "branch" among them ties the commit to that branch
    // when list_commits filters.
    full.update(commit);
    w.projects.at(project).commits.insert(w.projects.at(project).commits.begin(), std::move(full));
}

void FakeGitlab::protect_branch(const std::string& project, const std::string& branch)
{
    std::lock_guard lock(world_->mutex);
    world_->projects.at(project).protected_branches.insert(branch);
}

void FakeGitlab::set_user(json user)
{
    std::lock_guard lock(world_->mutex);
    world_->user = std::move(user);
}

void FakeGitlab::require_token(std::optional<std::string> token)
{
    std::lock_guard lock(world_->mutex);
    // No value opens the API again for requests without a token.
    world_->token = std::move(token);
}

void FakeGitlab::set_oauth_app(std::string client_id, std::optional<std::string> client_secret)
{
    std::lock_guard lock(world_->mutex);
    world_->oauth.client_id = std::move(client_id);
    world_->oauth.client_secret = std::move(client_secret);
}

void FakeGitlab::set_token_lifetime(std::optional<std::uint64_t> expires_in)
{
    std::lock_guard lock(world_->mutex);
    world_->oauth.expires_in = expires_in;
}

void FakeGitlab::deny_sign_in(std::optional<std::string> error, std::optional<std::string> description)
{
    std::lock_guard lock(world_->mutex);
    // With an error set, sign-ins are sent back with it instead of a code; passing no error lets
    // them succeed again.
    world_->oauth.deny_error = std::move(error);
    world_->oauth.deny_description = std::move(description);
}

void FakeGitlab::add_refresh_token(std::string refresh_token)
{
    std::lock_guard lock(world_->mutex);
    // The token has no access token of its own yet, so its first use ends none. This lets a test
    // begin with a client that is signed in already.
    world_->oauth.refresh_tokens[std::move(refresh_token)] = "";
}

void FakeGitlab::require_oauth_token(bool on)
{
    std::lock_guard lock(world_->mutex);
    world_->oauth.required = on;
}

void FakeGitlab::set_kind_replies(bool on)
{
    std::lock_guard lock(world_->mutex);
    world_->kind = on;
}

void FakeGitlab::set_max_per_page(long max)
{
    std::lock_guard lock(world_->mutex);
    // At least 1, because paginate clamps between 1 and this value, and clamp is undefined when
    // its upper bound lies below the lower one.
    world_->max_per_page = std::max(1L, max);
}

void FakeGitlab::redirect_downloads_to_storage(bool on)
{
    std::lock_guard lock(world_->mutex);
    world_->storage_redirect = on;
}

void FakeGitlab::script(std::string method, std::string path, Reply reply)
{
    // No lock is taken here, because scripts live in the book and not among the data that `mutex`
    // guards.
    world_->book.script(std::move(method), std::move(path), std::move(reply));
}

void FakeGitlab::clear_scripts() { world_->book.clear_scripts(); }

std::vector<LoggedRequest> FakeGitlab::requests() const { return world_->book.requests(); }

std::vector<LoggedRequest> FakeGitlab::storage_requests() const
{
    std::lock_guard lock(world_->mutex);
    // Returns a copy made under the lock, so the caller can read it while requests go on.
    return world_->storage_log;
}

void FakeGitlab::clear_log()
{
    world_->book.clear_log();
    std::lock_guard lock(world_->mutex);
    world_->storage_log.clear();
}

void FakeGitlab::count_in_flight(std::string path_prefix)
{
    // Starts a new count for paths with this prefix. Prefix, counts and generation change under
    // one lock, so a request arriving now is counted wholly before or wholly after the change.
    std::lock_guard lock(world_->in_flight_mutex);
    world_->in_flight_prefix = std::move(path_prefix);
    world_->in_flight = 0; // those on their way now leave uncounted
    world_->peak_in_flight = 0;
    ++world_->in_flight_generation;
}

std::size_t FakeGitlab::peak_in_flight() const
{
    std::lock_guard lock(world_->in_flight_mutex);
    return world_->peak_in_flight;
}

void FakeGitlab::add_generated_apps(const std::string& group, std::size_t count)
{
    // The number is padded to four digits, so the ids sort as they were made: app-0002 stands
    // before app-0010. Each app gets a project and a package of its own id with one file in
    // version 1.0.0.
    for (std::size_t i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04zu", i);
        const std::string id = std::string("app-") + number;
        const std::string full = group + "/" + id;
        add_project(make_project(full, {{"name", std::string("App ") + number}, {"topics", {"game"}}, {"tag_list", {"game"}}}));
        // An AppImage installs as it is: a script is build enough for the launcher to run.
        add_package_file(full, id, "1.0.0", id + "-linux-x64.AppImage", "#!/bin/sh\necho " + id + "\n");
    }
}

// ---- sample folders -----------------------------------------------------------------------

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened throws with its path, so a
// faulty sample stops the test at once.
std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

json read_json(const std::filesystem::path& path, const std::string& base)
{
    std::string text = read_bytes(path);
    // The server's address is known only when it runs, so samples write ${BASE} where it belongs.
    // 7 is the length of that mark.
    for (std::size_t at; (at = text.find("${BASE}")) != std::string::npos;) text.replace(at, 7, base);
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        // The parser's message does not say which file it read, so the path is put in front.
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

// A directory is listed in no fixed order, while ids and times are given out in the order things
// are added. Sorting makes them the same in each run. A missing folder gives an empty list, so the
// optional parts of a sample need no check of their own.
std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::is_directory(folder)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Fills the fake from a folder through the same public methods a test would call. Each of those
// takes the lock for itself, so this function must not hold it.
void FakeGitlab::load_sample(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const std::string base = url();
    if (fs::exists(folder / "user.json")) set_user(read_json(folder / "user.json", base));
    for (const auto& dir : sorted_entries(folder / "projects")) {
        if (!fs::is_directory(dir)) continue;
        // project.json is required and its absence throws; fake.json is optional and holds what
        // the API does not send as part of the project, such as its access level.
        json fields = read_json(dir / "project.json", base);
        json fake = fs::exists(dir / "fake.json") ? read_json(dir / "fake.json", base) : json::object();
        std::string full = fields.at("path_with_namespace");
        // The project has to come first: the calls below look it up by its path and throw if it is
        // not there.
        add_project(make_project(full, fields), fake.value("access_level", 30));
        for (const auto& branch : fake.value("protected_branches", json::array())) protect_branch(full, branch);
        // Dates by "package/version", so the key "game/1.0.0" applies to the files of that
        // version. A version without a date takes the fake's clock.
        json created = fake.value("package_dates", json::object());
        for (const auto& pkg : sorted_entries(dir / "packages"))
            for (const auto& version : sorted_entries(pkg))
                for (const auto& file : sorted_entries(version)) {
                    std::string key = pkg.filename().string() + "/" + version.filename().string();
                    add_package_file(full, pkg.filename(), version.filename(), file.filename(), read_bytes(file),
                                     created.value(key, ""));
                }
        if (fs::exists(dir / "releases.json"))
            for (const auto& r : read_json(dir / "releases.json", base)) add_release(full, r);
        if (fs::exists(dir / "jobs.json"))
            for (const auto& j : read_json(dir / "jobs.json", base)) {
                std::optional<std::string> artifacts;
                // The archive of job 12 is artifacts/12.zip. A job without one is added without
                // artifacts.
                auto archive = dir / "artifacts" / (std::to_string(j.value("id", 0)) + ".zip");
                if (fs::exists(archive)) artifacts = read_bytes(archive);
                add_job(full, j, artifacts);
            }
        if (fs::exists(dir / "commits.json")) {
            json commits = read_json(dir / "commits.json", base);
            // The file lists the newest commit first, as the API does. add_commit puts each one at
            // the front, so they are added from the last to the first.
            for (auto it = commits.rbegin(); it != commits.rend(); ++it) add_commit(full, *it);
        }
        // Each folder directly below "repository" stands for a ref. The files in it are stored by
        // their path from there, written with forward slashes as the routes expect.
        for (const auto& ref : sorted_entries(dir / "repository"))
            for (auto it = fs::recursive_directory_iterator(ref); it != fs::recursive_directory_iterator(); ++it)
                if (it->is_regular_file())
                    set_file(full, ref.filename(), fs::relative(it->path(), ref).generic_string(), read_bytes(it->path()));
        if (fs::exists(dir / "avatar.png")) set_avatar(full, read_bytes(dir / "avatar.png"));
    }
}

} // namespace fakes
