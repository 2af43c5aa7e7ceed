/*
 * Plays the browser's side of a sign-in against a loopback listener over real TCP sockets, and
 * compares both the raw reply bytes and the outcome of the wait. `Waiting` binds a port and runs
 * the wait on a second thread, while the test thread sends requests through `exchange` and then
 * collects the future. The two threads share the listener, the cancel flag and, in the timeout
 * test, a clock behind a mutex. A wait ends with one outcome and its future can be emptied once,
 * so tests check `done_within` before `get`. The token, PKCE, query and form helpers are checked
 * by direct calls.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auth/loopback.hpp"
#include "net/url.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kState = "expected-state";
const std::string kOkPage = "<html><body style=\"font:16px sans-serif;padding:40px\">Signed in to Ovra Launcher. You "
                            "can close this tab.</body></html>";
const std::string kFailPage =
    "<html><body style=\"font:16px sans-serif;padding:40px\">Sign-in failed. Head back to Ovra Launcher.</body></html>";
// Compared byte for byte. It has no Connection header, yet `exchange` reads until the end of the
// stream, so the listener has to close the connection after this answer too.
const std::string k404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

std::string page_reply(const std::string& body)
{
    // The whole reply is matched as one string, so header order, spelling and the byte count in
    // Content-Length are all pinned.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Gives back a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_to(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Ten seconds without data make recv fail, so a listener that neither answers nor closes leads
    // to a failed comparison and not to a hung test run.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Sends the bytes on a new connection and reads the answer until the listener closes it.
std::string exchange(std::uint16_t port, const std::string& bytes)
{
    int fd = connect_to(port);
    // A text of its own keeps a refused connection apart from the empty string, which here means
    // that the listener closed without answering.
    if (fd < 0) return "<no connection>";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    // Zero (closed by the peer) and -1 (timeout or reset) both end the loop, and what arrived
    // before that is kept, so a reply split over several segments is still put together.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

// The target goes in as given, without encoding, so callers write percent escapes and plus signs
// just as they should appear on the wire.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// One wait in progress on its own thread. That thread uses `listener` and `cancel` through `this`,
// so the object has to stay where it is until the thread ends; the atomic member already rules out
// copying and moving.
struct Waiting {
    auth::Listener listener;
    std::atomic<bool> cancel{false};
    std::future<util::Result<std::string>> result;

    explicit Waiting(std::string_view provider = "GitLab", auth::RedirectSettings settings = fast())
    {
        // Port 0 lets the system pick a free port, so tests running side by side don't collide;
        // `port()` tells which one it was.
        auto bound = auth::bind_listener(0);
        EXPECT_TRUE(bound) << bound.error().to_string();
        listener = std::move(*bound);
        // The provider is copied into a string of its own because the view may point at text that
        // is gone before the thread reads it. The async policy starts a real thread; a deferred
        // call would not run until someone waited for it.
        result = std::async(std::launch::async, [this, provider = std::string(provider), settings] {
            return auth::wait_for_redirect(listener, kState, cancel, provider, settings);
        });
    }
    ~Waiting()
    {
        // The flag has to be set before waiting: otherwise a test that leaves early would sit here
        // until the wait's own time limit.
        cancel = true;
        // `get` leaves the future invalid, and waiting on an invalid future is undefined, so a
        // result already collected is skipped.
        if (result.valid()) result.wait();
    }
    static auth::RedirectSettings fast()
    {
        auth::RedirectSettings s;
        s.poll = 20ms;
        return s;
    }
    std::uint16_t port() const { return listener.port(); }
    // Looks without taking the result, so a test can first check that the wait is still going and
    // later that it has ended.
    bool done_within(std::chrono::milliseconds limit) { return result.wait_for(limit) == std::future_status::ready; }
};

// 43 characters is what 32 bytes take in unpadded base64url: 256 bits at 6 bits a character is
// 42.67, rounded up.
TEST(RandomToken, Is43UrlSafeCharactersWithoutPadding)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto token = auth::random_token();
        ASSERT_TRUE(token);
        ASSERT_EQ(token->size(), 43u);
        EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << *token;
        seen.insert(*token);
    }
    // A set drops duplicates, so one repeated token among the fifty would leave fewer entries.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Pkce, ChallengeIsTheRfcExample)
{
    EXPECT_EQ(auth::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto pkce = auth::new_pkce();
    ASSERT_TRUE(pkce);
    // The state travels in the authorize URL while the verifier is held back for the token
    // request, so the two must not be the same value.
    EXPECT_NE(pkce->verifier, pkce->state);
    EXPECT_EQ(pkce->challenge, auth::s256_challenge(pkce->verifier));
}

TEST(QueryParam, DecodesAsAForm)
{
    struct Case {
        const char* url;
        const char* name;
        std::optional<std::string> value;
    };
    // The first of two equal names wins, empty pieces between ampersands are skipped, and a piece
    // splits at its first equals sign, so `a=1=2` gives `1=2`. Names are decoded as well as
    // values. A broken escape stays as written, while an escaped byte that isn't UTF-8 becomes
    // U+FFFD. A name without a value gives an empty string, which differs from the nullopt of an
    // absent name.
    const Case cases[] = {
        {"http://x/?code=a%2Bb", "code", "a+b"},
        {"http://x/?code=a+b", "code", "a b"},
        {"http://x/?state=one&state=two", "state", "one"},
        {"http://x/?&&code=c&&", "code", "c"},
        {"http://x/?code", "code", ""},
        {"http://x/?code=", "code", ""},
        {"http://x/?a=1=2", "a", "1=2"},
        {"http://x/?na%6De=v", "name", "v"},
        {"http://x/?code=%FF", "code", "\xEF\xBF\xBD"},
        {"http://x/?code=100%", "code", "100%"},
        {"http://x/?code=%zz", "code", "%zz"},
        {"http://x/?code=abc#code=frag", "code", "abc"},
        {"http://x/?other=1", "code", std::nullopt},
        {"http://x/", "code", std::nullopt},
        {"not a url", "code", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(auth::query_param(c.url, c.name), c.value) << c.url;
}

TEST(FormEncode, KeepsTheFormAlphabet)
{
    EXPECT_EQ(net::form_encode("http://127.0.0.1:47613/callback"), "http%3A%2F%2F127.0.0.1%3A47613%2Fcallback");
    EXPECT_EQ(net::form_encode("Ovra Launcher on linux"), "Ovra+Launcher+on+linux");
    // Star, hyphen, dot and underscore stay as they are, but the tilde is escaped, which sets form
    // encoding apart from ordinary URL escaping.
    EXPECT_EQ(net::form_encode("a*b-c.d_e~f"), "a*b-c.d_e%7Ef");
    // The URL already has a query, so the new pair is joined with an ampersand and not a second
    // question mark.
    EXPECT_EQ(auth::with_form_query("https://g/x?y=1", {{"a", "b c"}}), "https://g/x?y=1&a=b+c");
}

TEST(Listener, SecondBindOnThePortIsBusy)
{
    auto first = auth::bind_listener(0);
    ASSERT_TRUE(first);
    std::uint16_t port = first->port();
    auto second = auth::bind_listener(port);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "port " + std::to_string(port) + " is busy (is another sign-in open?)");
    // 98 is EADDRINUSE on Linux. The message is worded for the user, and the system's own reason
    // stays reachable as the root cause.
    EXPECT_EQ(second.error().root_cause(), "Address already in use (os error 98)");
    first = auth::Listener();
    EXPECT_TRUE(auth::bind_listener(port)) << "dropping the listener frees the port";
}

// One browser answer per case, each after a request that gets the 404 and leaves the wait going.
TEST(WaitForRedirect, AnswersOfTheBrowser)
{
    struct Case {
        std::string provider;
        std::string request;
        std::optional<std::string> code; // none: an error
        std::string error;
    };
    // A provider error is reported even when the state is missing or wrong. Otherwise the first
    // state must equal the expected one: `state=expected-state&state=other` passes and the reverse
    // order fails. A missing code is reported once the state matches, and an empty code counts as
    // a code.
    const Case cases[] = {
        {"GitLab", get("/callback?code=abc&state=" + kState), "abc", ""},
        {"GitLab", "POST /callback?code=abc&state=" + kState + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "abc", ""},
        {"GitLab", get("/callback?code=&state=" + kState), "", ""},
        {"GitLab", get("/callback?code=a%2Bb&state=" + kState), "a+b", ""},
        {"GitLab", get("/callback?code=a+b&state=" + kState), "a b", ""},
        {"GitLab", get("/callback?state=" + kState + "&state=other&code=c"), "c", ""},
        {"GitLab", get("/callback?error=access_denied"), std::nullopt, "GitLab said: sign-in was cancelled"},
        {"GitLab", get("/callback?error=access_denied&error_description=You+said+no"), std::nullopt,
         "GitLab said: You said no"},
        {"GitLab", get("/callback?error=temporarily_unavailable&state=x"), std::nullopt,
         "GitLab said: it's having trouble right now, try again in a minute"},
        {"Discord", get("/callback?error=server_error"), std::nullopt, "Discord said: server_error"},
        {"GitLab", get("/callback?state=" + kState), std::nullopt, "GitLab didn't return a code"},
        {"Discord", get("/callback?state=" + kState), std::nullopt, "Discord didn't return a code"},
        {"GitLab", get("/callback?code=abc"), std::nullopt, "sign-in response didn't match this request, try again"},
        {"GitLab", get("/callback?code=abc&state=other&state=" + kState), std::nullopt,
         "sign-in response didn't match this request, try again"},
        {"GitLab", get("/callback?code=abc&state=" + kState + "x"), std::nullopt,
         "sign-in response didn't match this request, try again"},
    };
    for (const auto& c : cases) {
        // A browser answer ends the wait, so each case needs a fresh listener and thread.
        Waiting w(c.provider);
        EXPECT_EQ(exchange(w.port(), get("/favicon.ico")), k404);
        std::string reply = exchange(w.port(), c.request);
        ASSERT_TRUE(w.done_within(5s)) << c.request;
        auto result = w.result.get();
        // Tests whether a code is expected, not whether it has text, so the case with the empty
        // code takes the success branch.
        if (c.code) {
            ASSERT_TRUE(result) << c.request << ": " << result.error().to_string();
            EXPECT_EQ(*result, *c.code);
            EXPECT_EQ(reply, page_reply(kOkPage));
        } else {
            ASSERT_FALSE(result) << c.request;
            EXPECT_EQ(result.error().to_string(), c.error);
            EXPECT_EQ(reply, page_reply(kFailPage));
        }
    }
}

TEST(WaitForRedirect, OtherRequestsGet404AndTheWaitGoesOn)
{
    Waiting w;
    // The path has to match exactly, including case, and `/callback` without a query isn't an
    // answer either. Request lines without a target are turned away in the same way.
    const std::string others[] = {
        get("/favicon.ico"),
        get("/callback"),
        get("/Callback?code=abc&state=" + kState),
        get("/callbackx?code=abc"),
        "GET\r\n\r\n",
        "\r\n",
    };
    for (const auto& request : others) EXPECT_EQ(exchange(w.port(), request), k404) << request;
    // A connection that closes before sending anything reads as an empty line.
    int fd = connect_to(w.port());
    ::shutdown(fd, SHUT_WR);
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 1);
    ::close(fd);
    // 50 ms spans two polls of 20 ms, so a wait that had wrongly ended would have shown it by now.
    EXPECT_FALSE(w.done_within(50ms));
    exchange(w.port(), get("/callback?code=z&state=" + kState));
    ASSERT_TRUE(w.done_within(5s));
    EXPECT_EQ(w.result.get().value_or("<error>"), "z");
}

TEST(WaitForRedirect, AbandonedWithoutAPage)
{
    {
        Waiting w;
        // The 0xFF byte is sent raw in the request line. Escaped as %FF it would decode to U+FFFD;
        // raw, it ends the whole wait with an error, and the browser gets no page.
        std::string reply = exchange(w.port(), "GET /callback?code=\xff&state=s HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(w.done_within(5s));
        auto result = w.result.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().to_string(), "stream did not contain valid UTF-8");
        EXPECT_EQ(reply, "");
    }
    {
        Waiting w;
        // The state is the right one here, so it is the control character in the target that ends
        // the wait. The error's wording is left open and just has to be there.
        std::string reply = exchange(w.port(), "GET /callback?code=a\x01&state=" + kState + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(w.done_within(5s));
        auto result = w.result.get();
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().to_string().empty());
        EXPECT_EQ(reply, "");
    }
}

TEST(WaitForRedirect, CancelEndsAnIdleWaitWithinAPoll)
{
    auth::RedirectSettings settings; // the launcher's own 200 ms
    EXPECT_EQ(settings.poll, 200ms);
    Waiting w("GitLab", settings);
    // Gives the other thread time to settle into its polling, so that the flag is raised during a
    // wait and not before it.
    std::this_thread::sleep_for(30ms);
    w.cancel = true;
    // Seen at the next poll, not at the 300 s limit (the bound leaves a busy machine its time).
    ASSERT_TRUE(w.done_within(3s));
    auto result = w.result.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "sign-in cancelled");
}

// A connection that sends nothing holds neither the cancel flag, the time limit nor the port.
TEST(WaitForRedirect, SilentConnectionDoesNotBlockTheWait)
{
    {
        auth::RedirectSettings settings = Waiting::fast();
        // With a 60 s read limit, an end within 2 s can't come from giving up on the idle
        // connection; it has to come from the cancel flag.
        settings.request_read = 60s;
        Waiting w("GitLab", settings);
        int idle = connect_to(w.port());
        std::this_thread::sleep_for(50ms);
        w.cancel = true;
        ASSERT_TRUE(w.done_within(2s));
        EXPECT_EQ(w.result.get().error().to_string(), "sign-in cancelled");
        ::close(idle);
    }
    {
        auth::RedirectSettings settings = Waiting::fast();
        settings.request_read = 100ms;
        Waiting w("GitLab", settings);
        int idle = connect_to(w.port());
        // The idle connection was made first. The real request still has to be answered once the
        // idle one has used up its 100 ms, far inside the ten seconds `exchange` allows.
        std::string reply = exchange(w.port(), get("/callback?code=late&state=" + kState));
        ASSERT_TRUE(w.done_within(5s));
        EXPECT_EQ(w.result.get().value_or("<error>"), "late");
        EXPECT_EQ(reply, page_reply(kOkPage));
        ::close(idle);
    }
}

TEST(WaitForRedirect, OverlongRequestLineIsDropped)
{
    Waiting w;
    std::string huge = "GET /callback?code=" + std::string(20000, 'a') + "&state=" + kState + " HTTP/1.1\r\n\r\n";
    // No page and no 404, yet the wait goes on, unlike the invalid byte above, which ends it. The
    // good request that follows shows that the listener still accepts.
    EXPECT_EQ(exchange(w.port(), huge), "");
    EXPECT_FALSE(w.done_within(50ms));
    exchange(w.port(), get("/callback?code=ok&state=" + kState));
    ASSERT_TRUE(w.done_within(5s));
    EXPECT_EQ(w.result.get().value_or("<error>"), "ok");
}

// The limit is looked at on a clock of the test's: exactly 300 s still counts as in time.
TEST(WaitForRedirect, TimesOutAfter300Seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start{};
    // The waiting thread reads the clock while the test thread moves it, so both fields are
    // touched under the mutex.
    struct FakeClock {
        std::mutex mutex;
        Clock::duration offset{};
        int calls = 0;
    };
    // The settings are copied into the wait's thread; the shared pointer makes those copies read
    // the same clock the test changes.
    auto clock = std::make_shared<FakeClock>();
    auto settings = Waiting::fast();
    settings.now = [clock, start] {
        std::lock_guard lock(clock->mutex);
        ++clock->calls;
        return start + clock->offset;
    };
    auto set = [&](Clock::duration d) {
        std::lock_guard lock(clock->mutex);
        clock->offset = d;
    };

    Waiting w("GitLab", settings);
    // If the clock moved to 300 s before the wait had read its start time, the wait would count
    // from 300 s, and the later step of 1 ms would not end it.
    for (int i = 0; i < 500; ++i) { // until the wait has taken its start time
        {
            std::lock_guard lock(clock->mutex);
            if (clock->calls > 0) break;
        }
        std::this_thread::sleep_for(1ms);
    }
    set(300s);
    EXPECT_FALSE(w.done_within(150ms)) << "300 s is still in time";
    set(300s + 1ms);
    ASSERT_TRUE(w.done_within(2s));
    auto result = w.result.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "sign-in timed out, try again");
}

} // namespace
