// The fake social server's sample world read with the launcher's own record readers, over real
// HTTP through the social client: the sample cannot drift from what the launcher reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "fakes/fake_social.hpp"
#include "json/json.hpp"
#include "social/bodies.hpp"
#include "social/client.hpp"
#include "social/party.hpp"
#include "social/people.hpp"

namespace {

using social::SocialClient;

// The macro has to be defined when this is compiled. The test reads the files here directly, and
// the fake loads the same directory, so both sides see the same sample.
const std::filesystem::path sample_dir = OVRA_FAKE_SOCIAL_SAMPLE_DIR;

// Reads in binary so that the bytes reach the JSON reader unchanged. A file that cannot be opened
// gives an empty string, not an error here, so the failure shows up in the read that follows.
std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One entry of the sample's routes.json.
struct Route {
    std::string method;
    std::string path;
    // Kept sorted by key, so the query string built from it has the same order on each run.
    std::map<std::string, std::string> query;
    // The key into readers_by_record(), which picks the reader for the body.
    std::string record;
    std::string file; // "": the route answers without a body
    std::optional<int> status;
};

// Method, path and record must be present in an entry; the other fields may be left out. The
// reader is built on the first call and lives until the program ends, so the reference stays
// valid.
const json::Record<Route>& route_reader()
{
    static const json::Record<Route> reader{"struct Route", {
        json::required("method", &Route::method),
        json::required("path", &Route::path),
        json::defaulted("query", &Route::query),
        json::required("record", &Route::record),
        json::defaulted("file", &Route::file),
        json::optional_defaulted("status", &Route::status),
    }};
    return reader;
}

// Reads a body as the named record: "" when it reads, else the reader's failure.
using Check = std::function<std::string(std::string_view)>;

// Wraps a typed reader so that readers of different records fit in one map. The lambda keeps a
// reference to the reader, so pass one that outlives the returned Check; a temporary would dangle.
template <class R>
Check as(const R& reader)
{
    return [&reader](std::string_view body) -> std::string {
        auto record = json::read(body, reader);
        return record ? "" : record.error().to_string();
    };
}

// The keys must match the "record" names in routes.json letter for letter. The sample test skips a
// name that is not here, so a new people or party record needs a line in this map to be checked.
const std::map<std::string, Check>& readers_by_record()
{
    static const std::map<std::string, Check> readers{
        {"Profile", as(social::profile_reader())},
        {"Friends", as(social::friends_reader())},
        {"FriendshipReply", as(social::friendship_reply_reader())},
        {"UsersReply", as(social::users_reply_reader())},
        {"PartyReply", as(social::party_reply_reader())},
        {"InviteReply", as(social::invite_reply_reader())},
        {"HeartbeatReply", as(social::heartbeat_reply_reader())},
        {"SessionReply", as(social::session_reply_reader())},
        {"LobbyList", as(social::lobby_list_reader())},
    };
    return readers;
}

// Finds the method by comparing with net::method_name, so the spelling is kept in one place. The
// match is exact, and an unknown name gives nullopt, which the caller turns into a test failure.
std::optional<net::Method> method_of(std::string_view name)
{
    for (auto m : {net::Method::Get, net::Method::Post, net::Method::Put, net::Method::Delete, net::Method::Patch}) {
        if (net::method_name(m) == name) return m;
    }
    return std::nullopt;
}

TEST(SampleWorld, EveryPeopleAndPartyReplyReadsAsItsRecord)
{
    // The list of routes is read from disk as well, so a malformed entry stops the test before any
    // request is made.
    const auto routes = json::read(file_text(sample_dir / "routes.json"), json::list(route_reader()));
    ASSERT_TRUE(routes) << routes.error().to_string();
    fakes::FakeSocial fake;
    fake.load_sample(sample_dir);
    SocialClient client(fake.url(), [] { return std::optional<std::string>("demo-token"); });

    // Counts the routes that were really checked. If the record names in the sample and the map
    // drifted apart, the loop would skip them and pass; the minimum at the end catches that.
    std::size_t checked = 0;
    for (const auto& route : *routes) {
        const auto reader = readers_by_record().find(route.record);
        if (reader == readers_by_record().end()) continue; // a record of another family
        ++checked;
        EXPECT_EQ(reader->second(file_text(sample_dir / route.file)), "") << route.file << " as " << route.record;

        // The same over the wire: the fake serves it and the client reads it.
        std::string path = route.path;
        // The first parameter follows '?', later ones '&': {app: pixel-forge, limit: 20} on
        // /v1/lobbies gives /v1/lobbies?app=pixel-forge&limit=20. Keys and values are added as
        // they stand, so the sample must use ones that need no escaping.
        char separator = '?';
        for (const auto& [key, value] : route.query) {
            path += separator + key + "=" + value;
            separator = '&';
        }
        const auto method = method_of(route.method);
        ASSERT_TRUE(method) << route.method;
        std::optional<json::Value> body;
        // A POST goes out with an empty object as its body; the other methods send none.
        if (*method == net::Method::Post) body = json::Value(json::Value::Object{});
        auto reply = client.send(SocialClient::Line::Main, *method, path, body);
        ASSERT_TRUE(reply) << path << ": " << reply.error().debug_text();
        auto text = social::read_reply_body(*reply);
        ASSERT_TRUE(text) << path;
        EXPECT_EQ(reader->second(*text), "") << path << " as " << route.record;
    }
    EXPECT_GE(checked, 5u);
}

TEST(SampleWorld, FriendsAndPartyAsTheLauncherSeesThem)
{
    fakes::FakeSocial fake;
    fake.load_sample(sample_dir);
    SocialClient client(fake.url(), [] { return std::optional<std::string>("demo-token"); });

    auto friends = client.request_json(net::Method::Get, "/v1/friends", std::nullopt, social::friends_reader());
    ASSERT_TRUE(friends) << friends.error().debug_text();
    // The friends are picked by their place in the sample, up to index 3, so the count must hold
    // before they are touched. Reordering them in the sample breaks the checks below.
    ASSERT_GE(friends->friends.size(), 4u);
    const auto& juno = friends->friends[0];
    // Both optionals are checked first, because the next lines go through them without asking
    // again.
    ASSERT_TRUE(juno.presence.activity && juno.presence.activity->lobby);
    EXPECT_EQ(juno.presence.activity->lobby->state, social::LobbyState::InGame);
    EXPECT_EQ(juno.presence.activity->join_target(), std::nullopt); // in game: not joinable
    const auto& bram = friends->friends[1];
    ASSERT_TRUE(bram.presence.activity);
    EXPECT_EQ(bram.presence.activity->state, social::PlayState::Hosting);
    // For a host the join target is the activity's own join value, in contrast to the friend above
    // who is already in a game.
    EXPECT_EQ(bram.presence.activity->join_target(), bram.presence.activity->join);
    EXPECT_FALSE(friends->friends[3].presence.online);

    auto me = client.request_json(net::Method::Get, "/v1/me", std::nullopt, social::profile_reader());
    ASSERT_TRUE(me) << me.error().debug_text();
    EXPECT_EQ(me->user.id, 42);
    EXPECT_EQ(me->friendship, social::Relation::Self);

    auto party = client.request_json(net::Method::Get, "/v1/party", std::nullopt, social::party_reply_reader());
    // Two things can go wrong: the request fails, or it succeeds with no party in it. The message
    // tells them apart and asks for the error only in the first case.
    ASSERT_TRUE(party && party->party) << (party ? "no party" : party.error().debug_text());
    EXPECT_EQ(party->party->leader, me->user.id);

    auto lobbies = client.request_json(net::Method::Get, "/v1/lobbies?app=pixel-forge&limit=20", std::nullopt,
                                       social::lobby_list_reader());
    ASSERT_TRUE(lobbies) << lobbies.error().debug_text();
    bool unknown_state = false;
    // A state the launcher does not know must read as Other and not fail the list, or one new
    // state on the server would hide the other lobbies.
    for (const auto& lobby : lobbies->lobbies) unknown_state = unknown_state || lobby.state == social::LobbyState::Other;
    EXPECT_TRUE(unknown_state) << "the sample keeps one lobby in a state the launcher does not know";

    auto heartbeat = client.request_json(net::Method::Post, "/v1/heartbeat", social::heartbeat_body(std::nullopt),
                                         social::heartbeat_reply_reader());
    ASSERT_TRUE(heartbeat) << heartbeat.error().debug_text();
    // Having no activity is sent as an explicit null, not left out. This looks at the last request
    // the fake received, so no other request may come between the heartbeat and this line.
    EXPECT_EQ(fake.requests().back().body, R"({"activity":null})");
}

} // namespace
