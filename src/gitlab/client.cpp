// [SECTION] index
//  - construction and URL forms
//  - GET with the proxy rewrite and the token rule
//  - projects, repository and the user
//  - commits, releases and uploads
#include "gitlab/client.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace gitlab {

namespace {

std::string trim_slashes(std::string url)
{
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// A URL cut into the parts the proxy rule compares: the origin (scheme and authority, the
// scheme and host in lower case), the path, and the rest ("?query", "#part").
struct UrlParts {
    // Holds any user info and port as well, so two addresses that differ in either count as
    // different origins.
    std::string origin;
    // Empty or beginning with "/", in its original case, since paths are case-sensitive.
    std::string path;
    std::string tail;
};

std::optional<UrlParts> split_url(std::string_view url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    if (authority_end == std::string_view::npos) authority_end = url.size();
    auto path_end = url.find_first_of("?#", authority_end);
    if (path_end == std::string_view::npos) path_end = url.size();
    std::string_view authority = url.substr(scheme_end + 3, authority_end - scheme_end - 3);
    // The last "@" ends the user info, and what stands before it keeps its case; the host after it
    // is lowered.
    auto at = authority.rfind('@');
    std::string_view userinfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return UrlParts{util::to_lower(url.substr(0, scheme_end)) + "://" + std::string(userinfo) + util::to_lower(host),
                    std::string(url.substr(authority_end, path_end - authority_end)),
                    std::string(url.substr(path_end))};
}

// What follows `base` in `url` (nothing or a path beginning with "/", then the query), when
// `url` lies on the base's origin at or under its path, whole segments only.
std::optional<std::string> rest_after(std::string_view url, std::string_view base)
{
    auto u = split_url(url);
    auto b = split_url(base);
    if (!u || !b || !b->tail.empty() || u->origin != b->origin) return std::nullopt;
    // Slashes at the end of the base are dropped so that the remainder keeps its leading "/" and
    // can be appended to another base.
    std::string_view base_path = b->path;
    while (base_path.ends_with('/')) base_path.remove_suffix(1);
    std::string_view path = u->path;
    if (!path.starts_with(base_path)) return std::nullopt;
    std::string_view rest = path.substr(base_path.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    return std::string(rest) + u->tail;
}

// The reply's body as text for a failure message; empty when it cannot be read.
std::string body_text(net::Response& reply)
{
    // Callers are already reporting a failed status, so a second error from reading the body is
    // dropped. The size limit of read_body applies here too.
    auto body = GitlabClient::read_body(reply);
    return body ? *body : std::string();
}

std::string compact(const json::Value& value)
{
    json::Writer w;
    w.value(value);
    auto text = w.finish();
    return text ? *text : std::string();
}

} // namespace

// The closure owns the token and returns a copy at each call, so it can be called for any number
// of requests and has no failure of its own.
TokenSource fixed_token(std::string token)
{
    return [token = std::move(token)]() -> util::Result<std::string> { return token; };
}

// ---- construction and URL forms -----------------------------------------------------------

net::ClientOptions GitlabClient::http_options()
{
    // No limit for a whole request is set here. That comes from deadline_, which get and
    // send_under_api copy into each request.
    net::ClientOptions o;
    o.connect_timeout = std::chrono::seconds(15);
    o.idle_timeout = std::chrono::seconds(15);
    o.max_redirects = 10;
    o.user_agent = "ovra-launcher";
    return o;
}

// The other constructors end here. It stores the parts as given, so the base must already be free
// of trailing slashes. A null `auth` means that requests carry no token, and copies of the client
// share one token source through the pointer.
GitlabClient::GitlabClient(std::string api_base, std::optional<std::string> web_url,
                           std::shared_ptr<const TokenSource> auth, net::HttpClient http)
    : api_base_(std::move(api_base)), web_url_(std::move(web_url)), http_(std::move(http)), auth_(std::move(auth))
{
}

GitlabClient::GitlabClient(std::string base_url, std::optional<TokenSource> auth)
    : GitlabClient(std::move(base_url), std::move(auth), net::HttpClient(http_options()))
{
}

// Turns a missing token source into the null pointer that get, send_under_api and token_if_any
// test for. The web URL starts out unset, which switches off the rewrite in get.
GitlabClient::GitlabClient(std::string base_url, std::optional<TokenSource> auth, net::HttpClient http)
    : GitlabClient(trim_slashes(std::move(base_url)), std::nullopt,
                   auth ? std::make_shared<const TokenSource>(std::move(*auth)) : nullptr, std::move(http))
{
}

GitlabClient GitlabClient::via_proxy(std::string proxy_base, std::string web_url, std::optional<TokenSource> auth,
                                     std::optional<net::HttpClient> http)
{
    // The proxy's address takes the place of the API base, so API addresses built by this client
    // lead to the proxy. The web URL is set afterwards because the public constructors leave it
    // empty. It is trimmed like the base.
    GitlabClient client(std::move(proxy_base), std::move(auth), http ? std::move(*http) : net::HttpClient(http_options()));
    client.web_url_ = trim_slashes(std::move(web_url));
    return client;
}

// GitLab takes a project's full path as a single segment, so "group/app" has to be encoded before
// it is put in. `path` is inserted as it is: callers encode their own values and leave out the
// leading "/".
std::string GitlabClient::project_url(std::string_view project, std::string_view path) const
{
    return fmt::format("{}/api/v4/projects/{}/{}", api_base_, percent_encode(project), path);
}

// Unlike project_url this adds no "/" before `path`, so the caller's text must bring its own, as
// "/projects?..." does.
std::string GitlabClient::group_url(std::string_view group, std::string_view path) const
{
    return fmt::format("{}/api/v4/groups/{}{}", api_base_, percent_encode(group), path);
}

std::string GitlabClient::user_url() const { return api_base_ + "/api/v4/user"; }

// Asks for the newest packages first. Without `page` the parameter is left out and the server
// answers with its first page.
std::string GitlabClient::packages_url(std::string_view project, std::string_view package, int per_page,
                                       std::optional<int> page) const
{
    std::string path = fmt::format("packages?package_type=generic&package_name={}&order_by=created_at&sort=desc&per_page={}",
                                   percent_encode(package), per_page);
    if (page) path += fmt::format("&page={}", *page);
    return project_url(project, path);
}

std::string GitlabClient::package_files_url(std::string_view project, std::uint64_t package_id) const
{
    return project_url(project, fmt::format("packages/{}/package_files?per_page=100", package_id));
}

std::string GitlabClient::releases_url(std::string_view project, int per_page) const
{
    return project_url(project, fmt::format("releases?order_by=released_at&sort=desc&per_page={}", per_page));
}

// Both time limits are encoded because a "+" in a zone such as "+02:00" would otherwise be read as
// a space in the query. A limit that isn't given is left out altogether.
std::string GitlabClient::commits_url(std::string_view project, std::string_view ref,
                                      const std::optional<std::string>& since, const std::optional<std::string>& until,
                                      int per_page) const
{
    std::string path = "repository/commits?ref_name=" + percent_encode(ref);
    if (since) path += "&since=" + percent_encode(*since);
    if (until) path += "&until=" + percent_encode(*until);
    return project_url(project, path + fmt::format("&per_page={}", per_page));
}

// The three names are encoded one by one, so a "/" inside a name can't add a segment. Encoding
// doesn't help with an empty name, "." or "..", which is why upload_package and create_release
// refuse those before they come here.
std::string GitlabClient::generic_package_url(std::string_view project, std::string_view package,
                                              std::string_view version, std::string_view file_name) const
{
    return project_url(project, fmt::format("packages/generic/{}/{}/{}", percent_encode(package),
                                            percent_encode(version), percent_encode(file_name)));
}

util::Result<std::vector<PackageFile>> GitlabClient::package_files(std::string_view project,
                                                                   std::uint64_t package_id) const
{
    return list_all(package_files_url(project, package_id), package_file_reader());
}

util::Result<std::vector<ReleaseInfo>> GitlabClient::releases(std::string_view project, int per_page) const
{
    return list_all(releases_url(project, per_page), release_info_reader());
}

// A token source that fails looks the same as having none: the error is dropped. Use get or
// send_under_api where the failure has to reach the user.
std::optional<std::string> GitlabClient::token_if_any() const
{
    if (!auth_) return std::nullopt;
    auto token = (*auth_)();
    if (!token) return std::nullopt;
    return std::move(*token);
}

// ---- GET ----------------------------------------------------------------------------------

util::Result<std::optional<net::Response>> GitlabClient::get(const std::string& url) const
{
    std::string target = url;
    // A link GitLab hands out under its own web URL goes through the proxy; an address already
    // under the API base is left as it is (the social server may live under the GitLab URL).
    if (web_url_ && !rest_after(url, api_base_))
        if (auto rest = rest_after(url, *web_url_)) target = api_base_ + *rest;

    net::Request request = net::Request::get(target);
    request.deadline = deadline_;
    // Tested on the rewritten target, so a link that was moved to the proxy gets the token, while
    // one leading to some other host is fetched without it.
    if (auth_ && rest_after(target, api_base_)) {
        // The source is asked again for every request, so it may hand out a renewed token. If it
        // fails, nothing is sent.
        auto token = (*auth_)();
        if (!token) return std::unexpected(std::move(token.error()));
        request.bearer = std::move(*token);
        request.token_scope = api_base_;
    }
    auto reply = http_.send(std::move(request));
    // Names the target after the rewrite, which is the address that was really contacted.
    if (!reply) return std::unexpected(std::move(reply.error()).context(fmt::format("GET {}", target)));
    int status = reply->status();
    if (status >= 200 && status <= 299) return std::optional<net::Response>(std::move(*reply));
    // Not found is an answer, not an error: the optional is empty. optional_bytes passes it on as
    // "absent", while current_user turns it into a failure.
    if (status == 404) return std::optional<net::Response>();
    if (status == 401) return util::fail("GitLab rejected our credentials (401), sign in again");
    return util::failf("GET {}: {}", target, net::status_text(status));
}

// Reads at most kMaxReplyBytes, so a huge reply can't fill memory. The body is taken from the
// reply, so call this once per reply.
util::Result<std::string> GitlabClient::read_body(net::Response& reply)
{
    auto body = reply.read_all(kMaxReplyBytes);
    if (!body) return std::unexpected(std::move(body.error()).context("error reading response body"));
    return body;
}

// The token is attached without comparing addresses, so callers must build the URL from api_base_.
// Any status counts as success here, 404 and 500 included; the caller has to check it, unlike with
// get.
util::Result<net::Response> GitlabClient::send_under_api(net::Request request) const
{
    request.deadline = deadline_;
    if (auth_) {
        auto token = (*auth_)();
        if (!token) return std::unexpected(std::move(token.error()));
        request.bearer = std::move(*token);
        request.token_scope = api_base_;
    }
    // Built before the send, because the request is moved away and its URL is gone by the time an
    // error needs it.
    std::string context = fmt::format("{} {}", net::method_name(request.method), request.url);
    auto reply = http_.send(std::move(request));
    if (!reply) return std::unexpected(std::move(reply.error()).context(context));
    return reply;
}

// The deadline is a point in time, not a duration: all requests made through the copy share it,
// rather than each getting a fresh allowance. The original client keeps its own.
GitlabClient GitlabClient::with_deadline(std::chrono::steady_clock::time_point deadline) const
{
    GitlabClient copy = *this;
    copy.deadline_ = deadline;
    return copy;
}

namespace {

// The target of the Link entry whose rel holds "next": `<url>; rel="next"` among entries split by ",".
std::optional<std::string> link_next(std::string_view header)
{
    // Each round takes one entry, from its "<" up to the next "<", so a comma inside an address
    // does no harm. For `<a>; rel="prev", <b>; rel="next"` the first round finds only "prev" and
    // cuts the header down to `<b>; rel="next"`; the second returns "b".
    while (!header.empty()) {
        auto open = header.find('<');
        if (open == std::string_view::npos) return std::nullopt;
        auto close = header.find('>', open);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view target = header.substr(open + 1, close - open - 1);
        auto end = header.find('<', close);
        std::string_view params = header.substr(close + 1, end == std::string_view::npos ? end : end - close - 1);
        for (std::size_t at = params.find("rel="); at != std::string_view::npos; at = params.find("rel=", at + 4)) {
            std::string_view rel = params.substr(at + 4);
            // Cuts the value at the end of its parameter or entry: `"prev", ` becomes `"prev"`,
            // and the quotes come off below. Unquoted values work too.
            rel = rel.substr(0, rel.find_first_of(";,"));
            rel = util::trim(rel);
            if (rel.size() >= 2 && rel.front() == '"' && rel.back() == '"') rel = rel.substr(1, rel.size() - 2);
            // One rel may list several words, as in "last next". Whole words are compared, so
            // "nextpage" doesn't count.
            for (std::string_view word = rel; !word.empty();) {
                auto space = word.find(' ');
                if (word.substr(0, space) == "next") return std::string(target);
                if (space == std::string_view::npos) break;
                word.remove_prefix(space + 1);
            }
        }
        if (end == std::string_view::npos) return std::nullopt;
        header.remove_prefix(end);
    }
    return std::nullopt;
}

// `url` with its `page` query value set to `page` (added when it has none).
std::string with_page(std::string_view url, std::string_view page)
{
    // The fragment is dropped and the new value goes to the end: "u?page=2&per_page=100" with page
    // "3" becomes "u?per_page=100&page=3".
    std::string_view fragmentless = url.substr(0, url.find('#'));
    auto q = fragmentless.find('?');
    std::string out(fragmentless.substr(0, q));
    std::string query;
    if (q != std::string_view::npos) {
        std::string_view rest = fragmentless.substr(q + 1);
        while (!rest.empty()) {
            auto amp = rest.find('&');
            std::string_view pair = rest.substr(0, amp);
            // Compared from the start of the pair, so "per_page=100" survives although it contains
            // "page=".
            if (!pair.starts_with("page=") && pair != "page") {
                if (!query.empty()) query += '&';
                query += pair;
            }
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    if (!query.empty()) query += '&';
    query += "page=";
    query += percent_encode(page);
    return out + "?" + query;
}

} // namespace

// The Link header comes first and X-Next-Page is the fallback. An empty optional means that `url`
// was the last page; a next address that can't be used is an error, so that a list is not silently
// cut short.
util::Result<std::optional<std::string>> GitlabClient::next_page(const net::Response& reply, const std::string& url) const
{
    std::optional<std::string> next;
    if (auto link = reply.header("Link")) {
        if (auto target = link_next(*link)) {
            // The target may be relative, so it is resolved against the page just read.
            next = net::resolve_url(url, *target);
            if (!next) return util::failf("GET {}: the next page's address \"{}\" isn't a URL", url, *target);
        }
    }
    if (!next) {
        // GitLab sends this header blank on the last page, so blank counts as no next page.
        if (auto page = reply.header("X-Next-Page"); page && !util::trim(*page).empty())
            next = with_page(url, util::trim(*page));
    }
    if (!next) return std::optional<std::string>();
    // Addresses under the web URL are accepted as well, since get rewrites them to the API base.
    const bool on_server = rest_after(*next, api_base_) || (web_url_ && rest_after(*next, *web_url_));
    if (!on_server) return util::failf("GET {}: the next page {} lies outside the server", url, *next);
    // A server that names the current page as its own successor would otherwise keep a caller that
    // follows the pages going forever.
    if (*next == url) return util::failf("GET {}: the next page is the same page again", url);
    return next;
}

// ---- projects, repository and the user ----------------------------------------------------

util::Result<std::vector<Project>> GitlabClient::group_projects(std::string_view group) const
{
    return list_all(group_url(group, "/projects?include_subgroups=true&archived=false&per_page=100"), project_reader());
}

util::Result<std::set<std::string>> GitlabClient::maintained_projects(std::string_view group) const
{
    // The server does the filtering, for the user the token belongs to: level 40 is GitLab's
    // Maintainer role, and higher roles pass too.
    auto projects = list_all(
        group_url(group, "/projects?include_subgroups=true&archived=false&min_access_level=40&simple=true&per_page=100"),
        project_reader());
    if (!projects) return std::unexpected(std::move(projects.error()));
    // A project that shows up on two pages, because the list shifted between requests, is kept
    // once.
    std::set<std::string> paths;
    for (auto& p : *projects) paths.insert(std::move(p.path_with_namespace));
    return paths;
}

util::Result<std::set<std::string>> GitlabClient::list_tree(std::string_view project, std::string_view ref,
                                                            std::string_view folder) const
{
    // The query isn't recursive, so the result holds the direct entries of the folder, subfolders
    // included, by bare name and not by path.
    std::string url = project_url(project, fmt::format("repository/tree?path={}&ref={}&per_page=100",
                                                       percent_encode(folder), percent_encode(ref)));
    auto items = list_all(std::move(url), item_reader(), true);
    if (!items) return std::unexpected(std::move(items.error()));
    std::set<std::string> names;
    for (auto& item : *items) names.insert(std::move(item.name));
    return names;
}

// There are three outcomes: an error, an empty optional for 404, and the bytes. A file that exists
// but is empty gives a present, empty string, so test the optional and not the length.
util::Result<std::optional<std::string>> GitlabClient::optional_bytes(const std::string& url) const
{
    auto reply = get(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!*reply) return std::optional<std::string>();
    auto body = read_body(**reply);
    if (!body) return std::unexpected(std::move(body.error()));
    return std::optional<std::string>(std::move(*body));
}

// The file's path is one segment to GitLab, so its slashes have to be encoded: "a/b.txt" goes in
// as "a%2Fb.txt". GitLab also answers 404 for a project the user may not see, which comes back as
// absent.
util::Result<std::optional<std::string>> GitlabClient::raw_file(std::string_view project, std::string_view ref,
                                                                std::string_view path) const
{
    return optional_bytes(
        project_url(project, fmt::format("repository/files/{}/raw?ref={}", percent_encode(path), percent_encode(ref))));
}

util::Result<std::optional<std::string>> GitlabClient::project_avatar(std::string_view project) const
{
    return optional_bytes(project_url(project, "avatar"));
}

util::Result<std::string> GitlabClient::current_user() const
{
    std::string url = user_url();
    auto reply = get(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // get reports 404 as an empty reply; there is no user to return then, so it becomes an error
    // here.
    if (!*reply) return util::failf("GET {}: 404 Not Found", url);
    auto user = read_json(**reply, user_reader());
    if (!user) return std::unexpected(std::move(user.error()));
    // The display name is preferred; one that is empty or only blanks gives way to the username.
    if (!util::trim(user->name).empty()) return std::move(user->name);
    return std::move(user->username);
}

// ---- commits, releases and uploads --------------------------------------------------------

util::Status GitlabClient::save_topics(std::string_view project, const std::vector<std::string>& topics) const
{
    // The list sent replaces the project's topics as a whole, so callers pass the topics to keep
    // along with the new ones. An empty vector sends {"topics":[]} and clears them.
    json::Writer w;
    w.begin_object().key("topics").begin_array();
    for (const auto& topic : topics) w.value(topic);
    w.end_array().end_object();
    auto body = w.finish();
    if (!body) return std::unexpected(std::move(body.error()));

    net::Request request;
    request.method = net::Method::Put;
    // Written out because project_url would put a "/" after the project, and this request
    // addresses the project itself.
    request.url = fmt::format("{}/api/v4/projects/{}", api_base_, percent_encode(project));
    request.with_json(std::move(*body));
    auto reply = send_under_api(std::move(request));
    if (!reply) return std::unexpected(std::move(reply.error()));
    int status = reply->status();
    if (status >= 200 && status <= 299) return {};
    if (status == 401 || status == 403)
        return util::failf("GitLab refused ({}). You need Maintainer access to {}.", net::status_text(status), project);
    return util::failf("saving topics failed ({}): {}", net::status_text(status), body_text(*reply));
}

// `body` is the complete commit request and is sent unchanged; `branch` serves only the failure
// messages, so it must agree with the branch named in the body. Returns the short id of the new
// commit.
util::Result<std::string> GitlabClient::commit(std::string_view project, std::string_view branch,
                                               const json::Value& body) const
{
    net::Request request;
    request.method = net::Method::Post;
    request.url = project_url(project, "repository/commits");
    request.with_json(compact(body));
    auto reply = send_under_api(std::move(request));
    if (!reply) return std::unexpected(std::move(reply.error()));
    int status = reply->status();
    if (status >= 200 && status <= 299) {
        auto created = read_json(*reply, created_reader());
        if (!created) return std::unexpected(std::move(created.error()));
        return std::move(created->short_id);
    }
    std::string message = body_text(*reply);
    // GitLab puts its reason under "message", as text or as an object. {"message":"x"} yields "x",
    // {"message":{"base":["x"]}} yields {"base":["x"]}, and a reply that isn't such JSON is quoted
    // whole.
    if (auto parsed = json::read(message, json::any); parsed && parsed->as_object()) {
        if (const json::Value* m = parsed->find("message")) message = m->as_string() ? *m->as_string() : compact(*m);
    }
    std::string status_text = net::status_text(status);
    if (status == 403)
        return util::failf("GitLab won't let us commit to `{}` ({}): {}. If `{}` is protected against direct pushes, "
                           "allow Maintainers to push to it (Settings → Repository → Protected branches) or add the "
                           "files in a merge request.",
                           branch, status_text, message, branch);
    if (status == 401) return util::fail("GitLab rejected our credentials (401), sign in again");
    return util::failf("committing to `{}` failed ({}): {}", branch, status_text, message);
}

// The address comes from the client's own base, so a client made by via_proxy writes links that
// lead to the proxy. The path "/" plus the file name gives the file a fixed place under the
// release's downloads.
json::Value package_asset_link(const GitlabClient& client, std::string_view project, std::string_view package,
                               std::string_view version, std::string_view file_name)
{
    std::string url = client.generic_package_url(project, package, version, file_name);
    return json::Value(json::Value::Object{
        {"name", json::Value(file_name)},
        {"url", json::Value(std::move(url))},
        {"direct_asset_path", json::Value("/" + std::string(file_name))},
        {"link_type", json::Value("package")},
    });
}

util::Status GitlabClient::create_release(std::string_view project, std::string_view tag, std::string_view ref,
                                          std::string_view package, std::string_view version,
                                          const std::vector<std::string>& file_names,
                                          const std::optional<std::string>& description) const
{
    // Servers and HTTP libraries resolve dot segments: "generic/app/../f" would turn into
    // "generic/f" and point at something else. Checked before anything is sent.
    for (auto [id, what] : {std::pair{package, "package name"}, std::pair{version, "package version"}})
        if (id.empty() || id == "." || id == "..")
            return util::failf("the {} \"{}\" can't be used in an address", what, id);
    for (const auto& file : file_names)
        if (file.empty() || file == "." || file == "..")
            return util::failf("the file name \"{}\" can't be used in an address", file);
    // For tag "v1" and version "1.0" this gives tag_name "v1" and name "1.0", with one link per
    // file. The links are computed, not looked up, so the files should be uploaded under the same
    // package and version. GitLab creates the tag from `ref` when it doesn't exist yet.
    json::Writer w;
    w.begin_object().member("tag_name", tag).member("ref", ref).member("name", version);
    w.key("assets").begin_object().key("links").begin_array();
    for (const auto& file : file_names) w.value(package_asset_link(*this, project, package, version, file));
    w.end_array().end_object();
    // Without a description the key is left out, which differs from sending an empty text.
    if (description) w.member("description", *description);
    w.end_object();
    auto body = w.finish();
    if (!body) return std::unexpected(std::move(body.error()));

    net::Request request;
    request.method = net::Method::Post;
    request.url = project_url(project, "releases");
    request.with_json(std::move(*body));
    auto reply = send_under_api(std::move(request));
    if (!reply) return std::unexpected(std::move(reply.error()));
    int status = reply->status();
    if (status >= 200 && status <= 299) return {};
    return util::failf("creating the release failed ({}): {}", net::status_text(status), body_text(*reply));
}

namespace {

// The file being uploaded, read in libcurl's pieces and reported to the progress sink.
struct UploadFile {
    // -1 means not open. The destructor closes the descriptor, so this struct must not be copied:
    // two copies would close the same one. upload_package shares it by pointer.
    int fd = -1;
    std::uint64_t length = 0;
    // Bytes handed out so far, and the first figure given to the progress sink.
    std::uint64_t read = 0;
    // Tells upload_package after the transfer whether the sink has heard anything at all.
    bool reported = false;
    UploadProgress progress;

    ~UploadFile()
    {
        if (fd >= 0) ::close(fd);
    }

    // Fills up to out.size() bytes and returns how many; 0 marks the end of the file. A read
    // interrupted by a signal is repeated instead of failing the upload.
    util::Result<std::size_t> next(std::span<char> out)
    {
        ssize_t n;
        do {
            // The "::" is needed: the member `read` hides the system call of that name.
            n = ::read(fd, out.data(), out.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) return util::fail_errno(errno);
        read += static_cast<std::uint64_t>(n);
        report();
        return static_cast<std::size_t>(n);
    }

    void report()
    {
        reported = true;
        // An empty file reports 0 of 1, so a sink that divides by the total doesn't divide by
        // zero.
        if (progress) progress(read, length == 0 ? 1 : length);
    }
};

} // namespace

// `file_name` is the name on the server and may differ from that of the local file. The three
// names are checked before the file is opened, since each becomes a segment of the address.
util::Status GitlabClient::upload_package(std::string_view project, std::string_view package, std::string_view version,
                                          const std::filesystem::path& local_path, std::string_view file_name,
                                          const UploadProgress& progress) const
{
    for (auto [id, what] : {std::pair{package, "package name"}, std::pair{version, "package version"},
                            std::pair{file_name, "file name"}})
        if (id.empty() || id == "." || id == "..")
            return util::failf("the {} \"{}\" can't be used in an address", what, id);
    std::string url = generic_package_url(project, package, version, file_name);
    // Shared between the request's read callback and this function, which still looks at
    // `reported` after the request has been moved away. The descriptor closes when the last owner
    // goes, on early returns too.
    auto file = std::make_shared<UploadFile>();
    auto opened = util::open_for_reading(local_path);
    if (!opened) return std::unexpected(std::move(opened.error()).context(fmt::format("opening {}", local_path.string())));
    file->fd = *opened;
    // Asked of the open descriptor rather than the path, so the size belongs to the very file
    // being read even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) return util::fail_errno(errno);
    file->length = static_cast<std::uint64_t>(info.st_size);
    file->progress = progress;

    net::Request request;
    request.method = net::Method::Put;
    request.url = url;
    request.content_type = "application/octet-stream";
    // The length is announced before the bytes are read, so the file should not change size during
    // the upload.
    request.body = net::BodyStream{file->length, [file](std::span<char> out) { return file->next(out); }};
    auto reply = send_under_api(std::move(request));
    if (!reply) return std::unexpected(std::move(reply.error()));
    // libcurl asks for nothing of an empty file; its one report still comes.
    if (!file->reported) file->report();
    int status = reply->status();
    if (status >= 200 && status <= 299) return {};
    // Both statuses get the hint about the role; other failures quote the server's reply instead.
    if (status == 401 || status == 403)
        return util::failf("GitLab refused the upload ({}). You need Developer access to {}.", net::status_text(status),
                           project);
    return util::failf("upload failed ({}): {}", net::status_text(status), body_text(*reply));
}

} // namespace gitlab
