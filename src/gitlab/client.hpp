#pragma once
// GitlabClient: the one blocking client of a GitLab server's REST API v4.
//
// Two modes: direct (the API base is the GitLab server's URL) and proxy (the API base is the
// social server's GitLab proxy, and the GitLab server's own URL is kept as the web URL so that
// absolute links GitLab hands out are fetched through the proxy too). The bearer token is asked
// of the token source before every request and goes only to URLs under the API base, also along
// redirects. Copies share the HTTP client (and its connections) and the token source.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gitlab/notes_records.hpp"
#include "gitlab/records.hpp"
#include "json/json.hpp"
#include "net/http.hpp"
#include "util/crypto.hpp"
#include "util/error.hpp"

namespace gitlab {

using net::percent_encode;
using util::to_hex;

// Where a client's bearer token comes from: the current token, or why there is none to be had
// ("GitLab session expired, sign in again"). Called before every request, from any thread.
using TokenSource = std::function<util::Result<std::string>()>;
// A personal token that never changes (Config::token).
TokenSource fixed_token(std::string token);

// The longest reply read into memory (JSON listings, raw files, avatars).
inline constexpr std::uint64_t kMaxReplyBytes = 64ull * 1024 * 1024;

// A listing reply holds at most this many entries (GitLab sends up to 100 a page), and a listing
// is followed over at most this many pages; beyond either the listing fails.
inline constexpr std::size_t kMaxListEntries = 1000;
inline constexpr int kMaxListPages = 50;

// A JSON array read like json::list, failing once it holds more than `max` elements.
template <json::Reader R>
json::ListReader<R> capped_list(R element, std::size_t max = kMaxListEntries)
{
    return json::list(std::move(element), max);
}

// Told, after every read from the file being uploaded, the bytes read so far and the file's
// length (1 for an empty file).
using UploadProgress = std::function<void(std::uint64_t read, std::uint64_t length)>;

class GitlabClient {
public:
    // 15 s for each wait (connecting, the reply, each read of a body), redirects followed up to 10.
    static net::ClientOptions http_options();

    // Direct mode. Trailing "/" are removed from the base URL.
    explicit GitlabClient(std::string base_url, std::optional<TokenSource> auth = std::nullopt);
    GitlabClient(std::string base_url, std::optional<TokenSource> auth, net::HttpClient http);
    // Proxy mode: `proxy_base` is the social server's URL with "/v1/gitlab" appended.
    static GitlabClient via_proxy(std::string proxy_base, std::string web_url, std::optional<TokenSource> auth,
                                  std::optional<net::HttpClient> http = std::nullopt);

    const std::string& api_base() const { return api_base_; }
    const std::optional<std::string>& web_url() const { return web_url_; }
    bool has_auth() const { return auth_ != nullptr; }
    // The current token from the token source; none without a source or when it has none to give.
    std::optional<std::string> token_if_any() const;

    // api_base + "/api/v4/projects/" + the encoded project + "/" + path (its query included).
    std::string project_url(std::string_view project, std::string_view path) const;
    // api_base + "/api/v4/groups/" + the encoded group + path.
    std::string group_url(std::string_view group, std::string_view path) const;
    std::string user_url() const;

    // GET with the proxy rewrite and the token rule. A 2xx reply comes back with its body unread;
    // none means 404. Other statuses fail with their texts.
    util::Result<std::optional<net::Response>> get(const std::string& url) const;

    // GET of project_url(project, path); 404 fails with "GET {}: 404 Not Found".
    template <json::Reader R>
    util::Result<typename R::value_type> project_json(std::string_view project, std::string_view path,
                                                      const R& reader) const
    {
        std::string url = project_url(project, path);
        auto reply = get(url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (!*reply) return util::failf("GET {}: 404 Not Found", url);
        return read_json(**reply, reader);
    }

    // The address of a listing's next page, from the reply to `url`: the Link header's
    // rel="next" (resolved against `url`), else X-Next-Page put into `url` as its page. None on
    // the last page. A next page outside the server (or the same page again) fails.
    util::Result<std::optional<std::string>> next_page(const net::Response& reply, const std::string& url) const;

    // A listing read page after page, each page capped at kMaxListEntries and handed to `take`
    // (called with the page's entries as an rvalue vector; it answers whether to read on).
    // Answers true when the listing was read to its last page, false when `take` stopped it
    // early. Past kMaxListPages pages the listing fails. 404 fails with "GET {}: 404 Not Found",
    // or, with `missing_is_empty`, ends the listing as read to its end.
    template <json::Reader R, class Take>
    util::Result<bool> list_pages(std::string url, const R& element, Take&& take, bool missing_is_empty = false) const
    {
        for (int page = 1;; ++page) {
            auto reply = get(url);
            if (!reply) return std::unexpected(std::move(reply.error()));
            if (!*reply) {
                if (missing_is_empty && page == 1) return true;
                return util::failf("GET {}: 404 Not Found", url);
            }
            auto next = next_page(**reply, url);
            if (!next) return std::unexpected(std::move(next.error()));
            auto items = read_json(**reply, capped_list(element));
            if (!items) return std::unexpected(std::move(items.error()));
            const bool go_on = take(std::move(*items));
            if (!*next) return true;
            if (!go_on) return false;
            if (page >= kMaxListPages)
                return util::failf("GET {}: the listing runs past {} pages; stopped reading it", url, kMaxListPages);
            url = std::move(**next);
        }
    }

    // Every entry of a listing (list_pages read to its end).
    template <json::Reader R>
    util::Result<std::vector<typename R::value_type>> list_all(std::string url, const R& element,
                                                               bool missing_is_empty = false) const
    {
        std::vector<typename R::value_type> all;
        auto read = list_pages(
            std::move(url), element,
            [&all](std::vector<typename R::value_type>&& items) {
                for (auto& item : items) all.push_back(std::move(item));
                return true;
            },
            missing_is_empty);
        if (!read) return std::unexpected(std::move(read.error()));
        return all;
    }

    // ---- the listings' addresses (each built here only) -----------------------------------
    // An app's generic packages named like `package` (GitLab matches a part of the name), newest
    // first, `per_page` a page; with `page`, that page.
    std::string packages_url(std::string_view project, std::string_view package, int per_page,
                             std::optional<int> page = std::nullopt) const;
    // The files of one package, 100 a page.
    std::string package_files_url(std::string_view project, std::uint64_t package_id) const;
    // A project's releases, latest released_at first, `per_page` a page.
    std::string releases_url(std::string_view project, int per_page) const;
    // The commits of branch `ref`, newest first, committed since and until the times given.
    std::string commits_url(std::string_view project, std::string_view ref, const std::optional<std::string>& since,
                            const std::optional<std::string>& until, int per_page) const;
    // The download (and upload) address of one generic package file.
    std::string generic_package_url(std::string_view project, std::string_view package, std::string_view version,
                                    std::string_view file_name) const;

    // ---- the listings, read page after page (list_pages, list_all) ------------------------
    // packages_url's listing, each entry read by `element` and each page handed to `take`.
    template <json::Reader R, class Take>
    util::Result<bool> packages(std::string_view project, std::string_view package, int per_page, const R& element,
                                Take&& take) const
    {
        return list_pages(packages_url(project, package, per_page), element, std::forward<Take>(take));
    }
    // Every file of a package.
    util::Result<std::vector<PackageFile>> package_files(std::string_view project, std::uint64_t package_id) const;
    // Every release of a project, as the release notes read them.
    util::Result<std::vector<ReleaseInfo>> releases(std::string_view project, int per_page) const;
    // commits_url's listing, each page handed to `take`.
    template <class Take>
    util::Result<bool> commits(std::string_view project, std::string_view ref, const std::optional<std::string>& since,
                               const std::optional<std::string>& until, int per_page, Take&& take) const
    {
        return list_pages(commits_url(project, ref, since, until, per_page), changelog::commit_reader(),
                          std::forward<Take>(take));
    }

    // A copy whose every request must be over by `deadline` (a command's whole run).
    GitlabClient with_deadline(std::chrono::steady_clock::time_point deadline) const;

    // Reading a 2xx reply: whole as JSON into a record, whole as bytes.
    template <json::Reader R>
    static util::Result<typename R::value_type> read_json(net::Response& reply, const R& reader)
    {
        auto body = read_body(reply);
        if (!body) return std::unexpected(std::move(body.error()));
        auto value = json::read(*body, reader);
        if (!value) return std::unexpected(std::move(value.error()).context("error decoding response body"));
        return value;
    }
    static util::Result<std::string> read_body(net::Response& reply);

    // ---- projects, repository, releases, uploads, the user --------------------------------
    util::Result<std::vector<Project>> group_projects(std::string_view group) const;
    util::Result<std::set<std::string>> maintained_projects(std::string_view group) const;
    util::Status save_topics(std::string_view project, const std::vector<std::string>& topics) const;
    util::Result<std::set<std::string>> list_tree(std::string_view project, std::string_view ref,
                                                  std::string_view folder) const;
    util::Result<std::optional<std::string>> raw_file(std::string_view project, std::string_view ref,
                                                      std::string_view path) const;
    // `body` is GitLab's commit form (branch, commit_message, actions), sent unchanged.
    util::Result<std::string> commit(std::string_view project, std::string_view branch, const json::Value& body) const;
    util::Status create_release(std::string_view project, std::string_view tag, std::string_view ref,
                                std::string_view package, std::string_view version,
                                const std::vector<std::string>& file_names,
                                const std::optional<std::string>& description) const;
    util::Status upload_package(std::string_view project, std::string_view package, std::string_view version,
                                const std::filesystem::path& local_path, std::string_view file_name,
                                const UploadProgress& progress) const;
    util::Result<std::optional<std::string>> project_avatar(std::string_view project) const;
    util::Result<std::string> current_user() const;

private:
    GitlabClient(std::string api_base, std::optional<std::string> web_url, std::shared_ptr<const TokenSource> auth,
                 net::HttpClient http);
    // A PUT or POST under the API base, with the token when there is one.
    util::Result<net::Response> send_under_api(net::Request request) const;
    util::Result<std::optional<std::string>> optional_bytes(const std::string& url) const;

    std::string api_base_;
    std::optional<std::string> web_url_;
    net::HttpClient http_;
    std::shared_ptr<const TokenSource> auth_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The asset link of one uploaded file, for a release: name, url (the generic package address on
// the client's API base), direct_asset_path "/{file}" and link_type "package".
json::Value package_asset_link(const GitlabClient& client, std::string_view project, std::string_view package,
                               std::string_view version, std::string_view file_name);

} // namespace gitlab
