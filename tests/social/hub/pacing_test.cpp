// When the tick starts a refresh and a people search, on a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "social/hub/pacing.hpp"

namespace hub {
namespace {

using namespace social;

using namespace std::chrono_literals;

// Kept away from TimePoint{}, the value a default wake would have, so a wake that was left unset
// can't pass for one counted from t0.
const TimePoint t0 = TimePoint{} + 1000s;

Activity playing(std::string app)
{
    Activity a;
    a.app = std::move(app);
    return a;
}

struct PlanCase {
    std::string name;
    // In the order the rows fill it: a refresh in flight, the end of a back-off if there is one,
    // and a pending request to refresh now.
    RefreshGate gate;
    // Has two levels: std::nullopt means nothing was sent yet, while an empty activity inside it
    // means "no activity" was the last thing sent. The first starts a refresh at once, the second
    // waits for the timer.
    SentActivity sent;
    std::optional<Activity> activity;
    TimePoint now;
    bool start;
    // False in the "back-off over" row although the flag is set: at t0 + 60s the timer, due at t0
    // + 30s, is reason enough to start.
    bool takes_refresh_now;
    TimePoint wake; // checked when nothing starts
};

TEST(RefreshPlan, WhatStartsARefreshAndWhatWaits)
{
    const SentActivity sent_none = std::optional<Activity>{};
    const SentActivity sent_starfall = std::optional<Activity>{playing("starfall")};
    const TimePoint deadline = t0 + 30s;
    const std::vector<PlanCase> cases = {
        {"first tick: nothing sent yet", {}, std::nullopt, std::nullopt, t0, true, false, {}},
        {"unchanged activity before the timer", {}, sent_none, std::nullopt, t0 + 5s, false, false, deadline},
        {"unchanged activity at the timer", {}, sent_none, std::nullopt, deadline, true, false, {}},
        {"activity appears", {}, sent_none, playing("starfall"), t0 + 1s, true, false, {}},
        {"activity changes", {}, sent_starfall, playing("pixel-forge"), t0 + 1s, true, false, {}},
        {"activity goes", {}, sent_starfall, std::nullopt, t0 + 1s, true, false, {}},
        {"hello push", {false, std::nullopt, true}, sent_none, std::nullopt, t0 + 1s, true, true, {}},
        {"in flight: nothing, whatever changed", {true, std::nullopt, true}, sent_none, playing("x"), t0 + 40s, false,
         false, t0 + 40s + 30s},
        {"in flight before the timer", {true, std::nullopt, false}, sent_none, std::nullopt, t0 + 2s, false, false,
         deadline},
        {"back-off: hello and activity wait", {false, t0 + 60s, true}, sent_none, playing("x"), t0 + 10s, false, false,
         t0 + 60s},
        {"back-off over", {false, t0 + 60s, true}, sent_none, std::nullopt, t0 + 60s, true, false, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row because plan_refresh moves the deadline of the timer it is given.
        // The row in flight at t0 + 40s shows it: the timer is overdue, nothing starts, and the
        // wake is 30s after now.
        RearmTimer timer{30s, deadline};
        const RefreshPlan plan = plan_refresh(c.gate, c.sent, c.activity, timer, c.now);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.takes_refresh_now, c.takes_refresh_now);
        if (!c.start) {
            EXPECT_EQ(plan.wake, c.wake);
        }
    }
}

TEST(RefreshPlan, TheTimerMovesOnWhenDue)
{
    RearmTimer timer{30s, t0 + 30s};
    const SentActivity sent = std::optional<Activity>{};
    EXPECT_TRUE(plan_refresh({}, sent, std::nullopt, timer, t0 + 31s).start);
    // Counted from the tick that found it due, 31 + 30 = 61, and not from the old deadline, which
    // would give 60.
    EXPECT_EQ(timer.deadline, t0 + 61s);
    const RefreshPlan next = plan_refresh({}, sent, std::nullopt, timer, t0 + 32s);
    EXPECT_FALSE(next.start);
    EXPECT_EQ(next.wake, t0 + 61s);
}

TEST(SearchDebounce, OneSearchAfterThePauseNoneWhileTypingNoneForBlanks)
{
    SearchBox box;
    std::vector<std::string> sent;
    // One tick of the interface. The box outlives the steps, since the running pause and the text
    // already searched for have to be remembered between them.
    auto step = [&](std::string text, TimePoint now) {
        box.text = std::move(text);
        SearchStep s = debounce_search(box, now);
        if (s.send) sent.push_back(*s.send);
        return s;
    };
    // A changed text restarts the 350ms pause: typed at 0, 200 and 400ms, the wake moves to 350,
    // 550 and 750ms.
    EXPECT_EQ(step("a", t0).wake, t0 + 350ms);
    EXPECT_EQ(step("an", t0 + 200ms).wake, t0 + 550ms);
    EXPECT_EQ(step(" ann ", t0 + 400ms).wake, t0 + 750ms);
    EXPECT_FALSE(step(" ann ", t0 + 749ms).send);
    // The search goes out in this step, where the lambda records it, so there is nothing left to
    // wake for.
    EXPECT_FALSE(step(" ann ", t0 + 750ms).wake);
    EXPECT_FALSE(step(" ann ", t0 + 2s).send); // once only
    step("   ", t0 + 3s);
    EXPECT_FALSE(step("   ", t0 + 4s).wake);
    EXPECT_EQ(sent, std::vector<std::string>{"ann"});
}

TEST(ValidActivity, AppAndJoinLimitsInCharacters)
{
    struct C {
        std::string app;
        std::optional<std::string> join;
        bool valid;
    };
    const std::string sixty_four_e_acute = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "\xc3\xa9";
        return s;
    }();
    // App and join are trimmed before they are measured, against 64 and 256. A join of blanks is
    // refused although a missing one is fine. U+0085 takes two bytes, so control characters have
    // to be looked for in decoded characters; its literal is split because "\x85f" would read the
    // f as another hex digit.
    const std::vector<C> cases = {
        {"starfall", std::nullopt, true},
        {"  starfall  ", " ovra://lobby/abc ", true},
        {std::string(64, 'a'), std::nullopt, true},
        {std::string(65, 'a'), std::nullopt, false},
        {sixty_four_e_acute, std::nullopt, true}, // 128 bytes, 64 characters
        {"   ", std::nullopt, false},
        {"star\tfall", std::nullopt, false},
        {"star\xc2\x85" "fall", std::nullopt, false}, // U+0085
        {"starfall", "   ", false},
        {"starfall", std::string(256, 'j'), true},
        {"starfall", std::string(257, 'j'), false},
        {"starfall", "a\x7f", false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.app);
        Activity a = playing(c.app);
        a.join = c.join;
        EXPECT_EQ(valid_activity(a), c.valid);
    }
}

} // namespace
} // namespace hub
