/*
 * Checks the OAuth sign-in against a fake GitLab server: the authorize URL, the token request, the
 * token files and the full trip through a fake browser. Starting a sign-in binds a listener and
 * yields a pending object with the URL, state and verifier; finishing it consumes that object,
 * trades the code for a token and saves the token in the data directory. The fixture gives each
 * test its own server and temporary directory, and a fixed clock makes expiry times exact. Tests
 * steer the server through scripted replies and read its request log afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "auth/oauth.hpp"
#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/host.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// The query pairs of a URL in their order, still encoded.
std::vector<std::pair<std::string, std::string>> raw_pairs(const std::string& url)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Expects a URL with a question mark; without one, find gives npos, the sum wraps to 0 and the
    // whole URL is read as the query.
    std::string query = url.substr(url.find('?') + 1);
    std::size_t start = 0;
    // Less-or-equal lets a trailing ampersand yield one last empty piece: for `a=1&` the second
    // round starts at 4, which is also the size. A stray separator thus shows up in the pair
    // count.
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        auto eq = piece.find('=');
        out.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

auth::RedirectSettings any_port()
{
    auth::RedirectSettings s;
    // Lets the system choose the port, so the tests don't depend on a fixed one being free.
    s.port = 0;
    s.poll = std::chrono::milliseconds(20);
    s.limit = std::chrono::seconds(60); // only a broken test waits that long
    return s;
}

// Order matters among the members: `app` takes its URL from the running server and `env` its path
// from the temporary directory, so those two are built first.
class OAuthTest : public ::testing::Test {
protected:
    fakes::FakeGitlab gitlab;
    test::TempDir data;
    OAuthApp app{gitlab.url(), "fake-client-id", std::nullopt};
    // The clock stands still at 1,000,000, so a token that lives 7200 s must expire at exactly
    // 1,007,200.
    auth::Env env{data.path(), [] { return std::uint64_t{1'000'000}; }, any_port()};
};

TEST_F(OAuthTest, AuthorizeUrlHasItsSevenPairsInOrder)
{
    for (bool publish : {false, true}) {
        auto pending = auth::start_sign_in(app, publish, any_port());
        ASSERT_TRUE(pending) << pending.error().to_string();
        const std::string& url = pending->url;
        ASSERT_TRUE(url.starts_with(gitlab.url() + "/oauth/authorize?")) << url;
        auto pairs = raw_pairs(url);
        // Has to stop the test on a mismatch, because the lines below index up to the seventh
        // pair.
        ASSERT_EQ(pairs.size(), 7u) << url;
        std::string port = std::to_string(pending->listener.port());
        EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"client_id", "fake-client-id"}));
        // The port must be the one the listener really got, or the browser would be sent back to a
        // place where nobody listens.
        EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"redirect_uri", "http%3A%2F%2F127.0.0.1%3A" + port + "%2Fcallback"}));
        EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"response_type", "code"}));
        EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"scope", publish ? "api" : "read_api"}));
        EXPECT_EQ(pairs[4], (std::pair<std::string, std::string>{"state", pending->state}));
        // Just the challenge goes into the URL. It is worked out again from the verifier in the
        // pending object, which proves that the two belong together.
        EXPECT_EQ(pairs[5], (std::pair<std::string, std::string>{"code_challenge", auth::s256_challenge(pending->verifier)}));
        EXPECT_EQ(pairs[6], (std::pair<std::string, std::string>{"code_challenge_method", "S256"}));
        EXPECT_EQ(pending->publish, publish);
        EXPECT_EQ(pending->state.size(), 43u);
    }
}

TEST_F(OAuthTest, UnparsableGitlabUrlFailsAndFreesThePort)
{
    auto settings = any_port();
    // Finds a free port by binding it and letting it go again. The failing sign-in is then given
    // that known number, and the last bind succeeds only if the sign-in has closed its listener.
    auto probe = auth::bind_listener(0);
    ASSERT_TRUE(probe);
    settings.port = probe->port();
    probe = auth::Listener();
    auto pending = auth::start_sign_in(OAuthApp{"not a url", "id", std::nullopt}, false, settings);
    ASSERT_FALSE(pending);
    EXPECT_FALSE(pending.error().to_string().empty());
    EXPECT_TRUE(auth::bind_listener(settings.port));
}

TEST_F(OAuthTest, TokenRequestSendsTheFormAndReadsTheAnswer)
{
    gitlab.set_oauth_app("fake-client-id", "s3cret");
    gitlab.add_refresh_token("r-old");
    app.client_secret = "s3cret";
    auto reply = auth::token_request(app, {{"grant_type", "refresh_token"}, {"refresh_token", "r-old"}});
    ASSERT_TRUE(reply) << auth::to_error(reply.error()).to_string();
    EXPECT_TRUE(reply->access_token.starts_with("oauth-access-"));
    EXPECT_EQ(reply->expires_in, 7200u);
    auto log = gitlab.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/oauth/token");
    // The caller's pairs come first, then the client id, then the secret. The secret is there
    // because this test sets one.
    EXPECT_EQ(log[0].body, "grant_type=refresh_token&refresh_token=r-old&client_id=fake-client-id&client_secret=s3cret");
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(log[0].header("User-Agent"), "ovra-launcher");
}

TEST_F(OAuthTest, TokenRequestFailures)
{
    struct Case {
        int status;
        std::string body;
        bool refused;
        std::string text;
    };
    // The three 4xx answers count as a refusal of the token, including 499, which has no standard
    // reason text. A 502 or an unreadable 200 says nothing about the token itself, so those errors
    // are of the other kind.
    const Case cases[] = {
        {401, "{\"error\":\"invalid_grant\"}", true,
         "GitLab token request failed (401 Unauthorized): {\"error\":\"invalid_grant\"}"},
        {400, "bad", true, "GitLab token request failed (400 Bad Request): bad"},
        {499, "", true, "GitLab token request failed (499 <unknown status code>): "},
        {502, "<html>bad gateway</html>", false, "GitLab token request failed (502 Bad Gateway): <html>bad gateway</html>"},
        {200, "{\"token_type\":\"Bearer\"}", false, "error decoding response body: missing field `access_token`"},
    };
    for (const auto& c : cases) {
        // Clears the reply of the case before, so that it can't answer this one.
        gitlab.clear_scripts();
        gitlab.script("POST", "/oauth/token", fakes::Reply{.status = c.status, .body = c.body});
        auto reply = auth::token_request(app, {{"grant_type", "refresh_token"}, {"refresh_token", "r"}});
        ASSERT_FALSE(reply) << c.status;
        EXPECT_EQ(std::holds_alternative<auth::TokenRefused>(reply.error()), c.refused) << c.status;
        // Compares just the beginning, since a decoding error goes on to name the position in the
        // body.
        EXPECT_TRUE(auth::to_error(reply.error()).to_string().starts_with(c.text))
            << auth::to_error(reply.error()).to_string();
    }
}

// A token request goes where it was aimed: a redirect is an answer, not a hop.
TEST_F(OAuthTest, TokenRequestFollowsNoRedirect)
{
    // A 307 asks the client to repeat the same method and body at the new address, so following it
    // would hand the code to this second server. Its empty request log shows that nothing arrived.
    fakes::FakeGitlab elsewhere;
    gitlab.script("POST", "/oauth/token",
                  fakes::Reply{.status = 307, .body = "", .headers = {{"Location", elsewhere.url() + "/oauth/token"}}});
    auto reply = auth::token_request(app, {{"grant_type", "authorization_code"}, {"code", "c"}});
    ASSERT_FALSE(reply);
    EXPECT_FALSE(std::holds_alternative<auth::TokenRefused>(reply.error()));
    EXPECT_EQ(auth::to_error(reply.error()).to_string(), "GitLab token request failed (307 Temporary Redirect): ");
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(Expiry, LifetimeAndRefreshToken)
{
    auth::TokenResponse bare{"a", std::nullopt, std::nullopt};
    auto t = auth::expiry(bare, std::nullopt, 1000);
    // Without a lifetime in the answer two hours are assumed: 1000 + 7200 = 8200.
    EXPECT_EQ(t, (auth::OAuthToken{"a", std::nullopt, 8200}));
    EXPECT_EQ(auth::expiry(bare, "old", 1000).refresh_token, "old");
    auth::TokenResponse full{"b", 60, "new"};
    // A refresh token in the answer replaces the old one, and the lifetime given is used: 1000 +
    // 60 = 1060. The old token is kept when the answer brings none, as the check above shows.
    EXPECT_EQ(auth::expiry(full, "old", 1000), (auth::OAuthToken{"b", "new", 1060}));
    // The sum stops at the largest value. Plain addition would wrap round to 58 and make a fresh
    // token look long expired.
    EXPECT_EQ(auth::expiry(full, std::nullopt, UINT64_MAX - 1).expires_at, UINT64_MAX);
}

TEST_F(OAuthTest, TokenFilesAreCompactPrivateJson)
{
    for (bool publish : {false, true}) {
        fs::path file = data / (publish ? "publish-auth.json" : "auth.json");
        // An older file with wider permissions is put in place first, so the 0600 check shows that
        // saving doesn't take over the mode it finds.
        test::write_text(file, "old");
        ::chmod(file.c_str(), 0644);
        ASSERT_TRUE(auth::save(data.path(), publish, "https://g.example", auth::OAuthToken{"acc", std::nullopt, 42}));
        EXPECT_EQ(test::read_text(file),
                  R"({"gitlab_url":"https://g.example","token":{"access_token":"acc","refresh_token":null,"expires_at":42}})");
        EXPECT_EQ(test::mode_of(file), 0600u);
        auto back = auth::read_saved(data.path(), publish);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, (auth::Saved{"https://g.example", {"acc", std::nullopt, 42}}));
        auth::forget(data.path(), publish);
        EXPECT_FALSE(fs::exists(file));
        auth::forget(data.path(), publish); // already gone: nothing to report
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data.path())) ++entries;
    EXPECT_EQ(entries, 0u) << "no temporary file is left behind";
}

TEST_F(OAuthTest, ReadingTokenFiles)
{
    struct Case {
        std::string text;
        bool readable;
    };
    // Key order and unknown keys don't matter, and a missing refresh token is accepted. A missing
    // token object or a repeated key makes the file unreadable, and so does an expiry that isn't
    // written as a non-negative integer: `"5"`, `5.0` and `-1` all fail.
    const Case cases[] = {
        {R"({"token":{"expires_at":5,"access_token":"a","x":[1]},"gitlab_url":"u","extra":{"k":1}})", true},
        {R"({"gitlab_url":"u","token":{"access_token":"a","refresh_token":"r","expires_at":5}})", true},
        {R"({"gitlab_url":"u"})", false},
        {R"({"gitlab_url":"u","gitlab_url":"u","token":{"access_token":"a","expires_at":5}})", false},
        {R"({"gitlab_url":"u","token":{"access_token":"a","expires_at":"5"}})", false},
        {R"({"gitlab_url":"u","token":{"access_token":"a","expires_at":5.0}})", false},
        {R"({"gitlab_url":"u","token":{"access_token":"a","expires_at":-1}})", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        test::write_text(data / "auth.json", c.text);
        EXPECT_EQ(auth::read_saved(data.path(), false).has_value(), c.readable) << c.text;
    }
    fs::remove(data / "auth.json");
    // A missing file reads the same as a broken one: no saved token.
    EXPECT_FALSE(auth::read_saved(data.path(), false));
}

TEST_F(OAuthTest, UnwritableTokenFileIsAnError)
{
    // A plain file used as the directory fails with ENOTDIR (20) even for root, whereas a
    // permission bit would not stop root.
    test::write_text(data / "file", "");
    auto saved = auth::save(data / "file", false, "u", auth::OAuthToken{"a", std::nullopt, 1});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), "saving " + (data / "file" / "auth.json").string() + ": Not a directory (os error 20)");
}

// The whole flow over loopback: the fake browser follows the authorize page back to the listener.
class BrowserSignIn : public OAuthTest {
protected:
    // Puts the fake browser's directory ahead of the existing PATH, so a program looked up by name
    // is found there first while the other tools stay reachable.
    test::ScopedEnv path{"PATH", (test::fake_bin_dir() / "browser").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv log{"OVRA_BROWSER_LOG", (data / "browser.log").string()};
    test::ScopedEnv page{"OVRA_BROWSER_PAGE", (data / "page.html").string()};
    std::atomic<bool> cancel{false};

    // The page the browser got, once its fetch has ended.
    std::string browser_page() const
    {
        // The browser runs apart from the test and may write its page after the sign-in has
        // returned. This polls for up to 2000 × 5 ms, about ten seconds, and gives an empty string
        // if no page turns up.
        for (int i = 0; i < 2000 && !fs::exists(data / "page.html"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(data / "page.html") ? test::read_text(data / "page.html") : "";
    }

    util::Status sign_in(bool publish)
    {
        auto pending = auth::start_sign_in(app, publish, env.redirect);
        if (!pending) return std::unexpected(pending.error());
        // The listener is already bound at this point, so the browser can come back before the
        // wait has begun.
        platform::open_external(pending->url);
        // Moving the pending object hands over the listener together with the state and verifier,
        // so one sign-in can't be finished twice.
        return auth::finish_sign_in(std::move(*pending), cancel, env);
    }
};

TEST_F(BrowserSignIn, CompletesAndSavesTheToken)
{
    auto status = sign_in(false);
    ASSERT_TRUE(status) << status.error().to_string();
    auto saved = auth::read_saved(data.path(), false);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->gitlab_url, gitlab.url());
    EXPECT_TRUE(saved->token.access_token.starts_with("oauth-access-"));
    EXPECT_TRUE(saved->token.refresh_token.has_value());
    EXPECT_EQ(saved->token.expires_at, 1'000'000u + 7200u);
    EXPECT_EQ(test::mode_of(data / "auth.json"), 0600u);
    EXPECT_FALSE(fs::exists(data / "publish-auth.json"));
    EXPECT_TRUE(browser_page().find("Signed in to Ovra Launcher.") != std::string::npos);

    auto log = gitlab.requests();
    // One authorize request and one token request, in that order; a repeated exchange would show
    // up as a third entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/oauth/authorize");
    EXPECT_EQ(log[1].path, "/oauth/token");
    EXPECT_TRUE(log[1].body.starts_with("grant_type=authorization_code&code=")) << log[1].body;
    // The token request has to repeat the redirect address from the authorize URL, along with the
    // verifier behind the challenge sent there.
    EXPECT_NE(log[1].body.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    EXPECT_NE(log[1].body.find("&code_verifier="), std::string::npos);
    // With no client secret set, the client id is the last pair.
    EXPECT_TRUE(log[1].body.ends_with("&client_id=fake-client-id"));
}

TEST_F(BrowserSignIn, PublishingSignInKeepsItsOwnFile)
{
    // Makes the server leave the lifetime out of its answer, which brings the two-hour default
    // into play.
    gitlab.set_token_lifetime(std::nullopt);
    ASSERT_TRUE(sign_in(true));
    EXPECT_FALSE(fs::exists(data / "auth.json"));
    auto saved = auth::read_saved(data.path(), true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->token.expires_at, 1'000'000u + 7200u) << "no expires_in: two hours";
    // The trailing ampersand and the leading `scope=` pin the whole value, so `read_api` would not
    // match.
    EXPECT_NE(test::read_text(data / "browser.log").find("scope=api&"), std::string::npos);
}

TEST_F(BrowserSignIn, RefusedSignInLeavesTheEarlierFile)
{
    // Stored beforehand to show that a refused sign-in neither overwrites nor removes a working
    // token.
    ASSERT_TRUE(auth::save(data.path(), false, gitlab.url(), auth::OAuthToken{"earlier", "r", 5}));
    gitlab.deny_sign_in("access_denied");
    auto status = sign_in(false);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().to_string(), "GitLab said: sign-in was cancelled");
    EXPECT_EQ(auth::read_saved(data.path(), false)->token.access_token, "earlier");
    EXPECT_NE(browser_page().find("Sign-in failed."), std::string::npos);
}

TEST_F(BrowserSignIn, TokenFileThatCannotBeWrittenFailsTheSignIn)
{
    test::write_text(data / "blocked", "");
    // Only the launcher's data directory is moved; the browser still writes its page to the normal
    // one. The failure page proves that the browser is answered after the save has been tried.
    env.data_dir = data / "blocked";
    auto status = sign_in(false);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().to_string(),
              "saving " + (data / "blocked" / "auth.json").string() + ": Not a directory (os error 20)");
    EXPECT_NE(browser_page().find("Sign-in failed."), std::string::npos);
}

// The browser brings a good code back, but the exchange behind it fails: the page the browser
// gets must say so, not "Signed in".
TEST_F(BrowserSignIn, FailedTokenExchangeShowsTheFailurePage)
{
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The last body is a valid JSON object of 23 characters without the token, so the decoder
    // notices the gap at the closing brace, column 23.
    const std::vector<Case> cases = {
        {400, R"({"error":"invalid_grant"})", R"(GitLab token request failed (400 Bad Request): {"error":"invalid_grant"})"},
        {503, "down", "GitLab token request failed (503 Service Unavailable): down"},
        {200, R"({"token_type":"Bearer"})",
         "error decoding response body: missing field `access_token` at line 1 column 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // `browser_page` takes the first file it finds, so a page left over from the previous case
        // would be read in place of the new one.
        fs::remove(data / "page.html");
        gitlab.clear_scripts();
        gitlab.script("POST", "/oauth/token", fakes::Reply{.status = c.status, .body = c.body});
        auto status = sign_in(false);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().to_string(), c.error);
        std::string page = browser_page();
        EXPECT_NE(page.find("Sign-in failed. Head back to Ovra Launcher."), std::string::npos) << page;
        EXPECT_EQ(page.find("Signed in"), std::string::npos) << page;
        // Nothing may reach the disk when the exchange fails; the directory is shared by the
        // cases, so this also covers the ones before.
        EXPECT_FALSE(auth::read_saved(data.path(), false));
    }
}

} // namespace
