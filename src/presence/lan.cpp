/*
 * Runs the two endless loops that tie the shared presence record to UDP. Sending copies the
 * beacons out under the record's lock and puts them on the socket after it is released; receiving
 * hands each datagram, or the lack of one, to PresenceState::hear, which locks for itself. Both
 * thread bodies go through one exception guard, and a loop that cannot get its socket simply
 * returns.
 */
#include "presence/lan.hpp"

#include <array>
#include <cstdio>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "presence/names.hpp"

namespace presence {

namespace {

// An escaped exception would end the whole launcher; LAN presence just stops instead.
template <class F>
void guarded(const char* what, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        fmt::print(stderr, "{} stopped: {}\n", what, e.what());
    } catch (...) {
        fmt::print(stderr, "{} stopped\n", what);
    }
}

} // namespace

void run_announcer(PresenceState state, WakeUp wake, Endpoint to)
{
    guarded("LAN announcer", [&] {
        // Both lookups may run external programs, so they finish before the record's lock is
        // taken.
        const std::string user = local_user_name();
        const std::string host = host_name();
        state.with_record([&](PresenceRecord& r) {
            // A GitLab name stored earlier wins over the machine's.
            if (r.user_name.empty()) r.user_name = user;
            r.host_name = host;
        });
        announce_beacons(state, wake, to);
    });
}

void announce_beacons(const PresenceState& state, const WakeUp& wake, const Endpoint& to)
{
    auto socket = broadcast_socket();
    if (!socket) return;
    const auto period = state.options().announce_period;
    for (;;) {
        const auto now = Clock::now();
        auto beacons = state.with_record([&](const PresenceRecord& r) {
            if (!r.sharing || r.user_name.empty()) return std::vector<Beacon>{};
            return current_beacons(r, r.instance_id, r.user_name, r.host_name, now);
        });
        // Failures are ignored because the next round repeats everything. With the default 3 s
        // period and freshness up to 9 whole seconds, a peer survives two lost beacons in a row.
        for (const auto& beacon : beacons) (void)socket->send_to(beacon.write(), to);

        if (wake.closed()) {
            std::this_thread::sleep_for(period);
            continue;
        }
        if (wake.recv_for(period)) {
            while (wake.try_recv()) {
            } // one round answers every wake-up that arrived meanwhile
        }
    }
}

void run_listener(PresenceState state, std::uint16_t port)
{
    guarded("LAN listener", [&] { listen_beacons(state, port); });
}

void listen_beacons(const PresenceState& state, std::uint16_t port)
{
    auto socket = listen_socket(port, state.options().receive_timeout);
    if (!socket) return;
    std::array<char, receive_buffer_bytes> buffer{};
    for (;;) {
        auto datagram = socket->receive(buffer);
        const auto now = Clock::now();
        // A quiet round still reaches hear with no bytes, since that is where lapsed peers are
        // removed. The view points into the reused buffer, so it is valid only until the next
        // receive.
        std::optional<std::string_view> bytes;
        Endpoint sender;
        if (datagram) {
            bytes = std::string_view(buffer.data(), datagram->size);
            sender = datagram->from;
        }
        if (state.hear(bytes, sender, now)) state.gui().request_repaint();
    }
}

} // namespace presence
