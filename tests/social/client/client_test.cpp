/*
 * Drives the social client against servers run by the tests and checks both ends: the value or
 * SocialError the caller gets, and what the server logged. The usual path is to script a reply on
 * the fake, send through a client made by the fixture, then look at the result, the logged
 * requests and the count of token look-ups. A reply must be scripted before the request that needs
 * it, and loops clear old scripts or logs so that one round can't answer or count for the next.
 * Raw sends show how statuses map to errors, the JSON forms add decoding into a small record, and
 * the no-reply form drops the body. Time-outs are tested with servers that stay silent or answer
 * late.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "fakes/loopback_server.hpp"
#include "json/value.hpp"
#include "json/read.hpp"
#include "social/client.hpp"
#include "support/host.hpp"

namespace {

using namespace std::chrono_literals;
using fakes::Reply;
using social::SocialClient;
using social::SocialError;

// The smallest record a reply can decode into. Its one required text doubles as a marker: each
// test scripts a different id and so can tell which scripted reply came back.
struct Echo {
    std::string id;
};
const json::Record<Echo>& echo_reader()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for any request that holds it.
    static const json::Record<Echo> reader{"struct Echo", {json::required("id", &Echo::id)}};
    return reader;
}

// A token source that counts how often it is asked.
struct Tokens {
    // Shared, so that the closures handed to clients add to the same number the test reads later,
    // even if a client outlives this object. Atomic, so the count holds whichever thread asks for
    // the token.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
    social::TokenSource source(std::optional<std::string> token = "tok-1") const
    {
        // Captures the pointer and the token by value, not this object. The count goes up before
        // the token is returned, so a source that yields no token is counted too.
        return [asked = asked, token] {
            ++*asked;
            return token;
        };
    }
};

Reply json_reply(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// GoogleTest builds a new fixture for each test, so scripts, log and token count start afresh and
// tests can't affect one another.
class SocialClientTest : public ::testing::Test {
protected:
    fakes::FakeSocial fake;
    Tokens tokens;

    // An empty base stands for the fake's own URL, so a test of a truly empty base has to
    // construct SocialClient directly. Clients made here share the fixture's token count.
    SocialClient client(std::string base = "") const
    {
        return SocialClient(base.empty() ? fake.url() : base, tokens.source());
    }
    // Matches the path exactly and ignores the method, keeping the order of the log. The entries
    // are copies, so clearing the fake's log later doesn't change them.
    std::vector<fakes::LoggedRequest> requests_to(const std::string& path) const
    {
        std::vector<fakes::LoggedRequest> out;
        for (auto& r : fake.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
};

// ---- the base URL and the token -----------------------------------------------------------

TEST(SocialClientBase, TokenFlagFollowsTheBase)
{
    // The rule goes by scheme and host text: https may carry the token anywhere, plain http only
    // to localhost or a loopback address, in IPv4 or IPv6 form. A private network address, an
    // IPv4-mapped loopback address, another scheme and a base with no host are refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://server.ovra.gg", true},   {"https://server.ovra.gg/", true}, {"http://localhost:8080", true},
        {"http://127.0.0.2", true},         {"http://[::1]:9000", true},      {"http://192.168.1.5", false},
        {"http://[::ffff:127.0.0.1]", false}, {"ws://localhost", false},      {"ftp://127.0.0.1", false},
        {"", false},                        {"///", false},
    };
    // The token source is empty here, so the answer comes from the base alone: true means the
    // token may be sent, not that there is one.
    for (const auto& [base, sends] : cases) EXPECT_EQ(SocialClient(base, {}).sends_token(), sends) << base;
    // Trailing slashes go, however many there are, but a path such as "/api" stays. A base of
    // slashes alone shrinks to the empty string, which leaves no host to reach.
    EXPECT_EQ(SocialClient("https://server.ovra.gg//", {}).base_url(), "https://server.ovra.gg");
    EXPECT_EQ(SocialClient("https://server.ovra.gg/api/", {}).base_url(), "https://server.ovra.gg/api");
    EXPECT_EQ(SocialClient("///", {}).base_url(), "");
}

TEST_F(SocialClientTest, TrailingSlashesLeaveTheBaseAndTheTokenGoesAlong)
{
    fake.script("GET", "/v1/me", json_reply(200, R"({"id":"me"})"));
    // The base ends in "//" and the path starts with "/". Joined as they stand they would give
    // "///v1/me", which the script above does not match.
    auto me = client(fake.url() + "//").request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
    ASSERT_TRUE(me) << me.error().debug_text();
    EXPECT_EQ(me->id, "me");
    auto sent = requests_to("/v1/me");
    // Must be fatal, since the lines below index the first entry.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent[0].header("User-Agent"), "ovra-launcher");
    EXPECT_EQ(fake.requests().size(), 1u); // nothing went to "//v1/me"
    // One request asks the source once; a second look-up would show here as 2.
    EXPECT_EQ(*tokens.asked, 1);
}

TEST_F(SocialClientTest, BaseWithAPathKeepsItAndTheTokenStaysUnderIt)
{
    fake.script("GET", "/social/v1/me", json_reply(200, R"({"id":"under"})"));
    // The base loses its last slash and the path is appended, so "/social" and "/v1/me" give the
    // "/social/v1/me" scripted above.
    auto c = client(fake.url() + "/social/");
    auto me = c.request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
    ASSERT_TRUE(me);
    // Uses at(0), which throws when nothing was logged, so a missing request fails the test
    // instead of reading past the end.
    EXPECT_EQ(requests_to("/social/v1/me").at(0).header("Authorization"), "Bearer tok-1");

    // A path that climbs out of the base lands outside it: the request goes, the token does not.
    fake.script("GET", "/v1/me", json_reply(200, R"({"id":"outside"})"));
    // As text, "/social/../v1/me" still starts with the base path, but it resolves to "/v1/me".
    // Comparing the unresolved prefix would let the token out, so the decision has to rest on the
    // resolved path.
    auto out = c.request_json(net::Method::Get, "/../v1/me", std::nullopt, echo_reader());
    ASSERT_TRUE(out) << out.error().debug_text();
    EXPECT_EQ(out->id, "outside");
    EXPECT_EQ(requests_to("/v1/me").at(0).header("Authorization"), std::nullopt);
}

TEST_F(SocialClientTest, BaseOfSlashesAloneIsOffline)
{
    auto c = client("///");
    // The base trims to nothing, so there is no server to name. That is reported as Offline, like
    // an unreachable one, and not as an error of its own.
    auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), SocialError::Offline{});
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SocialClientTest, NoTokenOrAFailingSourceSendsNoCredentials)
{
    // Answering 401 shows that the request still went out: had the client given up for want of a
    // token, the error would be Offline instead of Unauthorized.
    fake.script("GET", "/v1/me", json_reply(401, R"({"error":"unauthorized"})"));
    // Four ways to end up without a usable token: no source, a source with nothing to give, one
    // that throws, and a token holding a line break. The exception must not reach the caller, and
    // the line break must not start a header of its own.
    const social::TokenSource sources[] = {
        {},
        [] { return std::optional<std::string>(); },
        []() -> std::optional<std::string> { throw std::runtime_error("keyring locked"); },
        [] { return std::optional<std::string>("tok\r\nX-Injected: 1"); },
    };
    for (const auto& source : sources) {
        // Clears the log but keeps the script, so the count of one below belongs to this source
        // while the same 401 answers each round.
        fake.clear_log();
        auto reply = SocialClient(fake.url(), source).send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), SocialError::Unauthorized{});
        auto sent = requests_to("/v1/me");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
        // Would hold "1" if the text after the line break had reached the server as a header.
        EXPECT_EQ(sent[0].header("X-Injected"), std::nullopt);
    }
}

// The token goes over plain http only to this machine: an http base that is loopback in fact but
// not by the rule (an IPv4-mapped address) gets the request without credentials, and the token is
// never asked for.
TEST_F(SocialClientTest, PlainHttpOffThisMachineGoesWithoutTheToken)
{
    fake.script("GET", "/v1/me", json_reply(200, R"({"id":"me"})"));
    // Replaces the scheme and host and leaves the port after them, so the request still arrives at
    // the same fake.
    auto c = client(fake.url().replace(0, std::string("http://127.0.0.1").size(), "http://[::ffff:127.0.0.1]"));
    EXPECT_FALSE(c.sends_token());
    auto me = c.request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
    ASSERT_TRUE(me) << me.error().debug_text();
    EXPECT_EQ(me->id, "me");
    auto sent = requests_to("/v1/me");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(*tokens.asked, 0);
}


// The same against another host of the private test network: every kind of request goes, none
// carries the token, and the refusals still map to their kinds.
TEST(SocialClientPlainHttp, AServerOnAnotherHostGetsEveryRequestWithoutTheToken)
{
    if (!test::in_test_network()) GTEST_SKIP() << "needs the private test network (OVRA_TEST_NETNS=1)";
    fakes::LoopbackServer lan;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::optional<std::string>>> seen; // method and path, Authorization
    // Runs before httplib looks for a route, and returning Handled ends the search, so this one
    // function answers each request whatever its path or method. It runs on the server's threads,
    // hence the lock around the shared list.
    lan.http().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // Optional, so that a request without the header can be told from one whose header is
        // empty.
        std::optional<std::string> auth;
        if (req.has_header("Authorization")) auth = req.get_header_value("Authorization");
        // Recorded before the answer is chosen, so refused requests are in the list as well.
        seen.emplace_back(req.method + " " + req.path, auth);
        if (req.path == "/v1/me") res.set_content(R"({"id":"lan"})", "application/json");
        else if (req.path == "/v1/heartbeat") {
            res.status = 401;
            res.set_content(R"({"error":"unauthorized"})", "application/json");
        } else res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
    });
    lan.start(0, "10.213.0.2");
    Tokens tokens;
    const SocialClient c(lan.url(), tokens.source());
    EXPECT_FALSE(c.sends_token());

    auto me = c.request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
    ASSERT_TRUE(me) << me.error().debug_text();
    EXPECT_EQ(me->id, "lan");
    // The server answers 204 here, which the no-reply form takes as success without needing a
    // body.
    EXPECT_TRUE(c.request_no_reply(net::Method::Post, "/v1/reports", json::Value(json::Value::Object{})));
    // A 401 reads as Unauthorized even though no token was sent: the kind follows the status, not
    // what the request carried.
    auto beat = c.send(SocialClient::Line::Main, net::Method::Post, "/v1/heartbeat");
    ASSERT_FALSE(beat);
    EXPECT_EQ(beat.error(), SocialError::Unauthorized{});
    // The quick line must keep the same token rule as the main one, so it gets a request of its
    // own.
    auto quick = c.send(SocialClient::Line::Quick, net::Method::Post, "/v1/dev/token");
    EXPECT_TRUE(quick);

    // The handler writes the list under this mutex on other threads, so reading it here takes the
    // lock too.
    std::lock_guard lock(mutex);
    // One each for /v1/me, /v1/reports, /v1/heartbeat and /v1/dev/token. A request sent twice
    // would raise the count.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [request, auth] : seen) EXPECT_EQ(auth, std::nullopt) << request;
    EXPECT_EQ(*tokens.asked, 0);
}

// An https base speaks TLS: against a server that speaks plain HTTP the handshake fails, and no
// request (nor the token in it) is ever read by that server.
TEST_F(SocialClientTest, HttpsBaseNeedsTls)
{
    // Swaps the first four characters, "http", for "https" and keeps host and port, so the client
    // starts TLS with the plain fake.
    auto c = client(fake.url().replace(0, 4, "https"));
    // The base may carry the token, so what keeps it from the server here is the failed handshake
    // alone.
    EXPECT_TRUE(c.sends_token());
    auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), SocialError::Offline{});
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SocialClientTest, BodyGoesAsJsonWithItsMethod)
{
    fake.script("PATCH", "/v1/party", json_reply(200, R"({"id":"p"})"));
    fake.script("PUT", "/v1/blocks/7", json_reply(200, R"({"id":"b"})"));
    auto c = client();
    // A member holding null has to reach the server as "app":null. If the writer left nulls out,
    // the body would be "{}" and the server couldn't tell "set to nothing" from "not mentioned".
    json::Value body(json::Value::Object{{"app", json::Value()}});
    ASSERT_TRUE(c.request_json(net::Method::Patch, "/v1/party", body, echo_reader()));
    // An empty object is still a body, sent as "{}", unlike std::nullopt, which stands for no
    // body.
    ASSERT_TRUE(c.request_json(net::Method::Put, "/v1/blocks/7", json::Value(json::Value::Object{}), echo_reader()));
    auto patch = requests_to("/v1/party").at(0);
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_EQ(patch.body, R"({"app":null})");
    EXPECT_EQ(patch.header("Content-Type"), "application/json");
    EXPECT_EQ(requests_to("/v1/blocks/7").at(0).body, "{}");

    // A body that cannot be written (not UTF-8) is Offline, and nothing is sent.
    fake.clear_log();
    // The byte 0xff occurs nowhere in valid UTF-8, so writing the JSON fails before a request
    // exists. The caller sees the same kind of error as for a lost connection.
    auto bad = c.request_json(net::Method::Post, "/v1/users/1/comments",
                              json::Value(json::Value::Object{{"body", json::Value("\xff")}}), echo_reader());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), SocialError::Offline{});
    EXPECT_TRUE(fake.requests().empty());
}

// ---- refusals -----------------------------------------------------------------------------

struct RefusalCase {
    // Printed when a check fails, since the cases share one loop and the line number alone
    // wouldn't tell them apart.
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Compared with its payload and not just its kind, so Banned with an end time and Banned
    // without one count as different.
    SocialError expected;
};

TEST_F(SocialClientTest, RefusalsMapToTheirKinds)
{
    // Serves three statuses. 401 ignores it, 403 turns it into Forbidden with the sentence below,
    // and 422 keeps the code "inappropriate" beside that sentence. The message "server words" must
    // not show up in any of them.
    const std::string inappropriate_bio = R"({"error":"inappropriate","field":"bio","message":"server words"})";
    const std::string bio_sentence = "Your bio has language that isn't allowed here. Please reword it.";
    // The status picks the kind first. 401 and 5xx drop the body, even one with a message; 429
    // takes its wait from Retry-After, where 0 is a real value and an unreadable one becomes none;
    // 403 looks at the error code to split Banned from Forbidden. The rest, redirects included,
    // become Refused with status, code and message. A null error spoils the whole body, so "gone"
    // is lost along with it.
    const RefusalCase cases[] = {
        {"401 ignores its body", 401, {}, inappropriate_bio, SocialError::Unauthorized{}},
        {"403 banned until", 403, {}, R"({"error":"banned","until":1767300000})", SocialError::Banned{1767300000}},
        {"403 banned for good", 403, {}, R"({"error":"banned","message":"Bye."})", SocialError::Banned{}},
        {"403 inappropriate", 403, {}, inappropriate_bio, SocialError::Forbidden{bio_sentence}},
        {"403 with a message", 403, {}, R"({"error":"not_leader","message":"Only the leader can."})",
         SocialError::Forbidden{"Only the leader can."}},
        {"403 without a body", 403, {}, "", SocialError::Forbidden{}},
        {"422 inappropriate", 422, {}, inappropriate_bio, SocialError::Refused{422, "inappropriate", bio_sentence}},
        {"429 spaced", 429, {{"Retry-After", "  120  "}}, "", SocialError::RateLimited{120}},
        {"429 plus", 429, {{"Retry-After", "+5"}}, "", SocialError::RateLimited{5}},
        {"429 zero", 429, {{"Retry-After", "0"}}, "", SocialError::RateLimited{0}},
        {"429 long", 429, {{"Retry-After", "900"}}, "", SocialError::RateLimited{900}},
        {"429 date", 429, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, "", SocialError::RateLimited{}},
        {"429 negative", 429, {{"Retry-After", "-5"}}, "", SocialError::RateLimited{}},
        {"429 21 digits", 429, {{"Retry-After", "123456789012345678901"}}, "", SocialError::RateLimited{}},
        {"429 none", 429, {}, R"({"error":"slow_down"})", SocialError::RateLimited{}},
        {"500", 500, {}, R"({"error":"x","message":"Boom"})", SocialError::Offline{}},
        {"502", 502, {}, "<html>Bad Gateway</html>", SocialError::Offline{}},
        {"503", 503, {{"Retry-After", "30"}}, R"({"error":"maintenance"})", SocialError::Offline{}},
        {"499", 499, {}, R"({"error":"client_closed"})", SocialError::Refused{499, "client_closed", std::nullopt}},
        {"404 not JSON", 404, {}, "<html>Not Found</html>", SocialError::Refused{404, "", std::nullopt}},
        {"404 null error", 404, {}, R"({"error":null,"message":"gone"})", SocialError::Refused{404, "", std::nullopt}},
        {"409 code", 409, {}, R"({"error":"already_friends"})", SocialError::Refused{409, "already_friends", std::nullopt}},
        {"302 with a body", 302, {{"Location", "/v1/elsewhere"}}, "<html>Moved</html>",
         SocialError::Refused{302, "", std::nullopt}},
        {"307 with a JSON body", 307, {{"Location", "https://elsewhere.invalid/v1/me"}},
         R"({"error":"moved","message":"Use the new server."})",
         SocialError::Refused{307, "moved", "Use the new server."}},
    };
    auto c = client();
    for (const auto& rc : cases) {
        // Without this, a script from an earlier case could still answer for the same path and the
        // new case would go untested.
        fake.clear_scripts();
        Reply r = json_reply(rc.status, rc.body);
        r.headers = rc.headers;
        fake.script("GET", "/v1/me", r);
        auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
        ASSERT_FALSE(reply) << rc.name;
        EXPECT_EQ(reply.error(), rc.expected) << rc.name << ": " << reply.error().debug_text();
        // Whatever the kind, and even with no body, there must be some text to show the user.
        EXPECT_FALSE(reply.error().user_text().empty()) << rc.name;
    }
    // No redirect was followed.
    EXPECT_TRUE(requests_to("/v1/elsewhere").empty());
}

TEST_F(SocialClientTest, RefusalBodiesAreReadChunkedAndCapped)
{
    auto c = client();
    // Sends one request against the given reply and returns its error. It uses EXPECT because the
    // fatal ASSERT macros work only in functions that return void; an unexpected success yields a
    // default SocialError instead.
    auto refusal = [&](Reply r) {
        fake.clear_scripts();
        fake.script("GET", "/v1/me", std::move(r));
        auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
        EXPECT_FALSE(reply);
        return reply ? SocialError{} : reply.error();
    };
    // A chunked reply carries no Content-Length. The end time in the result shows that the body
    // was read all the same, since the status alone can't supply it.
    Reply chunked = json_reply(403, R"({"error":"banned","until":1767300000})");
    chunked.chunked = true;
    EXPECT_EQ(refusal(chunked), SocialError::Banned{1767300000});

    Reply redirect = json_reply(302, "<html><body>You are being redirected.</body></html>");
    redirect.headers = {{"Location", "/v1/elsewhere"}};
    // The HTML isn't a JSON record, so the code stays empty, and the Location header must not lead
    // to a second request.
    redirect.chunked = true;
    EXPECT_EQ(refusal(redirect), (SocialError::Refused{302, "", std::nullopt}));
    EXPECT_TRUE(requests_to("/v1/elsewhere").empty());

    // An error body of exactly 4 MiB is read; one byte more counts as no body at all.
    const std::string head = R"({"error":"too_long","pad":")";
    // Pads to an exact size: head is 27 characters and the closing quote and brace are 2, so
    // 4'194'304 takes 4'194'275 x's. A size under 29 would wrap the unsigned subtraction.
    auto padded = [&](std::size_t size) { return head + std::string(size - head.size() - 2, 'x') + "\"}"; };
    // With a Content-Length the size is known from the headers; without one it shows only as bytes
    // arrive. The cap has to fall on the same byte either way.
    for (bool length : {true, false}) {
        Reply at_cap = json_reply(400, padded(social::max_reply_bytes));
        at_cap.no_length = !length;
        EXPECT_EQ(refusal(at_cap), (SocialError::Refused{400, "too_long", std::nullopt})) << length;
        Reply over = json_reply(400, padded(social::max_reply_bytes + 1));
        over.no_length = !length;
        // The status survives but the code is empty, so a body over the cap changes the details of
        // the refusal and not its kind.
        EXPECT_EQ(refusal(over), (SocialError::Refused{400, "", std::nullopt})) << length;
    }
}

// ---- reading replies ----------------------------------------------------------------------

struct BodyShape {
    const char* name;
    // Together with no_length this sets how the end of the body is marked: both false means a
    // Content-Length, chunked means chunk framing, and no_length a plain body without a stated
    // size.
    bool chunked;
    bool no_length;
};

TEST_F(SocialClientTest, ReplyCapIsFourMebibytes)
{
    // {"id":"xxx…"} of an exact size.
    auto body_of = [](std::size_t size) { return R"({"id":")" + std::string(size - 9, 'x') + "\"}"; };
    // The fixed text around the id is 9 characters, 7 before and 2 after, so the id has 4'194'295.
    // This also ties the constant to the literal sizes used in the loop.
    ASSERT_EQ(body_of(social::max_reply_bytes).size(), 4'194'304u);
    const BodyShape shapes[] = {{"with Content-Length", false, false},
                                {"chunked", true, false},
                                {"without Content-Length", false, true}};
    auto c = client();
    for (const auto& shape : shapes) {
        // The largest size allowed and the first one refused, so a comparison off by one fails in
        // one of the two rounds.
        for (std::size_t size : {std::size_t(4'194'304), std::size_t(4'194'305)}) {
            fake.clear_scripts();
            Reply r = json_reply(200, body_of(size));
            r.chunked = shape.chunked;
            r.no_length = shape.no_length;
            fake.script("GET", "/v1/me", r);
            auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
            // Succeeds for the oversized body too: send hands back a 200 reply without judging its
            // body, and the cap applies when read_record reads it.
            ASSERT_TRUE(reply) << shape.name;
            // The fake sent the shape asked for.
            EXPECT_EQ(reply->content_length().has_value(), !shape.chunked && !shape.no_length) << shape.name;
            EXPECT_EQ(reply->header("Transfer-Encoding").has_value(), shape.chunked) << shape.name;
            auto record = social::read_record(*reply, echo_reader());
            if (size == social::max_reply_bytes) {
                ASSERT_TRUE(record) << shape.name;
                EXPECT_EQ(record->id.size(), size - 9);
            } else {
                ASSERT_FALSE(record) << shape.name;
                EXPECT_EQ(record.error(), SocialError::Offline{});
            }
        }
    }
}

TEST_F(SocialClientTest, AnnouncedOversizeIsRefusedUnread)
{
    Reply r = json_reply(200, R"({"id":"small"})");
    // Announces one byte over the cap but sends a short, valid record. Decoding would succeed if
    // the client went by the bytes that came, so the refusal has to rest on the announced length.
    r.declared_length = social::max_reply_bytes + 1;
    fake.script("GET", "/v1/me", r);
    auto start = std::chrono::steady_clock::now();
    auto me = client().request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
    ASSERT_FALSE(me);
    EXPECT_EQ(me.error(), SocialError::Offline{});
    // Far below the main client's 8 s time-out, so a client that waited for the announced bytes
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s); // no wait for bytes that never come
}

TEST_F(SocialClientTest, UndecodableRepliesAreOffline)
{
    // Each comes with status 200, so the failure lies in the decoding. The whole text must be one
    // JSON value with no repeated key, even when both values agree, and it must fit the record.
    const char* bodies[] = {
        "",                                 // 200 without a body
        "<html>Welcome</html>",             // a captive portal
        R"({"name":"no id"})",              // a required key missing
        R"({"id":"a","id":"a"})",           // a key twice
        R"({"id":null})",                   // null where a text belongs
        R"({"id":"a"} {"id":"b"})",         // trailing text
    };
    auto c = client();
    for (const char* body : bodies) {
        fake.clear_scripts();
        fake.script("GET", "/v1/me", json_reply(200, body));
        auto me = c.request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
        ASSERT_FALSE(me) << body;
        EXPECT_EQ(me.error(), SocialError::Offline{}) << body;
    }
}

TEST_F(SocialClientTest, ReplyStoppingMidwayIsOffline)
{
    Reply with_length = json_reply(200, R"({"id":"cut)");
    // Ten bytes are sent where 200 are promised.
    with_length.declared_length = 200;
    Reply chunked = json_reply(200, R"({"id":")" + std::string(100'000, 'x') + "\"}");
    chunked.chunked = true;
    // The full body is 100'009 bytes, 7 before the x's and 2 after them, so a cut at 40'000 falls
    // inside the text and the final chunk never goes out.
    chunked.cut_after = 40'000;
    auto c = client();
    for (const Reply& r : {with_length, chunked}) {
        fake.clear_scripts();
        fake.script("GET", "/v1/me", r);
        auto me = c.request_json(net::Method::Get, "/v1/me", std::nullopt, echo_reader());
        ASSERT_FALSE(me);
        EXPECT_EQ(me.error(), SocialError::Offline{});
    }
}

// ---- time-outs ----------------------------------------------------------------------------

TEST(SocialClientTimeout, QuickClientGivesUpOnAServerThatNeverAnswers)
{
    fakes::SilentServer silent;
    SocialClient c(silent.url(), {});
    auto start = std::chrono::steady_clock::now();
    auto token = c.request_json_quick(net::Method::Post, "/v1/apps/starfall/token", std::nullopt, echo_reader());
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), SocialError::Offline{});
    // A single connection: the quick client doesn't try again after its time-out, which would
    // double the caller's wait.
    EXPECT_EQ(silent.accepted(), 1);
    // Shows that the client did wait, since a refused connection would also be Offline but come
    // back at once. The bound sits a little under 2 s to allow for coarse timers.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 8s) << "the quick client's 2 s ended it, not the main client's 8 s";
}

TEST_F(SocialClientTest, SlowServerFailsTheQuickClientOnly)
{
    // The quick client's request is never answered while the test runs: only its 2 s time-out
    // ends it, however slowly the machine runs. The main client's waits 2.5 s for its answer.
    Reply never = json_reply(200, R"({"id":"early"})");
    // Good for one request, so the second request to the same path falls through to the slow reply
    // scripted after it.
    never.times = 1;
    never.hold = std::make_shared<fakes::Hold>();
    fake.script("POST", "/v1/apps/starfall/token", never);
    Reply slow = json_reply(200, R"({"id":"late"})");
    // Lies between the two time-outs: longer than the quick client's 2 s, well within the main
    // client's 8 s.
    slow.delay = 2500ms;
    fake.script("POST", "/v1/apps/starfall/token", slow);
    auto c = client();
    // Must come before the main request, because the first request takes the held reply. In the
    // other order the main client would be the one left waiting.
    auto quick = c.request_json_quick(net::Method::Post, "/v1/apps/starfall/token", std::nullopt, echo_reader());
    ASSERT_FALSE(quick);
    EXPECT_EQ(quick.error(), SocialError::Offline{});
    auto main = c.request_json(net::Method::Post, "/v1/apps/starfall/token", std::nullopt, echo_reader());
    ASSERT_TRUE(main) << main.error().debug_text();
    // "late" belongs to the second script, so this answer is not the held one let go.
    EXPECT_EQ(main->id, "late");
}

TEST(SocialHttpClient, TimeOutsAndRedirectRule)
{
    struct Case {
        std::chrono::seconds timeout;
        int redirects;
        // The rows fit the smaller of 3 s and the whole time-out: with 8 s connecting may take 3
        // s, with 2 s it may take 2 s, so connecting never gets longer than the request itself.
        std::chrono::milliseconds connect;
    };
    // The 8 s and 2 s rows without redirects match the main and quick time-outs. The last row
    // shows that a redirect limit is passed on as given and leaves the times alone.
    for (const Case& c : {Case{8s, 0, 3s}, Case{2s, 0, 2s}, Case{8s, 10, 3s}}) {
        auto client = social::http_client(c.timeout, c.redirects);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->options().timeout, c.timeout);
        EXPECT_EQ(client->options().connect_timeout, c.connect);
        EXPECT_EQ(client->options().max_redirects, c.redirects);
        EXPECT_EQ(client->options().user_agent, "ovra-launcher");
    }
}

// ---- the no-reply form --------------------------------------------------------------------

TEST_F(SocialClientTest, RemovalsCountAMissingThingAsDone)
{
    auto c = client();
    fake.script("DELETE", "/v1/friends/42", json_reply(404, R"({"error":"not_found"})"));
    // The final true makes a 404 count as success: the thing to remove is already gone, so
    // repeating a removal does no harm.
    EXPECT_TRUE(c.request_no_reply(net::Method::Delete, "/v1/friends/42", std::nullopt, true));
    auto strict = c.request_no_reply(net::Method::Post, "/v1/party/leave");
    ASSERT_FALSE(strict); // the fake's own 404 for an unknown route
    EXPECT_EQ(strict.error(), (SocialError::Refused{404, "not_found", std::nullopt}));

    fake.script("DELETE", "/v1/blocks/7", json_reply(403, R"({"error":"forbidden"})"));
    // The flag excuses a 404 and nothing more. A 403 is still an error, and with no message in its
    // body Forbidden carries none.
    auto forbidden = c.request_no_reply(net::Method::Delete, "/v1/blocks/7", std::nullopt, true);
    ASSERT_FALSE(forbidden);
    EXPECT_EQ(forbidden.error(), SocialError::Forbidden{});

    // A success body is dropped unread, however large.
    fake.script("POST", "/v1/reports", json_reply(200, std::string(6 << 20, ' ')));
    // The body is 6 MiB of spaces, over the 4 MiB cap and not JSON, so reading or decoding it
    // would have turned this success into a failure.
    EXPECT_TRUE(c.request_no_reply(net::Method::Post, "/v1/reports", json::Value(json::Value::Object{})));
}

// ---- an HTTP client that could not be built -----------------------------------------------

TEST_F(SocialClientTest, ClientThatFailedToBuildWarnsOnceAndIsOffline)
{
    // Has to start before the client is constructed, because the constructor writes the warning.
    testing::internal::CaptureStderr();
    // This constructor takes the results of building the main and the quick HTTP client. The first
    // is a failure, which the client keeps instead of throwing.
    SocialClient c(fake.url(), tokens.source(), util::fail("no TLS backend"), social::http_client(2s, 0));
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warned, "warning: http client: no TLS backend; the social server counts as unreachable\n");

    // A second capture, so that the check below covers the sends alone: three failures in a row
    // must add no further warning.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        auto reply = c.send(SocialClient::Line::Main, net::Method::Get, "/v1/me");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), SocialError::Offline{});
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fake.requests().empty());
    // The quick client was built and still serves.
    fake.script("POST", "/v1/dev/token", json_reply(200, R"({"id":"t"})"));
    // The two lines fail separately: losing the main HTTP client must not take the quick one down
    // with it.
    EXPECT_TRUE(c.request_json_quick(net::Method::Post, "/v1/dev/token", std::nullopt, echo_reader()));
}

} // namespace
