/*
 * Runs two console loops over the LAN beacon: one prints what arrives on a port, the other keeps
 * sending a beacon made from command-line arguments. announce_command goes through
 * parse_announce_args and announce_bytes, and opens its socket only once both have succeeded.
 * Setup failures come back as text; after that, the loops carry on through receive and send
 * errors.
 */
#include "presence/commands.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "presence/beacon.hpp"
#include "presence/names.hpp"

namespace presence {

std::string listen_command(std::uint16_t port)
{
    auto socket = listen_socket(port);
    if (!socket) return fmt::format("can't listen on port {}: {}", port, socket.error().to_string());
    fmt::print("listening on udp/{}, Ctrl-C to stop\n", port);
    std::fflush(stdout);
    std::array<char, receive_buffer_bytes> buffer{};
    for (;;) {
        auto datagram = socket->receive(buffer);
        if (!datagram) continue;
        // A view into the one reused buffer, valid only until the next receive overwrites it.
        const std::string_view bytes(buffer.data(), datagram->size);
        if (auto beacon = beacon_from_datagram(bytes))
            fmt::print("{}: {}\n", datagram->from.to_string(), beacon->write());
        else
            fmt::print("{}: ignored {}-byte packet\n", datagram->from.to_string(), datagram->size);
        // Flushed per datagram so that output going to a pipe or file shows up at once.
        std::fflush(stdout);
    }
}

std::optional<AnnounceArgs> parse_announce_args(const std::vector<std::string>& args)
{
    std::optional<std::string> app;
    AnnounceArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option takes the next argument whatever it looks like, and a repeated option keeps
        // its last value: "game --host a --host b" gives app game and host b. A second bare
        // argument or an unknown option is a usage error.
        if (arg == "--host" || arg == "--user") {
            if (i + 1 >= args.size()) return std::nullopt;
            (arg == "--host" ? out.host : out.user) = args[++i];
        } else if (arg.starts_with('-') || app) {
            return std::nullopt;
        } else {
            app = arg;
        }
    }
    if (!app) return std::nullopt;
    out.app = std::move(*app);
    return out;
}

std::optional<std::string> announce_bytes(const AnnounceArgs& args, std::string& error)
{
    Beacon beacon;
    beacon.user = args.user ? *args.user : local_user_name();
    beacon.app = args.app;
    beacon.state = args.host ? PlayState::Hosting : PlayState::Playing;
    beacon.join = args.host;
    beacon.host = host_name();
    beacon.id = instance_id();
    // Sent as built (receivers trim); the check only makes sure they would take it.
    std::string bytes = beacon.write();
    // The cleaned beacon is thrown away, and `error` is set only on this path.
    if (!beacon_from_datagram(bytes)) {
        error = "that beacon wouldn't be accepted (names too long?)";
        return std::nullopt;
    }
    return bytes;
}

std::string announce_command(const std::vector<std::string>& args, const Endpoint& to)
{
    auto parsed = parse_announce_args(args);
    if (!parsed) return announce_usage;
    std::string error;
    auto bytes = announce_bytes(*parsed, error);
    if (!bytes) return error;
    auto socket = broadcast_socket();
    if (!socket) return socket.error().to_string();
    constexpr int period_s = 3;
    fmt::print("announcing {} every {}s, Ctrl-C to stop\n", *bytes, period_s);
    std::fflush(stdout);
    for (;;) {
        // A failed send is reported and tried again after the pause, so a network dropout doesn't
        // end the command.
        if (auto sent = socket->send_to(*bytes, to); !sent) {
            fmt::print(stderr, "send failed: {}\n", sent.error().to_string());
            std::fflush(stderr);
        }
        std::this_thread::sleep_for(std::chrono::seconds(period_s));
    }
}

} // namespace presence
