/*
 * Exercises local network presence over real UDP sockets, on loopback and in one test on a private
 * network. Listener tests start a PresenceState on a free port, send it beacons and wait until
 * they show up in its record. Announcer tests aim it at a Catcher and read what arrives. Name
 * lookups run small scripts that the tests put in a temporary folder on PATH. The state works in
 * the background, so results are polled for with a time limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "support/counting_repaint.hpp"
#include "support/host.hpp"
#include "helpers.hpp"
#include "presence/games.hpp"
#include "presence/lan.hpp"
#include "presence/names.hpp"
#include "presence/udp.hpp"

namespace {

using namespace std::chrono_literals;
using presence::Beacon;
using presence::Endpoint;
using presence::PlayState;
using presence::PresenceRecord;
using presence_test::wait_until;
using presence_test::write_script;


// A loopback socket the announcer is aimed at, reading what it sends.
struct Catcher {
    // Has to be declared before address, whose initializer reads this socket's port. Port 0 lets
    // the system pick a free one, and the 50 ms time-out lets next() look at its deadline
    // regularly.
    presence::UdpSocket socket = *presence::listen_socket(0, 50ms);
    Endpoint address = *Endpoint::parse("127.0.0.1", socket.local_port());

    // The next beacon received within `limit`, skipping datagrams that are not beacons.
    std::optional<Beacon> next(std::chrono::milliseconds limit = 5000ms)
    {
        // One deadline for the whole call, so a stream of other datagrams can't prolong it. The
        // last receive may overrun it by its own 50 ms.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::array<char, 2048> buffer{};
        while (std::chrono::steady_clock::now() < deadline) {
            auto got = socket.receive(buffer);
            if (!got) continue;
            // Only the received bytes are parsed: behind them the buffer may still hold the end of
            // an earlier, longer datagram.
            if (auto beacon = presence::beacon_from_datagram(std::string_view(buffer.data(), got->size))) return beacon;
        }
        return std::nullopt;
    }
};

// A port nothing listens on right now.
std::uint16_t free_port() { return presence::listen_socket(0)->local_port(); }

TEST(Lan, SocketsOnLoopback)
{
    auto a = presence::listen_socket(0, 50ms);
    ASSERT_TRUE(a) << a.error().to_string();
    const auto port = a->local_port();
    ASSERT_NE(port, 0);
    // Port reuse: a second socket binds the same port.
    auto b = presence::listen_socket(port, 50ms);
    ASSERT_TRUE(b) << b.error().to_string();

    auto sender = presence::broadcast_socket();
    ASSERT_TRUE(sender);
    // Longer than the receive buffer, to show what happens to an oversized datagram.
    const std::string big(2000, 'x');
    ASSERT_TRUE(sender->send_to(big, *Endpoint::parse("127.0.0.1", port)));
    std::array<char, presence::receive_buffer_bytes> buffer{};
    std::optional<presence::UdpSocket::Datagram> got;
    // With two sockets on one port the system decides which of them gets the datagram, so both are
    // asked. The || stops at the first one that has it, which keeps got from being overwritten.
    ASSERT_TRUE(wait_until([&] { return (got = a->receive(buffer)) || (got = b->receive(buffer)); }, 3000ms));
    EXPECT_EQ(got->size, 1025u); // cut to the buffer, so the size check refuses it
    EXPECT_TRUE(got->from.is_loopback());
    // The datagram carries the port it was sent from, not the shared port it was sent to.
    EXPECT_EQ(got->from.port(), sender->local_port());
    // Nothing waiting: the time-out gives none.
    EXPECT_FALSE(a->receive(buffer) && b->receive(buffer));
}

TEST(Lan, ListenerKeepsLocalHostingAndDropsItsOwnBeacons)
{
    // The test has to know the port before the state starts, because it sends to that port itself.
    const auto port = free_port();
    // Starts from the off options and sets only the listening side, so what the record gains comes
    // from the datagrams sent below.
    auto options = presence::LanOptions::off();
    options.listen_port = port;
    options.receive_timeout = 50ms;
    test::CountingRepaint gui;
    auto state = presence::PresenceState::start(gui, true, options);
    // The id this state was given at its start. A beacon that carries it is sent further down and
    // must be ignored.
    const std::string own = state.with_record([](const PresenceRecord& r) { return r.instance_id; });

    auto game = presence::broadcast_socket();
    ASSERT_TRUE(game);
    const auto listener = *Endpoint::parse("127.0.0.1", port);
    // Counted before the first beacon goes out, so the comparison below covers the repaint that a
    // stored beacon asks for.
    const auto repaints = gui.repaint_requests();
    // The listener may not be bound yet: repeat until it hears the game.
    ASSERT_TRUE(wait_until([&] {
        (void)game->send_to(Beacon{.app = "sky", .state = PlayState::Hosting, .join = "10.0.0.1:7777"}.write(), listener);
        // Sending the same beacon again does no harm, since hosting is kept by app and a repeat
        // lands on the same entry.
        return state.local_join("sky").has_value();
    }));
    EXPECT_EQ(state.local_join("sky"), "10.0.0.1:7777");
    EXPECT_GT(gui.repaint_requests(), repaints);

    // Loopback playing beacons, oversized ones and our own are all dropped.
    (void)game->send_to(Beacon{.user = "Ann", .app = "sea"}.write(), listener);
    (void)game->send_to(std::string(2000, ' '), listener);
    (void)game->send_to(Beacon{.app = "own", .state = PlayState::Hosting, .id = own}.write(), listener);
    (void)game->send_to(Beacon{.app = "last", .state = PlayState::Hosting}.write(), listener);
    // One sender's datagrams arrive in order: once the last is stored, the others were heard.
    ASSERT_TRUE(wait_until([&] { return state.with_record([](const PresenceRecord& r) { return r.local_hosting.contains("last"); }); }));
    // "sea" was only playing and "own" carried this state's id. No peers are expected either: a
    // hosting beacon from loopback goes to local_hosting, not to the peers of the network.
    state.with_record([](const PresenceRecord& r) {
        EXPECT_FALSE(r.local_hosting.contains("sea"));
        EXPECT_FALSE(r.local_hosting.contains("own"));
        EXPECT_TRUE(r.peers.empty());
    });
}

TEST(Lan, AnnouncerSendsOnLaunchAndStopsWhenSharingIsOff)
{
    test::TempDir dir;
    // The bin folder comes first, so its scripts win over the system's id and hostname. The system
    // folders stay on PATH for the sleep in the game script.
    test::ScopedEnv path{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"};
    // A failing id makes the user name fall back to USER, which is trimmed from "  ann  " to
    // "ann".
    write_script(dir / "bin" / "id", "exit 1\n");
    write_script(dir / "bin" / "hostname", "echo box.local\n");
    test::ScopedEnv user{"USER", "  ann  "};
    // Runs until the file named by its first argument exists, so the test decides when the game
    // ends.
    write_script(dir / "game", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");

    Catcher catcher;
    auto options = presence::LanOptions::off();
    options.announce_to = catcher.address;
    options.announce_period = 100ms;
    auto state = presence::PresenceState::start(util::Repaint(), true, options);
    const std::string own = state.with_record([](const PresenceRecord& r) { return r.instance_id; });
    // The host name is filled in after the start. Without this wait the first beacon could go out
    // with an empty host and fail the comparison below.
    ASSERT_TRUE(wait_until([&] { return state.with_record([](const PresenceRecord& r) { return !r.host_name.empty(); }); }));

    // The launch wakes the announcer.
    ASSERT_TRUE(launcher::launch_game(state, "sky", launcher::LaunchSpec{dir / "game", {(dir / "go").string()}, {}, {}}));
    auto beacon = catcher.next();
    ASSERT_TRUE(beacon);
    // Compares the whole beacon, so the fields left out here, such as the join, must have their
    // default values. The host was cut from box.local to box.
    EXPECT_EQ(*beacon, (Beacon{.user = "ann", .app = "sky", .host = "box", .id = own}));

    // A game on this machine hosting: announced with its join.
    state.with_record([](PresenceRecord& r) { r.local_hosting["sky"] = {"10.0.0.1:7777", presence::Clock::now()}; });
    // Beacons sent before the record changed may still be waiting in the socket, so this reads on
    // until one says Hosting.
    ASSERT_TRUE(wait_until([&] {
        auto b = catcher.next(500ms);
        return b && b->state == PlayState::Hosting && b->join == "10.0.0.1:7777";
    }));

    state.set_sharing(false);
    // Each call waits 250 ms, more than two announce periods of 100 ms, so the loop ends only when
    // the announcer has gone quiet.
    while (catcher.next(250ms)) {
    } // what was on its way
    // Four more periods without a beacon, while the game is still running: the switched-off
    // sharing is the reason for the silence.
    EXPECT_FALSE(catcher.next(400ms));
    // Creates the file the game script waits for. The state must notice the exit before the test
    // ends and the temporary folder goes away.
    test::write_text(dir / "go", "");
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
}

TEST(Lan, AnnouncerKeepsTheGitlabName)
{
    test::TempDir dir;
    // This bin folder is never created, so no lookup finds a program to run.
    test::ScopedEnv path{"PATH", (dir / "bin").string()};
    // A name that must lose: the one already in the record takes precedence over the machine's.
    test::ScopedEnv user{"USER", "machine"};
    Catcher catcher;
    auto options = presence::LanOptions::off();
    // The options stay off, so the state has no announcer aimed at the catcher. The test starts
    // one by hand below, after the record has been filled in.
    auto state = presence::PresenceState::start(util::Repaint(), true, options);
    state.with_record([](PresenceRecord& r) {
        r.user_name = "GitLab Name";
        // Counts as a running game without starting one; with none running, nothing would be
        // announced.
        r.running["sky"] = 1;
    });
    // Detached because the test has no way to join it. std::thread copies its arguments, so the
    // announcer holds its own state and address objects.
    std::thread(presence::run_announcer, state, presence::WakeUp(), catcher.address).detach();
    auto beacon = catcher.next();
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->user, "GitLab Name");
    EXPECT_EQ(beacon->host, ""); // neither scutil nor hostname on PATH
}

TEST(Lan, NothingIsSentWithoutAGame)
{
    Catcher catcher;
    auto options = presence::LanOptions::off();
    options.announce_to = catcher.address;
    options.announce_period = 50ms;
    auto state = presence::PresenceState::start(util::Repaint(), true, options);
    // 300 ms spans six announce periods, enough for a wrongly sent beacon to show up.
    EXPECT_FALSE(catcher.next(300ms));
}

TEST(Lan, InstanceIdsDiffer)
{
    const auto a = presence::instance_id(), b = presence::instance_id();
    EXPECT_EQ(a.size(), 16u);
    // No position found means that each character is a lower case hex digit.
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A listener drops beacons that carry its own id, so two launchers with equal ids would not
    // see each other.
    EXPECT_NE(a, b);
}

TEST(Lan, UserAndHostNames)
{
    test::TempDir dir;
    test::ScopedEnv path{"PATH", (dir / "bin").string()};
    // No value removes the variable for this scope, which is not the same as setting it to an
    // empty text.
    test::ScopedEnv user{"USER", std::nullopt};
    test::ScopedEnv username{"USERNAME", std::nullopt};
    // The folder exists but is empty at first, so the first checks see the fallbacks. Scripts are
    // added step by step, using only what the shell has built in, because PATH leads nowhere else.
    std::filesystem::create_directories(dir / "bin");

    EXPECT_EQ(presence::local_user_name(), "Someone");
    EXPECT_EQ(presence::host_name(), "");
    {
        // Both variables of this block are put back at its end, so the id checks below start again
        // without USER and USERNAME.
        test::ScopedEnv u{"USERNAME", "win"};
        EXPECT_EQ(presence::local_user_name(), "win");
        test::ScopedEnv empty{"USER", ""};
        EXPECT_EQ(presence::local_user_name(), "Someone"); // USER exists, so USERNAME is not asked
    }
    // Answers only to -F, so the name is found only if id is asked for the full name. The spaces
    // and line end around it are trimmed.
    write_script(dir / "bin" / "id", "[ \"$1\" = -F ] && printf '  Ann Smith \\n'\n");
    EXPECT_EQ(presence::local_user_name(), "Ann Smith");
    // Prints 65 zeros. A name that long is not cut but dropped, and the fallback is used.
    write_script(dir / "bin" / "id", "printf '%065d' 0\n");
    EXPECT_EQ(presence::local_user_name(), "Someone");

    struct Case {
        std::string printed;
        std::string host;
    };
    // Repeated .local endings all go, other endings such as .lan stay. 64 characters are still
    // accepted, while 65 give an empty name and not a shortened one.
    const Case hosts[] = {
        {"box.local", "box"},
        {"box.local.local\n", "box"},
        {"  box.lan  ", "box.lan"},
        {std::string(65, 'h'), ""},
        {std::string(64, 'h'), std::string(64, 'h')},
    };
    for (const auto& c : hosts) {
        write_script(dir / "bin" / "hostname", "printf '%s' '" + c.printed + "'\n");
        EXPECT_EQ(presence::host_name(), c.host) << c.printed;
    }
    // The hostname script from the last row still answers with 64 letters, so "mac" shows that
    // scutil is preferred when it is there.
    write_script(dir / "bin" / "scutil", "[ \"$1 $2\" = '--get LocalHostName' ] && echo mac\n");
    EXPECT_EQ(presence::host_name(), "mac");
}

TEST(Lan, CommandOutput)
{
    test::TempDir dir;
    test::ScopedEnv path{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"};
    test::ScopedEnv secret{"GITLAB_TOKEN", "glpat-secret"};
    // Prints the token if the command inherited it and "clean" otherwise, so the expected "clean
    // hi" shows that the variable is removed and the output trimmed.
    write_script(dir / "bin" / "says", "echo \"  ${GITLAB_TOKEN:-clean} $1 \"\n");
    // Success without output counts as no answer, the same as a failure.
    write_script(dir / "bin" / "quiet", "exit 0\n");
    // Output is worth nothing when the exit status isn't zero: "out" is dropped.
    write_script(dir / "bin" / "fails", "echo out; exit 2\n");
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8. It comes back as the replacement
    // character, so the result is valid text.
    write_script(dir / "bin" / "bytes", "printf 'a\\377b'\n");
    EXPECT_EQ(presence::command_output("says", {"hi"}), "clean hi");
    EXPECT_EQ(presence::command_output("quiet", {}), std::nullopt);
    EXPECT_EQ(presence::command_output("fails", {}), std::nullopt);
    EXPECT_EQ(presence::command_output("missing-program", {}), std::nullopt);
    EXPECT_EQ(presence::command_output("bytes", {}), "a\uFFFDb");
}

// A launcher on another machine of the test network: its beacons arrive from 10.213.0.1.
TEST(Lan, PeersFromTheNetwork)
{
    if (!test::in_test_network()) GTEST_SKIP() << "needs the private test network (OVRA_TEST_NETNS=1)";
    const auto port = free_port();
    auto options = presence::LanOptions::off();
    options.listen_port = port;
    options.receive_timeout = 50ms;
    auto state = presence::PresenceState::start(util::Repaint(), true, options);

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    presence::UdpSocket peer(fd);
    const auto from = *Endpoint::parse("10.213.0.1", 0);
    // Binding to this address makes the beacons arrive from a machine address and not from
    // loopback, which is what makes the listener treat them as peers. Port 0 leaves the choice of
    // port to the system.
    ASSERT_EQ(::bind(peer.fd(), from.raw(), from.raw_len()), 0);
    const auto to = *Endpoint::parse("10.213.0.2", port);
    ASSERT_TRUE(wait_until([&] {
        (void)peer.send_to(Beacon{.user = "Bo", .app = "sky", .host = "far"}.write(), to);
        (void)peer.send_to(Beacon{.user = "Cy", .app = "sky", .state = PlayState::Hosting, .join = "x", .id = "c1"}.write(), to);
        // Both beacons are sent again on each round until the listener hears them. The count still
        // stops at 2, because a repeat replaces its earlier entry.
        return state.players_on("sky") == 2;
    }));
    auto rows = state.lan_lobbies("sky");
    ASSERT_EQ(rows.size(), 2u);
    // Cy is hosting and is listed before Bo, although Bo's beacon is sent first.
    EXPECT_EQ(rows[0].user, "Cy");
    EXPECT_EQ(rows[1].host, "far");
    // Bo's beacon has no id, so its entry is kept under the sender's address together with the
    // app.
    state.with_record([](const PresenceRecord& r) { EXPECT_TRUE(r.peers.contains({"10.213.0.1", "sky"})); });
}

} // namespace
