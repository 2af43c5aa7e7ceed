/*
 * Checks how GitlabAuth hands out access tokens for its three kinds: a personal token as it is, an
 * OAuth token renewed shortly before it expires, and the social server's session. signed_in saves
 * a sign-in and loads it back; a test then moves the clock or changes the file, calls
 * access_token() and counts the requests to /oauth/token. The token in memory and the one in the
 * file are checked apart, since another process may rewrite the file and a refused refresh deletes
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/gitlab_auth.hpp"
#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using account::GitlabAuth;

// A token saved to expire exactly here is already due, so signed_in(kAuthNow) makes the next
// access_token() look for a new one.
constexpr std::uint64_t kAuthNow = 1'700'000'000;

class GitlabAuthTest : public ::testing::Test {
protected:
    fakes::FakeGitlab gitlab;
    test::TempDir data;
    // The clock function in `env` shares this value, so a test can move time after the GitlabAuth
    // was made. It is atomic because the concurrent test reads it from several threads.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(kAuthNow);
    auth::Env env{data.path(), [n = now] { return n->load(); }, {}};
    OAuthApp app{gitlab.url(), "fake-client-id", std::nullopt};

    // A saved sign-in whose token expires at `expires_at`, its refresh token known to GitLab.
    std::shared_ptr<GitlabAuth> signed_in(std::uint64_t expires_at, std::optional<std::string> refresh = "r-1")
    {
        if (refresh) gitlab.add_refresh_token(*refresh);
        auth::OAuthToken token{"a-1", refresh, expires_at};
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(auth::save(data.path(), false, gitlab.url(), token));
        auto auth = GitlabAuth::saved(app, false, env);
        EXPECT_TRUE(auth);
        return auth;
    }
    std::size_t token_requests() const
    {
        std::size_t n = 0;
        // Each comparison adds 0 or 1, so this counts the refreshes sent, whether they succeeded
        // or not.
        for (const auto& r : gitlab.requests()) n += r.path == "/oauth/token";
        return n;
    }
};

TEST_F(GitlabAuthTest, PersonalTokenIsUsedUnchanged)
{
    auto auth = GitlabAuth::token("glpat-x");
    EXPECT_EQ(auth->kind(), GitlabAuth::Kind::Token);
    EXPECT_EQ(auth->access_token().value_or(""), "glpat-x");
}

TEST_F(GitlabAuthTest, SavedNeedsTheSameGitlabUrl)
{
    ASSERT_TRUE(auth::save(data.path(), false, gitlab.url() + "/", auth::OAuthToken{"a", std::nullopt, 1}));
    EXPECT_FALSE(GitlabAuth::saved(app, false, env)) << "a trailing slash is another server";
    // With `true` the publishing sign-in is saved and read, which is kept apart from the ordinary
    // one.
    ASSERT_TRUE(auth::save(data.path(), true, "https://other.example", auth::OAuthToken{"a", std::nullopt, 1}));
    EXPECT_FALSE(GitlabAuth::saved(app, true, env));
    // Expired long ago, yet it loads: saved() looks at the address and not at the expiry, and
    // oauth_token() below returns the token without refreshing it.
    ASSERT_TRUE(auth::save(data.path(), true, gitlab.url(), auth::OAuthToken{"p", std::nullopt, 1}));
    auto publishing = GitlabAuth::saved(app, true, env);
    ASSERT_TRUE(publishing);
    EXPECT_EQ(publishing->kind(), GitlabAuth::Kind::OAuth);
    EXPECT_EQ(publishing->oauth_token()->access_token, "p");
}

TEST_F(GitlabAuthTest, RefreshesAt60SecondsLeftNotAt61)
{
    // 61 seconds are left, one more than the limit, so the saved token is still handed out and
    // nothing is sent.
    auto auth = signed_in(kAuthNow + 61);
    EXPECT_EQ(auth->access_token().value_or(""), "a-1");
    EXPECT_EQ(token_requests(), 0u);

    *now = kAuthNow + 1;
    // The clock moved one second, which leaves 61 - 1 = 60 seconds, and that already counts as
    // due.
    auto token = auth->access_token();
    ASSERT_TRUE(token) << token.error().to_string();
    EXPECT_TRUE(token->starts_with("oauth-access-"));
    EXPECT_EQ(token_requests(), 1u);
    EXPECT_EQ(gitlab.requests().back().body, "grant_type=refresh_token&refresh_token=r-1&client_id=fake-client-id");
    auto file = auth::read_saved(data.path(), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->token, *auth->oauth_token());
    // The lifetime of 7200 seconds counts from the clock at the refresh, kAuthNow + 1, not from
    // the sign-in.
    EXPECT_EQ(file->token.expires_at, kAuthNow + 1 + 7200);
    EXPECT_EQ(auth->access_token().value_or(""), *token) << "the new token is used from then on";
    EXPECT_EQ(token_requests(), 1u);
}

TEST_F(GitlabAuthTest, OldRefreshTokenSurvivesWhenNoneIsSent)
{
    auto auth = signed_in(kAuthNow);
    // The reply has no refresh_token. Dropping "r-1" because of that would force a new sign-in
    // once these 100 seconds are over.
    gitlab.script("POST", "/oauth/token", fakes::Reply{.body = R"({"access_token":"a-2","expires_in":100})"});
    ASSERT_EQ(auth->access_token().value_or(""), "a-2");
    EXPECT_EQ(auth->oauth_token(), (auth::OAuthToken{"a-2", "r-1", kAuthNow + 100}));
}

TEST_F(GitlabAuthTest, FileRefreshedByAnotherProcessIsAdopted)
{
    auto auth = signed_in(kAuthNow);
    // Written after `auth` was loaded, as another launcher process would do. The due token in
    // memory makes access_token() read the file again before it asks GitLab, so "r-1" is not
    // spent.
    ASSERT_TRUE(auth::save(data.path(), false, gitlab.url(), auth::OAuthToken{"from-file", "r-9", kAuthNow + 3600}));
    EXPECT_EQ(auth->access_token().value_or(""), "from-file");
    EXPECT_EQ(token_requests(), 0u);

    // A fresh file for another server is no use: the refresh goes ahead.
    auto other = signed_in(kAuthNow, "r-2");
    // signed_in has just saved a file for the right server; this replaces it. The one request
    // counted below is this refresh, as the adoption above sent none.
    ASSERT_TRUE(auth::save(data.path(), false, "https://other.example", auth::OAuthToken{"x", "y", kAuthNow + 3600}));
    EXPECT_TRUE(other->access_token().value_or("").starts_with("oauth-access-"));
    EXPECT_EQ(token_requests(), 1u);
}

TEST_F(GitlabAuthTest, NoRefreshTokenMeansSignInAgain)
{
    auto auth = signed_in(kAuthNow, std::nullopt);
    auto token = auth->access_token();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().to_string(), "GitLab session expired, sign in again");
    EXPECT_EQ(token_requests(), 0u);
}

TEST_F(GitlabAuthTest, RefusedRefreshDeletesTheFile)
{
    auto auth = signed_in(kAuthNow);
    gitlab.script("POST", "/oauth/token", fakes::Reply{.status = 401, .body = R"({"error":"invalid_grant"})"});
    // The second round begins with the file already gone and must end in the same error.
    for (int i = 0; i < 2; ++i) {
        auto token = auth->access_token();
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().to_string(), "GitLab session expired, sign in again");
        EXPECT_FALSE(fs::exists(data / "auth.json"));
        EXPECT_EQ(auth->oauth_token()->access_token, "a-1") << "the token in memory stays as it was";
    }
}

TEST_F(GitlabAuthTest, OtherRefreshFailuresKeepTheFile)
{
    auto auth = signed_in(kAuthNow);
    // A 502 says nothing about the refresh token, so the sign-in is kept for a later try. Only a
    // refusal such as the 401 above ends it.
    gitlab.script("POST", "/oauth/token", fakes::Reply{.status = 502, .body = "bad gateway"});
    auto token = auth->access_token();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().to_string(),
              "refreshing the GitLab session: GitLab token request failed (502 Bad Gateway): bad gateway");
    EXPECT_TRUE(fs::exists(data / "auth.json"));
}

TEST_F(GitlabAuthTest, ConcurrentCallersShareOneRefresh)
{
    auto auth = signed_in(kAuthNow);
    // The delay keeps the first refresh open for 150 ms, long enough for the other threads to ask
    // meanwhile; passthrough still lets the fake issue its usual token.
    gitlab.script("POST", "/oauth/token", fakes::Reply{.delay = std::chrono::milliseconds(150), .passthrough = true});
    // Sized before the threads start, because each of them keeps a reference to its own element.
    // No two threads write the same one, so no lock is needed.
    std::vector<std::string> tokens(4);
    std::vector<std::thread> threads;
    for (auto& t : tokens) threads.emplace_back([&t, auth] { t = auth->access_token().value_or("fail"); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(token_requests(), 1u);
    for (const auto& t : tokens) EXPECT_EQ(t, tokens[0]);
    EXPECT_TRUE(tokens[0].starts_with("oauth-access-")) << tokens[0];
}

TEST_F(GitlabAuthTest, ServerKindAsksTheSession)
{
    fakes::FakeSocial social;
    social.add_session("s-acc", "s-ref");
    ASSERT_TRUE(ovra_session::save(ovra_session::Saved{social.url(), "s-acc", "s-ref", kAuthNow + 600, std::nullopt},
                                   data.path()));
    auto auth = GitlabAuth::server(ovra_session::load(social.url(), env));
    EXPECT_EQ(auth->kind(), GitlabAuth::Kind::Server);
    EXPECT_EQ(auth->access_token().value_or(""), "s-acc");
    // The session is used as it is at first. Once the clock reaches its expiry at kAuthNow + 600
    // it has to be renewed, and this 401 turns that into a request to sign in again.
    social.script("POST", "/v1/auth/token", fakes::Reply{.status = 401, .body = "{}"});
    *now = kAuthNow + 600;
    EXPECT_EQ(auth->access_token().error().to_string(), "Ovra session expired, sign in again");
}

// The client asks its GitlabAuth before every request and the refreshed token goes out.
TEST_F(GitlabAuthTest, ClientRequestsCarryTheRefreshedToken)
{
    gitlab.require_oauth_token(true);
    // The token is due at once, so current_user() has to refresh before it sends its own request.
    auto auth = signed_in(kAuthNow);
    gitlab::GitlabClient client(gitlab.url(), account::token_source(auth));
    auto name = client.current_user();
    ASSERT_TRUE(name) << name.error().to_string();
    EXPECT_EQ(*name, "Mae Maintainer");
    // oauth_token() is read after the call and so holds the refreshed token; a request sent with
    // the old "a-1" would not match.
    EXPECT_EQ(gitlab.requests().back().header("Authorization"), "Bearer " + auth->oauth_token()->access_token);
}

} // namespace
