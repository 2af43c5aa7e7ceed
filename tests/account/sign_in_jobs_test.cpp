/*
 * Runs the GitLab and the social server sign-in jobs from start to end against fake servers and a
 * fake browser found through PATH. A job listens on a local port, opens the browser, waits for the
 * redirect, saves the sign-in file and reports its end through the callbacks that Reports
 * collects. The tests then read the reports, the browser's log and the saved files, and choose a
 * GitLab access from them as a configuration reload would. The last test does without the fixture,
 * because it needs the real fixed port.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/access.hpp"
#include "account/sign_in_jobs.hpp"
#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "records/state.hpp"
#include "support/host.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kSignInNow = 1'700'000'000;

// What a job reported, in order.
struct Reports {
    // Guards both lists. It matters in CancelEndsTheWait, where the job reports from its own
    // thread while the test is reading.
    std::mutex mutex;
    std::vector<std::string> browser;
    // None is a sign-in that succeeded, a string the error to show. A job adds exactly one entry,
    // which is why the tests check the size first.
    std::vector<std::optional<std::string>> finished;

    // The callbacks point back at this object, so it must outlive the job they are given to.
    account::SignInReports callbacks()
    {
        return {[this](const std::string& url) {
                    std::lock_guard lock(mutex);
                    browser.push_back(url);
                },
                [this](std::optional<std::string> error) {
                    std::lock_guard lock(mutex);
                    finished.push_back(std::move(error));
                }};
    }
};

// The sign-in files land in the default data folder, never in OVRA_LAUNCHER_DATA's.
class SignInJobs : public ::testing::Test {
protected:
    test::TempDir home;
    test::ScopedEnv xdg{"XDG_DATA_HOME", (home / "share").string()};
    // Set only to be ignored: the tests check that no sign-in file appears in this folder.
    test::ScopedEnv elsewhere{"OVRA_LAUNCHER_DATA", (home / "elsewhere").string()};
    test::ScopedEnv no_token{"GITLAB_TOKEN", std::nullopt};
    // The fake browser's folder comes first so that it is found before a real one; the rest of
    // PATH stays usable.
    test::ScopedEnv path{"PATH", (test::fake_bin_dir() / "browser").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv log{"OVRA_BROWSER_LOG", (home / "browser.log").string()};
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    // make_env asks launcher::data_dir() for the folder, so this must stay below the environment
    // settings above. Built earlier, it would name the developer's real data folder.
    auth::Env env = make_env();
    Reports reports;
    account::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    auth::Env make_env() const
    {
        auth::Env e{launcher::data_dir(), [] { return kSignInNow; }, {}};
        // Port 0 lets the system pick a free port, so these tests never compete for the fixed one.
        e.redirect.port = 0;
        e.redirect.poll = 20ms;
        e.redirect.limit = 60s;
        return e;
    }
    Config config() const
    {
        Config c;
        c.gitlab_url = gitlab.url();
        c.oauth_client_id = "fake-client-id";
        c.social_url = social.url();
        return c;
    }
    std::string browser_log() const
    {
        // The log does not exist until the fake browser has run, so an empty string means that no
        // browser was opened.
        return fs::exists(home / "browser.log") ? test::read_text(home / "browser.log") : "";
    }
};

TEST_F(SignInJobs, GitlabSignInEndToEnd)
{
    // Stops the test before the job writes anything if the data folder did not follow
    // XDG_DATA_HOME.
    ASSERT_EQ(env.data_dir, home / "share" / "ovra-launcher");
    gitlab.require_oauth_token(true);
    // Runs on the test's own thread and returns once the sign-in is over, so the reports can be
    // read without the lock.
    account::gitlab_sign_in_job(reports.callbacks(), *config().oauth_app(), false, cancel, env);

    ASSERT_EQ(reports.finished.size(), 1u);
    // The text after << is evaluated only when the assertion fails, and then there is an error to
    // dereference.
    ASSERT_EQ(reports.finished[0], std::nullopt) << *reports.finished[0];
    ASSERT_EQ(reports.browser.size(), 1u);
    EXPECT_EQ(browser_log(), reports.browser[0] + "\n") << "the browser was opened at the reported address";
    EXPECT_TRUE(reports.browser[0].starts_with(gitlab.url() + "/oauth/authorize?client_id=fake-client-id&"));

    fs::path file = env.data_dir / "auth.json";
    ASSERT_TRUE(fs::exists(file));
    // The file holds tokens, so only its owner may read or write it.
    EXPECT_EQ(test::mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(home / "elsewhere" / "auth.json"));
    std::string text = test::read_text(file);
    // The JSON is written compact: no space and no line break, not even at the end.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;

    // The configuration reload picks the new sign-in up and GitLab accepts its token.
    auto access = account::choose_gitlab_access(config(), env);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->source, account::GitlabAccess::Source::SavedSignIn);
    auto name = access->client.current_user();
    ASSERT_TRUE(name) << name.error().to_string();
    EXPECT_EQ(*name, "Mae Maintainer");
}

TEST_F(SignInJobs, PublishingSignInSendsNoBrowserReport)
{
    // `true` asks for the publishing sign-in. The browser still opens, as its log shows, but its
    // address is not reported, and the result goes to a file other than auth.json.
    account::gitlab_sign_in_job(reports.callbacks(), *config().oauth_app(), true, cancel, env);
    ASSERT_EQ(reports.finished.size(), 1u);
    EXPECT_EQ(reports.finished[0], std::nullopt);
    EXPECT_TRUE(reports.browser.empty());
    EXPECT_NE(browser_log().find("&scope=api&"), std::string::npos);
    EXPECT_TRUE(account::GitlabAuth::saved(*config().oauth_app(), true, env));
    EXPECT_FALSE(fs::exists(env.data_dir / "auth.json"));
}

TEST_F(SignInJobs, ServerSignInEndToEnd)
{
    gitlab.require_token("server-side-token");
    social.set_gitlab(gitlab.url(), "server-side-token");
    // The address is given with a trailing slash, yet the reported one has no double slash, and
    // the session is found below under the address without it.
    account::server_sign_in_job(reports.callbacks(), social.url() + "/", cancel, env);

    ASSERT_EQ(reports.finished.size(), 1u);
    ASSERT_EQ(reports.finished[0], std::nullopt) << *reports.finished[0];
    ASSERT_EQ(reports.browser.size(), 1u);
    EXPECT_TRUE(reports.browser[0].starts_with(social.url() + "/auth/discord/start?port="));
    fs::path file = env.data_dir / "ovra-session.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(test::mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(home / "elsewhere" / "ovra-session.json"));

    auto access = account::choose_gitlab_access(config(), env);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->source, account::GitlabAccess::Source::ServerProxy);
    EXPECT_EQ(access->user, (ovra_session::Who{42, "mae", "Mae", std::nullopt}));
    EXPECT_EQ(access->client.current_user().value_or(""), "Mae Maintainer");
}

TEST_F(SignInJobs, FailuresAreOneLine)
{
    // Refused for its plain http address before anything is opened, so no browser is reported.
    account::server_sign_in_job(reports.callbacks(), "http://192.168.1.5", cancel, env);
    ASSERT_EQ(reports.finished.size(), 1u);
    EXPECT_EQ(reports.finished[0], "the Ovra Server address must be https:// so your session isn't sent unencrypted");
    EXPECT_TRUE(reports.browser.empty());

    // Takes a free port and keeps it, so that the job, pointed at the same port, is certain to
    // find it busy.
    auto held = auth::bind_listener(0);
    ASSERT_TRUE(held);
    env.redirect.port = held->port();
    account::gitlab_sign_in_job(reports.callbacks(), *config().oauth_app(), false, cancel, env);
    // `reports` still holds the first job's failure, so the second one is at index 1.
    ASSERT_EQ(reports.finished.size(), 2u);
    EXPECT_EQ(reports.finished[1], "port " + std::to_string(held->port()) +
                                       " is busy (is another sign-in open?): Address already in use (os error 98)");
    EXPECT_EQ(browser_log(), "") << "no browser without a listener";
}

TEST_F(SignInJobs, CancelEndsTheWait)
{
    // The fake browser leaves the address alone, so no redirect arrives and the job keeps waiting
    // until it is cancelled.
    test::ScopedEnv idle("OVRA_BROWSER_MODE", "ignore");
    std::thread job([&] { account::gitlab_sign_in_job(reports.callbacks(), *config().oauth_app(), false, cancel, env); });
    // Waits at most 500 x 5 ms = 2.5 s for the browser report, so that the cancel arrives during
    // the wait and not before it.
    for (int i = 0; i < 500; ++i) {
        {
            // The inner block frees the lock before the sleep; held through it, the lock would
            // keep the job from reporting.
            std::lock_guard lock(reports.mutex);
            if (!reports.browser.empty()) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    *cancel = true;
    // After the join the job's thread is gone, so `finished` can be read without the lock.
    job.join();
    ASSERT_EQ(reports.finished.size(), 1u);
    EXPECT_EQ(reports.finished[0], "sign-in cancelled");
    EXPECT_FALSE(fs::exists(env.data_dir / "auth.json"));
}

// The only test here that binds the fixed port 47613. Outside scripts/test's network namespace
// (which keeps 47613 out of the ports given to client connections), a short-lived client
// connection may have had 47613 as its local port and hold it in TIME_WAIT for a minute; the
// test then cannot say anything and is skipped.
TEST(FixedPort, SignInsUse47613AndOnlyOneWaits)
{
    EXPECT_EQ(auth::RedirectSettings{}.port, 47613);
    OAuthApp app{"https://gitlab.example", "client", std::nullopt};
    auto gitlab = auth::start_sign_in(app, false);
    // Up to 100 more tries, 30 ms apart, give a port that is held only briefly about 3 s to come
    // free.
    for (int i = 0; i < 100 && !gitlab; ++i) {
        std::this_thread::sleep_for(30ms);
        gitlab = auth::start_sign_in(app, false);
    }
    if (!gitlab) GTEST_SKIP() << "port 47613 is held by another connection: " << gitlab.error().to_string();
    EXPECT_NE(gitlab->url.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A47613%2Fcallback&"), std::string::npos)
        << gitlab->url;
    EXPECT_EQ(gitlab->listener.port(), 47613);

    // `gitlab` still owns the listener, so a publishing sign-in and, below, a server sign-in both
    // fail: all kinds share one port. message() lacks the system's own text, which to_string()
    // adds in FailuresAreOneLine.
    auto second = auth::start_sign_in(app, true);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "port 47613 is busy (is another sign-in open?)");
    auto server = ovra_session::start_sign_in("https://server.example");
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().message(), "port 47613 is busy (is another sign-in open?)");
}

} // namespace
