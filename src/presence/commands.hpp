#pragma once
// The `listen` and `announce` commands: watch and fake LAN presence without the window. Both
// run until the process is interrupted and return only with an error message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presence/udp.hpp"

namespace presence {

inline constexpr const char* announce_usage = "usage: ovra-launcher announce <app-id> [--host <join>] [--user <name>]";

// Prints every datagram heard on the port: the beacon written again, or that it was ignored.
std::string listen_command(std::uint16_t port = lan_port);

struct AnnounceArgs {
    std::string app;
    std::optional<std::string> host; // the join; hosting when given
    std::optional<std::string> user;
    bool operator==(const AnnounceArgs&) const = default;
};
// None for a usage error.
std::optional<AnnounceArgs> parse_announce_args(const std::vector<std::string>& args);
// The wire form to send, or why receivers would refuse it.
std::optional<std::string> announce_bytes(const AnnounceArgs& args, std::string& error);

// Sends the beacon to `to` every 3 s.
std::string announce_command(const std::vector<std::string>& args, const Endpoint& to = broadcast_destination());

} // namespace presence
