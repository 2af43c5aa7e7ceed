// The back-off table by failure kind, run as the refresh worker runs it: each verdict's standing
// is the next failure's "before".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "social/hub/backoff.hpp"

namespace hub {
namespace {

using namespace social;

using std::chrono::seconds;

// One failure and what the verdict on it must be, given the standing left by the steps before it.
struct Step {
    SocialError error;
    seconds delay;
    ServerStatus status;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// A fixed present, so the ends of suspensions can be written as offsets from it and the delays
// come out exact.
const std::int64_t unix_now = 1'800'000'000;

TEST(HeartbeatBackoff, SequencesOfFailuresGiveTheTablesDelaysAndStatuses)
{
    // Offline doubles the wait from 30 s: 30, 60, 120, 240, and then 300 where doubling would give
    // 480. The 503 below climbs the same ladder.
    const SocialError offline = SocialError::Offline{};
    const SocialError unavailable = SocialError::Refused{503, "unavailable", std::nullopt};
    // The first 401 gets a quick second try after 5 s with the status untouched; the next one in a
    // row waits 300 s and stops.
    const SocialError unauthorized = SocialError::Unauthorized{};
    // A rate limit's own wait is kept within 1 to 300 s (0 gives 1, 900 gives 300) and is 30 s
    // when none is named. A suspension waits for the time left within 5 to 300 s: 3 gives 5, 42
    // stays, 7200 gives 300, and no end gives 300. The smallest int64 as an end must give 5,
    // though subtracting unix_now from it would overflow. After the 422 the next offline failure
    // waits 60 s and not 120, because the refusal was not counted.
    const std::vector<Case> cases = {
        {"offline five times",
         {{offline, seconds(30), ServerStatus::Unreachable},
          {offline, seconds(60), ServerStatus::Unreachable},
          {offline, seconds(120), ServerStatus::Unreachable},
          {offline, seconds(240), ServerStatus::Unreachable},
          {offline, seconds(300), ServerStatus::Unreachable},
          {offline, seconds(300), ServerStatus::Unreachable}}},
        {"503 five times",
         {{unavailable, seconds(30), ServerStatus::Unreachable},
          {unavailable, seconds(60), ServerStatus::Unreachable},
          {unavailable, seconds(120), ServerStatus::Unreachable},
          {unavailable, seconds(240), ServerStatus::Unreachable},
          {unavailable, seconds(300), ServerStatus::Unreachable}}},
        {"401 then 401",
         {{unauthorized, seconds(5), ServerStatus::Reachable}, {unauthorized, seconds(300), ServerStatus::Stopped}}},
        {"a 4xx refusal neither counts nor moves the status",
         {{offline, seconds(30), ServerStatus::Unreachable},
          {SocialError::Refused{422, "invalid", std::nullopt}, seconds(30), ServerStatus::Unreachable},
          {offline, seconds(60), ServerStatus::Unreachable}}},
        {"rate limits keep the status",
         {{SocialError::RateLimited{std::nullopt}, seconds(30), ServerStatus::Reachable},
          {SocialError::RateLimited{0}, seconds(1), ServerStatus::Reachable},
          {SocialError::RateLimited{7}, seconds(7), ServerStatus::Reachable},
          {SocialError::RateLimited{900}, seconds(300), ServerStatus::Reachable}}},
        {"forbidden stops, and a network failure leaves it stopped",
         {{SocialError::Forbidden{std::nullopt}, seconds(300), ServerStatus::Stopped},
          {offline, seconds(30), ServerStatus::Stopped}}},
        {"suspensions",
         {{SocialError::Banned{unix_now + 3}, seconds(5), ServerStatus::Stopped},
          {SocialError::Banned{unix_now + 7200}, seconds(300), ServerStatus::Stopped},
          {SocialError::Banned{unix_now + 42}, seconds(42), ServerStatus::Stopped},
          {SocialError::Banned{std::nullopt}, seconds(300), ServerStatus::Stopped},
          {SocialError::Banned{std::numeric_limits<std::int64_t>::min()}, seconds(5), ServerStatus::Stopped}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean standing, so no count or flag leaks from one sequence into
        // the next.
        Standing standing{ServerStatus::Reachable, 0, false, std::nullopt};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const HeartbeatVerdict verdict = judge_failed_heartbeat(standing, c.steps[i].error, unix_now);
            EXPECT_EQ(verdict.delay, c.steps[i].delay);
            EXPECT_EQ(verdict.standing.status, c.steps[i].status);
            // Without this hand-over each step would count as a first failure and the doubling
            // would never show.
            standing = verdict.standing;
        }
    }
}

TEST(HeartbeatBackoff, CountersAndTheBanRecord)
{
    Standing before{ServerStatus::Reachable, 0, false, std::nullopt};
    HeartbeatVerdict first = judge_failed_heartbeat(before, SocialError::Unauthorized{}, unix_now);
    EXPECT_TRUE(first.standing.auth_retried);
    // A 401 is remembered by its own flag and leaves the failure count alone, so it does not
    // lengthen a later network back-off.
    EXPECT_EQ(first.standing.failures, 0u);

    const HeartbeatVerdict banned = judge_failed_heartbeat(before, SocialError::Banned{unix_now + 60}, unix_now);
    ASSERT_TRUE(banned.standing.ban);
    EXPECT_EQ(*banned.standing.ban, static_cast<std::uint64_t>(unix_now + 60));

    // The failure counter saturates instead of wrapping to a quick retry.
    Standing worn{ServerStatus::Unreachable, std::numeric_limits<std::uint32_t>::max(), false, std::nullopt};
    const HeartbeatVerdict again = judge_failed_heartbeat(worn, SocialError::Offline{}, unix_now);
    EXPECT_EQ(again.standing.failures, std::numeric_limits<std::uint32_t>::max());
    // Doubling 30 s this many times fits no integer, so the cap has to hold whatever the count is.
    EXPECT_EQ(again.delay, seconds(300));
}

// The first call must return true, so nothing else in the same process may have noted a refused
// heartbeat before this test.
TEST(HeartbeatBackoff, TheRefusedLineIsWrittenOncePerProcess)
{
    testing::internal::CaptureStderr();
    const bool first = note_refused_heartbeat(422, "invalid_activity");
    // A different code and text on purpose: the limit is one line in all, not one per kind of
    // refusal.
    const bool second = note_refused_heartbeat(400, "bad");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    // An exact match, so a second line from the second call would fail here as well.
    EXPECT_EQ(written, "social server refused a heartbeat (422 invalid_activity); carrying on\n");
}

} // namespace
} // namespace hub
