/*
 * Drives the HTTP client against loopback servers and checks both ends: what the server received
 * and what the client reports. The fixture starts two servers with the same routes, so a redirect
 * can stay on one origin or cross to the other. An echo route sends each request back as JSON,
 * which lets a test read the method, target, headers and body as they arrived. Other routes delay,
 * stall, cut short or redirect on demand, steered by query parameters. The plain tests at the end
 * of the file need no server and check the URL, encoding and status text rules.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/loopback_server.hpp"
#include "net/http.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string lower_copy(std::string text)
{
    // `std::tolower` is undefined for negative values, which a plain char above 127 can be; hence
    // the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string header_of(const httplib::Request& req, const char* name)
{
    // A marker for a missing header, so "not sent" differs from "sent empty" and from a
    // Content-Length of "0".
    return req.has_header(name) ? req.get_header_value(name) : "<none>";
}

// A loopback server with the routes these tests need; `far` is a second one, another origin.
class HttpTest : public ::testing::Test {
protected:
    fakes::LoopbackServer near_, far_;

    void SetUp() override
    {
        // Each server gets the full set of routes, so either can be the start, the middle or the
        // end of a redirect chain.
        for (auto* server : {&near_, &far_}) {
            auto& http = server->http();
            auto echo = [](const httplib::Request& req, httplib::Response& res) {
                json out = {{"method", req.method},
                            {"target", req.target},
                            {"body", req.body},
                            {"authorization", header_of(req, "Authorization")},
                            {"cookie", header_of(req, "Cookie")},
                            {"user_agent", header_of(req, "User-Agent")},
                            {"content_type", header_of(req, "Content-Type")},
                            {"content_length", header_of(req, "Content-Length")},
                            {"x_extra", header_of(req, "X-Extra")}};
                res.set_content(out.dump(), "application/json");
            };
            // The path is a pattern: "/echo", "/echo/x" and "/echo/arrived" all end here, which
            // lets a test name its target freely.
            http.Get("/echo.*", echo);
            http.Post("/echo.*", echo);
            http.Put("/echo.*", echo);
            http.Delete("/echo.*", echo);
            http.Patch("/echo.*", echo);
            auto redirect = [](const httplib::Request& req, httplib::Response& res) {
                // `std::stoi` throws if "status" is missing or no number, so a URL for this route
                // has to carry it.
                res.status = std::stoi(req.get_param_value("status"));
                // The parameter arrives decoded once, which is why `redirect_url` encodes it once.
                res.set_header("Location", req.get_param_value("to"));
            };
            http.Get("/redirect", redirect);
            http.Post("/redirect", redirect);
            http.Put("/redirect", redirect);
            // As GitLab and object stores answer: a short text (or a chunked one) along with the
            // Location, which may be relative.
            auto redirect_with_body = [](const httplib::Request& req, httplib::Response& res) {
                res.status = std::stoi(req.get_param_value("status"));
                res.set_header("Location", req.get_param_value("to"));
                std::string text = "<html><body>You are being <a href=\"" + req.get_param_value("to") +
                                   "\">redirected</a>.</body></html>";
                if (!req.has_param("chunked")) return res.set_content(text, "text/html");
                // The provider runs after this handler has returned, so the text must be owned by
                // the lambda; a reference to the local string would dangle.
                auto shared = std::make_shared<std::string>(std::move(text));
                res.set_chunked_content_provider("text/html", [shared](std::size_t offset, httplib::DataSink& sink) {
                    // Seven bytes per call spread the body over many chunks, so the client meets a
                    // redirect whose body doesn't arrive in one piece. When the offset reaches the
                    // size, `done` sends the closing chunk.
                    if (offset < shared->size()) sink.write(shared->data() + offset, std::min<std::size_t>(7, shared->size() - offset));
                    else sink.done();
                    return true;
                });
            };
            http.Get("/redirect-body", redirect_with_body);
            http.Post("/redirect-body", redirect_with_body);
            http.Get("/hops", [](const httplib::Request& req, httplib::Response& res) {
                int left = std::stoi(req.get_param_value("n"));
                res.status = 302;
                // Each answer lowers n by one: n=2 leads to "hops?n=1" and that to
                // "/echo/arrived", so a start with n takes exactly n redirects. The relative form
                // also makes every hop depend on URL resolution.
                res.set_header("Location", left > 1 ? "hops?n=" + std::to_string(left - 1) : "/echo/arrived");
                res.set_content("Found. Redirecting", "text/plain");
            });
            http.Get("/loop-body", [](const httplib::Request&, httplib::Response& res) {
                res.status = 302;
                res.set_header("Location", "loop-body");
                // The body gives the client something to get past on every round, unlike "/loop"
                // below.
                res.set_content(std::string(300, 'x'), "text/plain");
            });
            http.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
                res.status = 302;
                res.set_header("Location", "/loop");
            });
            http.Get("/delay", [server](const httplib::Request& req, httplib::Response& res) {
                // Waits through the server and not with a plain sleep, so stopping the server ends
                // the wait and a test with a minute's delay doesn't hold up its teardown.
                server->pause_for(std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
                res.set_content("late", "text/plain");
            });
            http.Get("/stall-body", [server](const httplib::Request&, httplib::Response& res) {
                res.set_chunked_content_provider("text/plain", [server](std::size_t offset, httplib::DataSink& sink) {
                    // The four bytes get the headers and a first piece to the client, so `send`
                    // succeeds and the stall is met while reading the body.
                    if (offset == 0) {
                        sink.write("part", 4);
                        return true;
                    }
                    server->pause_for(60s); // ends early when the server stops
                    sink.done();
                    return true;
                });
            });
            http.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
                std::size_t n = std::stoull(req.get_param_value("n"));
                std::string body(n, 'x');
                // The alphabet repeats every 26 bytes, so the right value at any position is
                // known: byte 0 is "a", byte 25 "z", byte 26 "a" again. A lost or swapped piece
                // shows up as a wrong letter.
                for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
                if (req.has_param("chunked")) {
                    auto shared = std::make_shared<std::string>(std::move(body));
                    res.set_chunked_content_provider("application/octet-stream",
                                                     [shared](std::size_t offset, httplib::DataSink& sink) {
                                                         // At most 64 KiB per call, and less for the last
                                                         // piece. With n=0 nothing is written and the next
                                                         // step closes the body at once.
                                                         std::size_t n = std::min<std::size_t>(65536, shared->size() - offset);
                                                         if (n > 0) sink.write(shared->data() + offset, n);
                                                         if (offset + n >= shared->size()) sink.done();
                                                         return true;
                                                     });
                } else {
                    res.set_content(body, "application/octet-stream");
                }
            });
            http.Get("/short", [](const httplib::Request&, httplib::Response& res) {
                // Announces 100 bytes and sends 10. The second call comes with offset 10 and
                // returns false, so the connection ends 90 bytes early.
                res.set_content_provider(100, "application/octet-stream",
                                         [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset == 0) sink.write("0123456789", 10);
                                             return offset == 0;
                                         });
            });
            // Only after all routes are set, so no request can meet a half-configured server.
            server->start();
        }
    }

    net::HttpClient client(net::ClientOptions options = {}) { return net::HttpClient(std::move(options)); }

    json echo(net::Response& r)
    {
        auto body = r.read_all(1 << 20);
        // EXPECT, because ASSERT can't be used in a function that returns a value. On failure a
        // null JSON goes back, so the caller's comparisons fail as well instead of parsing
        // throwing.
        EXPECT_TRUE(body) << body.error().to_string();
        return body ? json::parse(*body) : json();
    }

    std::string redirect_url(const fakes::LoopbackServer& from, int status, const std::string& to)
    {
        // Encoding the target keeps its own "?" and "&" out of the outer query. That is what
        // allows one redirect URL inside another: each server decodes one layer and passes on the
        // rest.
        return from.url() + "/redirect?status=" + std::to_string(status) + "&to=" + net::percent_encode(to);
    }
};

TEST_F(HttpTest, SendsUserAgentQueryHeadersAndBodies)
{
    // One client sends all the requests of this test, so a header or body left over from an
    // earlier request would show in a later row.
    auto http = client();
    net::Request get = net::Request::get(near_.url() + "/echo?a=1");
    // The URL already has a query, so these are appended with "&" and not a second "?". Names are
    // encoded as well as values: "scope[]" arrives as "scope%5B%5D".
    get.query = {{"name", "my game/é"}, {"scope[]", "success"}};
    get.with_header("X-Extra", "yes");
    auto r = http.send(get);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->status(), 200);
    // Asked for in lower case, though servers write it otherwise: header names are found whatever
    // their case.
    EXPECT_EQ(r->header("content-type"), "application/json");
    json seen = echo(*r);
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["target"], "/echo?a=1&name=my%20game%2F%C3%A9&scope%5B%5D=success");
    EXPECT_EQ(seen["user_agent"], "ovra-launcher");
    EXPECT_EQ(seen["x_extra"], "yes");
    EXPECT_EQ(seen["authorization"], "<none>");

    struct Case {
        net::Method method;
        std::function<void(net::Request&)> body;
        const char* method_seen;
        const char* body_seen;
        const char* type_seen;
        const char* length_seen;
    };
    // The lengths count encoded bytes: "grant_type=code" is 15, "&" 1, "redirect%20uri" 14, "=" 1
    // and "a%26b" 5, together 36. A POST without a body still says length 0, while a DELETE
    // without one sends no length at all.
    const Case cases[] = {
        {net::Method::Post, [](net::Request& q) { q.with_json(R"({"topics":[]})"); }, "POST", R"({"topics":[]})",
         "application/json", "13"},
        {net::Method::Post, [](net::Request& q) { q.with_form({{"grant_type", "code"}, {"redirect uri", "a&b"}}); },
         "POST", "grant_type=code&redirect%20uri=a%26b", "application/x-www-form-urlencoded", "36"},
        {net::Method::Post, [](net::Request&) {}, "POST", "", "<none>", "0"},
        {net::Method::Put, [](net::Request& q) { q.with_json("[1]"); }, "PUT", "[1]", "application/json", "3"},
        {net::Method::Delete, [](net::Request&) {}, "DELETE", "", "<none>", "<none>"},
        {net::Method::Patch, [](net::Request& q) { q.with_json(R"({"app":null})"); }, "PATCH", R"({"app":null})",
         "application/json", "12"},
        {net::Method::Put,
         [](net::Request& q) {
             // Data and position are shared, so copies of the callable go on from the same place
             // and keep the text alive beyond this lambda.
             auto data = std::make_shared<std::string>("streamed from disk");
             auto pos = std::make_shared<std::size_t>(0);
             q.body = net::BodyStream{data->size(), [data, pos](std::span<char> out) -> util::Result<std::size_t> {
                                          // At most four bytes per call, however much room there
                                          // is: the 18 bytes take five calls, 4+4+4+4+2. After
                                          // that it returns 0. The client therefore has to cope
                                          // with short reads and may not take one for the end.
                                          std::size_t n = std::min(out.size(), std::min<std::size_t>(4, data->size() - *pos));
                                          std::memcpy(out.data(), data->data() + *pos, n);
                                          *pos += n;
                                          return n;
                                      }};
             q.content_type = "application/octet-stream";
         },
         "PUT", "streamed from disk", "application/octet-stream", "18"},
    };
    for (const auto& c : cases) {
        // Starts as a GET because that is the factory at hand; the method and then the body are
        // replaced by the row's own.
        net::Request q = net::Request::get(near_.url() + "/echo");
        q.method = c.method;
        c.body(q);
        auto reply = http.send(std::move(q));
        ASSERT_TRUE(reply) << reply.error().to_string();
        json s = echo(*reply);
        EXPECT_EQ(s["method"], c.method_seen);
        EXPECT_EQ(s["body"], c.body_seen) << c.method_seen;
        EXPECT_EQ(s["content_type"], c.type_seen) << c.body_seen;
        EXPECT_EQ(s["content_length"], c.length_seen) << c.body_seen;
    }
}

TEST(HttpClientCreate, SaysWhyItCannotServe)
{
    auto good = net::HttpClient::create({.user_agent = "ovra-launcher"});
    ASSERT_TRUE(good) << good.error().to_string();
    EXPECT_EQ(good->options().user_agent, "ovra-launcher");
    // A line break would end the header early and turn the rest into a header of its own, so the
    // text is refused when the client is made, before a request exists.
    auto bad = net::HttpClient::create({.user_agent = "ovra\r\nX-Injected: 1"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "the user agent holds a line break");
}

TEST_F(HttpTest, StreamedBodyReadFailureEndsTheRequest)
{
    net::Request q = net::Request::get(near_.url() + "/echo");
    q.method = net::Method::Put;
    // Ten bytes are announced, but the first read fails. The error of the reader must reach the
    // caller word for word, and not be covered by a general message about an aborted transfer.
    q.body = net::BodyStream{10, [](std::span<char>) -> util::Result<std::size_t> { return util::fail("disk gone"); }};
    auto r = client().send(std::move(q));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "disk gone");
}

// Covers both limits in both phases. The overall limit bounds the whole exchange, body included;
// the idle limit bounds a silence. "/delay" sends nothing, so `send` fails; "/stall-body" sends
// headers first, so `send` succeeds and the read fails.
TEST_F(HttpTest, TimeOuts)
{
    struct Case {
        const char* name;
        net::ClientOptions options;
        std::string path;
        bool fails_on_send; // else while reading the body
        const char* text;
    };
    const Case cases[] = {
        {"overall, waiting for the reply", {.timeout = 200ms}, "/delay?ms=60000", true, "timed out"},
        {"idle, waiting for the reply", {.idle_timeout = 200ms}, "/delay?ms=60000", true, "timed out"},
        {"idle, body stalls", {.idle_timeout = 200ms}, "/stall-body", false, "timed out"},
        {"overall, body stalls", {.timeout = 300ms}, "/stall-body", false, "timed out"},
    };
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        auto r = client(c.options).send(net::Request::get(near_.url() + c.path));
        std::string error;
        if (!r) {
            // A failure in the wrong phase is reported, but its text is still checked below.
            EXPECT_TRUE(c.fails_on_send) << c.name;
            error = r.error().to_string();
        } else {
            EXPECT_FALSE(c.fails_on_send) << c.name;
            auto body = r->read_all(1 << 20);
            ASSERT_FALSE(body) << c.name;
            error = body.error().to_string();
        }
        // Compared in lower case, so the check doesn't depend on how the message is capitalised.
        EXPECT_NE(lower_copy(error).find(c.text), std::string::npos) << c.name << ": " << error;
        // Ended by its time-out: the server would answer only after a minute.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.name;
    }
}

TEST_F(HttpTest, ReplyWithinTheIdleTimeOutIsRead)
{
    // The counterpart to the time-out cases: a wait of 50 ms under a limit of 2000 ms must not end
    // the request.
    auto r = client({.idle_timeout = 2000ms}).send(net::Request::get(near_.url() + "/delay?ms=50"));
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->read_all(100), "late");
}

// The token goes only to URLs within its scope, and once dropped it stays dropped. "Back from
// another origin" goes near, far, near: the last hop is on the first origin again and still gets
// no token.
TEST_F(HttpTest, RedirectsAndTheToken)
{
    struct Case {
        const char* name;
        int max_redirects;
        std::function<std::string()> url;
        std::string scope; // token scope; "" = the first URL's origin
        int status;        // final status
        const char* token_seen;
    };
    // In the narrower scope row the scope ends in "/redirect", so the first URL lies inside it and
    // "/echo/x" outside, although the origin is the same. With zero redirects the 302 itself is
    // the reply and no error.
    const Case cases[] = {
        {"same origin keeps the token", 10, [&] { return redirect_url(near_, 302, near_.url() + "/echo/x"); }, "", 200,
         "Bearer T"},
        {"relative location", 10, [&] { return redirect_url(near_, 301, "/echo/rel"); }, "", 200, "Bearer T"},
        {"other origin drops the token", 10, [&] { return redirect_url(near_, 302, far_.url() + "/echo/x"); }, "", 200,
         "<none>"},
        {"back from another origin stays without", 10,
         [&] { return redirect_url(near_, 302, redirect_url(far_, 307, near_.url() + "/echo/back")); }, "", 200,
         "<none>"},
        {"outside a narrower scope", 10, [&] { return redirect_url(near_, 302, near_.url() + "/echo/x"); },
         near_.url() + "/redirect", 200, "<none>"},
        {"redirects not followed", 0, [&] { return redirect_url(near_, 302, near_.url() + "/echo/x"); }, "", 302, ""},
    };
    for (const auto& c : cases) {
        net::Request q = net::Request::get(c.url());
        q.bearer = "T";
        q.token_scope = c.scope;
        q.with_header("Cookie", "session=1");
        auto r = client({.max_redirects = c.max_redirects}).send(std::move(q));
        ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
        EXPECT_EQ(r->status(), c.status) << c.name;
        // The unfollowed 302 comes from the redirect route, which sends no JSON to read.
        if (c.status != 200) continue;
        json seen = echo(*r);
        EXPECT_EQ(seen["authorization"], c.token_seen) << c.name;
        // The cookie follows the origin and not the token scope: in the narrower scope row the
        // token is gone while the cookie stays. The row that comes back ends on the near server,
        // so its final URL can't show that another origin was visited; it is picked out by its
        // name.
        bool far = r->url().starts_with(far_.url()) || std::string(c.name).find("back") != std::string::npos;
        EXPECT_EQ(seen["cookie"], far ? "<none>" : "session=1") << c.name;
    }
}

// The same rules when the redirect carries a body of its own, whole or chunked. That body must not
// be taken for the reply, nor keep the next request from going out.
TEST_F(HttpTest, RedirectsWithABody)
{
    auto with_body = [](const fakes::LoopbackServer& from, const std::string& to, bool chunked) {
        return from.url() + "/redirect-body?status=302&to=" + net::percent_encode(to) + (chunked ? "&chunked=1" : "");
    };
    struct Case {
        const char* name;
        std::function<std::string()> url;
        const char* target_seen;
        const char* token_seen;
        bool far;
    };
    // "echo/sibling" has no leading slash and replaces the last part of "/redirect-body", which
    // gives "/echo/sibling". Queries in the target, such as "?sig=abc", must arrive unchanged,
    // since a signed URL would break otherwise.
    const Case cases[] = {
        {"relative path", [&] { return with_body(near_, "/echo/rel?x=1", false); }, "/echo/rel?x=1", "Bearer T", false},
        {"relative to the folder", [&] { return with_body(near_, "echo/sibling", false); }, "/echo/sibling", "Bearer T",
         false},
        {"absolute", [&] { return with_body(near_, near_.url() + "/echo/abs", false); }, "/echo/abs", "Bearer T", false},
        {"chunked body", [&] { return with_body(near_, "/echo/chunked", true); }, "/echo/chunked", "Bearer T", false},
        {"another origin gets no token", [&] { return with_body(near_, far_.url() + "/echo/object?sig=abc", true); },
         "/echo/object?sig=abc", "<none>", true},
    };
    for (const auto& c : cases) {
        net::Request q = net::Request::get(c.url());
        q.bearer = "T";
        // The idle limit makes a client that gets stuck on a redirect's body fail after two
        // seconds instead of hanging.
        auto r = client({.idle_timeout = 2s, .max_redirects = 10}).send(std::move(q));
        ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
        EXPECT_EQ(r->status(), 200) << c.name;
        // `url` names where the reply came from after all hops, not the URL first asked for.
        EXPECT_EQ(r->url().starts_with(far_.url()), c.far) << c.name;
        json seen = echo(*r);
        EXPECT_EQ(seen["target"], c.target_seen) << c.name;
        EXPECT_EQ(seen["authorization"], c.token_seen) << c.name;
    }

    // Ten hops are followed, the eleventh is one too many; a loop with bodies ends the same way.
    auto ten = client({.max_redirects = 10}).send(net::Request::get(near_.url() + "/hops?n=10"));
    // Exactly at the limit: n=10 means ten redirects, and the echo is the eleventh request.
    ASSERT_TRUE(ten) << ten.error().to_string();
    EXPECT_EQ(echo(*ten)["target"], "/echo/arrived");
    auto eleven = client({.max_redirects = 10}).send(net::Request::get(near_.url() + "/hops?n=11"));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().to_string(), "too many redirects (more than 10)");
    auto loop = client({.max_redirects = 10}).send(net::Request::get(near_.url() + "/loop-body"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().to_string(), "too many redirects (more than 10)");
}

TEST(Http, ResolveUrl)
{
    const std::string base = "http://127.0.0.1:8080/api/v4/projects/g%2Fa/releases/permalink/latest";
    // A path with a leading slash replaces the whole path and keeps scheme, host and port. "%2F"
    // stays encoded; decoding it would split one path part into two.
    EXPECT_EQ(net::resolve_url(base, "/api/v4/projects/g%2Fa/releases/v1"),
              "http://127.0.0.1:8080/api/v4/projects/g%2Fa/releases/v1");
    // Only the part after the last slash is replaced: "latest" gives way to "v2".
    EXPECT_EQ(net::resolve_url(base, "v2"), "http://127.0.0.1:8080/api/v4/projects/g%2Fa/releases/permalink/v2");
    EXPECT_EQ(net::resolve_url(base, "https://objects.example/b/1?X-Sig=a%2Bb"), "https://objects.example/b/1?X-Sig=a%2Bb");
    // Two slashes bring a new host and take only the scheme from the base.
    EXPECT_EQ(net::resolve_url(base, "//cdn.example/x"), "http://cdn.example/x");
    // A line break in the target gives no URL at all, as does a base that isn't one.
    EXPECT_EQ(net::resolve_url(base, "/a\r\nb"), std::nullopt);
    EXPECT_EQ(net::resolve_url("not a url", "/x"), std::nullopt);
}

TEST_F(HttpTest, RequestDeadlineEndsASlowBody)
{
    // A body that trickles in never trips the idle time-out; the deadline of the request ends it.
    net::Request q = net::Request::get(near_.url() + "/stall-body");
    // The deadline is a point in time set on the request, unlike the time-outs, which are lengths
    // set on the client.
    q.deadline = std::chrono::steady_clock::now() + 300ms;
    auto start = std::chrono::steady_clock::now();
    // The idle limit is ten seconds, so the deadline after 300 ms comes first.
    auto r = client({.idle_timeout = 10s}).send(std::move(q));
    // The headers arrive at once, so the deadline has to be enforced later, while the body is
    // read.
    ASSERT_TRUE(r) << r.error().to_string();
    auto body = r->read_all(1 << 20);
    EXPECT_FALSE(body);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "long before the body's minute-long stall ends";

    net::Request late = net::Request::get(near_.url() + "/echo");
    // A deadline already behind us is an immediate failure, with its own text that names the host.
    late.deadline = std::chrono::steady_clock::now() - 1ms;
    auto refused = client().send(std::move(late));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "timed out waiting for 127.0.0.1: the deadline passed");
}

TEST_F(HttpTest, RedirectMethodRules)
{
    struct Case {
        int status;
        const char* method_seen;
        const char* body_seen;
    };
    // After 303 and 302 a POST goes on as a GET and its body is dropped. 307 and 308 keep the
    // method and send the same body again, so the client must still have it after the first
    // request.
    const Case cases[] = {{303, "GET", ""}, {302, "GET", ""}, {307, "POST", "{}"}, {308, "POST", "{}"}};
    for (const auto& c : cases) {
        net::Request q = net::Request::get(redirect_url(near_, c.status, "/echo"));
        q.method = net::Method::Post;
        q.with_json("{}");
        auto r = client({.max_redirects = 5}).send(std::move(q));
        ASSERT_TRUE(r) << r.error().to_string();
        json seen = echo(*r);
        EXPECT_EQ(seen["method"], c.method_seen) << c.status;
        EXPECT_EQ(seen["body"], c.body_seen) << c.status;
    }
}

TEST_F(HttpTest, RedirectFailures)
{
    // The limit in the message is the one set on this client, three here, and not a fixed number.
    auto loop = client({.max_redirects = 3}).send(net::Request::get(near_.url() + "/loop"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().to_string(), "too many redirects (more than 3)");

    // A redirect to plain http on another machine is refused before anything is sent there.
    auto downgrade = client({.max_redirects = 3}).send(net::Request::get(redirect_url(near_, 302, "http://192.0.2.1/x")));
    // The first URL was allowed, so this shows that the URL rule is applied to each hop and not
    // just to the start.
    ASSERT_FALSE(downgrade);
    EXPECT_EQ(downgrade.error().to_string(),
              "refusing http://192.0.2.1/x: only https, or http to this computer, is allowed");
}

TEST_F(HttpTest, PlainHttpToAnotherMachineIsRefusedWithoutTraffic)
{
    // Three kinds are mixed: plain http to other hosts, private ones included; schemes that aren't
    // http at all, even for this computer; and texts that have no usable host.
    const char* refused[] = {"http://192.0.2.1/", "http://example.invalid/x", "ftp://127.0.0.1/", "file:///etc/passwd",
                             "http://10.0.0.1:8080/api", "not a url", "http:///nohost"};
    // Keeps the test short should a connection be tried after all.
    auto http = client({.connect_timeout = 100ms});
    for (const char* url : refused) {
        auto r = http.send(net::Request::get(url));
        ASSERT_FALSE(r) << url;
        // Refused before any transfer starts: the rule's sentence or the URL's fault, never what
        // a connection attempt (or its time-out) would say.
        const std::string error = r.error().to_string();
        EXPECT_TRUE(error.starts_with("refusing ") || error.starts_with("invalid URL ")) << url << ": " << error;
    }
    // The prefix check above leaves the wording open; this pins the full sentence once.
    EXPECT_EQ(http.send(net::Request::get("http://192.0.2.1/")).error().to_string(),
              "refusing http://192.0.2.1/: only https, or http to this computer, is allowed");
}

TEST_F(HttpTest, ShortBodyIsAFailure)
{
    auto r = client().send(net::Request::get(near_.url() + "/short"));
    ASSERT_TRUE(r) << r.error().to_string();
    // The announced length is known from the headers, before a byte of the body is read.
    EXPECT_EQ(r->content_length(), 100u);
    auto body = r->read_all(1000);
    ASSERT_FALSE(body);
    // A short body must fail and not pass as a small complete one, or a cut download would look
    // finished.
    EXPECT_EQ(body.error().to_string(), "the reply ended after 10 of its 100 announced bytes");

    auto streamed = client().send(net::Request::get(near_.url() + "/short"));
    ASSERT_TRUE(streamed);
    std::string got;
    // The same must hold when streaming. The sink may already have been given bytes by then, so a
    // caller can rely on what it collected only once the stream has ended well.
    auto end = streamed->stream([&](std::string_view chunk) -> util::Status {
        got += chunk;
        return {};
    });
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().to_string(), "the reply ended after 10 of its 100 announced bytes");
}

TEST_F(HttpTest, BodySizeLimit)
{
    constexpr std::uint64_t limit = 4 * 1024 * 1024;
    struct Case {
        std::uint64_t size;
        bool chunked;
        const char* error; // nullptr: read whole
    };
    // A body of exactly the limit passes, one byte more doesn't. With an announced length of
    // 4194305 the message can give the size; a chunked body has no length, so it can only be found
    // too long, hence the second wording.
    const Case cases[] = {
        {limit, false, nullptr},
        {limit, true, nullptr},
        {limit + 1, false, "the reply is 4194305 bytes, more than the limit of 4194304"},
        {limit + 1, true, "the reply is longer than the limit of 4194304 bytes"},
    };
    auto http = client();
    for (const auto& c : cases) {
        std::string url = near_.url() + "/bytes?n=" + std::to_string(c.size) + (c.chunked ? "&chunked=1" : "");
        auto r = http.send(net::Request::get(url));
        ASSERT_TRUE(r) << r.error().to_string();
        // The length is missing exactly when the body is chunked.
        EXPECT_EQ(r->content_length().has_value(), !c.chunked);
        auto body = r->read_all(limit);
        if (c.error) {
            ASSERT_FALSE(body) << url;
            EXPECT_EQ(body.error().to_string(), c.error);
        } else {
            ASSERT_TRUE(body) << url << ": " << body.error().to_string();
            EXPECT_EQ(body->size(), c.size);
            // The start of the alphabet pattern shows that the first bytes are in place; the size
            // above covers the rest.
            EXPECT_EQ(body->substr(0, 3), "abc");
        }
    }
}

TEST_F(HttpTest, StreamChunksProgressAndCancel)
{
    struct Case {
        const char* name;
        bool chunked;
        int cancel_after; // chunks; -1 never, 0 before the first
        std::vector<std::size_t> chunks;
        net::StreamEnd end;
    };
    // 2500 bytes with a chunk size of 1000 reach the sink as 1000, 1000 and 500, however the
    // network split them; only the last may be smaller. A cancel is an orderly end with its own
    // value and not an error.
    const Case cases[] = {
        {"whole, announced", false, -1, {1000, 1000, 500}, net::StreamEnd::Finished},
        {"whole, chunked", true, -1, {1000, 1000, 500}, net::StreamEnd::Finished},
        {"cancel before the first chunk", false, 0, {}, net::StreamEnd::Cancelled},
        {"cancel after one chunk", false, 1, {1000}, net::StreamEnd::Cancelled},
    };
    for (const auto& c : cases) {
        auto r = client().send(net::Request::get(near_.url() + "/bytes?n=2500" + (c.chunked ? "&chunked=1" : "")));
        ASSERT_TRUE(r);
        // With 0 the flag is set before the stream starts, so not even the first chunk is
        // delivered.
        std::atomic<bool> cancel = c.cancel_after == 0;
        std::vector<std::size_t> chunks;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
        net::StreamControl control;
        control.chunk_size = 1000;
        control.cancel = &cancel;
        control.progress = [&](std::uint64_t got, std::optional<std::uint64_t> length) {
            progress.emplace_back(got, length);
            // Sets the flag from within the report on chunk number `cancel_after`. With 1 the
            // first chunk is delivered and the second isn't; -1 never matches a count.
            if (static_cast<int>(progress.size()) == c.cancel_after) cancel = true;
        };
        auto end = r->stream(
            [&](std::string_view chunk) -> util::Status {
                chunks.push_back(chunk.size());
                return {};
            },
            control);
        ASSERT_TRUE(end) << c.name << ": " << end.error().to_string();
        EXPECT_EQ(*end, c.end) << c.name;
        EXPECT_EQ(chunks, c.chunks) << c.name;
        // One report per chunk. ASSERT, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(progress.size(), c.chunks.size()) << c.name;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < progress.size(); ++i) {
            // The reports carry running totals and not chunk sizes: 1000, 2000, 2500.
            sum += c.chunks[i];
            EXPECT_EQ(progress[i].first, sum) << c.name;
            // For a chunked body the length stays empty to the end, so a progress display can't
            // count on a total.
            EXPECT_EQ(progress[i].second, c.chunked ? std::nullopt : std::optional<std::uint64_t>(2500)) << c.name;
        }
    }
}

TEST_F(HttpTest, SinkFailureEndsTheStream)
{
    auto r = client().send(net::Request::get(near_.url() + "/bytes?n=5000"));
    ASSERT_TRUE(r);
    // Fails on the first chunk, as a full disk would. The stream must stop there and hand back the
    // sink's own error.
    auto end = r->stream([](std::string_view) -> util::Status { return util::fail("No space left on device"); });
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().to_string(), "No space left on device");
}

TEST_F(HttpTest, CancelFlagEndsAWaitForTheReply)
{
    std::atomic<bool> cancel = false;
    net::Request q = net::Request::get(near_.url() + "/delay?ms=60000");
    // The request holds a pointer to the flag, so the flag must outlive the call; here it is a
    // local of the test.
    q.cancel = &cancel;
    std::thread canceller([&] {
        // The short sleep lets the request get into its wait, so the flag is raised while `send`
        // is blocked and has to be noticed there.
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    auto r = client().send(std::move(q));
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that hasn't been joined ends the whole program.
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "long before the server's minute";
}

TEST_F(HttpTest, LargeBodyThroughSmallReads)
{
    // More than the client's pause threshold, read in small pieces: nothing is lost or reordered.
    auto r = client().send(net::Request::get(near_.url() + "/bytes?n=3000000&chunked=1"));
    ASSERT_TRUE(r);
    std::uint64_t total = 0;
    bool in_order = true;
    // 777 doesn't divide the 65536 bytes the server writes at a time, so reads straddle the
    // borders between pieces.
    char buffer[777];
    for (;;) {
        auto n = r->read(buffer);
        ASSERT_TRUE(n) << n.error().to_string();
        // Zero bytes without an error mark the end of the body; a break in the transfer would have
        // failed the ASSERT above.
        if (*n == 0) break;
        for (std::size_t i = 0; i < *n; ++i)
            in_order = in_order && buffer[i] == static_cast<char>('a' + (total + i) % 26);
        // Raised only after the loop, because `total` is the position of the buffer's first byte
        // in the whole body.
        total += *n;
    }
    EXPECT_EQ(total, 3000000u);
    EXPECT_TRUE(in_order);
}

TEST_F(HttpTest, CopiesServeManyThreads)
{
    // Each thread gets a copy of this client, so copies must be usable side by side. Inside the
    // thread the copy is const, so `send` has to work on a const client.
    auto http = client({.timeout = 5000ms});
    std::atomic<int> ok = 0;
    std::vector<std::thread> threads;
    // Four at a time: the test server's accept backlog is five.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, copy = http, t] {
            for (int i = 0; i < 40; ++i) {
                auto r = copy.send(net::Request::get(near_.url() + "/echo/" + std::to_string(t)));
                // Counts a round only when the body was read too. The counter is atomic because
                // four threads raise it; 4 threads with 40 rounds each give the 160 expected
                // below.
                if (r && r->status() == 200 && r->read_all(1 << 16)) ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 160);
}

TEST_F(HttpTest, RefusedHeaderTexts)
{
    net::Request q = net::Request::get(near_.url() + "/echo");
    q.bearer = "token\r\nX-Injected: 1";
    // Passes a copy, because the same request is changed and sent again below.
    auto r = client().send(q);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "the access token holds a line break");
    // The bad token has to go first, or the next refusal could come from it and not from the
    // header.
    q.bearer.reset();
    // A lone line feed is enough for a refusal, even without a carriage return.
    q.with_header("X-Extra", "a\nb");
    EXPECT_FALSE(client().send(q));
}

TEST(Http, TransportFailureText)
{
    // Port 1 on loopback: nothing listens there.
    auto r = net::HttpClient().send(net::Request::get("http://127.0.0.1:1/x"));
    ASSERT_FALSE(r);
    // Only the host is pinned; the rest of the text depends on what the transport says.
    EXPECT_NE(r.error().to_string().find("127.0.0.1"), std::string::npos) << r.error().to_string();
}

TEST(Http, UrlRules)
{
    struct Allowed {
        const char* url;
        bool allowed;
    };
    // https is allowed to any host, http only to this computer. Scheme and host are compared
    // without regard to case. A private network address isn't this computer, and the IPv6 form
    // that wraps the IPv4 loopback address isn't accepted either. An empty host is refused even
    // with https.
    const Allowed allowed[] = {
        {"https://gitlab.example.com/api/v4", true}, {"HTTPS://gitlab.example.com", true},
        {"http://localhost:8080/x", true},           {"http://LocalHost/x", true},
        {"http://127.0.0.2/", true},                 {"http://[::1]:9000/", true},
        {"http://192.168.1.5/", false},              {"http://[::ffff:127.0.0.1]/", false},
        {"ftp://localhost/", false},                 {"gitlab.example.com", false},
        {"", false},                                 {"https://", false},
    };
    for (const auto& c : allowed) EXPECT_EQ(net::is_allowed_url(c.url), c.allowed) << c.url;

    struct Within {
        const char* url;
        const char* scope;
        bool within;
    };
    // Scheme, host and port must be equal, with 443 standing for a missing https port. The path
    // must match up to the end of a part: "/v1/gitlab" covers "/v1/gitlab/api" and
    // "/v1/gitlab?x=1" but not "/v1/gitlab-other". A plain comparison of text starts would let
    // that one in, and "g.example.evil" for "g.example" as well.
    const Within within[] = {
        {"https://g.example/api/v4/user", "https://g.example", true},
        {"https://g.example:443/x", "https://g.example", true},
        {"https://G.EXAMPLE/x", "https://g.example", true},
        {"http://g.example/x", "https://g.example", false},
        {"https://g.example:8443/x", "https://g.example", false},
        {"https://g.example.evil/x", "https://g.example", false},
        {"https://s.example/v1/gitlab/api/v4/x", "https://s.example/v1/gitlab", true},
        {"https://s.example/v1/gitlab?x=1", "https://s.example/v1/gitlab", true},
        {"https://s.example/v1/gitlab-other/x", "https://s.example/v1/gitlab", false},
        {"https://s.example/v1/x", "https://s.example/v1/gitlab", false},
    };
    for (const auto& c : within) EXPECT_EQ(net::url_within(c.url, c.scope), c.within) << c.url << " in " << c.scope;
}

TEST(Http, PercentEncodeAndStatusTexts)
{
    struct Enc {
        const char* in;
        const char* out;
    };
    // Letters, digits and ". - _ ~" stay as they are. A slash is encoded too, so a whole group
    // path fits into one part of a URL. "é" is two bytes in UTF-8 and gives two escapes, and "+"
    // becomes "%2B" because form decoding would read a bare plus as a space.
    const Enc enc[] = {{"group/my game", "group%2Fmy%20game"}, {"é", "%C3%A9"},    {"1.2-rc_3~x", "1.2-rc_3~x"},
                       {"", ""},                                {"a+b", "a%2Bb"}, {"group/sub group/app", "group%2Fsub%20group%2Fapp"}};
    for (const auto& c : enc) EXPECT_EQ(net::percent_encode(c.in), c.out) << c.in;

    struct Status {
        int code;
        const char* text;
    };
    // A code without a standard phrase still gives a text with its number in front, so 599 and 299
    // stay recognisable.
    const Status statuses[] = {{200, "200 OK"},
                               {404, "404 Not Found"},
                               {500, "500 Internal Server Error"},
                               {503, "503 Service Unavailable"},
                               {403, "403 Forbidden"},
                               {429, "429 Too Many Requests"},
                               {599, "599 <unknown status code>"},
                               {299, "299 <unknown status code>"}};
    for (const auto& c : statuses) EXPECT_EQ(net::status_text(c.code), c.text);
}

} // namespace
