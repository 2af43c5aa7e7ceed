#pragma once
// PresenceState: the one shared record of running games and LAN presence. It knows which
// games the launcher started and which still run, the sessions that ended and wait to be
// recorded, what other launchers on the network announce, the join addresses games on this
// machine announce, and whether the user shares what they play.
//
// The handle is cheap to copy; every thread keeps its own copy. One mutex guards the record,
// and every holder only copies data in or out: nobody waits for a process, sleeps, sends or
// receives while holding it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "presence/beacon.hpp"
#include "presence/udp.hpp"
#include "util/repaint.hpp"
#include "util/channel.hpp"

namespace gitlab {
class GitlabClient;
}

namespace presence {

using Clock = std::chrono::steady_clock;

// A game that has ended, waiting to become play time.
struct FinishedSession {
    std::string app;
    std::int64_t started_at = 0; // Unix seconds
    std::int64_t ended_at = 0;
    bool operator==(const FinishedSession&) const = default;
};

struct OpenSession {
    std::string app;
    std::int64_t started_at = 0; // wall clock, Unix seconds (0 before 1970)
    Clock::time_point started;   // the length is measured on the monotonic clock
};

struct GameProcess {
    std::string app;
    std::optional<std::string> bundle_path;
    std::int32_t pid = 0;
    bool stopping = false;
};

struct LanPeer {
    std::string user;
    std::string host;
    std::optional<std::string> join;
    Clock::time_point seen;
    PlayState state = PlayState::Playing;
};

struct LocalHosting {
    std::optional<std::string> join;
    Clock::time_point seen; // the game's last loopback hosting beacon
};

// One row of the "On your network" list.
struct LanLobby {
    std::string user;
    std::string host;
    std::optional<std::string> join;
    Clock::time_point seen;
    PlayState state = PlayState::Playing;
    bool operator==(const LanLobby&) const = default;
};

// What this launcher is doing right now, for the social server.
struct LocalActivity {
    std::string app;
    std::optional<std::string> join;
    PlayState state = PlayState::Playing;
    bool operator==(const LocalActivity&) const = default;
};

struct RunningGame {
    std::string app;
    std::optional<std::string> bundle_path;
    std::int32_t pid = 0;
    bool operator==(const RunningGame&) const = default;
};

// Key of a peer: the sender's instance id (or its IP address when it sent none) and the app.
using PeerKey = std::pair<std::string, std::string>;

inline constexpr std::size_t max_peers = 256;

struct PresenceRecord {
    std::vector<FinishedSession> finished;             // in the order the games ended
    std::string instance_id;
    std::string user_name;                             // "" until the announcer or GitLab sets it
    std::string host_name;
    std::map<std::uint64_t, OpenSession> open_sessions; // by session number
    std::map<std::uint64_t, GameProcess> processes;
    std::map<PeerKey, LanPeer> peers;                  // at most max_peers
    std::map<std::string, std::uint32_t> running;      // app → processes; only counts above zero
    std::map<std::string, LocalHosting> local_hosting;
    std::uint64_t next_session = 0;
    bool sharing = true;
};

// Fresh while the age in whole seconds is at most 9; lapsed from 10 s on.
bool is_fresh(Clock::time_point seen, Clock::time_point now);

// started_at plus the whole seconds since `started`, saturating.
std::int64_t session_end(const OpenSession& session, Clock::time_point now);

// The beacons this launcher announces: one per app that runs or has a fresh local hosting
// entry, in byte order of the app ids; hosting with the local join when that entry is fresh.
std::vector<Beacon> current_beacons(const PresenceRecord& record, const std::string& instance_id,
                                    const std::string& user, const std::string& host, Clock::time_point now);

// Stores a checked beacon heard from `sender`; true when what the interface shows changed.
bool upsert_peer(PresenceRecord& record, const Beacon& beacon, const Endpoint& sender, Clock::time_point now);
// Removes peers that are no longer fresh; true when any was removed.
bool expire_peers(PresenceRecord& record, Clock::time_point now);

// Where the LAN threads send and listen, and how long things take. The defaults are the real
// network's; tests aim the announcer at loopback or switch the threads off.
struct LanOptions {
    std::optional<Endpoint> announce_to = broadcast_destination(); // none: no announcer thread
    std::optional<std::uint16_t> listen_port = lan_port;          // none: no listener thread
    Clock::duration announce_period = std::chrono::seconds(3);
    std::chrono::milliseconds receive_timeout = std::chrono::seconds(1);
    Clock::duration stop_grace = std::chrono::seconds(5);
    // No LAN threads at all.
    static LanOptions off() { return LanOptions{std::nullopt, std::nullopt}; }
};

using WakeUp = util::Channel<std::monostate>;

class PresenceState {
public:
    // Makes the record and starts the announcer and the listener.
    static PresenceState start(util::Repaint gui, bool sharing);
    static PresenceState start(util::Repaint gui, bool sharing, LanOptions options);

    // ---- games ----------------------------------------------------------------------------
    // Moves the finished sessions out.
    std::vector<FinishedSession> take_finished() const;
    // The finished sessions, then every open one closed now (by start time); the games keep
    // running and are not recorded again when they end.
    std::vector<FinishedSession> take_all_sessions() const;
    // Asks every process of the app that is not stopping yet to stop (SIGTERM to its group,
    // SIGKILL after the grace time).
    void stop_app(const std::string& app) const;

    // ---- sharing and names ----------------------------------------------------------------
    void set_sharing(bool on) const;
    bool is_sharing() const;
    // Fetches the GitLab user's name on a thread of its own; it replaces the announced name.
    void fetch_user_name(const gitlab::GitlabClient& client) const;

    // ---- queries --------------------------------------------------------------------------
    bool any_running() const;
    bool is_running(const std::string& app) const;
    bool is_stopping(const std::string& app) const;
    std::optional<RunningGame> latest_running() const;
    // The first live game process started from the launcher (the lowest session number) that is
    // not being stopped: the game the guide button goes back to.
    std::optional<RunningGame> running_processes() const;
    std::optional<std::string> local_join(const std::string& app) const;
    std::optional<LocalActivity> local_activity() const;
    std::size_t players_on(const std::string& app) const;
    std::vector<LanLobby> lan_lobbies(const std::string& app) const;

    // ---- used by the LAN threads, the games' watchers and stoppers ------------------------
    bool upsert_peer(const Beacon& beacon, const Endpoint& sender, Clock::time_point now) const;
    // The listener's step for one round: a datagram (or none after a time-out), then lapsed
    // peers. True when the interface should repaint.
    bool hear(std::optional<std::string_view> datagram, const Endpoint& sender, Clock::time_point now) const;
    // Runs `fn` on the record under the lock. Copy in or out only.
    template <class F>
    auto with_record(F&& fn) const
    {
        std::lock_guard lock(shared_->mutex);
        return std::forward<F>(fn)(shared_->record);
    }
    // Ends the announcer's wait at once; ignored when the announcer is gone.
    void wake_announcer() const { wake_.send(std::monostate{}); }
    const util::Repaint& gui() const { return gui_; }
    const LanOptions& options() const { return shared_->options; }

private:
    struct Shared {
        std::mutex mutex;
        PresenceRecord record;
        LanOptions options;
    };
    PresenceState(std::shared_ptr<Shared> shared, WakeUp wake, util::Repaint gui)
        : shared_(std::move(shared)), wake_(std::move(wake)), gui_(std::move(gui))
    {}

    std::shared_ptr<Shared> shared_;
    WakeUp wake_;
    util::Repaint gui_;
};

// The stopper of one process: SIGTERM to its group, then SIGKILL to what is left of the group
// once `grace` has passed. The game's watcher, not the stopper, records the end.
void stop_game(const PresenceState& state, std::uint64_t session, std::int32_t pid, Clock::duration grace);

// Stores the GitLab user's name when it is a clean name; failures change nothing.
void store_user_name(const PresenceState& state, const gitlab::GitlabClient& client);

} // namespace presence
