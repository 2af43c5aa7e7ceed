/*
 * Checks the `announce` and `listen` commands, first through the functions that parse arguments
 * and build the bytes, then by running the launcher itself. There a test starts `listen` in the
 * background, waits for its first line, and only then sends datagrams, by hand or through a
 * running `announce`. Other tests may use the same network, so a test finds its own lines by
 * sender port or by an app id made from the process id.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "helpers.hpp"
#include "presence/commands.hpp"
#include "presence/beacon.hpp"
#include "support/host.hpp"

namespace {

using namespace std::chrono_literals;
using presence::AnnounceArgs;
using presence_test::Background;

const std::string usage = "usage: ovra-launcher announce <app-id> [--host <join>] [--user <name>]";


// When `--host` is given twice the last one wins, and the word after a flag is its value even if
// it starts with a dash. An empty app id passes here and is turned down later by `announce_bytes`.
TEST(AnnounceArgs, ParsesLeftToRight)
{
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        std::optional<AnnounceArgs> parsed;
    };
    const Case cases[] = {
        {{"sky"}, AnnounceArgs{"sky", std::nullopt, std::nullopt}},
        {{"sky", "--host", "10.0.0.1:7777"}, AnnounceArgs{"sky", "10.0.0.1:7777", std::nullopt}},
        {{"--user", "Ann", "sky", "--host", "a", "--host", "b"}, AnnounceArgs{"sky", "b", "Ann"}},
        {{"sky", "--user", "-dash"}, AnnounceArgs{"sky", std::nullopt, "-dash"}},
        {{""}, AnnounceArgs{"", std::nullopt, std::nullopt}},
        {{}, std::nullopt},
        {{"sky", "--user"}, std::nullopt},
        {{"sky", "--host"}, std::nullopt},
        {{"sky", "--port", "1"}, std::nullopt},
        {{"sky", "other"}, std::nullopt},
        {{"--host", "x"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(presence::parse_announce_args(c.args), c.parsed) << c.args.size();
}

TEST(AnnounceArgs, RefusesBeaconsReceiversWouldDrop)
{
    std::string error;
    EXPECT_FALSE(presence::announce_bytes({"sky", std::nullopt, std::string(65, 'u')}, error));
    EXPECT_EQ(error, "that beacon wouldn't be accepted (names too long?)");
    // Cleared so that the second check cannot pass on text left by the first call.
    error.clear();
    EXPECT_FALSE(presence::announce_bytes({"", std::nullopt, "Ann"}, error));
    EXPECT_EQ(error, "that beacon wouldn't be accepted (names too long?)");

    // Sent as built: receivers trim the spaces.
    auto bytes = presence::announce_bytes({"sky", "10.0.0.1:7777", "  Ann "}, error);
    ASSERT_TRUE(bytes) << error;
    // Having a join is what makes the state `hosting`. The comparison stops before the host's
    // value, and the id is checked by length alone, as the test supplies neither.
    EXPECT_TRUE(bytes->starts_with(R"({"v":1,"user":"  Ann ","app":"sky","state":"hosting","join":"10.0.0.1:7777","host":)"))
        << *bytes;
    auto heard = presence::beacon_from_datagram(*bytes);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->user, "Ann");
    ASSERT_TRUE(heard->id);
    EXPECT_EQ(heard->id->size(), 16u);
}

// ---- The real program, only inside the private test network --------------------------------

class LanCommands : public ::testing::Test {
protected:
    // Skipping here also keeps the test body from running, so nothing is broadcast on a real
    // network.
    void SetUp() override
    {
        if (!test::in_test_network()) GTEST_SKIP() << "listen and announce run only in the private test network (OVRA_TEST_NETNS=1)";
    }
    // Declared before `env`, whose strings are built from its path.
    test::TempDir home;
    std::vector<std::string> env{"OVRA_LAUNCHER_CONFIG=" + (home / "config.toml").string(),
                                 "OVRA_LAUNCHER_DATA=" + (home / "data").string()};

    platform::Command launcher(const std::vector<std::string>& args) const
    {
        platform::Command command(test::launcher_exe().string());
        command.args(args).env("OVRA_LAUNCHER_CONFIG", (home / "config.toml").string());
        return command;
    }
    // A beacon-sized datagram broadcast into the test network, as another machine would send it.
    static std::uint16_t broadcast(const std::string& bytes)
    {
        // The socket's port is returned because `listen` prints it as the sender, which lets the
        // caller pick out the line for this datagram.
        auto socket = presence::broadcast_socket();
        EXPECT_TRUE(socket);
        EXPECT_TRUE(socket->send_to(bytes, presence::broadcast_destination()));
        return socket->local_port();
    }
};

TEST_F(LanCommands, AnnounceUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first four rows fail in parsing and print the usage line; the last two parse but make a
    // beacon that receivers would drop.
    const Case cases[] = {
        {{"announce"}, "error: " + usage + "\n"},
        {{"announce", "sky", "--user"}, "error: " + usage + "\n"},
        {{"announce", "sky", "--port", "9"}, "error: " + usage + "\n"},
        {{"announce", "sky", "other"}, "error: " + usage + "\n"},
        {{"announce", "sky", "--user", std::string(65, 'u')}, "error: that beacon wouldn't be accepted (names too long?)\n"},
        {{"announce", ""}, "error: that beacon wouldn't be accepted (names too long?)\n"},
    };
    for (const auto& c : cases) {
        auto r = test::run_program(test::launcher_exe(), c.args, env, 10);
        EXPECT_EQ(r.status, 1) << c.args.size();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(LanCommands, ListenPrintsBeaconsAndIgnoredPackets)
{
    Background listen(launcher({"listen"}));
    ASSERT_TRUE(listen.started());
    // The wait matters: a UDP datagram sent before the listener has bound its port would be lost.
    ASSERT_EQ(listen.line_where([](const std::string&) { return true; }), "listening on udp/47614, Ctrl-C to stop");

    // Other tests share the network: lines are told apart by the sender's port.
    const auto big = broadcast(std::string(2000, 'x'));
    // The colons on both sides keep the port from matching inside a longer number.
    auto line = listen.line_where([&](const std::string& l) { return l.find(":" + std::to_string(big) + ": ") != std::string::npos; });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(":" + std::to_string(big) + ": ignored 1025-byte packet")) << *line;

    const auto broken = broadcast("{not json");
    line = listen.line_where([&](const std::string& l) { return l.find(":" + std::to_string(broken) + ": ") != std::string::npos; });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(": ignored 9-byte packet")) << *line;

    const auto v2 = broadcast(R"({"v":2,"app":"sky","state":"playing"})");
    line = listen.line_where([&](const std::string& l) { return l.find(":" + std::to_string(v2) + ": ") != std::string::npos; });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(": ignored 37-byte packet")) << *line;

    // The listener prints the beacon as it understood it, not the bytes it got: keys are back in
    // wire order, spaces are trimmed, `extra` is gone, and the host, which holds a tab, is empty.
    const auto good = broadcast(R"({"id":" x1 ","state":"hosting","app":" sky ","v":1,"user":" Ann ","extra":[1],"host":"bo\tx"})");
    line = listen.line_where([&](const std::string& l) { return l.find(":" + std::to_string(good) + ": ") != std::string::npos; });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("10.213.0.1:" + std::to_string(good) + ": ")) << *line;
    EXPECT_TRUE(line->ends_with(R"(: {"v":1,"user":"Ann","app":"sky","state":"hosting","host":"","id":"x1"})")) << *line;
}

TEST_F(LanCommands, AnnounceIsHeardByListen)
{
    Background listen(launcher({"listen"}));
    ASSERT_TRUE(listen.line_where([](const std::string& l) { return l.starts_with("listening on udp/47614"); }));
    // A second listener on the same machine works too (port reuse).
    Background second(launcher({"listen"}));
    ASSERT_TRUE(second.line_where([](const std::string& l) { return l.starts_with("listening on udp/47614"); }));

    const std::string app = "presence-test-" + std::to_string(::getpid());
    Background announce(launcher({"announce", app, "--host", "10.0.0.1:7777", "--user", "Ann"}));
    auto banner = announce.line_where([](const std::string&) { return true; });
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->starts_with(R"(announcing {"v":1,"user":"Ann","app":")" + app +
                                    R"(","state":"hosting","join":"10.0.0.1:7777","host":)")) << *banner;
    EXPECT_TRUE(banner->ends_with("} every 3s, Ctrl-C to stop")) << *banner;

    // The closing quote is part of the search, so the id with `-p` added further down cannot
    // match.
    const std::string wanted = R"("app":")" + app + "\"";
    // A broadcast reaches each socket that shares the port, so both listeners have to print the
    // beacon.
    for (Background* heard : {&listen, &second}) {
        auto line = heard->line_where([&](const std::string& l) { return l.find(wanted) != std::string::npos; });
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(R"(: {"v":1,"user":"Ann","app":")" + app + R"(","state":"hosting","join":"10.0.0.1:7777")"),
                  std::string::npos) << *line;
    }

    // Without --host it announces playing, no join.
    const std::string other = app + "-p";
    // The first `announce` is still running, so the search below names the new id to pass over its
    // lines.
    Background playing(launcher({"announce", other, "--user", "Bo"}));
    auto line = listen.line_where([&](const std::string& l) { return l.find(R"("app":")" + other + "\"") != std::string::npos; });
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(R"({"v":1,"user":"Bo","app":")" + other + R"(","state":"playing","host":)"), std::string::npos) << *line;
    EXPECT_EQ(line->find("\"join\""), std::string::npos);
}

} // namespace
