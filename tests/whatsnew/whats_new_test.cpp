/*
 * Checks the window that tells a user what changed since the build they last saw. The first tests
 * cover the plain steps: reading dates, choosing the missed releases from a page and turning a
 * release into an entry. The fixture then drives the whole path: a start check or a request by
 * hand begins a fetch, its result lands in a shared slot, and a poll moves it into the shown state
 * and updates the record of the seen build. That record is saved to state.json in a temporary
 * folder, so tests can check both memory and disk. Results carry a generation number, by which
 * late ones are told apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/counting_repaint.hpp"
#include "fakes/fake_gitlab.hpp"
#include "support/test_support.hpp"
#include "whatsnew/dates.hpp"
#include "records/state.hpp"
#include "whatsnew/whats_new.hpp"

namespace {

using namespace std::chrono_literals;
using whatsnew::Release;
using whatsnew::Seen;
using Json = nlohmann::json;

// This is the version as the build knows it; the matching release tag has a "v" in front.
const std::string kBuild = "2026.11.10-224110";

TEST(WhatsNewDates, ParseDate)
{
    struct Case {
        const char* text;
        std::optional<std::string> date;
    };
    // Just the first ten bytes are read, and the numbers in them need not be padded.
    // "+2026-+1-05xyz" is cut to "+2026-+1-0", which gives day 0, while "2026-1-5" is too short.
    // The month must be 1 to 12, but the day is not checked, so 99 passes. In the row with
    // \xc3\xa9 the cut falls inside a character, and the text is refused.
    for (const auto& c : std::vector<Case>{{"2026-11-10T22:41:10.000Z", "10 Nov 2026"},
                                           {"2026-11-10", "10 Nov 2026"},
                                           {"2026-01-05", "5 Jan 2026"},
                                           {"2026-11-99", "99 Nov 2026"},
                                           {"+2026-+1-5", "5 Jan 2026"},
                                           {"+2026-+1-05xyz", "0 Jan 2026"},
                                           {"2024-03-05 and more", "5 Mar 2024"},
                                           {"2026-13-01", std::nullopt},
                                           {"2026-00-01", std::nullopt},
                                           {"2026-1-5", std::nullopt},
                                           {"2026-1-5   ", std::nullopt},
                                           {"2026/11/10", std::nullopt},
                                           {"2026-11-1x", std::nullopt},
                                           {"2026--1-05", std::nullopt},
                                           {"March 2024", std::nullopt},
                                           {"2026-11-0\xc3\xa9", std::nullopt},
                                           {"", std::nullopt}})
        EXPECT_EQ(whatsnew::parse_date(c.text), c.date) << c.text;
}

// The default description is a real note, so a release made from a tag alone is one that can be
// shown.
Release rel(std::string tag, std::optional<std::string> description = "- notes",
            std::optional<std::string> released_at = std::nullopt)
{
    return Release{std::move(tag), std::move(description), std::move(released_at)};
}

std::vector<std::string> versions_of(const std::vector<whatsnew::WhatsNewEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.version);
    return out;
}

TEST(WhatsNewChoice, MissedReleases)
{
    // The page is in server order, newest first. v1.5 holds nothing but an HTML comment, which
    // counts as having no notes.
    const std::vector<Release> page = {rel("v3.0"), rel("v2.0"), rel("v1.5", "<!-- nothing -->"), rel("v1.4"),
                                       rel("v1.0")};
    struct Case {
        std::optional<std::string> seen;
        std::string running;
        std::vector<std::string> shown;
    };
    // In the first row v3.0 is skipped as newer than the running 2.0. Reading then goes down from
    // v2.0, drops v1.5, takes v1.4 and stops before v1.0, the seen build.
    for (const auto& c : std::vector<Case>{
             {"1.0", "2.0", {"2.0", "1.4"}},         // back to the seen build, the empty one left out
             {"0.5", "2.0", {"2.0", "1.4", "1.0"}},  // the seen build is older than the page
             {"3.0", "2.0", {}},                     // a newer build was acknowledged (a downgrade)
             {"2.0", "2.0", {}},
             {"1.4", "2.0", {"2.0"}},
             {std::nullopt, "2.0", {"2.0"}},         // asked by the user: the running build alone
             {std::nullopt, "1.5", {}},              // its release has no notes
             {"1.0", "2.5", {}},                     // the running build is not on the page
         })
        EXPECT_EQ(versions_of(whatsnew::missed_releases(page, c.seen, c.running)), c.shown)
            << c.seen.value_or("none") << " " << c.running;
    // The tag must be "v" and the version exactly.
    EXPECT_TRUE(whatsnew::missed_releases({rel("2.0")}, std::nullopt, "2.0").empty());
    EXPECT_TRUE(whatsnew::missed_releases({rel("V2.0")}, std::nullopt, "2.0").empty());
}

TEST(WhatsNewChoice, EntryFromRelease)
{
    auto entry = whatsnew::entry_from_release(rel("v2.0", "## Better\n- faster", "2026-11-10T22:41:10.000Z"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, "2.0");
    EXPECT_EQ(entry->date, "10 Nov 2026");
    EXPECT_EQ(entry->notes, markdown::parse("## Better\n- faster"));
    // Only a small "v" is removed from the tag; any other tag is kept whole as the version.
    EXPECT_EQ(whatsnew::entry_from_release(rel("V2.0"))->version, "V2.0");
    // A date that cannot be read is left out, but the entry and its notes stay.
    EXPECT_EQ(whatsnew::entry_from_release(rel("v2.0", "- x", "soon"))->date, std::nullopt);
    EXPECT_FALSE(whatsnew::entry_from_release(rel("v2.0", std::nullopt)));
    // Notes that come to nothing once blanks and comments are gone give no entry.
    EXPECT_FALSE(whatsnew::entry_from_release(rel("v2.0", "  \n<!-- only a comment -->\n")));
}

// The launcher project on a fake GitLab, a data folder for state.json, and the state objects.
class WhatsNew : public ::testing::Test {
protected:
    // The order of these members matters: the environment variable is set from the folder's path,
    // and the client takes the fake server's address.
    test::TempDir data;
    test::ScopedEnv env{"OVRA_LAUNCHER_DATA", data.path().string()};
    fakes::FakeGitlab fake;
    gitlab::GitlabClient client{fake.url()};
    test::CountingRepaint context;
    launcher::State stored;
    // Changes made through this store show up in stored.whats_new, and its callback writes the
    // whole state to disk. The callback uses the fixture, so the store must not outlive it.
    whatsnew::SeenStore seen() { return {stored.whats_new, [this] { stored.save(); }}; }
    const std::string project = "ovra/ovra-launcher";
    const std::string releases_path = "/api/v4/projects/ovra%2Fovra-launcher/releases";

    void SetUp() override
    {
        fake.add_project(fake.make_project(project));
        // The releases are added oldest first, while the requests ask for the newest first, so the
        // results do not simply repeat this order.
        fake.add_release(project, {{"tag_name", "v2026.09.01-000000"},
                                   {"description", "- September"},
                                   {"released_at", "2026-09-01T00:00:00Z"}});
        fake.add_release(project, {{"tag_name", "v2026.10.01-000000"},
                                   {"description", "- October"},
                                   {"released_at", "2026-10-01T00:00:00Z"}});
        fake.add_release(project, {{"tag_name", "v" + kBuild},
                                   {"description", "- November"},
                                   {"released_at", "2026-11-10T22:41:10.000Z"}});
    }

    // Polls each frame until the status leaves `from` or a result has been taken.
    void poll_until_result(whatsnew::WhatsNewState& state)
    {
        // Waits up to 1000 times 5 ms, about 5 s, for the fetch to deliver, then polls exactly
        // once. On a time-out the failure is recorded but the calling test goes on.
        for (int i = 0; i < 1000; ++i) {
            bool has;
            {
                // The fetch thread writes this slot, so it is read under the lock. The inner block
                // ends the lock before poll is called, which takes the result from the same slot.
                std::lock_guard lock(state.result_slot->mutex);
                has = state.result_slot->result.has_value();
            }
            if (has) {
                whatsnew::poll(state, seen());
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no fetch result";
    }
    // Reads the file again, so this shows what was really saved and not what is in memory.
    std::optional<Seen> saved() const { return launcher::State::load_from(data / "state.json").whats_new; }
    std::size_t fetches() const
    {
        std::size_t n = 0;
        // The path has no query, so every page of the listing counts as one fetch.
        for (const auto& r : fake.requests()) n += r.path == releases_path;
        return n;
    }
};

TEST_F(WhatsNew, FirstRunRecordsTheBuildAndShowsNothing)
{
    whatsnew::WhatsNewState state(kBuild);
    whatsnew::check_at_start(state, seen(), client, project, context);
    // With no record there is nothing to compare with, so the running build is noted as seen at
    // once.
    EXPECT_EQ(stored.whats_new, (Seen{kBuild, std::nullopt}));
    EXPECT_EQ(saved(), (Seen{kBuild, std::nullopt}));
    EXPECT_TRUE(state.shown.idle());

    // Same build next time: nothing fetched, also not by a second catalogue load.
    whatsnew::WhatsNewState next(kBuild);
    whatsnew::check_at_start(next, seen(), client, project, context);
    // An older seen build would normally start a fetch. The same state object has already made its
    // check, so the second call does nothing.
    stored.whats_new = Seen{"2026.01.01-000000", std::nullopt};
    whatsnew::check_at_start(next, seen(), client, project, context);
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(WhatsNew, AnUpdateOpensTheWindowWithTheMissedReleases)
{
    stored.whats_new = Seen{"2026.09.01-000000", std::nullopt};
    whatsnew::WhatsNewState state(kBuild);
    whatsnew::check_at_start(state, seen(), client, project, context);
    poll_until_result(state);
    EXPECT_TRUE(state.shown.ready());
    // September is the seen release and is left out; the two newer ones are shown, newest first.
    EXPECT_EQ(versions_of(*state.shown.value()), (std::vector<std::string>{kBuild, "2026.10.01-000000"}));
    EXPECT_EQ((*state.shown.value())[0].date, "10 Nov 2026");
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target(), releases_path + "?order_by=released_at&sort=desc&per_page=20");
    // Only a lower bound is checked, since the number of repaints is not part of the contract
    // here.
    EXPECT_GE(context.repaint_requests(), 1u);

    // Closing the window is what records the build as seen, so the notes would come back at the
    // next start without it.
    whatsnew::mark_seen(state, seen());
    EXPECT_TRUE(state.shown.idle());
    EXPECT_FALSE(state.shown.value());
    EXPECT_EQ(saved(), (Seen{kBuild, std::nullopt}));
}

TEST_F(WhatsNew, ThreeStartsWithoutNotesCountAsSeen)
{
    // The running build's release is not on the page.
    const std::string running = "2026.12.24-000000";
    stored.whats_new = Seen{"2026.09.01-000000", std::nullopt};
    // The pair holds the build whose notes were missing and how many starts have missed them so
    // far.
    const std::vector<std::optional<std::pair<std::string, std::uint32_t>>> missed = {
        std::pair<std::string, std::uint32_t>{running, 1}, std::pair<std::string, std::uint32_t>{running, 2}};
    for (const auto& expected : missed) {
        // Each round stands for a new start: the window state is fresh, while the count carries
        // over in stored.
        whatsnew::WhatsNewState start(running);
        whatsnew::check_at_start(start, seen(), client, project, context);
        poll_until_result(start);
        EXPECT_TRUE(start.shown.idle());
        EXPECT_EQ(saved(), (Seen{"2026.09.01-000000", expected}));
    }
    whatsnew::WhatsNewState third(running);
    whatsnew::check_at_start(third, seen(), client, project, context);
    poll_until_result(third);
    // The third miss marks the running build as seen and drops the count, so later starts stop
    // asking.
    EXPECT_EQ(saved(), (Seen{running, std::nullopt}));

    // A miss for another build starts counting afresh; a failed fetch counts too.
    stored.whats_new = Seen{"2026.09.01-000000", std::pair<std::string, std::uint32_t>{"older", 2}};
    fake.script("GET", releases_path, fakes::Reply{500, "{}"});
    whatsnew::WhatsNewState failing(running);
    whatsnew::check_at_start(failing, seen(), client, project, context);
    poll_until_result(failing);
    // Had the count of 2 for "older" been carried on, this would be the third miss and the build
    // would be marked as seen.
    EXPECT_EQ(saved(), (Seen{"2026.09.01-000000", std::pair<std::string, std::uint32_t>{running, 1}}));
}

TEST_F(WhatsNew, OpeningByHandShowsTheRunningBuildOnly)
{
    whatsnew::WhatsNewState state(kBuild);
    // Without a client or without a project there is nothing to fetch from, so the window fails at
    // once and no worker is waited for.
    whatsnew::show(state, nullptr, project, context);
    EXPECT_TRUE(state.shown.failed());
    whatsnew::show(state, &client, std::nullopt, context);
    EXPECT_TRUE(state.shown.failed());

    whatsnew::show(state, &client, project, context);
    // This is certain even if the fetch is already done, because a result only reaches the shown
    // state through a poll.
    EXPECT_TRUE(state.shown.loading());
    poll_until_result(state);
    EXPECT_TRUE(state.shown.ready());
    // The record of the seen build is not consulted, so older releases are not added.
    EXPECT_EQ(versions_of(*state.shown.value()), (std::vector<std::string>{kBuild}));

    // A running build whose release has no notes.
    fake.add_release(project, {{"tag_name", "v2026.12.01-000000"}, {"description", ""}});
    whatsnew::WhatsNewState empty("2026.12.01-000000");
    whatsnew::show(empty, &client, project, context);
    poll_until_result(empty);
    // At a start, missing notes leave the window closed. Here the user asked for it, so the state
    // must be failed and not idle.
    EXPECT_TRUE(empty.shown.failed());
    EXPECT_FALSE(stored.whats_new); // the user's own look counts no miss
}

TEST_F(WhatsNew, DismissingWhileLoadingIgnoresTheResult)
{
    // The reply waits until release() is called, which makes sure that the window is dismissed
    // while the fetch is still running.
    const auto held = std::make_shared<fakes::Hold>();
    fake.script("GET", releases_path, fakes::held_reply(held));
    whatsnew::WhatsNewState state(kBuild);
    stored.whats_new = Seen{kBuild, std::nullopt};
    whatsnew::show(state, &client, project, context);
    whatsnew::mark_seen(state, seen());
    EXPECT_FALSE(std::filesystem::exists(data / "state.json")); // already exactly that: not saved
    held->release();
    poll_until_result(state);
    // The late result still arrives in the slot and is taken by the poll, but it must not open the
    // window again.
    EXPECT_TRUE(state.shown.idle());
    EXPECT_FALSE(state.shown.value());
}

TEST_F(WhatsNew, AnOlderFetchNeverReplacesANewerResult)
{
    whatsnew::WhatsNewState state(kBuild);
    // The user opened the window twice; the second fetch ends first.
    state.generation = 2;
    // These two calls put the state into loading by hand, as show would, but without starting a
    // fetch.
    state.shown.reset();
    state.shown.begin();
    // fetch_job is called directly on this thread, so the order in which the two fetches end is
    // fixed. The number before the flag is the generation.
    whatsnew::fetch_job(client, project, std::nullopt, kBuild, 2, true, state.result_slot, context);
    fake.script("GET", releases_path, fakes::Reply{500, "{}"});
    // Generation 1 fails after generation 2 has left its result in the slot. It must not overwrite
    // that result, or the user would see an error instead of the notes.
    whatsnew::fetch_job(client, project, std::nullopt, kBuild, 1, true, state.result_slot, context);
    whatsnew::poll(state, seen());
    EXPECT_TRUE(state.shown.ready());
    EXPECT_EQ(versions_of(*state.shown.value()), (std::vector<std::string>{kBuild}));

    // Once the newer result was taken, a late older one is thrown away by the poll.
    whatsnew::fetch_job(client, project, std::nullopt, kBuild, 1, true, state.result_slot, context);
    // The slot was empty this time, so the old failure did get in. The script still answers 500,
    // so the state would have turned to failed if the poll had accepted it.
    whatsnew::poll(state, seen());
    EXPECT_TRUE(state.shown.ready());
}

TEST_F(WhatsNew, RequestsCarryTheToken)
{
    fake.require_token("secret");
    gitlab::GitlabClient signed_in(fake.url(), gitlab::fixed_token("secret"));
    auto releases = whatsnew::fetch_releases(signed_in, project, kBuild, std::nullopt);
    ASSERT_TRUE(releases) << releases.error().to_string();
    EXPECT_EQ(releases->size(), 3u);
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer secret");
    // The client without a token is refused, which shows that the token made the first fetch work.
    EXPECT_FALSE(whatsnew::fetch_releases(client, project, kBuild, std::nullopt));

    // The token is no longer required, so the failure below comes from the body alone: an object
    // where a list is needed.
    fake.require_token(std::nullopt);
    fake.script("GET", releases_path, fakes::Reply{200, R"({"tag_name":"not a list"})"});
    EXPECT_FALSE(whatsnew::fetch_releases(client, project, kBuild, std::nullopt));
}

// A page of one release each: pages are read until the seen build's release, so an older seen
// build shows every release since; a failure on a later page is a failed fetch.
TEST_F(WhatsNew, ReadsPagesUntilTheSeenRelease)
{
    fake.set_max_per_page(1);
    // August is older than the seen build. It puts a fourth page behind the three that are needed,
    // so reading too far would show in the count.
    fake.add_release(project, {{"tag_name", "v2026.08.01-000000"},
                               {"description", "- August"},
                               {"released_at", "2026-08-01T00:00:00Z"}});
    auto releases = whatsnew::fetch_releases(client, project, kBuild, std::string("2026.09.01-000000"));
    ASSERT_TRUE(releases) << releases.error().to_string();
    EXPECT_EQ(releases->size(), 3u);
    EXPECT_EQ(fetches(), 3u); // not the fourth page, August's
    // The seen release is fetched because it marks where to stop, but it is not shown.
    EXPECT_EQ(versions_of(whatsnew::missed_releases(*releases, std::string("2026.09.01-000000"), kBuild)),
              (std::vector<std::string>{kBuild, "2026.10.01-000000"}));

    // Without a seen build, the running build's page is enough.
    fake.clear_log();
    ASSERT_TRUE(whatsnew::fetch_releases(client, project, kBuild, std::nullopt));
    EXPECT_EQ(fetches(), 1u);

    fake.clear_log();
    // The first page is answered normally once, then the second gets the 429. The releases already
    // read are not returned as a partial list.
    fake.script("GET", releases_path, fakes::Reply{.times = 1, .passthrough = true});
    fake.script("GET", releases_path, fakes::Reply{429, R"({"message":"Retry later"})"});
    auto failed = whatsnew::fetch_releases(client, project, kBuild, std::string("2026.09.01-000000"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("page=2: 429"), std::string::npos) << failed.error().to_string();
}

// With no token to be had (an expired sign-in), the releases are asked for without one.
TEST_F(WhatsNew, NoTokenToBeHadAsksWithoutOne)
{
    // The token source itself fails. The error must not end the fetch, since a public project can
    // be read without signing in.
    gitlab::GitlabClient expired(fake.url(), gitlab::TokenSource([]() -> util::Result<std::string> {
                                     return util::fail("GitLab session expired, sign in again");
                                 }));
    auto releases = whatsnew::fetch_releases(expired, project, kBuild, std::nullopt);
    ASSERT_TRUE(releases) << releases.error().to_string();
    EXPECT_EQ(releases->size(), 3u);
    // The header must be missing altogether, not sent with an empty token.
    EXPECT_EQ(fake.requests().back().header("Authorization"), std::nullopt);
    EXPECT_EQ(fake.requests().back().header("User-Agent"), "ovra-launcher");
    EXPECT_EQ(fake.requests().back().target(), releases_path + "?order_by=released_at&sort=desc&per_page=20");
}

// The fetch has a client of its own whose time-out covers the whole exchange: a server that
// answers in dribs and drabs cannot keep it for longer.
TEST_F(WhatsNew, TheFetchHasItsOwnOverallTimeOut)
{
    const net::ClientOptions options = whatsnew::releases_http_options();
    EXPECT_EQ(options.timeout, std::chrono::seconds(10));
    EXPECT_EQ(options.user_agent, "ovra-launcher");

    // An answer that never comes while the test runs: only the time-out ends the fetch, long
    // before the 10 s of the usual options.
    fake.script("GET", releases_path, fakes::Reply{.hold = std::make_shared<fakes::Hold>()});
    // A copy of the real options is changed, so the test takes 300 ms while the other settings
    // stay the same.
    net::ClientOptions quick = options;
    quick.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(whatsnew::fetch_releases(client, project, kBuild, std::nullopt, quick));
    // The limit lies well above 300 ms, to allow for a slow machine, and below 10 s, so the test
    // fails if the options passed in are ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

} // namespace
