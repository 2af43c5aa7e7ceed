// The sentences people read for a failed request: each kind of transport failure and refusal
// read back from the error's whole text, with the host only; and the HTTP client's own failures
// written so that they read back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <httplib.h>

#include "fakes/loopback_server.hpp"
#include "net/failure.hpp"
#include "net/http.hpp"

namespace {

using namespace std::chrono_literals;
using net::FailureKind;

// The first part of the chain as the GitLab client and an update check make it.
const std::string listing =
    "checking for an update of alpha: GET http://127.0.0.1:18080/api/v4/projects/ovra%2Falpha/"
    "packages?package_type=generic&package_name=alpha&order_by=created_at&sort=desc&per_page=20";

// Runs each text both ways a caller can: `read_failure` must find kind, host and status, and
// `shown_failure` must turn the same text into the sentence for people. The transport rows are
// written by `transport_failure_text`, so writer and reader are held to each other; a change of
// wording in just one of them fails here.
TEST(FailureSentences, EachKindReadsBackWithTheHostOnly)
{
    struct Case {
        std::string text;
        FailureKind kind;
        std::string host;
        int status;
        std::string sentence;
    };
    // Words in front, such as "reaching Ovra Server: ", don't disturb the reading. Status 0 means
    // that no HTTP answer came. For the status rows the host is taken from the URL ahead of the
    // status, without port, path or query: `listing` plus ": 401 Unauthorized" gives the bare host
    // and 401. 401 and 403 share one kind, 503 and 599 another, and 418, which has no kind of its
    // own, falls to the general refusal. An IPv6 host keeps its brackets, although it holds colons
    // like those that separate the parts.
    const Case cases[] = {
        {listing + ": " +
             net::transport_failure_text(FailureKind::CannotConnect, "127.0.0.1",
                                         "Failed to connect to 127.0.0.1 port 18080 after 0 ms: Couldn't connect to server"),
         FailureKind::CannotConnect, "127.0.0.1", 0,
         "Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back."},
        {"GET https://gitlab.example.com/api/v4/user: " +
             net::transport_failure_text(FailureKind::HostNotFound, "gitlab.example.com",
                                         "Could not resolve host: gitlab.example.com"),
         FailureKind::HostNotFound, "gitlab.example.com", 0,
         "Can't find the server gitlab.example.com; check that you're online and that its address in your config "
         "is right."},
        {net::transport_failure_text(FailureKind::TimedOut, "[::1]", "the server sent nothing for 200 ms"),
         FailureKind::TimedOut, "[::1]", 0, "The server [::1] took too long to answer; try again in a moment."},
        {"reaching Ovra Server: " +
             net::transport_failure_text(FailureKind::Tls, "social.example.com",
                                         "SSL certificate problem: unable to get local issuer certificate"),
         FailureKind::Tls, "social.example.com", 0,
         "Couldn't make a secure connection to the server social.example.com; check the computer's date and time, "
         "or ask the server's administrator about its certificate."},
        {net::transport_failure_text(FailureKind::ConnectionLost, "objects.example.com",
                                     "Recv failure: Connection reset by peer"),
         FailureKind::ConnectionLost, "objects.example.com", 0,
         "The connection to the server objects.example.com broke off; try again in a moment."},
        {listing + ": 401 Unauthorized", FailureKind::AccessRefused, "127.0.0.1", 401,
         "The server 127.0.0.1 refused access; sign in again, or ask the app's maintainers for access."},
        {"GET https://gitlab.example.com/api/v4/groups/ovra/projects?per_page=100: 403 Forbidden",
         FailureKind::AccessRefused, "gitlab.example.com", 403,
         "The server gitlab.example.com refused access; sign in again, or ask the app's maintainers for access."},
        {listing + ": 404 Not Found", FailureKind::NotFound, "127.0.0.1", 404,
         "The server 127.0.0.1 doesn't have what the launcher asked for; check the names in your config, or ask "
         "the app's maintainers."},
        {listing + ": 429 Too Many Requests", FailureKind::TooManyRequests, "127.0.0.1", 429,
         "The server 127.0.0.1 is getting too many requests; wait a minute, then try again."},
        {listing + ": 503 Service Unavailable", FailureKind::ServerError, "127.0.0.1", 503,
         "The server 127.0.0.1 has a problem right now; try again in a few minutes."},
        {listing + ": 599 <unknown status code>", FailureKind::ServerError, "127.0.0.1", 599,
         "The server 127.0.0.1 has a problem right now; try again in a few minutes."},
        {listing + ": 418 I'm a teapot", FailureKind::Refused, "127.0.0.1", 418,
         "The server 127.0.0.1 turned the request down; try again, or contact support if it keeps happening."},
        // No URL before the status: the sentence names no host.
        {"GET packages: 502 Bad Gateway", FailureKind::ServerError, "", 502,
         "The server has a problem right now; try again in a few minutes."},
    };
    for (const auto& c : cases) {
        const auto failure = net::read_failure(c.text);
        // Must stop the test when empty, since the next check dereferences it.
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(*failure, (net::RequestFailure{c.kind, c.host, c.status})) << c.text;
        const net::ShownFailure shown = net::shown_failure(c.text);
        EXPECT_EQ(shown.sentence, c.sentence) << c.text;
        EXPECT_EQ(shown.detail, c.text) << "the error's own words stay the detail";
        // `listing` carries a query and a full URL, so these two checks show that neither gets
        // from the text into the sentence. The detail still has both.
        EXPECT_EQ(shown.sentence.find('?'), std::string::npos) << "no URL query in: " << shown.sentence;
        EXPECT_EQ(shown.sentence.find("://"), std::string::npos) << "no URL in: " << shown.sentence;
    }
}

// The near misses: a status counts only at the very end and with its standard phrase, and the
// words of a transport failure count only where they start a part. Otherwise an error that already
// reads well would be replaced by a general sentence.
TEST(FailureSentences, OtherTextsAreShownAsTheyAre)
{
    const char* texts[] = {
        "download: checksum mismatch",
        "GitLab rejected our credentials (401), sign in again",           // already the sentence to show
        "GitLab refused (403 Forbidden). You need Maintainer access to ovra/alpha.",
        "saving topics failed (500 Internal Server Error): {\"message\":\"boom\"}", // status inside, not at the end
        "GET http://127.0.0.1:18080/api/v4/user: 200 OK",                 // no failure status
        "GET http://127.0.0.1:18080/api/v4/user: 503 Service Temporarily Gone", // not the standard phrase
        "we can't connect to this idea",                                  // a lead inside a part, not starting it
        "",
    };
    for (const char* text : texts) {
        EXPECT_EQ(net::read_failure(text), std::nullopt) << text;
        const net::ShownFailure shown = net::shown_failure(text);
        // The text becomes the sentence and the detail stays empty, so the same words aren't shown
        // twice.
        EXPECT_EQ(shown.sentence, text);
        EXPECT_EQ(shown.detail, "");
    }
}

// A server that starts a chunked body and drops the connection in the middle of it.
class CutServer : public ::testing::Test {
protected:
    fakes::LoopbackServer server_;

    void SetUp() override
    {
        server_.http().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                // The first call comes with offset 0 and sends four bytes; the next comes with
                // offset 4, and returning false ends the connection without the closing chunk. The
                // client thus has a good status and headers before the body breaks off.
                if (offset > 0) return false; // drops the connection
                sink.write("part", 4);
                return true;
            });
        });
        // Started last, so the route is in place before a request can arrive.
        server_.start();
    }
};

// Produces real failures with the HTTP client and passes only their text to `read_failure`. This
// covers what the sentence table can't: that the client itself writes its errors in the form the
// reader knows.
TEST_F(CutServer, TheClientsTransportFailuresReadBackAsTheirKind)
{
    // Stands for a server that can be reached but gives no answer; both time-out rows use it, one
    // with the overall limit and one with the idle limit.
    fakes::SilentServer silent;
    struct Case {
        const char* name;
        net::ClientOptions options;
        std::string url;
        std::optional<std::chrono::milliseconds> deadline_ago; // a request deadline already passed
        bool on_body;                                          // fails while reading the body
        FailureKind kind;
    };
    // Just the last row gets a reply, as "/cut" answers with headers first. The deadline row asks
    // for the same route but must fail in `send`, because its deadline has already passed.
    const Case cases[] = {
        {"nothing listens", {}, "http://127.0.0.1:1/x", std::nullopt, false, FailureKind::CannotConnect},
        {"no answer in time", {.timeout = 200ms}, silent.url() + "/x", std::nullopt, false, FailureKind::TimedOut},
        {"silence while waiting", {.idle_timeout = 200ms}, silent.url() + "/x", std::nullopt, false,
         FailureKind::TimedOut},
        {"the deadline passed", {}, server_.url() + "/cut", 1ms, false, FailureKind::TimedOut},
        {"the connection breaks off", {}, server_.url() + "/cut", std::nullopt, true, FailureKind::ConnectionLost},
    };
    for (const auto& c : cases) {
        // The query is there so that the host has to be picked out of a longer URL.
        net::Request request = net::Request::get(c.url + "?token_hint=x&per_page=20");
        // Taken from the clock in the loop and not in the table, so it lies 1 ms back however long
        // the earlier rows took.
        if (c.deadline_ago) request.deadline = std::chrono::steady_clock::now() - *c.deadline_ago;
        auto reply = net::HttpClient(c.options).send(std::move(request));
        std::string error;
        if (c.on_body) {
            ASSERT_TRUE(reply) << c.name << ": " << reply.error().to_string();
            // The limit of 1 MiB is far above the four bytes sent, so the size can't be what fails
            // here.
            auto body = reply->read_all(1 << 20);
            ASSERT_FALSE(body) << c.name;
            error = body.error().to_string();
        } else {
            ASSERT_FALSE(reply) << c.name;
            error = reply.error().to_string();
        }
        // From here on only the text counts; the error object plays no further part.
        const auto failure = net::read_failure(error);
        ASSERT_TRUE(failure) << c.name << ": " << error;
        EXPECT_EQ(failure->kind, c.kind) << c.name << ": " << error;
        EXPECT_EQ(failure->host, "127.0.0.1") << c.name << ": " << error;
    }
}

} // namespace
