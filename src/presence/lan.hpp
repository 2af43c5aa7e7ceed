#pragma once
// The two LAN threads: the announcer broadcasts this launcher's beacons every period (at
// once after a wake-up), the listener keeps what other launchers announce and what games on
// this machine announce over loopback.

#include <cstdint>

#include "presence/presence.hpp"

namespace presence {

// Thread body: sets the machine's user name (unless GitLab's is already there) and host name,
// then announces to `to` until the process ends.
void run_announcer(PresenceState state, WakeUp wake, Endpoint to);
// The announcer's loop. Ends at once, silently, when the socket cannot be set up.
void announce_beacons(const PresenceState& state, const WakeUp& wake, const Endpoint& to);

// Thread body: listens on `port` until the process ends.
void run_listener(PresenceState state, std::uint16_t port);
// The listener's loop. Ends at once, silently, when the socket cannot be set up.
void listen_beacons(const PresenceState& state, std::uint16_t port);

} // namespace presence
