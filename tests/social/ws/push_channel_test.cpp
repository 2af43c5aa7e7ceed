/*
 * Runs the launcher's push thread against scripted servers on this machine and checks what it
 * hands on, how long it waits and when it gives up. A PushServer plays the plans made by
 * accept_with and refuse. Channel starts the thread and records pushes and events under one mutex;
 * the tests wait for a count of them and then read copies. Tests with long delays share a
 * ManualClock with the thread, so that minutes pass in little real time. The URL, header and
 * back-off functions are tested directly, without a server.
 */
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "fakes/fake_social.hpp"
#include "fakes/loopback_server.hpp"
#include "fakes/push_server.hpp"
#include "social/client.hpp"
#include "social/ws/push_channel.hpp"
#include "support/certificates.hpp"
#include "support/test_support.hpp"

namespace {

using namespace std::chrono_literals;
using fakes::PushPlan;
using fakes::PushServer;
using fakes::PushStep;
using social::Push;
using social::ws::AttemptOutcome;
using social::ws::ChannelEvent;
using Kind = AttemptOutcome::Kind;

// Stays above kRequest and kPresence, which are built from it: objects at this level of one file
// are initialized in the order they are written.
const std::string kUser = R"({"id":5,"username":"ana","display_name":"Ana"})";
const std::string kHello = R"({"type":"hello","user_id":42})";
const std::string kRequest = R"({"type":"friend_request","incoming_requests":1,"from":)" + kUser + "}";
const std::string kPresence = R"({"type":"presence","user":)" + kUser + "}";

// Time that moves only when the channel sleeps (each slice passes at once) or the test says so.
class ManualClock final : public social::ws::Clock {
public:
    // Called from the channel's thread while the test may be advancing the clock, hence the lock.
    time_point now() override
    {
        std::lock_guard lock(mutex_);
        return start_ + offset_;
    }
    // Moves the time first and then really sleeps for a millisecond, so a long back-off passes
    // quickly but the waiting thread does not spin and starve the others.
    void sleep_for(std::chrono::milliseconds slice) override
    {
        advance(slice);
        std::this_thread::sleep_for(1ms);
    }
    void advance(std::chrono::milliseconds by)
    {
        std::lock_guard lock(mutex_);
        offset_ += by;
    }

private:
    std::mutex mutex_;
    // Taken once; after that just offset_ moves, so real time spent in a test does not count on
    // this clock.
    time_point start_ = std::chrono::steady_clock::now();
    std::chrono::milliseconds offset_{0};
};

// A push thread under test with everything it hands on recorded.
class Channel {
public:
    // Builds the thread's arguments and starts it at once, so the server's plans have to be set
    // before a Channel is made.
    explicit Channel(std::string push_url, std::shared_ptr<social::ws::Clock> clock = nullptr,
                     std::optional<std::string> token = "tok-1", bool send_token = true,
                     std::optional<std::filesystem::path> roots = std::nullopt)
    {
        social::ws::PushThreadArgs args;
        args.push_url = std::move(push_url);
        // The flag and the waker are shared with the thread. They are copied here because args is
        // moved into the thread below.
        stop_ = args.stop;
        waker_ = args.waker;
        args.tokens = [token] { return token; };
        args.send_token = send_token;
        args.clock = std::move(clock);
        args.trusted_roots = std::move(roots);
        // Both callbacks run on the channel's thread and use this object, so it must outlive that
        // thread; the destructor sees to it by joining.
        args.on_push = [this](Push push) {
            std::lock_guard lock(mutex_);
            pushes_.push_back(std::move(push));
            changed_.notify_all();
        };
        args.on_event = [this](const ChannelEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            changed_.notify_all();
        };
        // Started as the last step, when the callbacks and everything they touch are in place.
        thread_ = std::thread(social::ws::push_thread_main, std::move(args));
    }
    // Without the join, the callbacks could reach destroyed members, and destroying a thread that
    // is still joinable ends the program.
    ~Channel() { stop(); }

    // Sets the stop flag, wakes the thread as the hub does (unless told not to) and waits for it;
    // how long it took to end.
    std::chrono::milliseconds stop(bool wake = true)
    {
        const auto from = std::chrono::steady_clock::now();
        // The flag is set before the wake, so that a woken thread finds it and does not go back to
        // sleep.
        stop_->store(true);
        if (wake) waker_->wake();
        // A test may stop the channel itself and the destructor does so again; the second time
        // there is no thread left to join.
        if (thread_.joinable()) thread_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    }

    // Waits until `count` events of `kind` were seen; false after `limit`.
    bool wait_events(ChannelEvent::Kind kind, std::size_t count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        // Counts from the channel's start, not from this call, and looks before it waits: an event
        // that came earlier satisfies it at once. To wait for the next event, ask for one more
        // than were seen.
        return changed_.wait_for(lock, limit, [&] { return count_locked(kind) >= count; });
    }
    // Like wait_events, but for pushes of any sort. It is satisfied by more than `count` too, so a
    // test that wants an exact number has to check the size afterwards.
    bool wait_pushes(std::size_t count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return pushes_.size() >= count; });
    }
    // Returns a copy in the order the events came, so the test can read it while the thread goes
    // on recording.
    std::vector<ChannelEvent> events(ChannelEvent::Kind kind)
    {
        std::lock_guard lock(mutex_);
        std::vector<ChannelEvent> out;
        for (const auto& event : events_)
            if (event.kind == kind) out.push_back(event);
        return out;
    }
    std::vector<Push> pushes()
    {
        std::lock_guard lock(mutex_);
        return pushes_;
    }

private:
    // The caller must hold mutex_; wait_events calls this from inside its wait, where the lock is
    // held.
    std::size_t count_locked(ChannelEvent::Kind kind) const
    {
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [&](const ChannelEvent& e) { return e.kind == kind; }));
    }

    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<social::ws::PushWaker> waker_;
    // Guards events_ and pushes_, which the channel's thread fills and the test's thread reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ChannelEvent> events_;
    std::vector<Push> pushes_;
    std::thread thread_;
};

// With no refusal set in the plan, the server accepts the handshake and then plays the steps. The
// connection stays open and silent after the last one unless a step ends it.
PushPlan accept_with(std::vector<PushStep> steps)
{
    PushPlan plan;
    plan.steps = std::move(steps);
    return plan;
}

// The server answers the upgrade with this status instead of accepting it, so no steps are needed.
PushPlan refuse(int status, std::vector<std::pair<std::string, std::string>> headers = {})
{
    PushPlan plan;
    plan.refuse_status = status;
    plan.refuse_headers = std::move(headers);
    return plan;
}

// ---- the push URL and its target ----------------------------------------------------------

TEST(PushUrl, FromTheServersBaseUrl)
{
    // Only http and https bases are taken, and they become ws and wss. The query is dropped,
    // slashes at the end are trimmed and /v1/ws is added, so "/a/b?x=1" gives "/a/b/v1/ws".
    // Anything else has no push URL.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://127.0.0.1:8080/", "ws://127.0.0.1:8080/v1/ws"},
        {"https://127.0.0.1", "wss://127.0.0.1/v1/ws"},
        {"https://127.0.0.1/base/", "wss://127.0.0.1/base/v1/ws"},
        {"https://social.example.org//", "wss://social.example.org/v1/ws"},
        {"http://127.0.0.1:9/a/b?x=1", "ws://127.0.0.1:9/a/b/v1/ws"},
        {"HTTPS://[::1]:9000", "wss://[::1]:9000/v1/ws"},
        {"ftp://127.0.0.1/", std::nullopt},
        {"ws://127.0.0.1/", std::nullopt},
        {"127.0.0.1:8080", std::nullopt},
        {"not a url at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [base, push] : cases) EXPECT_EQ(social::SocialClient::push_url(base), push) << base;
}

TEST(PushUrl, TargetsToConnectTo)
{
    // The members after `usable` have defaults, so a refused URL needs just its first two values.
    struct Case {
        const char* url;
        bool usable;
        bool tls = false;
        const char* host = "";
        const char* port = "";
        const char* host_header = "";
        const char* target = "";
    };
    // A missing port becomes 80 or 443 for connecting but stays out of the Host header. An IPv6
    // address loses its brackets for connecting and keeps them in the header: "::1" against
    // "[::1]:9000".
    const Case cases[] = {
        {"ws://127.0.0.1:8080/v1/ws", true, false, "127.0.0.1", "8080", "127.0.0.1:8080", "/v1/ws"},
        {"wss://social.example.org/base/v1/ws", true, true, "social.example.org", "443", "social.example.org",
         "/base/v1/ws"},
        {"ws://localhost/v1/ws?v=2", true, false, "localhost", "80", "localhost", "/v1/ws?v=2"},
        {"ws://[::1]:9000/v1/ws", true, false, "::1", "9000", "[::1]:9000", "/v1/ws"},
        {"http://127.0.0.1/v1/ws", false},
        {"https://127.0.0.1/v1/ws", false},
        {"ws://:80/v1/ws", false},
        {"nonsense", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto target = social::ws::parse_push_target(c.url);
        // Compared first, because the members can be read only when there is a target; refused
        // rows end at the next line.
        ASSERT_EQ(target.has_value(), c.usable) << c.url;
        if (!target) continue;
        EXPECT_EQ(target->tls, c.tls) << c.url;
        EXPECT_EQ(target->host, c.host) << c.url;
        EXPECT_EQ(target->port, c.port) << c.url;
        EXPECT_EQ(target->host_header, c.host_header) << c.url;
        EXPECT_EQ(target->target, c.target) << c.url;
    }
}

TEST(PushHeaders, RetryAfterAndHeaderValues)
{
    // Whole seconds only, with spaces or tabs allowed around them. The largest 64-bit number is
    // still read, and one more gives nothing instead of wrapping round to a small wait.
    const std::pair<const char*, std::optional<std::uint64_t>> retry[] = {
        {"5", 5},          {" \t900 ", 900}, {"0", 0},          {"", std::nullopt}, {"soon", std::nullopt},
        {"5s", std::nullopt}, {"-5", std::nullopt}, {"1.5", std::nullopt}, {"5\x01", std::nullopt},
        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, seconds] : retry) EXPECT_EQ(social::ws::parse_retry_after(text), seconds) << text;

    // Visible ASCII, spaces and tabs may go into a header. Line breaks are refused because they
    // would start a header of their own, and so are NUL, DEL and bytes above ASCII.
    EXPECT_TRUE(social::ws::valid_header_value("Bearer abc.DEF-123_~+/="));
    EXPECT_TRUE(social::ws::valid_header_value("a\tb c"));
    EXPECT_FALSE(social::ws::valid_header_value("Bearer a\r\nX-Evil: 1"));
    // The length is given because the literal holds a NUL: without it the string would end at
    // "Bearer a" and pass as valid.
    EXPECT_FALSE(social::ws::valid_header_value(std::string("Bearer a\0b", 10)));
    EXPECT_FALSE(social::ws::valid_header_value("Bearer \x7f"));
    EXPECT_FALSE(social::ws::valid_header_value("Bearer \xc3\xa9"));
}

// ---- the back-off -------------------------------------------------------------------------

TEST(PushBackoff, JitteredWithinItsBounds)
{
    using social::ws::Backoff;
    // failures → the base in seconds
    const std::pair<std::uint32_t, int> bases[] = {{1, 1},  {2, 2},  {3, 4},  {4, 8},         {5, 16},
                                                   {6, 32}, {7, 60}, {11, 60}, {UINT32_MAX, 60}};
    // The base doubles from 1 s to 32 s and is then held at 60 s. The largest failure count checks
    // that the doubling does not overflow.
    for (const auto& [failures, base] : bases) {
        // The random number moves the delay between half the base and the whole of it. For four
        // failures, a base of 8 s, that is 4000 ms at the low end and about 8000 ms at the high
        // end.
        const auto low = Backoff::jittered(failures, 0u);
        const auto high = Backoff::jittered(failures, UINT32_MAX);
        EXPECT_EQ(low, std::chrono::milliseconds(base * 500)) << failures;
        // In single precision the largest x scales to the whole base.
        EXPECT_LE(high, std::chrono::milliseconds(base * 1000)) << failures;
        // One millisecond less is allowed, as the result may be cut down to whole milliseconds.
        EXPECT_GE(high, std::chrono::milliseconds(base * 1000 - 1)) << failures;
        // Without a random number the delay is the middle of the range, three quarters of the
        // base.
        EXPECT_EQ(Backoff::jittered(failures, std::nullopt), std::chrono::milliseconds(base * 750)) << failures;
        // Only the upper 24 bits count.
        EXPECT_EQ(Backoff::jittered(failures, 0xffu), low) << failures;
    }
}

TEST(PushBackoff, OutcomesDecideTheWait)
{
    using social::ws::Backoff;
    // With x at one half each jittered delay is 0.75 of its base: 750, 1500, 3000 and 6000 ms for
    // the first four counted failures. That makes the steps below exact.
    const social::ws::RandomSource fixed = [] { return std::optional<std::uint32_t>(0x80000000u); }; // x = 0.5
    auto make = [](Kind kind, std::optional<std::uint64_t> retry = std::nullopt, bool hello = false) {
        AttemptOutcome out;
        out.kind = kind;
        out.retry_after = retry;
        out.hello_seen = hello;
        return out;
    };
    // One object goes through the whole sequence, and each line depends on the failures counted
    // before it, so the order of the calls matters.
    Backoff backoff;
    EXPECT_EQ(backoff.next(make(Kind::Unauthorized), fixed), 1s); // the quick retry: exact, no count
    EXPECT_EQ(backoff.failures(), 0u);
    EXPECT_EQ(backoff.next(make(Kind::Unauthorized), fixed), 750ms); // then the normal delay
    EXPECT_EQ(backoff.next(make(Kind::Failed), fixed), 1500ms);
    EXPECT_EQ(backoff.next(make(Kind::Closed), fixed), 3000ms); // no hello: counts on
    EXPECT_EQ(backoff.next(make(Kind::Unauthorized), fixed), 6000ms);
    // This is the fifth counted failure, whose own delay would be 12 s. A rate limit raises the
    // wait to at least 30 s, and the next line shows that the server's wish for 900 s is held at
    // 600 s.
    EXPECT_EQ(backoff.next(make(Kind::RateLimited, 5), fixed), 30s);
    EXPECT_EQ(backoff.next(make(Kind::RateLimited, 900), fixed), 600s);
    EXPECT_EQ(backoff.next(make(Kind::RateLimited), fixed), 45s); // 60 s base × 0.75 is above 30 s
    // Stop gives no delay at all, which tells the caller not to try again.
    EXPECT_EQ(backoff.next(make(Kind::Stop), fixed), std::nullopt);
    // A connection that got its hello starts the count again and gives back the quick retry.
    EXPECT_EQ(backoff.next(make(Kind::Closed, std::nullopt, true), fixed), 750ms);
    EXPECT_EQ(backoff.next(make(Kind::Unauthorized), fixed), 1s);
}

// ---- the channel against the fake ---------------------------------------------------------

TEST(PushChannel, SendsItsHeadersAndAppliesPushesOnlyAfterTheHello)
{
    PushServer server;
    server.script(accept_with({
        PushStep::text(kRequest), // before the hello: dropped
        PushStep::text(R"({"type":"presence"})"), // no user: dropped, and still before the hello
        PushStep::text(kHello),
        PushStep::text(R"({"type":"hello","type":"hello"})"), // a bad frame: dropped
        PushStep::text("not json"),
        PushStep::raw(fakes::push_frame(true, 2, "\x01\x02")), // binary: ignored
        PushStep::text(kRequest),
        PushStep::text(R"({"type":"brand_new","x":1})"), // Other: handed on, the hub ignores it
        PushStep::text(kPresence),
    }));
    Channel channel(server.push_url());
    // Of the nine frames four are handed on. The fourth is the last frame sent, so by then the
    // dropped ones have been passed over as well, and the size check below shows that none of them
    // slipped through.
    ASSERT_TRUE(channel.wait_pushes(4));
    const auto pushes = channel.pushes();
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_EQ(pushes[0], Push(Push::Hello{42}));
    EXPECT_EQ(pushes[1].tag(), Push::Tag::FriendRequest);
    EXPECT_EQ(pushes[2].tag(), Push::Tag::Other);
    EXPECT_EQ(pushes[3].tag(), Push::Tag::Presence);

    const auto upgrades = server.upgrades();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].target, "/v1/ws");
    // The fake records header names in lower case, so they are looked up that way.
    EXPECT_EQ(upgrades[0].headers.at("user-agent"), "ovra-launcher");
    EXPECT_EQ(upgrades[0].headers.at("authorization"), "Bearer tok-1");
    EXPECT_EQ(upgrades[0].headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(upgrades[0].headers.at("upgrade"), "websocket");
}

TEST(PushChannel, TokenOnlyWhenItMayBeSentAndValid)
{
    struct Case {
        std::optional<std::string> token;
        bool send_token;
        std::optional<std::string> authorization;
    };
    // A token goes out only when there is one, sending is allowed and it fits in a header. In the
    // last row the line break makes it unusable: the connection is still made, but without the
    // header.
    const Case cases[] = {
        {"tok-1", true, "Bearer tok-1"},
        {"tok-1", false, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {"tok\r\nX-Evil: 1", true, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new server for each row, so that the first recorded upgrade belongs to this row's
        // channel.
        PushServer server;
        server.set_default_plan(accept_with({PushStep::text(kHello)}));
        Channel channel(server.push_url(), nullptr, c.token, c.send_token);
        ASSERT_TRUE(channel.wait_pushes(1));
        const auto headers = server.upgrades().at(0).headers;
        // If the line break in the last token reached the wire, the fake would see its second half
        // as a header of its own.
        EXPECT_EQ(headers.count("x-evil"), 0u);
        if (c.authorization) {
            EXPECT_EQ(headers.at("authorization"), *c.authorization);
        } else {
            EXPECT_EQ(headers.count("authorization"), 0u) << c.token.value_or("(none)");
        }
    }
}

TEST(PushChannel, ConnectsToAnIpv6Literal)
{
    // The last argument makes the server listen on the IPv6 loopback address; the check on its URL
    // below confirms it before the channel is started.
    PushServer server(0, std::nullopt, std::nullopt, true);
    server.set_default_plan(accept_with({PushStep::text(kHello)}));
    ASSERT_TRUE(server.push_url().starts_with("ws://[::1]:"));
    Channel channel(server.push_url());
    ASSERT_TRUE(channel.wait_pushes(1));
    // The Host header needs the brackets back, although the address is connected to without them.
    EXPECT_EQ(server.upgrades().at(0).headers.at("host"), "[::1]:" + std::to_string(server.port()));
}

TEST(PushChannel, ReassemblesFragmentsAndAnswersPingsBetweenThem)
{
    PushServer server;
    // Opcode 1 without the final flag opens a text message, 0 continues it and 9 is a ping, which
    // may come between the parts. Joined, they read {"type":"hello","user_id":7}; a ping mixed
    // into the text or ending the message would spoil that.
    server.script(accept_with({
        PushStep::raw(fakes::push_frame(false, 1, R"({"type":"he)")),
        PushStep::raw(fakes::push_frame(true, 9, "ping")),
        PushStep::raw(fakes::push_frame(false, 0, R"(llo","user_)")),
        PushStep::raw(fakes::push_frame(true, 0, R"(id":7})")),
    }));
    Channel channel(server.push_url());
    ASSERT_TRUE(channel.wait_pushes(1));
    EXPECT_EQ(channel.pushes().at(0), Push(Push::Hello{7}));
}

TEST(PushChannel, NoReconnectAfter403)
{
    PushServer server;
    server.set_default_plan(refuse(403));
    Channel channel(server.push_url());
    // Finished is the thread's last word, so the absence of a wait and the single upgrade checked
    // below are final and not just early.
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Finished, 1));
    EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.kind, Kind::Stop);
    EXPECT_TRUE(channel.events(ChannelEvent::Kind::Waiting).empty());
    EXPECT_EQ(server.upgrades().size(), 1u);
}

TEST(PushChannel, UnusableUrlEndsAtOnce)
{
    // The http scheme is not a push target, as TargetsToConnectTo shows. Retrying could not change
    // that, so the outcome is Stop and the thread finishes.
    Channel channel("http://127.0.0.1:1/v1/ws");
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Finished, 1));
    EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.kind, Kind::Stop);
}

TEST(PushChannel, OneQuickRetryAfterAFirst401)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    server.set_default_plan(refuse(401));
    Channel channel(server.push_url(), clock);
    // Three waits are needed: the quick retry of exactly 1 s, then the normal back-off with bases
    // of 1 s and 2 s, each jittered down to no less than half.
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 3));
    channel.stop();
    const auto waits = channel.events(ChannelEvent::Kind::Waiting);
    EXPECT_EQ(waits[0].wait, 1000ms);
    EXPECT_GE(waits[1].wait, 500ms);
    EXPECT_LE(waits[1].wait, 1000ms);
    EXPECT_GE(waits[2].wait, 1000ms);
    EXPECT_LE(waits[2].wait, 2000ms);
    EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.kind, Kind::Unauthorized);
}

TEST(PushChannel, RateLimitedWaitsAtLeastThirtySeconds)
{
    // The wait is compared for equality, not as a minimum. After one failure the normal delay is
    // at most 1 s, so the 30 s floor decides, also when Retry-After cannot be read or is missing.
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::chrono::milliseconds> cases[] = {
        {{{"Retry-After", "5"}}, 30s},
        {{{"Retry-After", "900"}}, 600s},
        {{{"Retry-After", "later"}}, 30s},
        {{}, 30s},
    };
    for (const auto& [headers, least] : cases) {
        auto clock = std::make_shared<ManualClock>();
        PushServer server;
        server.set_default_plan(refuse(429, headers));
        Channel channel(server.push_url(), clock);
        ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 1));
        channel.stop();
        const auto wait = channel.events(ChannelEvent::Kind::Waiting).at(0).wait;
        EXPECT_EQ(wait, least);
    }
}

TEST(PushChannel, ReconnectGapsGrowJitteredWithinBounds)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    server.set_default_plan(refuse(503));
    Channel channel(server.push_url(), clock);
    // Nine waits take the base from 1 s up to its 60 s limit and show that it stays there. The
    // limit of 30 s is real time, while the waits pass on the manual clock.
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 9, 30s));
    channel.stop();
    const auto waits = channel.events(ChannelEvent::Kind::Waiting);
    const int bases[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
    std::set<std::int64_t> fractions;
    for (std::size_t i = 0; i < 9; ++i) {
        const auto ms = waits[i].wait.count();
        EXPECT_GE(ms, bases[i] * 500) << i;
        EXPECT_LE(ms, bases[i] * 1000) << i;
        // Scales each wait by its base, so 750 ms of 1 s and 1500 ms of 2 s both give 750000.
        // Without jitter the set would hold a single number.
        fractions.insert(ms * 1000 / bases[i]);
    }
    EXPECT_GT(fractions.size(), 1u) << "the waits are not jittered";
    // The server saw each attempt once the wait before it had passed on the channel's clock.
    EXPECT_GE(server.upgrades().size(), 9u);
}

TEST(PushChannel, AConnectionWithAHelloResetsTheBackoff)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    // Scripted plans are used up one per connection, in order; the default plan serves the
    // connections after them. So the fifth attempt is the one accepted.
    for (int i = 0; i < 4; ++i) server.script(refuse(500));
    server.script(accept_with({PushStep::text(kHello), PushStep::cut()})); // accept, then drop
    server.set_default_plan(refuse(500));
    Channel channel(server.push_url(), clock);
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 6));
    channel.stop();
    const auto ended = channel.events(ChannelEvent::Kind::Ended);
    const auto waits = channel.events(ChannelEvent::Kind::Waiting);
    // The fourth failure has a base of 8 s, so it waits at least 4 s. This shows that the count
    // had grown before the hello brought it back to the start.
    EXPECT_GE(waits[3].wait, 4000ms);
    EXPECT_EQ(ended[4].outcome.kind, Kind::Closed);
    EXPECT_TRUE(ended[4].outcome.hello_seen);
    EXPECT_GE(waits[4].wait, 500ms);
    EXPECT_LE(waits[4].wait, 1000ms);
    EXPECT_GE(waits[5].wait, 1000ms); // the count began again with that connection's end
    EXPECT_LE(waits[5].wait, 2000ms);
}

TEST(PushChannel, DroppedConnectionsAreRetried)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    PushPlan unanswered;
    unanswered.drop_unanswered = true;
    server.script(unanswered);                      // closed before the handshake: Failed
    server.script(accept_with({PushStep::cut()}));  // accepted, then cut, no hello: Closed
    server.script(accept_with({PushStep::text(kHello), PushStep::close()})); // a close frame
    Channel channel(server.push_url(), clock);
    // Each attempt leaves one Ended event, in the order of the plans above, so the indices below
    // line up with them.
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 3));
    channel.stop();
    const auto ended = channel.events(ChannelEvent::Kind::Ended);
    // A connection lost before the handshake was answered is Failed; once accepted, its loss is
    // Closed, with or without a close frame. hello_seen is what later decides whether the back-off
    // starts again.
    EXPECT_EQ(ended[0].outcome.kind, Kind::Failed);
    EXPECT_EQ(ended[1].outcome.kind, Kind::Closed);
    EXPECT_FALSE(ended[1].outcome.hello_seen);
    EXPECT_EQ(ended[2].outcome.kind, Kind::Closed);
    EXPECT_TRUE(ended[2].outcome.hello_seen);
}

TEST(PushChannel, MessagesUpToOneMebibyte)
{
    // A push of exactly 1 MiB is read; one byte more ends the connection.
    auto padded = [](std::size_t size) {
        // The text is 19 characters before the padding and 2 after it, so 1 MiB takes 1048555
        // times 'x' and comes out at exactly `size`. A size below 21 would wrap round. The unknown
        // type makes the push arrive as Other.
        std::string text = R"({"type":"pad","p":")";
        const std::string end = "\"}";
        text.append(size - text.size() - end.size(), 'x');
        return text + end;
    };
    PushServer server;
    server.script(accept_with({
        PushStep::text(kHello),
        PushStep::text(padded(1024 * 1024)),
        PushStep::text(kPresence),
        PushStep::text(padded(1024 * 1024 + 1)),
        PushStep::text(kRequest),
    }));
    Channel channel(server.push_url());
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1));
    channel.stop();
    const auto pushes = channel.pushes();
    // The hello, the message of exactly 1 MiB and the presence after it. The request behind the
    // oversized message does not arrive, because the connection has ended by then.
    ASSERT_EQ(pushes.size(), 3u);
    EXPECT_EQ(pushes[1].tag(), Push::Tag::Other);
    EXPECT_EQ(pushes[2].tag(), Push::Tag::Presence);
    const auto ended = channel.events(ChannelEvent::Kind::Ended).at(0).outcome;
    EXPECT_EQ(ended.kind, Kind::Closed);
    EXPECT_TRUE(ended.hello_seen);
}

TEST(PushChannel, AnEndlessMessageEndsTheConnection)
{
    PushServer server;
    server.script(accept_with({PushStep::text(kHello), PushStep::endless_message()}));
    Channel channel(server.push_url());
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1));
    EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.kind, Kind::Closed);
    // The server's writes fail once the client has gone: it stopped reading after about 1 MiB
    // (what the sockets' buffers held on top of that is all that was sent).
    ASSERT_TRUE(server.wait_for_end(0));
    // The limit lies far above 1 MiB to leave room for the socket buffers, but a client that went
    // on reading would pass it.
    EXPECT_LT(server.upgrades().at(0).bytes_sent, 64u * 1024 * 1024);
    channel.stop();
}

TEST(PushChannel, SilentFor75SecondsIsDropped)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    server.script(accept_with({PushStep::text(kHello)})); // then silence
    Channel channel(server.push_url(), clock);
    // The hello must have arrived before the clock is moved, so that the silence is measured from
    // it.
    ASSERT_TRUE(channel.wait_pushes(1));
    clock->advance(74s);
    // The wait is real time, giving the thread a chance to look at the moved clock; an early end
    // would show up here.
    EXPECT_FALSE(channel.wait_events(ChannelEvent::Kind::Ended, 1, 300ms)); // 74 s: still on
    // Brings the silence to exactly 75 s, at which the connection has to go.
    clock->advance(1s);
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1, 2s));
    const auto ended = channel.events(ChannelEvent::Kind::Ended).at(0).outcome;
    EXPECT_EQ(ended.kind, Kind::Closed);
    EXPECT_TRUE(ended.hello_seen);
}

TEST(PushChannel, APingCountsAsAMessage)
{
    auto clock = std::make_shared<ManualClock>();
    PushServer server;
    // The pause before the ping is real time, in which the test can move the clock to 70 s.
    server.script(accept_with({PushStep::text(kHello), PushStep::wait(300ms),
                               PushStep::raw(fakes::push_frame(true, 9, "still here"))}));
    Channel channel(server.push_url(), clock);
    ASSERT_TRUE(channel.wait_pushes(1));
    clock->advance(70s);
    std::this_thread::sleep_for(700ms); // the ping arrives at 70 s on the channel's clock
    clock->advance(10s);                // 80 s after the hello, 10 s after the ping
    // Had the ping not counted, 80 s of silence would have ended the connection by now.
    EXPECT_FALSE(channel.wait_events(ChannelEvent::Kind::Ended, 1, 300ms));
    // Now 145 s after the hello and 75 s after the ping, so the limit is reached counting from the
    // ping.
    clock->advance(65s);
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1, 2s));
    EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.reason, "no message for 75 s");
}

TEST(PushChannel, HandshakeDeadlineOfEightSeconds)
{
    auto clock = std::make_shared<ManualClock>();
    // The TCP connection succeeds and the upgrade stays unanswered, so it is the deadline that
    // must end the attempt.
    fakes::SilentServer silent; // accepts and never answers
    Channel channel("ws://127.0.0.1:" + std::to_string(silent.port()) + "/v1/ws", clock);
    // The channel's thread connects in real time: on a loaded machine that can take seconds.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (silent.accepted() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    // The clock is left alone until the server has the connection. From there 7.9 s must not end
    // the attempt, and another 0.1 s, 8 s in all, must.
    ASSERT_EQ(silent.accepted(), 1);
    clock->advance(7900ms);
    EXPECT_FALSE(channel.wait_events(ChannelEvent::Kind::Ended, 1, 200ms));
    clock->advance(100ms);
    // Waits for the back-off, not just the end, since its length is checked too: one failure gives
    // between 500 and 1000 ms.
    ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 1, 2s));
    channel.stop();
    const auto ended = channel.events(ChannelEvent::Kind::Ended).at(0).outcome;
    EXPECT_EQ(ended.kind, Kind::Failed);
    EXPECT_EQ(ended.reason, "handshake took too long");
    const auto wait = channel.events(ChannelEvent::Kind::Waiting).at(0).wait;
    EXPECT_GE(wait, 500ms);
    EXPECT_LE(wait, 1000ms);
}

// How often the "social-ws" thread of this process went to sleep so far (none: no such thread).
std::optional<long> push_thread_sleeps()
{
    // Linux keeps a directory here for each thread of the process, with its name in "comm" and its
    // counters in "status".
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end while the directory is being walked; its name then cannot be read and
        // it is passed over.
        if (!std::getline(comm, name) || name != "social-ws") continue;
        std::ifstream status(task.path() / "status");
        // The text has to stand at the start of the line, or the line for nonvoluntary switches
        // would match too. It is 24 characters long, and stol skips the blank space before the
        // number.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return std::nullopt;
}

// Woken, a stop comes well before the thread's own one-second look at its flag; the bounds leave a
// loaded machine room (250 ms was missed by 39 ms with eight test programs running at once).
TEST(PushChannel, StopsPromptly)
{
    {
        // Waiting out a 30 s back-off on the real clock.
        PushServer server;
        // The long Retry-After makes sure that the thread is still waiting when it is stopped, so
        // a quick end can come only from the stop.
        server.set_default_plan(refuse(429, {{"Retry-After", "60"}}));
        Channel channel(server.push_url());
        ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Waiting, 1));
        // The Waiting event is reported before the wait itself; this gives the thread time to be
        // really asleep.
        std::this_thread::sleep_for(50ms);
        EXPECT_LE(channel.stop(), 900ms);
        // Stopping in the middle of a wait still ends with the one Finished event.
        EXPECT_EQ(channel.events(ChannelEvent::Kind::Finished).size(), 1u);
    }
    {
        // Connected and silent, then woken: a close frame goes out and the thread ends.
        PushServer server;
        server.script(accept_with({PushStep::text(kHello)}));
        Channel channel(server.push_url());
        ASSERT_TRUE(channel.wait_pushes(1));
        EXPECT_LE(channel.stop(), 900ms);
        // The server's side has to see the connection end too, not just the thread.
        EXPECT_TRUE(server.wait_for_end(0, 2s));
    }
    {
        // Not woken, it still sees the flag within its second.
        PushServer server;
        server.script(accept_with({PushStep::text(kHello)}));
        Channel channel(server.push_url());
        ASSERT_TRUE(channel.wait_pushes(1));
        // Without the wake the thread finds the flag at its next look, up to a second later; the
        // other 300 ms are room for a loaded machine.
        EXPECT_LE(channel.stop(false), 1300ms);
        EXPECT_TRUE(server.wait_for_end(0, 2s));
    }
}

TEST(PushChannel, AQuietConnectionSleepsOnItsSocket)
{
    PushServer server;
    server.script(accept_with({PushStep::text(kHello)}));
    Channel channel(server.push_url());
    ASSERT_TRUE(channel.wait_pushes(1));
    // Lets the work that follows the hello settle, so that it is not counted as sleeps of a quiet
    // connection.
    std::this_thread::sleep_for(100ms);
    const auto before = push_thread_sleeps();
    ASSERT_TRUE(before.has_value());
    // In 2 s a look each second makes about two sleeps, where a poll every 5 ms would make about
    // 400. The limit of 6 leaves room for a few stray wake-ups.
    std::this_thread::sleep_for(2s);
    const auto after = push_thread_sleeps();
    ASSERT_TRUE(after.has_value());
    // A look at the flags once a second, not a poll every few milliseconds.
    EXPECT_LE(*after - *before, 6);
}

// ---- TLS ----------------------------------------------------------------------------------

using test::make_certificate;
using test::Pem;

TEST(PushChannelTls, VerifiesTheCertificateAndTheServersName)
{
    test::TempDir dir;
    // Both server certificates are signed by this authority, so the row with the wrong name can
    // fail over its name alone. The second authority signs neither of them.
    const Pem ca = make_certificate("Test Roots", std::nullopt, nullptr, 1);
    const Pem other_ca = make_certificate("Other Roots", std::nullopt, nullptr, 2);
    const Pem right = make_certificate("127.0.0.1", "IP:127.0.0.1", &ca, 3);
    const Pem wrong_name = make_certificate("wrong.example", "DNS:wrong.example", &ca, 4);
    test::write_text(dir / "ca.pem", ca.certificate);
    test::write_text(dir / "other-ca.pem", other_ca.certificate);

    struct Case {
        const char* name;
        const Pem* served;
        const char* roots;     // "": the program's trust store
        const char* cert_file; // SSL_CERT_FILE; "": unset
        bool connects;
    };
    // The second and third rows each change one thing from the first: the name, then the
    // authority. The last two leave the roots to the program's own store, without and with
    // SSL_CERT_FILE naming the authority.
    const Case cases[] = {
        {"trusted, right address", &right, "ca.pem", "", true},
        {"trusted, another name", &wrong_name, "ca.pem", "", false},
        {"signed by an untrusted authority", &right, "other-ca.pem", "", false},
        {"not among the system's roots", &right, "", "", false},
        {"its authority named by SSL_CERT_FILE", &right, "", "ca.pem", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto cert_file = dir / fmt::format("server-{}.pem", n);
        // The number goes up here, after both names are built, so a row's certificate and key
        // share it and rows do not overwrite each other's files.
        const auto key_file = dir / fmt::format("server-{}.key", n++);
        test::write_text(cert_file, c.served->certificate);
        test::write_text(key_file, c.served->key);
        PushServer server(0, std::nullopt, PushServer::Tls{cert_file, key_file});
        server.set_default_plan(accept_with({PushStep::text(kHello)}));
        std::optional<std::filesystem::path> roots;
        if (*c.roots) roots = dir / c.roots;
        // Set before the channel's thread starts and declared ahead of it, so it is destroyed only
        // after that thread has been joined. Rows without a file unset the variable, so one from
        // outside cannot change the result.
        test::ScopedEnv cert_file_env("SSL_CERT_FILE",
                                      *c.cert_file ? std::optional<std::string>((dir / c.cert_file).string()) : std::nullopt);
        Channel channel(server.push_url(), nullptr, "tok-1", true, roots);
        if (c.connects) {
            ASSERT_TRUE(channel.wait_pushes(1)) << c.name;
            EXPECT_EQ(server.upgrades().at(0).headers.at("authorization"), "Bearer tok-1");
        } else {
            ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1)) << c.name;
            const auto ended = channel.events(ChannelEvent::Kind::Ended).at(0).outcome;
            EXPECT_EQ(ended.kind, Kind::Failed) << c.name;
            // The reason tells a failed certificate check from a refused or lost connection, which
            // would also be Failed.
            EXPECT_TRUE(ended.reason.starts_with("TLS")) << c.name << ": " << ended.reason;
            // No upgrade was recorded, so the request with its token did not go out before the
            // certificate had been checked.
            EXPECT_TRUE(server.upgrades().empty()) << c.name << ": the request went out";
        }
    }
}

// ---- the fake social server's push channel ------------------------------------------------

TEST(FakeSocialPush, OnePortServesRoutesAndThePushChannel)
{
    // Port 0 lets the system pick a free one; the test gets the address from url() for both the
    // ordinary request and the push channel.
    fakes::FakeSocial social(0, true);
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    // Keeps the sample's pushes from being held back by their scripted pauses, so the test need
    // not sit through them.
    social.push().skip_pauses(true);
    social.require_token("tok-1");

    // An ordinary request passes through the front door.
    auto client = social::http_client(std::chrono::seconds(5), 0);
    ASSERT_TRUE(client);
    auto reply = client->send(net::Request::get(social.url() + "/v1/info"));
    ASSERT_TRUE(reply) << reply.error().to_string();
    EXPECT_EQ(reply->status(), 200);

    const auto push_url = social::SocialClient::push_url(social.url());
    ASSERT_TRUE(push_url);
    {
        // Without the token the upgrade is refused: one quick retry, then the normal back-off.
        auto clock = std::make_shared<ManualClock>();
        // Lives in a scope of its own, so its thread is stopped and joined before the channel with
        // the token starts.
        Channel channel(*push_url, clock, std::nullopt, true);
        ASSERT_TRUE(channel.wait_events(ChannelEvent::Kind::Ended, 1));
        EXPECT_EQ(channel.events(ChannelEvent::Kind::Ended).at(0).outcome.kind, Kind::Unauthorized);
    }
    Channel channel(*push_url, nullptr, "tok-1", true);
    ASSERT_TRUE(channel.wait_pushes(3));
    const auto pushes = channel.pushes();
    EXPECT_EQ(pushes[0], Push(Push::Hello{42}));
    // A set, because the test leaves open in which order the pushes after the hello come; just the
    // hello has a fixed place.
    std::set<Push::Tag> tags;
    for (const auto& push : pushes) tags.insert(push.tag());
    EXPECT_TRUE(tags.count(Push::Tag::Presence)) << "a friend coming online";
    EXPECT_TRUE(tags.count(Push::Tag::Invite)) << "an invite";
}

} // namespace
