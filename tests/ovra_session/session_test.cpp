/*
 * Drives the saved Ovra session through its whole life against a fake server: browser sign-in,
 * saving, loading, token refresh and sign-out. Each test gets its own server, data folder and
 * settable clock, so expiry times can be compared exactly. The tests plant a session file or sign
 * in, call the session functions, then check three things against each other: the returned value,
 * the file on disk and the requests the server logged. A second fixture adds a scripted browser
 * for the full redirect flow.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "ovra_session/session.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using ovra_session::Saved;
using ovra_session::Who;

// A fixed start time lets expiries be checked to the second, such as kNow + 3600 after an hour's
// token.
constexpr std::uint64_t kNow = 1'700'000'000;

auth::RedirectSettings session_any_port()
{
    // Port 0 lets the system pick a free port, so tests running side by side don't fight over one;
    // the port actually bound is read back from the listener.
    auth::RedirectSettings s;
    s.port = 0;
    s.poll = std::chrono::milliseconds(20);
    s.limit = std::chrono::seconds(60);
    return s;
}

// Shared setup for the session tests. Members are built in the order written, and env reads both
// data and now, so those two must stay above it.
class SessionTest : public ::testing::Test {
protected:
    fakes::FakeSocial server;
    test::TempDir data;
    // The clock's lambda holds its own copy of this pointer, so moving the value here moves the
    // time env reports. It is atomic because the concurrent test reads the time from two threads.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(kNow);
    auth::Env env{data.path(), [n = now] { return n->load(); }, session_any_port()};
    // The same user the fake server reports by default: a refresh of a session planted without a
    // user ends up with this one in the file.
    const Who mae{42, "mae", "Mae", std::nullopt};

    // A session file as a sign-in at kNow with an hour's token would leave it.
    void plant(std::uint64_t expires_at, std::optional<Who> user = std::nullopt)
    {
        // The fake has to know these tokens, or it would have no session to refresh or to end at
        // sign-out.
        server.add_session("acc-0", "ref-0");
        ASSERT_TRUE(ovra_session::save(Saved{server.url(), "acc-0", "ref-0", expires_at, user}, data.path()));
    }
};

TEST_F(SessionTest, StartUrlCarriesFivePairsInOrder)
{
    // The two extra slashes must be gone from both the stored server and the start address.
    auto pending = ovra_session::start_sign_in(server.url() + "//", session_any_port());
    ASSERT_TRUE(pending) << pending.error().to_string();
    EXPECT_EQ(pending->server, server.url());
    // Only the S256 challenge goes into the address; the verifier stays in pending until the code
    // exchange. The label is form-encoded, hence the plus signs.
    std::string expected = server.url() + "/auth/discord/start?port=" + std::to_string(pending->listener.port()) +
                           "&state=" + pending->state + "&code_challenge=" + auth::s256_challenge(pending->verifier) +
                           "&code_challenge_method=S256&label=Ovra+Launcher+on+linux";
    EXPECT_EQ(pending->url, expected);
}

TEST_F(SessionTest, ServerMustBeHttpsOrThisMachine)
{
    struct Case {
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1", true},
        {"http://localhost:1/", true},
        {"https://server.ovra.gg", true},
        {"http://192.168.1.5", false},
        {"http://server.ovra.gg", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto pending = ovra_session::start_sign_in(c.url, session_any_port());
        EXPECT_EQ(pending.has_value(), c.accepted) << c.url;
        if (!c.accepted) {
            EXPECT_EQ(pending.error().to_string(),
                      "the Ovra Server address must be https:// so your session isn't sent unencrypted");
        }
    }
}

TEST_F(SessionTest, SessionFileIsCompactAndPrivate)
{
    Saved saved{"https://s.example", "a", "r", 99, Who{7, "u", "U", "https://a/x.png"}};
    ASSERT_TRUE(ovra_session::save(saved, data.path()));
    fs::path file = data / "ovra-session.json";
    EXPECT_EQ(test::read_text(file),
              R"({"server":"https://s.example","access_token":"a","expires_at":99,"refresh_token":"r",)"
              R"("user":{"id":7,"username":"u","display_name":"U","avatar_url":"https://a/x.png"}})");
    // Masking with 0777 drops the file type bits and leaves the permissions, which must let only
    // the owner read and write.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ovra_session::read_file(data.path()), saved);

    saved.user.reset();
    ASSERT_TRUE(ovra_session::save(saved, data.path()));
    EXPECT_EQ(test::read_text(file),
              R"({"server":"https://s.example","access_token":"a","expires_at":99,"refresh_token":"r","user":null})");

    // Key order, an unknown key and a missing user are all tolerated. A missing refresh token, a
    // repeated key or a user id given as a string makes the whole file unreadable.
    const std::pair<std::string, bool> texts[] = {
        {R"({"user":null,"expires_at":1,"refresh_token":"r","access_token":"a","server":"s","more":true})", true},
        {R"({"server":"s","access_token":"a","refresh_token":"r","expires_at":1})", true},
        {R"({"server":"s","access_token":"a","expires_at":1})", false},
        {R"({"server":"s","server":"s","access_token":"a","refresh_token":"r","expires_at":1})", false},
        {R"({"server":"s","access_token":"a","refresh_token":"r","expires_at":1,"user":{"id":"7"}})", false},
    };
    for (const auto& [text, readable] : texts) {
        test::write_text(file, text);
        EXPECT_EQ(ovra_session::read_file(data.path()).has_value(), readable) << text;
    }
}

TEST_F(SessionTest, LoadNeedsTheSameServer)
{
    // Trailing slashes are trimmed from the address asked for, not from the one in the file, so a
    // file saved with a slash can't match either spelling.
    ASSERT_TRUE(ovra_session::save(Saved{"https://s.example", "a", "r", 1, mae}, data.path()));
    auto session = ovra_session::load("https://s.example///", env);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->server, "https://s.example");
    EXPECT_EQ(ovra_session::current_user(*session), mae);
    EXPECT_FALSE(ovra_session::load("https://other.example", env));

    ASSERT_TRUE(ovra_session::save(Saved{"https://s.example/", "a", "r", 1, mae}, data.path()));
    EXPECT_FALSE(ovra_session::load("https://s.example/", env)) << "a saved trailing slash never matches";
}

TEST_F(SessionTest, TokenIsUsedUntil60SecondsLeft)
{
    // With 61 seconds left the stored token is handed out without a request; one second later, at
    // exactly 60, it is refreshed.
    plant(kNow + 61);
    auto session = ovra_session::load(server.url(), env);
    ASSERT_TRUE(session);
    EXPECT_EQ(ovra_session::access_token(*session).value_or(""), "acc-0");
    EXPECT_TRUE(server.requests().empty());

    *now = kNow + 1; // 60 s left
    auto token = ovra_session::access_token(*session);
    ASSERT_TRUE(token) << token.error().to_string();
    EXPECT_TRUE(token->starts_with("ovra-access-"));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/v1/auth/token");
    EXPECT_EQ(log[0].body, R"({"grant_type":"refresh_token","refresh_token":"ref-0"})");
    auto file = ovra_session::read_file(data.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->access_token, *token);
    // The new expiry counts from the moved clock, not from when the session was loaded.
    EXPECT_EQ(file->expires_at, kNow + 1 + 3600);
    EXPECT_EQ(file->user, mae);
}

TEST_F(SessionTest, RefreshWithoutUserKeepsTheSignedInUser)
{
    Who kept{1, "kept", "Kept", std::nullopt};
    plant(kNow, kept);
    // The scripted reply names no user. That must not wipe the known one, neither in memory nor in
    // the file.
    server.script("POST", "/v1/auth/token",
                  fakes::Reply{.body = R"({"access_token":"n","refresh_token":"nr","expires_in":10})"});
    auto session = ovra_session::load(server.url(), env);
    ASSERT_EQ(ovra_session::access_token(*session).value_or(""), "n");
    EXPECT_EQ(ovra_session::current_user(*session), kept);
    EXPECT_EQ(ovra_session::read_file(data.path())->user, kept);
}

TEST_F(SessionTest, FileRefreshedElsewhereIsAdopted)
{
    plant(kNow);
    auto session = ovra_session::load(server.url(), env);
    // Written after the load, so the session in memory still holds the expired acc-0. The file has
    // to be read again before a refresh is sent; otherwise ref-0 would be spent although a newer
    // token is already there.
    ASSERT_TRUE(ovra_session::save(Saved{server.url(), "other-process", "r2", kNow + 3600, mae}, data.path()));
    EXPECT_EQ(ovra_session::access_token(*session).value_or(""), "other-process");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SessionTest, RefreshFailures)
{
    struct Case {
        int status;
        bool file_kept;
        std::string text;
    };
    // A 400 or 401 means the refresh token is refused, so the file goes and the user must sign in
    // again. Other statuses, 503 and 302 here, say nothing about the token, so the file stays for
    // a later try.
    const Case cases[] = {
        {401, false, "Ovra session expired, sign in again"},
        {400, false, "Ovra session expired, sign in again"},
        {503, true, "Ovra Server sign-in failed (503 Service Unavailable)"},
        {302, true, "Ovra Server sign-in failed (302 Found)"},
    };
    for (const auto& c : cases) {
        // Planted again for each row, since the first two rows end with the file deleted.
        plant(kNow);
        server.clear_scripts();
        server.script("POST", "/v1/auth/token", fakes::Reply{.status = c.status, .body = "{}"});
        auto session = ovra_session::load(server.url(), env);
        ASSERT_TRUE(session);
        auto token = ovra_session::access_token(*session);
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().to_string(), c.text);
        EXPECT_EQ(fs::exists(data / "ovra-session.json"), c.file_kept) << c.status;
    }
}

TEST_F(SessionTest, UnreachableServer)
{
    // Nothing is expected to listen on port 1, so the request fails without a reply. The file must
    // survive that, and the error keeps its cause beneath the outer message.
    ASSERT_TRUE(ovra_session::save(Saved{"http://127.0.0.1:1", "a", "r", kNow, std::nullopt}, data.path()));
    auto session = ovra_session::load("http://127.0.0.1:1", env);
    auto token = ovra_session::access_token(*session);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().message(), "reaching Ovra Server");
    EXPECT_GE(token.error().chain().size(), 2u);
    EXPECT_TRUE(fs::exists(data / "ovra-session.json"));
}

TEST_F(SessionTest, ConcurrentCallersShareOneRefresh)
{
    plant(kNow);
    // The delay holds the first refresh open long enough for the second thread to arrive, while
    // passthrough still lets the fake issue a real token. Two separate refreshes would show up as
    // two logged requests.
    server.script("POST", "/v1/auth/token", fakes::Reply{.delay = std::chrono::milliseconds(150), .passthrough = true});
    auto session = ovra_session::load(server.url(), env);
    std::string a, b;
    std::thread one([&] { a = ovra_session::access_token(*session).value_or("fail"); });
    std::thread two([&] { b = ovra_session::access_token(*session).value_or("fail"); });
    // Both threads must have ended before a and b are read, as nothing else guards them.
    one.join();
    two.join();
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.starts_with("ovra-access-")) << a;
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SessionTest, SignOutTellsTheServer)
{
    ovra_session::sign_out(data.path());
    EXPECT_TRUE(server.requests().empty()) << "no file: nothing is sent";

    plant(kNow + 3600);
    ovra_session::sign_out(data.path());
    // The file is already gone when sign_out returns, while the server's side is waited for below.
    EXPECT_FALSE(fs::exists(data / "ovra-session.json"));
    ASSERT_TRUE(server.wait_for_request("POST", "/v1/auth/logout"));
    // The fake logs the request before it ends the session: seconds apart on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.is_live("acc-0") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer acc-0");
    EXPECT_EQ(log[0].body, R"({"refresh_token":"ref-0"})");
    EXPECT_FALSE(server.is_live("acc-0"));
}

// Adds a scripted browser to the session fixture. Its folder comes first in PATH, so its programs
// win over the system's, and the two other variables point into the test's own data folder, which
// the base class has already built.
class SessionBrowserSignIn : public SessionTest {
protected:
    test::ScopedEnv path{"PATH", (test::fake_bin_dir() / "browser").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv log{"OVRA_BROWSER_LOG", (data / "browser.log").string()};
    test::ScopedEnv page{"OVRA_BROWSER_PAGE", (data / "page.html").string()};
    std::atomic<bool> cancel{false};

    // The page the browser got, once its fetch has ended.
    std::string browser_page() const
    {
        // Waits up to 2000 times 5 ms, about ten seconds, and gives an empty string if no page
        // turns up, so the caller's check fails instead of hanging.
        for (int i = 0; i < 2000 && !fs::exists(data / "page.html"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(data / "page.html") ? test::read_text(data / "page.html") : "";
    }

    // Runs a whole sign-in. The listener exists before the address is opened, so the redirect has
    // somewhere to arrive. The verifier is copied out first because finish_sign_in takes pending
    // over.
    util::Status sign_in(std::string* verifier = nullptr)
    {
        auto pending = ovra_session::start_sign_in(server.url(), env.redirect);
        if (!pending) return std::unexpected(pending.error());
        if (verifier) *verifier = pending->verifier;
        platform::open_external(pending->url);
        return ovra_session::finish_sign_in(std::move(*pending), cancel, env);
    }
};

TEST_F(SessionBrowserSignIn, CompletesAndSavesTheSession)
{
    std::string verifier;
    auto status = sign_in(&verifier);
    ASSERT_TRUE(status) << status.error().to_string();
    auto file = ovra_session::read_file(data.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->server, server.url());
    EXPECT_TRUE(file->access_token.starts_with("ovra-access-"));
    EXPECT_EQ(file->expires_at, kNow + 3600);
    EXPECT_EQ(file->user, mae);
    EXPECT_EQ(server.last_label(), "Ovra Launcher on linux");

    auto log = server.requests();
    // The browser's visit to the start address comes first, then the code exchange, which is why
    // the checks read entry 1.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/v1/auth/token");
    EXPECT_EQ(log[1].header("Content-Type"), "application/json");
    // The body carries the same verifier whose challenge went into the start address, which lets
    // the server tie the two steps together.
    EXPECT_EQ(log[1].body, R"({"code":"discord-code-1","code_verifier":")" + verifier +
                               R"(","grant_type":"authorization_code"})");
    EXPECT_NE(browser_page().find("Signed in to Ovra Launcher."), std::string::npos);
}

TEST_F(SessionBrowserSignIn, CodeExchangeWithoutUserStoresNull)
{
    // Unlike a refresh, a first sign-in has no earlier user to fall back on, so null is written.
    server.set_user(nullptr);
    ASSERT_TRUE(sign_in());
    EXPECT_EQ(ovra_session::read_file(data.path())->user, std::nullopt);
    EXPECT_NE(test::read_text(data / "ovra-session.json").find(R"("user":null)"), std::string::npos);
}

TEST_F(SessionBrowserSignIn, Failures)
{
    // An earlier session is in place so the failures below can be shown to leave it alone.
    ASSERT_TRUE(ovra_session::save(Saved{server.url(), "earlier", "r", 1, std::nullopt}, data.path()));
    // One use only, so later sign-ins get the fake's own answer. A 400 here means a refused code,
    // and it reads differently from the 400 of a failed refresh.
    server.script("POST", "/v1/auth/token", fakes::Reply{.status = 400, .body = "{}", .times = 1});
    auto refused = sign_in();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "that sign-in didn't go through, try again");

    server.deny_sign_in("access_denied");
    auto denied = sign_in();
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().to_string(), "Discord said: sign-in was cancelled");
    EXPECT_EQ(ovra_session::read_file(data.path())->access_token, "earlier") << "a failed sign-in keeps the file";

    // The denial is lifted so that the next sign-in gets as far as saving.
    server.deny_sign_in(std::nullopt);
    // A plain file stands where the data folder should be, so creating anything beneath it fails
    // with ENOTDIR, number 20 on Linux. The sign-in must then report the path it couldn't write.
    test::write_text(data / "blocked", "");
    env.data_dir = data / "blocked";
    auto unsaved = sign_in();
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error().to_string(),
              "saving " + (data / "blocked" / "ovra-session.json").string() + ": Not a directory (os error 20)");
}

} // namespace
