/*
 * Checks how LAN beacons become a list of who is playing what. The first tests work on a plain
 * PresenceRecord: upsert_peer files a received beacon under peers or local_hosting, expire_peers
 * drops lapsed peers, and current_beacons builds what this machine announces. These functions take
 * the time as an argument, so the ten second limit is tested to the millisecond without sleeping.
 * The later tests use a PresenceState handle, seeding its record through with_record and then
 * asking the query methods. The last test fetches a user name from a fake GitLab, partly in the
 * background.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/counting_repaint.hpp"
#include "fakes/fake_gitlab.hpp"
#include "gitlab/client.hpp"
#include "helpers.hpp"
#include "presence/presence.hpp"

namespace {

using namespace std::chrono_literals;
using presence::Beacon;
using presence::Clock;
using presence::Endpoint;
using presence::PlayState;
using presence::PresenceRecord;

// The parse result is dereferenced unchecked, so pass a literal IP address. A host name such as
// box.local parses to an empty result.
Endpoint at(const char* ip, std::uint16_t port = 51234) { return *Endpoint::parse(ip, port); }

// A handle without LAN threads: nothing is sent or heard.
presence::PresenceState quiet_state(bool sharing = true)
{
    return presence::PresenceState::start(util::Repaint(), sharing, presence::LanOptions::off());
}

TEST(Presence, Freshness)
{
    const auto t = Clock::now();
    // The first argument is when something was seen, the second is now. An entry stays fresh while
    // its age is under ten seconds, so 9999 ms passes and exactly 10 s does not.
    EXPECT_TRUE(presence::is_fresh(t, t));
    EXPECT_TRUE(presence::is_fresh(t, t + 9999ms));
    EXPECT_FALSE(presence::is_fresh(t, t + 10s));
    // An entry seen one second in the future has a negative age and still counts as fresh.
    EXPECT_TRUE(presence::is_fresh(t + 1s, t));
}

TEST(Presence, Endpoints)
{
    EXPECT_EQ(at("192.168.1.7").to_string(), "192.168.1.7:51234");
    // IPv6 addresses are printed in brackets so that the port can be told from the address's own
    // colons. ip_text leaves the brackets off.
    EXPECT_EQ(at("::1", 9).to_string(), "[::1]:9");
    EXPECT_EQ(at("::1").ip_text(), "::1");
    EXPECT_TRUE(at("127.0.0.1").is_loopback());
    EXPECT_TRUE(at("127.9.9.9").is_loopback());
    EXPECT_TRUE(at("::1").is_loopback());
    EXPECT_FALSE(at("128.0.0.1").is_loopback());
    // Names are not resolved; text that is not an IP address gives no endpoint.
    EXPECT_FALSE(Endpoint::parse("box.local", 1));
    EXPECT_EQ(presence::broadcast_destination().to_string(), "255.255.255.255:47614");
}

TEST(Presence, UpsertPeerKeysAndChanges)
{
    PresenceRecord r;
    const auto t = Clock::now();
    const Beacon ann{.user = "Ann", .app = "sky", .host = "box"};

    // Without an id the sender's address is the key: one entry per (address, app).
    EXPECT_TRUE(presence::upsert_peer(r, ann, at("192.168.1.7"), t));
    // The sender's port is 1 here and 51234 above, but the port is not part of the key. The other
    // app is what makes this a second entry.
    EXPECT_TRUE(presence::upsert_peer(r, Beacon{.user = "Ann", .app = "sea"}, at("192.168.1.7", 1), t));
    ASSERT_EQ(r.peers.size(), 2u);
    EXPECT_TRUE(r.peers.contains({"192.168.1.7", "sky"}));
    EXPECT_TRUE(r.peers.contains({"192.168.1.7", "sea"}));

    // Only a new user, state or join is a change; the host and the time are updated anyway.
    Beacon renamed_host = ann;
    renamed_host.host = "laptop";
    EXPECT_FALSE(presence::upsert_peer(r, renamed_host, at("192.168.1.7"), t + 1s));
    EXPECT_EQ(r.peers.at({"192.168.1.7", "sky"}).host, "laptop");
    EXPECT_EQ(r.peers.at({"192.168.1.7", "sky"}).seen, t + 1s);
    Beacon hosting = renamed_host;
    hosting.state = PlayState::Hosting;
    // The state changes first and the join address afterwards, so that each is seen to count as a
    // change on its own.
    EXPECT_TRUE(presence::upsert_peer(r, hosting, at("192.168.1.7"), t + 1s));
    hosting.join = "10.0.0.1:1";
    EXPECT_TRUE(presence::upsert_peer(r, hosting, at("192.168.1.7"), t + 1s));

    // With an id, the id is the key, whatever address it comes from.
    Beacon with_id{.user = "Bo", .app = "sky", .id = "feedfacefeedface"};
    EXPECT_TRUE(presence::upsert_peer(r, with_id, at("192.168.1.8"), t));
    // The same id from .9 instead of .8 finds the existing entry, so no change is reported and no
    // second peer appears.
    EXPECT_FALSE(presence::upsert_peer(r, with_id, at("192.168.1.9"), t));
    EXPECT_TRUE(r.peers.contains({"feedfacefeedface", "sky"}));

    // A beacon without a user is dropped.
    EXPECT_FALSE(presence::upsert_peer(r, Beacon{.app = "sky"}, at("192.168.1.10"), t));
    // Two entries for Ann keyed by address and one for Bo keyed by id.
    EXPECT_EQ(r.peers.size(), 3u);
}

TEST(Presence, LoopbackBeaconsAreLocalHosting)
{
    PresenceRecord r;
    const auto t = Clock::now();
    // A loopback beacon that isn't hosting leaves no trace: it is neither a peer nor a local host.
    EXPECT_FALSE(presence::upsert_peer(r, Beacon{.user = "Ann", .app = "sky"}, at("127.0.0.1"), t));
    EXPECT_TRUE(r.local_hosting.empty());
    const Beacon host{.app = "sky", .state = PlayState::Hosting};
    EXPECT_TRUE(presence::upsert_peer(r, host, at("127.0.0.1"), t));
    // local_hosting is keyed by app alone, so ::1 refreshes the entry made from 127.0.0.1. The
    // time moves on, but that is no reported change.
    EXPECT_FALSE(presence::upsert_peer(r, host, at("::1"), t + 2s));
    EXPECT_EQ(r.local_hosting.at("sky").seen, t + 2s);
    EXPECT_EQ(r.local_hosting.at("sky").join, std::nullopt);
    EXPECT_TRUE(r.peers.empty());
}

TEST(Presence, PeerTableHolds256)
{
    PresenceRecord r;
    const auto t = Clock::now();
    // The address and app are the same for all 256 beacons, so the ids "0" to "255" alone keep
    // them apart.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(presence::upsert_peer(r, Beacon{.user = "u", .app = "sky", .id = std::to_string(i)}, at("10.0.0.2"), t));
    const Beacon late{.user = "u", .app = "sky", .id = "late"};
    // A full table refuses a new peer instead of pushing out an old one.
    EXPECT_FALSE(presence::upsert_peer(r, late, at("10.0.0.2"), t));
    EXPECT_EQ(r.peers.size(), 256u);
    // Known peers keep being refreshed while the table is full.
    EXPECT_FALSE(presence::upsert_peer(r, Beacon{.user = "u", .app = "sky", .id = "7"}, at("10.0.0.2"), t + 5s));
    // Everything but peer 7 lapses; then the new peer gets in.
    EXPECT_TRUE(presence::expire_peers(r, t + 10s));
    // Peer 7 was refreshed at t + 5s and is 5 s old now, while the other 255 have reached 10 s.
    EXPECT_EQ(r.peers.size(), 1u);
    // Nothing is left to remove, so the second call reports no change.
    EXPECT_FALSE(presence::expire_peers(r, t + 10s));
    EXPECT_TRUE(presence::upsert_peer(r, late, at("10.0.0.2"), t + 10s));
}

TEST(Presence, CurrentBeacons)
{
    PresenceRecord r;
    const auto t = Clock::now();
    EXPECT_TRUE(presence::current_beacons(r, "id", "Ann", "box", t).empty());
    // Each app has a count of running instances. Two of sky still give one beacon.
    r.running = {{"zed", 1}, {"sky", 2}};
    r.local_hosting["sky"] = {"10.0.0.1:7777", t - 3s};
    r.local_hosting["arc"] = {std::nullopt, t};        // hosted by a game the launcher did not start
    r.local_hosting["old"] = {"10.0.0.1:1", t - 10s}; // lapsed

    auto beacons = presence::current_beacons(r, "id", "Ann", "box", t);
    // The result is sorted by app and merges both maps: arc is only hosted, zed only runs, sky
    // does both, and the lapsed old is left out.
    const std::vector<Beacon> expected = {
        {.user = "Ann", .app = "arc", .state = PlayState::Hosting, .host = "box", .id = "id"},
        {.user = "Ann", .app = "sky", .state = PlayState::Hosting, .join = "10.0.0.1:7777", .host = "box", .id = "id"},
        {.user = "Ann", .app = "zed", .host = "box", .id = "id"},
    };
    EXPECT_EQ(beacons, expected);

    // A running app whose hosting entry lapsed is announced as playing.
    r.local_hosting["zed"] = {"10.0.0.1:2", t - 10s};
    beacons = presence::current_beacons(r, "id", "Ann", "box", t);
    // zed sorts last, so back() is its beacon. The lapsed entry's join address must not be
    // announced either.
    EXPECT_EQ(beacons.back().state, PlayState::Playing);
    EXPECT_EQ(beacons.back().join, std::nullopt);
}

TEST(Presence, Queries)
{
    auto state = quiet_state();
    const auto t = Clock::now();
    EXPECT_FALSE(state.any_running());
    EXPECT_EQ(state.latest_running(), std::nullopt);
    EXPECT_EQ(state.running_processes(), std::nullopt);
    EXPECT_EQ(state.local_activity(), std::nullopt);

    state.with_record([&](PresenceRecord& r) {
        r.running = {{"sky", 1}, {"sea", 1}};
        // Process 2 is the newest and is marked as stopping, while process 0 keeps sky running.
        // This lets one app be running and stopping at once.
        r.processes[0] = {"sky", std::nullopt, 100, false};
        r.processes[1] = {"sea", "/Apps/Sea.app", 101, false};
        r.processes[2] = {"sky", std::nullopt, 102, true};
        r.local_hosting["sea"] = {"10.0.0.1:7", t};
        r.local_hosting["gone"] = {"10.0.0.1:8", t - 10s};
        r.peers[{"b", "sky"}] = {"Bo", "h2", std::nullopt, t, PlayState::Playing};
        r.peers[{"a", "sky"}] = {"Bo", "h1", std::nullopt, t, PlayState::Playing};
        // By user name Cy would come after both Bo entries, so first place in the rows below can
        // only come from hosting.
        r.peers[{"c", "sky"}] = {"Cy", "h0", "x", t, PlayState::Hosting};
        r.peers[{"d", "sea"}] = {"Al", "h0", std::nullopt, t, PlayState::Playing};
    });
    EXPECT_TRUE(state.any_running());
    EXPECT_TRUE(state.is_running("sky"));
    EXPECT_FALSE(state.is_running("arc"));
    EXPECT_TRUE(state.is_stopping("sky"));
    EXPECT_FALSE(state.is_stopping("sea"));
    // The newest process marked stopping is skipped.
    EXPECT_EQ(state.latest_running(), (presence::RunningGame{"sea", "/Apps/Sea.app", 101}));
    EXPECT_EQ(state.running_processes(), (presence::RunningGame{"sky", std::nullopt, 100})) << "the first live one";
    EXPECT_EQ(state.local_join("sea"), "10.0.0.1:7");
    // The entry was 10 s old when it was stored, so its address is no longer offered.
    EXPECT_EQ(state.local_join("gone"), std::nullopt);
    EXPECT_EQ(state.local_activity(), (presence::LocalActivity{"sea", "10.0.0.1:7", PlayState::Hosting}));
    // The three LAN peers are counted; the local sky processes are not.
    EXPECT_EQ(state.players_on("sky"), 3u);
    EXPECT_EQ(state.players_on("arc"), 0u);

    auto rows = state.lan_lobbies("sky");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].user, "Cy"); // hosting first
    EXPECT_EQ(rows[1].host, "h1"); // then by user, then by host
    EXPECT_EQ(rows[2].host, "h2");

    state.with_record([](PresenceRecord& r) { r.local_hosting.clear(); });
    // With no hosting entry left, the activity falls back to Playing without a join address.
    EXPECT_EQ(state.local_activity(), (presence::LocalActivity{"sea", std::nullopt, PlayState::Playing}));
}

TEST(Presence, TakeAllSessionsClosesOpenOnesInStartOrder)
{
    auto state = quiet_state();
    const auto now = Clock::now();
    state.with_record([&](PresenceRecord& r) {
        r.finished = {{"done", 10, 20}};
        // The slots are in the opposite order to the start times, 100 before 50, so the result has
        // to be sorted by start.
        r.open_sessions[0] = {"late", 100, now - 30s};
        r.open_sessions[1] = {"early", 50, now - 5s};
    });
    auto all = state.take_all_sessions();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (presence::FinishedSession{"done", 10, 20}));
    EXPECT_EQ(all[1].app, "early");
    // The end is the start plus the time elapsed: 50 + 5 = 55 here and 100 + 30 = 130 below. The
    // call reads the clock later than this test did, so more is allowed.
    EXPECT_GE(all[1].ended_at, 55);
    EXPECT_EQ(all[2].app, "late");
    EXPECT_GE(all[2].ended_at, 130);
    EXPECT_TRUE(state.take_all_sessions().empty());
    EXPECT_TRUE(state.take_finished().empty());
}

TEST(Presence, SessionEndSaturates)
{
    const auto now = Clock::now();
    // One below the maximum plus 5 seconds would overflow, so the end stops at INT64_MAX.
    EXPECT_EQ(presence::session_end({"a", INT64_MAX - 1, now - 5s}, now), INT64_MAX);
    // A session opened after now has lasted no time: the end equals the start and never comes
    // before it.
    EXPECT_EQ(presence::session_end({"a", 7, now + 5s}, now), 7);
}

TEST(Presence, HearDropsOwnBeaconsAndLapsedPeers)
{
    auto state = quiet_state();
    const auto t = Clock::now();
    const std::string own = state.with_record([](const PresenceRecord& r) { return r.instance_id; });
    ASSERT_EQ(own.size(), 16u);
    // A broadcast can come back to its sender. Matching the instance id keeps the user off their
    // own list of players.
    EXPECT_FALSE(state.hear(Beacon{.user = "Me", .app = "sky", .id = own}.write(), at("10.0.0.1"), t));
    EXPECT_TRUE(state.hear(Beacon{.user = "Bo", .app = "sky", .id = "other"}.write(), at("10.0.0.1"), t));
    EXPECT_FALSE(state.hear(std::string("{garbage"), at("10.0.0.1"), t));
    // Without a packet, hear only lets old peers lapse. Bo was heard at t, so 9 s changes nothing
    // and 10 s removes him.
    EXPECT_FALSE(state.hear(std::nullopt, Endpoint(), t + 9s));
    EXPECT_TRUE(state.hear(std::nullopt, Endpoint(), t + 10s));
    EXPECT_EQ(state.players_on("sky"), 0u);
}

TEST(Presence, SharingSwitch)
{
    auto state = quiet_state(false);
    EXPECT_FALSE(state.is_sharing());
    state.set_sharing(true);
    EXPECT_TRUE(state.is_sharing());
}

// The GitLab name replaces the announced name when it is clean; anything else leaves it.
TEST(Presence, FetchUserName)
{
    fakes::FakeGitlab fake;
    fake.require_token("T");
    gitlab::GitlabClient client(fake.url(), gitlab::fixed_token("T"));
    auto state = quiet_state();
    auto user_name = [&] { return state.with_record([](const PresenceRecord& r) { return r.user_name; }); };
    state.with_record([](PresenceRecord& r) { r.user_name = "machine"; });

    fake.set_user({{"id", 1}, {"username", "mae"}, {"name", "  Mae Maintainer "}});
    state.fetch_user_name(client);
    // fetch_user_name finishes in the background, so the name is polled for. The surrounding
    // spaces are trimmed before it is stored.
    ASSERT_TRUE(presence_test::wait_until([&] { return user_name() == "Mae Maintainer"; }));

    fake.set_user({{"id", 1}, {"username", "mae"}, {"name", std::string(65, 'm')}});
    // This call does its work before returning. That matters here, because an unchanged name would
    // prove nothing while a fetch was still under way.
    presence::store_user_name(state, client);
    EXPECT_EQ(user_name(), "Mae Maintainer");
    // A control character rejects the whole name, just as 65 letters did; it is not cut out.
    fake.set_user({{"id", 1}, {"username", "mae"}, {"name", "Bad\aName"}});
    presence::store_user_name(state, client);
    EXPECT_EQ(user_name(), "Mae Maintainer");
}

} // namespace
