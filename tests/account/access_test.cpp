/*
 * Checks which way to GitLab account::choose_gitlab_access picks: a personal token first, then the
 * saved sign-in, then the social server's proxy, else none. Each test writes its sign-in and
 * session files into a temporary folder with save_sign_in and save_session, points a Config at the
 * two fake servers and looks at the source chosen. The last two tests go further and send a real
 * request through the proxy, to see the session's token arrive and GitLab answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "account/access.hpp"
#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "support/test_support.hpp"

namespace {

using account::GitlabAccess;
using Source = GitlabAccess::Source;

// The clock in `env` stands still at this value, so everything saved to expire at kNow + 3600
// stays an hour from expiry.
constexpr std::uint64_t kNow = 1'700'000'000;

class AccessTest : public ::testing::Test {
protected:
    // A GITLAB_TOKEN set in the developer's shell would win over the saved files and change the
    // source most tests expect.
    test::ScopedEnv no_env_token{"GITLAB_TOKEN", std::nullopt};
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    test::TempDir data;
    // Built from `data`, so it has to be declared after it.
    auth::Env env{data.path(), [] { return kNow; }, {}};

    // Leaving an argument out differs from passing "": without a token GITLAB_TOKEN is read, with
    // an empty one it is not; without a client id the saved sign-in still works, with an empty one
    // it is off.
    Config config(std::optional<std::string> token = std::nullopt,
                  std::optional<std::string> client_id = std::nullopt) const
    {
        Config c;
        c.gitlab_url = gitlab.url();
        c.file_token = std::move(token);
        c.oauth_client_id = std::move(client_id);
        c.social_url = social.url();
        return c;
    }
    void save_sign_in(const std::string& gitlab_url = "")
    {
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(auth::save(data.path(), false, gitlab_url.empty() ? gitlab.url() : gitlab_url,
                               auth::OAuthToken{"oauth-a", "oauth-r", kNow + 3600}));
    }
    void save_session(const std::string& server = "")
    {
        ASSERT_TRUE(ovra_session::save(
            ovra_session::Saved{server.empty() ? social.url() : server, "s-acc", "s-ref", kNow + 3600,
                                ovra_session::Who{42, "mae", "Mae", std::nullopt}},
            data.path()));
    }
    std::optional<Source> source(const Config& c) const
    {
        auto access = account::choose_gitlab_access(c, env);
        if (!access) return std::nullopt;
        return access->source;
    }
};

TEST_F(AccessTest, PersonalTokenWinsOverEverything)
{
    // Both lower sources are present, so the token has to win by rank and not for lack of a rival.
    save_sign_in();
    save_session();
    auto access = account::choose_gitlab_access(config("glpat-file"), env);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->source, Source::Token);
    EXPECT_EQ(access->auth->access_token().value_or(""), "glpat-file");
    EXPECT_EQ(access->client.api_base(), gitlab.url());

    test::ScopedEnv env_token("GITLAB_TOKEN", "glpat-env");
    EXPECT_EQ(account::choose_gitlab_access(config(), env)->auth->access_token().value_or(""), "glpat-env");
    // A `token` configured empty is none, and GITLAB_TOKEN is then not read.
    EXPECT_EQ(source(config("")), Source::SavedSignIn);
}

TEST_F(AccessTest, EmptyGitlabTokenFallsToTheSavedSignIn)
{
    test::ScopedEnv env_token("GITLAB_TOKEN", "");
    save_sign_in();
    auto access = account::choose_gitlab_access(config(), env);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->source, Source::SavedSignIn);
    EXPECT_EQ(access->auth->access_token().value_or(""), "oauth-a");
    // Only the session file names a user; a GitLab sign-in gives none.
    EXPECT_FALSE(access->user);
}

TEST_F(AccessTest, SavedSignInNeedsAnOAuthAppAndTheSameServer)
{
    // The session is saved too, so a rejected sign-in shows up as ServerProxy instead of as no
    // access.
    save_sign_in();
    save_session();
    EXPECT_EQ(source(config(std::nullopt, "")), Source::ServerProxy) << "an empty oauth_client_id turns it off";
    // Replaces the first sign-in. The GitLab address is compared exactly, so one extra slash makes
    // it another server.
    save_sign_in(gitlab.url() + "/");
    EXPECT_EQ(source(config()), Source::ServerProxy) << "auth.json for another gitlab_url";
}

TEST_F(AccessTest, ServerProxyNeedsASecureUrlAndItsSession)
{
    save_session();
    auto with_slash = config();
    // Unlike the GitLab address, this one may end in a slash: the session saved without it still
    // matches, and api_base has no double slash.
    with_slash.social_url = social.url() + "/";
    auto via = account::gitlab_via_server(with_slash, env);
    ASSERT_TRUE(via);
    EXPECT_EQ(via->first.api_base(), social.url() + "/v1/gitlab");
    // API calls go through the proxy while web_url keeps pointing at GitLab itself.
    EXPECT_EQ(via->first.web_url(), gitlab.url());
    EXPECT_EQ(via->second, (ovra_session::Who{42, "mae", "Mae", std::nullopt}));
    auto chosen = account::choose_gitlab_access(with_slash, env);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->source, Source::ServerProxy);
    EXPECT_EQ(chosen->auth->kind(), account::GitlabAuth::Kind::Server);

    auto off = config();
    off.social_url = "";
    EXPECT_FALSE(source(off));

    // Plain http to another machine never carries the session, even with a file naming it.
    save_session("http://192.168.1.5:8080");
    auto lan = config();
    lan.social_url = "http://192.168.1.5:8080";
    EXPECT_FALSE(account::gitlab_via_server(lan, env));
    EXPECT_FALSE(source(lan));

    save_session("https://other.example");
    EXPECT_FALSE(source(config())) << "a session for another server";
}

TEST_F(AccessTest, SessionWithoutUserGivesAnEmptyWho)
{
    // A session saved without its user is still usable; the user comes back as a default Who, not
    // as a failure.
    ASSERT_TRUE(ovra_session::save(ovra_session::Saved{social.url(), "s", "r", kNow + 3600, std::nullopt}, data.path()));
    auto via = account::gitlab_via_server(config(), env);
    ASSERT_TRUE(via);
    EXPECT_EQ(via->second, ovra_session::Who{});
}

TEST_F(AccessTest, NoSourceAtAll)
{
    EXPECT_FALSE(account::choose_gitlab_access(config(), env));
    EXPECT_FALSE(account::gitlab_access(config(), env));
}

// GitLab reached through the social server's proxy with the session's token.
TEST_F(AccessTest, ProxyClientReachesGitlab)
{
    // The fake GitLab wants a token the launcher never holds, so a successful answer shows that
    // the social server put its own in place of "s-acc".
    gitlab.require_token("server-side-token");
    social.set_gitlab(gitlab.url(), "server-side-token");
    social.add_session("s-acc", "s-ref");
    save_session();
    auto client = account::gitlab_access(config(), env);
    ASSERT_TRUE(client);
    auto name = client->current_user();
    ASSERT_TRUE(name) << name.error().to_string();
    EXPECT_EQ(*name, "Mae Maintainer");
    auto log = social.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/v1/gitlab/api/v4/user");
    EXPECT_EQ(log.back().header("Authorization"), "Bearer s-acc");
}

// A social server whose URL begins with the GitLab URL: the proxied path carries its prefix once.
TEST_F(AccessTest, ProxyUnderTheGitlabUrlReachesGitlab)
{
    gitlab.require_token("server-side-token");
    social.set_gitlab(gitlab.url(), "server-side-token");
    social.add_session("s-acc", "s-ref");
    save_session();
    auto c = config();
    // The proxy's base now starts with gitlab_url as well. Adding the prefix a second time would
    // ask for /v1/gitlab/v1/gitlab/api/v4/user.
    c.gitlab_url = social.url();
    auto client = account::gitlab_access(c, env);
    ASSERT_TRUE(client);
    auto name = client->current_user();
    ASSERT_TRUE(name) << name.error().to_string();
    EXPECT_EQ(*name, "Mae Maintainer");
    EXPECT_EQ(social.requests().back().path, "/v1/gitlab/api/v4/user");
}

} // namespace
