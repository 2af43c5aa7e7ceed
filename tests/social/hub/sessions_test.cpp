// Finished play sessions reach the server and leave state.json only once it has answered for
// them: taken (201) or refused for good (409), never after a server error (503).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"
#include "records/state.hpp"
#include "playtime/playtime.hpp"
#include "social/hub/sessions.hpp"
#include "support/test_support.hpp"

namespace hub::test {
namespace {

fakes::Reply session_reply(int status)
{
    fakes::Reply reply;
    reply.status = status;
    reply.body = status == 201 ? R"({"total_secs":3600})" : R"({"error":"x"})";
    reply.times = 1;
    return reply;
}

std::vector<launcher::PlayedSession> three_sessions()
{
    return {{"11111111-1111-4111-8111-111111111111", "starfall", 1767000000, 1767003600},
            {"22222222-2222-4222-8222-222222222222", "starfall", 1767010000, 1767013600},
            {"33333333-3333-4333-8333-333333333333", "pixel-forge", 1767020000, 1767023600}};
}

// What the application does with the events: forgets the answered sessions and saves.
void apply(launcher::State& state, const std::vector<SocialEvent>& events, const std::filesystem::path& file)
{
    for (const SocialEvent& event : events)
        if (const auto* sent = event.get<SocialEvent::SessionsSent>())
            if (playtime::forget_sessions(state, sent->ids)) {
                ASSERT_TRUE(state.save_to(file));
            }
}

struct Sessions : HubFixture {
    ::test::TempDir dir;
    std::filesystem::path file = dir / "state.json";
    launcher::State saved;

    Sessions()
    {
        saved.pending_sessions = three_sessions();
        EXPECT_TRUE(saved.save_to(file));
        for (int status : {201, 409, 503}) server.script("POST", "/v1/sessions", session_reply(status));
    }

    std::vector<std::string> pending_on_disk() const
    {
        std::vector<std::string> ids;
        for (const auto& s : launcher::State::load_from(file).pending_sessions) ids.push_back(s.id);
        return ids;
    }

    std::vector<SocialEvent> drain_until_sessions_sent()
    {
        std::vector<SocialEvent> events;
        EXPECT_TRUE(eventually([&] {
            for (SocialEvent& e : hub->drain_notices()) events.push_back(std::move(e));
            return std::any_of(events.begin(), events.end(),
                               [](const SocialEvent& e) { return e.get<SocialEvent::SessionsSent>() != nullptr; });
        }));
        return events;
    }
};

TEST_F(Sessions, TheRefreshPostsThemAndOnlyTheOneWithAServerErrorStaysPending)
{
    tick(std::nullopt, saved.pending_sessions);
    apply(saved, drain_until_sessions_sent(), file);
    EXPECT_EQ(pending_on_disk(), std::vector<std::string>{"33333333-3333-4333-8333-333333333333"});

    // The posts went in order and stopped at the failure; the server's answers brought a fresh profile.
    std::vector<std::string> posted;
    for (const auto& r : server.requests())
        if (r.path == "/v1/sessions") posted.push_back(nlohmann::json::parse(r.body)["id"]);
    EXPECT_EQ(posted.size(), 3u);

    // The next refresh offers the one left; now the server takes it.
    clock.set(clock.now() + std::chrono::seconds(30));
    tick(std::nullopt, saved.pending_sessions);
    apply(saved, drain_until_sessions_sent(), file);
    EXPECT_TRUE(pending_on_disk().empty());
}

TEST_F(Sessions, ReportedWhileReachableAndDroppedWhileNot)
{
    // Before the first answer the report sends nothing: the refresh will.
    hub->report_sessions(saved.pending_sessions);
    EXPECT_TRUE(hub->drain_notices().empty());
    EXPECT_FALSE(server.wait_for_request("POST", "/v1/sessions", std::chrono::milliseconds(100)));

    tick(); // reachable now, with nothing pending
    server.clear_log();
    hub->report_sessions(saved.pending_sessions);
    apply(saved, drain_until_sessions_sent(), file);
    EXPECT_EQ(pending_on_disk(), std::vector<std::string>{"33333333-3333-4333-8333-333333333333"});
}

// The end of a game reports its session while the refresh that the end starts offers it too: it
// is posted once, and a later refresh that is still offered it (the application has not drained
// the answer yet) leaves it out.
TEST_F(HubFixture, AReportAndARefreshOfferingOneSessionAtOncePostItOnce)
{
    tick(); // reachable
    server.clear_log();
    fakes::Reply slow = session_reply(201);
    slow.delay = 200ms; // the report's post is still on its way when the refresh gets to it
    server.script("POST", "/v1/sessions", slow);
    const std::vector<launcher::PlayedSession> ended = {three_sessions()[0]};

    hub->report_sessions(ended);
    clock.set(clock.now() + std::chrono::seconds(30));
    tick(std::nullopt, ended);
    std::vector<std::string> sent;
    ASSERT_TRUE(eventually([&] {
        for (const SocialEvent& e : hub->drain_notices())
            if (const auto* ids = e.get<SocialEvent::SessionsSent>()) sent.insert(sent.end(), ids->ids.begin(), ids->ids.end());
        return !sent.empty() && count_requests(server, "POST", "/v1/sessions") > 0;
    }));
    EXPECT_EQ(sent, std::vector<std::string>{ended[0].id});
    EXPECT_EQ(count_requests(server, "POST", "/v1/sessions"), 1u);

    clock.set(clock.now() + std::chrono::seconds(30));
    tick(std::nullopt, ended);
    EXPECT_EQ(count_requests(server, "POST", "/v1/sessions"), 1u);
}

TEST(PostSessions, ANetworkFailureStopsTheRunAndA4xxCountsAsAnswered)
{
    fakes::FakeSocial server;
    for (int status : {409, 201}) server.script("POST", "/v1/sessions", session_reply(status));
    fakes::Reply dropped;
    dropped.status = 200;
    dropped.body = "{\"total_secs\":";
    dropped.declared_length = 200; // cut short: no usable answer
    dropped.times = 1;
    server.script("POST", "/v1/sessions", dropped);
    social::SocialClient client(server.url(), [] { return std::optional<std::string>("t"); });
    const auto sessions = three_sessions();
    const std::vector<std::string> answered = post_sessions(client, sessions);
    EXPECT_EQ(answered, (std::vector<std::string>{sessions[0].id, sessions[1].id}));
}

} // namespace
} // namespace hub::test
