// [SECTION] index
//  - World: sessions, codes, the proxy target, scripts and the log
//  - sign-in routes: /auth/discord/start, /v1/auth/token, /v1/auth/logout
//  - the GitLab proxy
//  - the sample world: routes read from a folder
//  - FakeSocial
#include "fakes/fake_social.hpp"
#include "fakes/request_book.hpp"
#include "net/http.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>

#include "util/crypto.hpp"

namespace fakes {

using nlohmann::json;

// ---- World --------------------------------------------------------------------------------

struct FakeSocial::World {
    // Guards the fields below except the request book, which the handler and the scripting and log
    // methods use without taking it.
    mutable std::mutex mutex;
    json user = {{"id", 42}, {"username", "mae"}, {"display_name", "Mae"}, {"avatar_url", nullptr}};
    std::uint64_t expires_in = 3600;
    std::optional<std::string> deny_error;
    std::optional<std::string> last_label;
    std::map<std::string, std::string> codes;          // unused code -> its challenge
    // Keeps the pair together, so that spending a refresh token also tells which access token to
    // revoke.
    std::map<std::string, std::string> refresh_tokens; // live refresh token -> its access token
    std::set<std::string> access_tokens;               // live access tokens
    // One counter serves codes and sessions alike: a first sign-in on a new fake gets
    // discord-code-1, and exchanging it gives ovra-access-2 and ovra-refresh-2.
    std::uint64_t next = 1;
    std::string gitlab_url, gitlab_token;
    json info = {{"name", "Ovra Server"}};
    struct Route {
        std::string method, path;
        std::map<std::string, std::string> query; // must all match
        int status = 200;
        std::string body;
    };
    std::vector<Route> routes;
    // Guards the sample routes and the push channel only. While unset, both are open without a
    // token.
    std::optional<std::string> required_token;
    RequestBook book;
};

namespace {

Answer error_answer(int status, const std::string& code) { return json_answer(status, json{{"error", code}}); }


// The PKCE S256 transform: base64url over the raw digest bytes, not over their hex text. The
// result is compared as text with the challenge the client sent when signing in.
std::string s256(const std::string& verifier)
{
    auto digest = util::sha256(verifier);
    return util::base64url_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Gives the text after the seven characters of "Bearer ", so "Bearer abc" yields "abc". A missing
// header reads as an empty string and so ends as no token, as does another scheme; the prefix is
// matched case-sensitively.
std::optional<std::string> bearer(const httplib::Request& req)
{
    std::string value = req.get_header_value("Authorization");
    if (!value.starts_with("Bearer ")) return std::nullopt;
    return value.substr(7);
}


// ---- sign-in routes -----------------------------------------------------------------------

Answer discord_start(FakeSocial::World& w, const httplib::Request& req)
{
    // Tells an absent parameter from an empty one: state and label may be empty but have to be
    // present, while port and code_challenge must hold something.
    auto param = [&](const char* name) -> std::optional<std::string> {
        if (!req.has_param(name)) return std::nullopt;
        return req.get_param_value(name);
    };
    auto port = param("port");
    auto state = param("state");
    if (!port || port->empty() || !state || param("code_challenge_method") != "S256" ||
        param("code_challenge").value_or("").empty() || !param("label"))
        return Answer{400, "<html><body>Bad sign-in request</body></html>", "text/html", {}};
    // Set only once the request has passed the checks, so a rejected one leaves the earlier label
    // in place.
    w.last_label = param("label");
    std::string location = "http://127.0.0.1:" + *port + "/callback?";
    // A denied sign-in still redirects to the client's callback, with an error in place of the
    // code, and stores no code.
    if (w.deny_error) {
        location += "error=" + net::percent_encode(*w.deny_error);
    } else {
        std::string code = "discord-code-" + std::to_string(w.next++);
        // The challenge waits here until auth_token gets the matching verifier.
        w.codes[code] = *param("code_challenge");
        location += "code=" + net::percent_encode(code);
    }
    location += "&state=" + net::percent_encode(*state);
    Answer a{302, "", "text/html", {}};
    a.headers.emplace_back("Location", location);
    return a;
}

// Makes a linked access and refresh token, live at once. The caller must already hold the world's
// mutex, since nothing here locks it. expires_in is only announced: no timer ends the session,
// just a refresh or a logout.
Answer issue_session(FakeSocial::World& w)
{
    std::string n = std::to_string(w.next++);
    std::string access = "ovra-access-" + n, refresh = "ovra-refresh-" + n;
    w.access_tokens.insert(access);
    w.refresh_tokens[refresh] = access;
    json answer{{"access_token", access}, {"refresh_token", refresh}, {"expires_in", w.expires_in}};
    // A null user leaves the key out of the answer altogether instead of sending null.
    if (!w.user.is_null()) answer["user"] = w.user;
    return json_answer(200, answer);
}

Answer auth_token(FakeSocial::World& w, const httplib::Request& req)
{
    // With exceptions off, broken JSON becomes a discarded value, which is not an object and so
    // gets the same 400 as a list or a bare string.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return error_answer(400, "invalid_request");
    std::string grant = body.value("grant_type", "");
    if (grant == "authorization_code") {
        auto it = w.codes.find(body.value("code", ""));
        if (it == w.codes.end()) return error_answer(400, "invalid_grant");
        // Copied before the erase, which would leave the iterator dangling. The code is spent
        // before the verifier is checked, so a wrong verifier uses it up too and a second try gets
        // invalid_grant.
        std::string challenge = it->second;
        w.codes.erase(it);
        if (s256(body.value("code_verifier", "")) != challenge) return error_answer(400, "invalid_grant");
        return issue_session(w);
    }
    if (grant == "refresh_token") {
        auto it = w.refresh_tokens.find(body.value("refresh_token", ""));
        if (it == w.refresh_tokens.end()) return error_answer(401, "invalid_grant");
        // The access token is read out of the refresh entry, so it has to be revoked before that
        // entry goes. Both old tokens are dead by the time the new pair is made.
        w.access_tokens.erase(it->second);
        w.refresh_tokens.erase(it);
        return issue_session(w);
    }
    return error_answer(400, "unsupported_grant_type");
}

// Needs a live access token and revokes it. The refresh token is dropped only when a JSON body
// names it; without one it stays usable. A second logout with the same access token gets 401.
Answer auth_logout(FakeSocial::World& w, const httplib::Request& req)
{
    auto token = bearer(req);
    if (!token || !w.access_tokens.count(*token)) return error_answer(401, "unauthorized");
    w.access_tokens.erase(*token);
    json body = json::parse(req.body, nullptr, false);
    if (body.is_object()) w.refresh_tokens.erase(body.value("refresh_token", ""));
    return Answer{204, "", "text/plain", {}};
}

// ---- the sample world ---------------------------------------------------------------------

std::optional<Answer> sample_route(FakeSocial::World& w, const httplib::Request& req, const std::string& path)
{
    // The first match in load order wins, so a route with a narrower query has to stand before one
    // for the same path without a query. Parameters the route doesn't name are ignored.
    for (const auto& route : w.routes) {
        if (route.method != req.method || route.path != path) continue;
        bool match = true;
        for (const auto& [name, value] : route.query)
            match = match && req.has_param(name) && req.get_param_value(name) == value;
        if (!match) continue;
        // Checked only after a route has matched, so an unknown path answers 404 even without a
        // token. Either the fixed token or the access token of a live session will do.
        if (w.required_token) {
            auto token = bearer(req);
            if (!token || (*token != *w.required_token && !w.access_tokens.count(*token)))
                return error_answer(401, "unauthorized");
        }
        return Answer{route.status, route.body, "application/json", {}};
    }
    return std::nullopt;
}

// Throws with the file's path when it can't be opened or isn't JSON. Any valid JSON passes, so
// callers check the shape themselves.
json read_json_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    json value = json::parse(in, nullptr, false);
    if (value.is_discarded()) throw std::runtime_error("not JSON: " + file.string());
    return value;
}

} // namespace

// ---- FakeSocial ---------------------------------------------------------------------------

FakeSocial::FakeSocial(int port, bool push_channel) : world_(std::make_unique<World>())
{
    // Takes requests of every method registered below through the same stages: log, scripted delay
    // and hold, scripted answer, then the proxy or the routes.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        World& w = *world_;
        LoggedRequest entry = log_entry(req);
        // Comes before any waiting, so a test can find the request in the log while its answer is
        // still held back.
        std::optional<Reply> scripted = w.book.record(entry);
        std::string gitlab_url, gitlab_token;
        {
            // Copies are taken so that the lock is gone before the pauses and the upstream call.
            // Held across them, it would block the setters and other requests, and a test could
            // stall on its own held reply.
            std::lock_guard lock(w.mutex);
            gitlab_url = w.gitlab_url;
            gitlab_token = w.gitlab_token;
        }
        // A pause that reports false was cut short because the server is stopping, so the handler
        // leaves without building an answer.
        if (scripted && scripted->delay.count() > 0 && !server_.pause_for(scripted->delay)) return;
        // With hold_after part of the body goes out before the wait, so that wait is left to
        // answer_scripted, which gets the pause function for it.
        if (scripted && scripted->hold && !scripted->hold_after &&
            !server_.pause_until([&] { return scripted->hold->released(); }))
            return;
        if (scripted && !scripted->passthrough)
            return answer_scripted(*scripted, res, [this](const std::function<bool()>& ready) { return server_.pause_until(ready); });

        Answer a;
        if (entry.path.starts_with("/v1/gitlab/")) {
            // ---- the GitLab proxy (outside the lock: it waits on the GitLab fake) ---------
            auto token = bearer(req);
            bool live = false;
            {
                // Locked just for the lookup and released before GitLab is asked.
                std::lock_guard lock(w.mutex);
                live = token && w.access_tokens.count(*token);
            }
            if (!live) {
                a = error_answer(401, "unauthorized");
            } else if (gitlab_url.empty()) {
                a = error_answer(502, "no_gitlab");
            } else {
                httplib::Client upstream(gitlab_url);
                // The caller's session token stops here; GitLab sees only the configured one.
                httplib::Headers headers{{"Authorization", "Bearer " + gitlab_token}};
                // Cuts the prefix but keeps the slash after it, with query and encoding as sent:
                // /v1/gitlab/api/v4/user?x=1 becomes /api/v4/user?x=1.
                std::string target = req.target.substr(std::string("/v1/gitlab").size());
                httplib::Result r = req.method == "GET"
                                        ? upstream.Get(target, headers)
                                        : upstream.Post(target, headers, req.body, req.get_header_value("Content-Type"));
                // Empty only when no response came at all. An error status from GitLab is a
                // response and is passed on below as it is.
                if (!r) {
                    a = error_answer(502, "gitlab_unreachable");
                } else {
                    a = Answer{r->status, r->body, r->get_header_value("Content-Type"), {}};
                    // The client library doesn't follow redirects unless told to, so a 302 goes
                    // back with its Location for the caller to follow.
                    if (r->has_header("Location")) a.headers.emplace_back("Location", r->get_header_value("Location"));
                }
            }
        } else {
            // Held for the whole choice of route: the functions called here read and change the
            // world without locking. They must not lock it themselves, as std::mutex is not
            // recursive.
            std::lock_guard lock(w.mutex);
            if (entry.path == "/auth/discord/start" && req.method == "GET") a = discord_start(w, req);
            else if (entry.path == "/v1/auth/token" && req.method == "POST") a = auth_token(w, req);
            else if (entry.path == "/v1/auth/logout" && req.method == "POST") a = auth_logout(w, req);
            else if (entry.path == "/v1/info" && req.method == "GET") a = json_answer(200, w.info);
            else if (auto routed = sample_route(w, req, entry.path)) a = std::move(*routed);
            else a = error_answer(404, "not_found");
        }
        send(res, std::move(a));
    };
    auto& http = server_.http();
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.Patch(".*", handler);
    if (!push_channel) {
        server_.start(port);
        return;
    }
    // With a push channel the caller's port goes to the push server and the HTTP server takes a
    // free one. It has to start first, because its port is handed to the push server.
    server_.start(0);
    push_ = std::make_unique<PushServer>(port, server_.port());
    // Returns 0 to let a connection in, or the HTTP status to refuse it with. It accepts the same
    // tokens as the sample routes; the header name is looked up in lower case.
    push_->set_gate([this](const std::map<std::string, std::string>& headers) {
        std::lock_guard lock(world_->mutex);
        if (!world_->required_token) return 0;
        auto it = headers.find("authorization");
        if (it == headers.end() || !it->second.starts_with("Bearer ")) return 401;
        const std::string token = it->second.substr(7);
        return token == *world_->required_token || world_->access_tokens.count(token) ? 0 : 401;
    });
}

FakeSocial::~FakeSocial()
{
    // The push server goes first, as it was built on the HTTP server's port. Both end before
    // world_ is destroyed, which the gate and the handler still read.
    push_.reset();
    server_.stop();
}

// With a push channel this is the push server's address, the one on the port the caller asked for.
std::string FakeSocial::url() const { return push_ ? push_->url() : server_.url(); }

PushServer& FakeSocial::push()
{
    if (!push_) throw std::logic_error("this fake social server was made without the push channel");
    return *push_;
}

// Null makes token answers leave the user out. The push hello takes the user's id when the sample
// is loaded, so set the user before load_sample for it to show there.
void FakeSocial::set_user(json user)
{
    std::lock_guard lock(world_->mutex);
    world_->user = std::move(user);
}

void FakeSocial::set_token_lifetime(std::uint64_t expires_in)
{
    std::lock_guard lock(world_->mutex);
    world_->expires_in = expires_in;
}

// Stays in force for each sign-in until called again with no error.
void FakeSocial::deny_sign_in(std::optional<std::string> error)
{
    std::lock_guard lock(world_->mutex);
    world_->deny_error = std::move(error);
}

void FakeSocial::add_session(std::string access_token, std::string refresh_token)
{
    std::lock_guard lock(world_->mutex);
    // Inserted as a copy, because the next line moves the string away; swapping the two would
    // store a moved-from token.
    world_->access_tokens.insert(access_token);
    world_->refresh_tokens[std::move(refresh_token)] = std::move(access_token);
}

bool FakeSocial::is_live(const std::string& access_token) const
{
    std::lock_guard lock(world_->mutex);
    return world_->access_tokens.count(access_token) > 0;
}

std::optional<std::string> FakeSocial::last_label() const
{
    std::lock_guard lock(world_->mutex);
    return world_->last_label;
}

// An empty URL makes the proxy answer 502 no_gitlab to callers with a live session.
void FakeSocial::set_gitlab(std::string gitlab_url, std::string token)
{
    std::lock_guard lock(world_->mutex);
    world_->gitlab_url = std::move(gitlab_url);
    world_->gitlab_token = std::move(token);
}

void FakeSocial::set_info(json info)
{
    std::lock_guard lock(world_->mutex);
    world_->info = std::move(info);
}

// Routes are gathered first and added only when all of them have been read, so a broken one throws
// without leaving half a list behind. Loading again appends, and routes loaded earlier keep
// winning.
void FakeSocial::load_sample(const std::filesystem::path& folder)
{
    json routes = read_json_file(folder / "routes.json");
    if (!routes.is_array()) throw std::runtime_error("routes.json is not a list");
    std::vector<World::Route> loaded;
    for (const auto& r : routes) {
        World::Route route;
        route.method = r.at("method").get<std::string>();
        route.path = r.at("path").get<std::string>();
        // Query values must be JSON strings, "2" and not 2; a number throws here.
        if (r.contains("query"))
            for (const auto& [name, value] : r.at("query").items()) route.query[name] = value.get<std::string>();
        // A route without a file (a removal, a report) answers 204 with no body.
        route.status = r.value("status", r.contains("file") ? 200 : 204);
        if (r.contains("file")) {
            // Served as written in the file, so readers see the sample's own bytes.
            std::filesystem::path file = folder / r.at("file").get<std::string>();
            // Called only for its check, so a missing or broken file fails at load time and not in
            // the middle of a test.
            read_json_file(file);
            std::ifstream in(file, std::ios::binary);
            route.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        loaded.push_back(std::move(route));
    }
    std::lock_guard lock(world_->mutex);
    for (auto& route : loaded) world_->routes.push_back(std::move(route));
    // The pushes a connection gets after its hello: [{"after_ms": N, "push": {...}}, ...].
    if (push_ && std::filesystem::exists(folder / "pushes.json")) {
        const json pushes = read_json_file(folder / "pushes.json");
        if (!pushes.is_array()) throw std::runtime_error("pushes.json is not a list");
        PushPlan plan;
        const json hello = {{"type", "hello"}, {"user_id", world_->user.is_object() ? world_->user.value("id", 0) : 0}};
        plan.steps.push_back(PushStep::text(hello.dump()));
        for (const auto& p : pushes) {
            // Each wait starts after the previous push, so the delays add up: after_ms of 100 and
            // then 200 sends the second about 300 ms after the hello.
            plan.steps.push_back(PushStep::wait(std::chrono::milliseconds(p.value("after_ms", 0))));
            plan.steps.push_back(PushStep::text(p.at("push").dump()));
        }
        push_->set_default_plan(std::move(plan));
    }
}

void FakeSocial::require_token(std::optional<std::string> token)
{
    std::lock_guard lock(world_->mutex);
    world_->required_token = std::move(token);
}

void FakeSocial::script(std::string method, std::string path, Reply reply)
{
    world_->book.script(std::move(method), std::move(path), std::move(reply));
}

void FakeSocial::clear_scripts() { world_->book.clear_scripts(); }

std::vector<LoggedRequest> FakeSocial::requests() const { return world_->book.requests(); }

void FakeSocial::clear_log() { world_->book.clear_log(); }

bool FakeSocial::wait_for_request(const std::string& method, const std::string& path,
                                  std::chrono::milliseconds limit) const
{
    return world_->book.wait_for(method, path, limit);
}

} // namespace fakes
