/*
 * Keeps one locked record of running games, finished sessions and LAN peers, and answers questions
 * about it. The functions that take a bare PresenceRecord do no locking; the PresenceState methods
 * call them inside with_record and keep slow work such as parsing, signalling or fetching outside
 * it. Beacons enter through hear, which stores and expires peers, and leave through
 * current_beacons, which derives them from process counts and fresh hosting entries. Stopping a
 * game only marks and signals its process here; the session entries are left alone.
 */
#include "presence/presence.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <limits>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "gitlab/client.hpp"
#include "presence/games.hpp"
#include "presence/lan.hpp"
#include "presence/names.hpp"
#include "util/job.hpp"

namespace presence {

bool is_fresh(Clock::time_point seen, Clock::time_point now)
{
    // Callers read the clock before taking the lock, so another thread may have stored a slightly
    // later time; that counts as fresh. The cast below truncates: 9.9 s gives 9 and is fresh, 10.0
    // s is not.
    if (now <= seen) return true;
    return std::chrono::duration_cast<std::chrono::seconds>(now - seen).count() <= 9;
}

std::int64_t session_end(const OpenSession& session, Clock::time_point now)
{
    const auto elapsed =
        now > session.started ? std::chrono::duration_cast<std::chrono::seconds>(now - session.started).count() : 0;
    // Checked by subtraction because the sum itself could overflow, which is undefined for signed
    // integers. In the normal case a start of 1000 and 90.7 s elapsed give 1090.
    if (session.started_at > std::numeric_limits<std::int64_t>::max() - elapsed)
        return std::numeric_limits<std::int64_t>::max();
    return session.started_at + elapsed;
}

std::vector<Beacon> current_beacons(const PresenceRecord& record, const std::string& instance_id,
                                    const std::string& user, const std::string& host, Clock::time_point now)
{
    std::vector<std::string> apps;
    for (const auto& [app, count] : record.running)
        if (count > 0) apps.push_back(app);
    // A hosting entry counts even without a process count, so fresh ones can add apps here. Lapsed
    // entries may still be in the map and are skipped; the find keeps an app that is both running
    // and hosting from appearing twice.
    for (const auto& [app, hosting] : record.local_hosting) {
        if (is_fresh(hosting.seen, now) && std::find(apps.begin(), apps.end(), app) == apps.end())
            apps.push_back(app);
    }
    std::sort(apps.begin(), apps.end());

    std::vector<Beacon> beacons;
    for (const auto& app : apps) {
        Beacon beacon{.user = user, .app = app, .host = host, .id = instance_id};
        auto local = record.local_hosting.find(app);
        // Freshness is tested again because a running app may have a lapsed hosting entry; its
        // beacon then keeps the default state and join.
        if (local != record.local_hosting.end() && is_fresh(local->second.seen, now)) {
            beacon.state = PlayState::Hosting;
            beacon.join = local->second.join;
        }
        beacons.push_back(std::move(beacon));
    }
    return beacons;
}

bool upsert_peer(PresenceRecord& record, const Beacon& beacon, const Endpoint& sender, Clock::time_point now)
{
    // Loopback beacons go to local_hosting and never to peers. Each one renews both the join
    // address and the time, which keeps the entry fresh.
    if (sender.is_loopback()) {
        // A game on this machine telling its launcher how others join it.
        if (beacon.state != PlayState::Hosting) return false;
        // Must be read before the insert, after which the app is always present.
        const bool is_new = !record.local_hosting.contains(beacon.app);
        record.local_hosting.insert_or_assign(beacon.app, LocalHosting{beacon.join, now});
        return is_new;
    }
    if (beacon.user.empty()) return false;
    // The IP address stands in for a missing id, so senders without one that share an address and
    // app also share an entry.
    PeerKey key{beacon.id.value_or(sender.ip_text()), beacon.app};
    LanPeer peer{beacon.user, beacon.host, beacon.join, now, beacon.state};
    auto found = record.peers.find(key);
    if (found != record.peers.end()) {
        const LanPeer& old = found->second;
        // The seen time moves with the beacons, so it is left out; comparing it would ask for a
        // repaint at nearly every one.
        const bool changed = old.user != peer.user || old.state != peer.state || old.join != peer.join;
        found->second = std::move(peer);
        return changed;
    }
    // Known peers were handled above, so a full table keeps refreshing its entries and turns away
    // only new ones until some expire.
    if (record.peers.size() >= max_peers) return false;
    record.peers.emplace(std::move(key), std::move(peer));
    return true;
}

bool expire_peers(PresenceRecord& record, Clock::time_point now)
{
    return std::erase_if(record.peers, [&](const auto& entry) { return !is_fresh(entry.second.seen, now); }) > 0;
}

// ---- PresenceState ------------------------------------------------------------------------

PresenceState PresenceState::start(util::Repaint gui, bool sharing) { return start(std::move(gui), sharing, {}); }

PresenceState PresenceState::start(util::Repaint gui, bool sharing, LanOptions options)
{
    // The record is filled in before any thread starts, and each thread binds its own copy of the
    // handle, so the shared part lives as long as a loop uses it. An option without a value leaves
    // out its thread.
    auto shared = std::make_shared<Shared>();
    shared->record.instance_id = instance_id();
    shared->record.sharing = sharing;
    shared->options = options;
    WakeUp wake;
    PresenceState state(std::move(shared), wake, std::move(gui));
    // Both loop for the process's whole life: the exit doesn't wait for them.
    if (options.announce_to)
        util::start_job("announcing on the LAN", std::bind_front(run_announcer, state, wake, *options.announce_to),
                        util::JobOptions{.joined_at_exit = false});
    if (options.listen_port)
        util::start_job("listening on the LAN", std::bind_front(run_listener, state, *options.listen_port), util::JobOptions{.joined_at_exit = false});
    return state;
}

std::vector<FinishedSession> PresenceState::take_finished() const
{
    // The exchange empties the list under the same lock, so a session is handed out once and one
    // that finishes later waits for the next call.
    return with_record([](PresenceRecord& r) { return std::exchange(r.finished, {}); });
}

std::vector<FinishedSession> PresenceState::take_all_sessions() const
{
    const auto now = Clock::now();
    // Both lists are emptied in one locked step; between two steps a game could end and be missed
    // or counted twice. The process entries and counts stay as they are, so the games still show
    // as running.
    auto [finished, open] = with_record([](PresenceRecord& r) {
        return std::make_pair(std::exchange(r.finished, {}), std::exchange(r.open_sessions, {}));
    });
    std::vector<FinishedSession> closed;
    for (const auto& [session, entry] : open) closed.push_back({entry.app, entry.started_at, session_end(entry, now)});
    // Sessions come out of the map in number order, and the stable sort keeps that order for equal
    // start times.
    std::stable_sort(closed.begin(), closed.end(),
                     [](const FinishedSession& a, const FinishedSession& b) { return a.started_at < b.started_at; });
    finished.insert(finished.end(), closed.begin(), closed.end());
    return finished;
}

void PresenceState::stop_app(const std::string& app) const
{
    struct Stopping {
        std::uint64_t session;
        std::int32_t pid;
    };
    // Marking and collecting happen under one lock, so a second call finds the processes already
    // marked and starts no second stopper. The jobs start only after the lock is released.
    auto collected = with_record([&](PresenceRecord& r) {
        std::vector<Stopping> out;
        for (auto& [session, process] : r.processes) {
            if (process.app != app || process.stopping) continue;
            process.stopping = true;
            out.push_back({session, process.pid});
        }
        return out;
    });
    if (collected.empty()) return;
    gui_.request_repaint();
    const auto grace = shared_->options.stop_grace;
    // Each waits on a game's processes, which the launcher's exit doesn't wait for.
    for (const auto& s : collected)
        util::start_job("stopping game session " + std::to_string(s.session),
                        std::bind_front(stop_game, *this, s.session, s.pid, grace), util::JobOptions{.joined_at_exit = false});
}

void PresenceState::set_sharing(bool on) const
{
    // The flag must change before the wake-up, or the announcer could run its round with the old
    // value and then wait a full period.
    with_record([&](PresenceRecord& r) { r.sharing = on; });
    wake_announcer();
}

bool PresenceState::is_sharing() const
{
    return with_record([](const PresenceRecord& r) { return r.sharing; });
}

void PresenceState::fetch_user_name(const gitlab::GitlabClient& client) const
{
    // bind_front stores copies of the handle and the client, so the caller's client object need
    // not outlive this call.
    util::start_job("fetching the user name", std::bind_front(store_user_name, *this, client));
}

bool PresenceState::any_running() const
{
    return with_record([](const PresenceRecord& r) {
        return std::any_of(r.running.begin(), r.running.end(), [](const auto& e) { return e.second > 0; });
    });
}

bool PresenceState::is_running(const std::string& app) const
{
    return with_record([&](const PresenceRecord& r) {
        auto found = r.running.find(app);
        return found != r.running.end() && found->second > 0;
    });
}

bool PresenceState::is_stopping(const std::string& app) const
{
    return with_record([&](const PresenceRecord& r) {
        // One marked process is enough, even when others of the same app are not marked.
        return std::any_of(r.processes.begin(), r.processes.end(),
                           [&](const auto& e) { return e.second.app == app && e.second.stopping; });
    });
}

std::optional<RunningGame> PresenceState::latest_running() const
{
    return with_record([](const PresenceRecord& r) -> std::optional<RunningGame> {
        // Session numbers are the map's keys, so walking backwards meets the highest one first.
        for (auto it = r.processes.rbegin(); it != r.processes.rend(); ++it) {
            if (!it->second.stopping) return RunningGame{it->second.app, it->second.bundle_path, it->second.pid};
        }
        return std::nullopt;
    });
}

std::optional<RunningGame> PresenceState::running_processes() const
{
    return with_record([](const PresenceRecord& r) -> std::optional<RunningGame> {
        for (const auto& [session, process] : r.processes)
            if (!process.stopping) return RunningGame{process.app, process.bundle_path, process.pid};
        return std::nullopt;
    });
}

std::optional<std::string> PresenceState::local_join(const std::string& app) const
{
    const auto now = Clock::now();
    return with_record([&](const PresenceRecord& r) -> std::optional<std::string> {
        auto found = r.local_hosting.find(app);
        if (found == r.local_hosting.end() || !is_fresh(found->second.seen, now)) return std::nullopt;
        // A fresh entry may itself hold no join address, which the caller sees just like no entry.
        return found->second.join;
    });
}

std::optional<LocalActivity> PresenceState::local_activity() const
{
    const auto now = Clock::now();
    // The result carries no identity, so those arguments stay blank.
    auto beacons = with_record([&](const PresenceRecord& r) { return current_beacons(r, "", "", "", now); });
    if (beacons.empty()) return std::nullopt;
    // Hosting wins over playing; otherwise the first app in sorted order is taken. With "a"
    // playing and "b" hosting the result is "b".
    auto hosting = std::find_if(beacons.begin(), beacons.end(),
                                [](const Beacon& b) { return b.state == PlayState::Hosting; });
    const Beacon& pick = hosting != beacons.end() ? *hosting : beacons.front();
    return LocalActivity{pick.app, pick.join, pick.state};
}

std::size_t PresenceState::players_on(const std::string& app) const
{
    // Freshness is not checked here: the count relies on hear removing lapsed peers on each
    // listener round.
    return with_record([&](const PresenceRecord& r) {
        return static_cast<std::size_t>(
            std::count_if(r.peers.begin(), r.peers.end(), [&](const auto& e) { return e.first.second == app; }));
    });
}

std::vector<LanLobby> PresenceState::lan_lobbies(const std::string& app) const
{
    auto rows = with_record([&](const PresenceRecord& r) {
        std::vector<LanLobby> out;
        for (const auto& [key, peer] : r.peers) {
            if (key.second == app) out.push_back({peer.user, peer.host, peer.join, peer.seen, peer.state});
        }
        return out;
    });
    // Hosting rows come first, then user and host decide. Full ties keep the order of the peer
    // keys.
    std::stable_sort(rows.begin(), rows.end(), [](const LanLobby& a, const LanLobby& b) {
        const bool ha = a.state == PlayState::Hosting, hb = b.state == PlayState::Hosting;
        if (ha != hb) return ha;
        if (a.user != b.user) return a.user < b.user;
        return a.host < b.host;
    });
    return rows;
}

bool PresenceState::upsert_peer(const Beacon& beacon, const Endpoint& sender, Clock::time_point now) const
{
    return with_record([&](PresenceRecord& r) { return presence::upsert_peer(r, beacon, sender, now); });
}

bool PresenceState::hear(std::optional<std::string_view> datagram, const Endpoint& sender, Clock::time_point now) const
{
    // Parsing needs nothing from the record, so it is done before the lock.
    std::optional<Beacon> beacon;
    if (datagram) beacon = beacon_from_datagram(*datagram);
    return with_record([&](PresenceRecord& r) {
        bool changed = false;
        // Our own broadcasts come back to us: the instance id tells them apart.
        if (beacon && (!beacon->id || *beacon->id != r.instance_id))
            changed = presence::upsert_peer(r, *beacon, sender, now);
        // Kept out of the || below, which would skip the expiry whenever the beacon had already
        // changed something.
        const bool removed = expire_peers(r, now);
        return changed || removed;
    });
}

// ---- Stopper and user name ----------------------------------------------------------------

void stop_game(const PresenceState& state, std::uint64_t session, std::int32_t pid, Clock::duration grace)
{
    try {
        // pid 0 or below would name our own group or every process: never signal those.
        if (pid <= 0) return;
        // Signal 0 delivers nothing and only tests whether the group can be signalled. A negative
        // pid addresses a process group, so the game must lead a group whose id is its pid.
        const auto group_alive = [pid] { return ::kill(-pid, 0) == 0; };
        ::kill(-pid, SIGTERM);
        // The wait ends early once the group is gone; a 5 s grace allows about 100 checks, 50 ms
        // apart.
        const auto deadline = Clock::now() + grace;
        while (group_alive() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Children that outlive the game keep its group alive; they go now.
        if (group_alive()) ::kill(-pid, SIGKILL);
    } catch (const std::exception& e) {
        fmt::print(stderr, "stopping game session {}: {}\n", session, e.what());
    } catch (...) {
        fmt::print(stderr, "stopping game session {} failed\n", session);
    }
}

void store_user_name(const PresenceState& state, const gitlab::GitlabClient& client)
{
    try {
        // The request runs without the lock; only the final assignment takes it.
        auto name = client.current_user();
        if (!name) return;
        auto clean = clean_text(*name, max_name_chars);
        if (!clean) return;
        // Overwrites unconditionally, while the announcer fills only an empty name, so this name
        // wins whichever thread comes first.
        state.with_record([&](PresenceRecord& r) { r.user_name = std::move(*clean); });
    } catch (...) {
        // A name we cannot fetch leaves the machine's own name in the beacons.
    }
}

} // namespace presence
