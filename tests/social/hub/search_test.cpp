// The people search through the tick's pause: one request per pause, answers stored only when
// no later search has answered, a failure ends the wait.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "refresh_fixture.hpp"

namespace hub::test {
namespace {

// Answered once; with `hold`, only after the test releases it.
fakes::Reply users(std::vector<std::pair<int, std::string>> people, std::shared_ptr<const fakes::Hold> hold = {})
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, name] : people)
        list.push_back({{"id", id}, {"username", name}, {"display_name", name}});
    fakes::Reply reply;
    reply.body = nlohmann::json{{"users", list}}.dump();
    reply.hold = std::move(hold);
    reply.times = 1;
    return reply;
}

struct Search : HubFixture {
    // Types `text`, lets the pause pass, and returns the tick's wake-up while the pause ran.
    Clock::time_point type_and_pause(const std::string& text)
    {
        asked = text;
        hub->search(text);
        const Clock::time_point wake = hub->tick(clock.now(), std::nullopt, {});
        clock.set(clock.now() + std::chrono::milliseconds(350));
        hub->tick(clock.now(), std::nullopt, {});
        return wake;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        if (auto found = hub->search_results(asked))
            for (const auto& u : *found) out.push_back(u.display_name);
        return out;
    }
    std::string asked;
};

TEST_F(Search, AnOlderAnswerNeverOverwritesANewerOne)
{
    tick(); // the first refresh, out of the way
    const auto older_held = std::make_shared<fakes::Hold>();
    server.script("GET", "/v1/users", users({{1, "Ann"}}, older_held));
    server.script("GET", "/v1/users", users({{2, "Anna"}}));
    const Clock::time_point before = clock.now();
    EXPECT_EQ(type_and_pause("an"), before + std::chrono::milliseconds(350));
    ASSERT_TRUE(server.wait_for_request("GET", "/v1/users"));
    type_and_pause("  anna ");
    ASSERT_TRUE(eventually([&] { return names() == std::vector<std::string>{"Anna"}; }));
    // The slow answer for "an" arrives afterwards and is dropped.
    older_held->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(state().search->first, "anna");
    EXPECT_EQ(names(), std::vector<std::string>{"Anna"});

    std::vector<std::string> queries;
    for (const auto& r : server.requests())
        if (r.path == "/v1/users") queries.push_back(r.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"q=an", "q=anna"}));
}

TEST_F(Search, AFailedSearchEndsTheWaitAndKeepsEarlierResults)
{
    tick();
    server.script("GET", "/v1/users", users({{1, "Bram"}}));
    type_and_pause("bram");
    ASSERT_TRUE(eventually([&] { return names() == std::vector<std::string>{"Bram"}; }));

    fakes::Reply down;
    down.status = 503;
    down.times = 1;
    server.script("GET", "/v1/users", down);
    type_and_pause("ilse");
    ASSERT_TRUE(eventually([&] { return hub->search_error("ilse").has_value(); }));
    EXPECT_EQ(hub->search_results("ilse"), std::vector<social::UserSummary>{});
    // Back to the earlier text: its results are still there.
    asked = "bram";
    EXPECT_EQ(names(), std::vector<std::string>{"Bram"});
    EXPECT_FALSE(hub->search_error("bram"));
}

TEST_F(Search, BlanksSendNothing)
{
    tick();
    server.clear_log();
    type_and_pause("   ");
    clock.set(clock.now() + std::chrono::seconds(1));
    hub->tick(clock.now(), std::nullopt, {});
    EXPECT_FALSE(server.wait_for_request("GET", "/v1/users", std::chrono::milliseconds(200)));
}

} // namespace
} // namespace hub::test
