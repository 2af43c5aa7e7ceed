/*
 * Reduces the friend lists to a snapshot and compares it with the one kept in DiffState, giving
 * the changes worth announcing. The state also remembers when friends went offline or left an app,
 * which mutes their quick return. The caller must pass the same state each time, with times from
 * the same steady clock.
 */
#include "social/friend_changes.hpp"

#include <algorithm>

namespace notices {

Snapshot snapshot(const social::Friends& friends)
{
    Snapshot out;
    for (const social::UserSummary& user : friends.friends) {
        SnapshotFriend entry{.online = user.presence.online, .app = std::nullopt};
        // Going offline therefore also clears the app, so the comparison sees the activity end as
        // well.
        if (user.presence.online && user.presence.activity) entry.app = user.presence.activity->app;
        // If an id is listed twice, the later entry wins.
        out.friends.insert_or_assign(user.id, std::move(entry));
    }
    for (const social::UserSummary& user : friends.outgoing) out.outgoing.insert(user.id);
    return out;
}

namespace {

// The common case, made every frame: one look-up per friend and per outgoing id.
bool unchanged(const Snapshot& before, const Snapshot& now)
{
    // With equal sizes, finding each old id among the new ones is enough to prove the key sets
    // equal.
    if (before.friends.size() != now.friends.size() || before.outgoing.size() != now.outgoing.size()) return false;
    for (const auto& [id, entry] : before.friends) {
        auto found = now.friends.find(id);
        if (found == now.friends.end() || found->second != entry) return false;
    }
    return std::ranges::all_of(before.outgoing, [&](std::int64_t id) { return now.outgoing.contains(id); });
}

} // namespace

std::vector<FriendChange> diff_snapshot(DiffState& state, std::optional<std::int64_t> own_id, Snapshot snap,
                                        Instant now)
{
    std::vector<FriendChange> changes;
    // This empties state.previous, so each path below has to fill it again; otherwise the next
    // call would count as a first one.
    std::optional<Snapshot> taken = std::exchange(state.previous, std::nullopt);
    if (!taken) {
        state.previous = std::move(snap);
        return changes;
    }
    const Snapshot& before = *taken;
    if (unchanged(before, snap)) {
        state.previous = std::move(taken);
        return changes;
    }

    // Expired entries go first because the loop tests only for presence. A friend who left at
    // second 100 is still muted at 129 and announced again at 130.
    std::erase_if(state.went_offline, [&](const auto& entry) { return now - entry.second >= QUIET_WINDOW; });
    std::erase_if(state.activity_ended, [&](const auto& entry) { return now - entry.second >= QUIET_WINDOW; });

    // std::map walks the ids in ascending order.
    for (const auto& [id, entry] : snap.friends) {
        if (own_id && *own_id == id) continue;
        auto old = before.friends.find(id);
        if (old != before.friends.end()) {
            const SnapshotFriend& was = old->second;
            // Overwrites an earlier time, so each new drop restarts the window.
            if (was.online && !entry.online) state.went_offline[id] = now;
            // Keyed by user and app: switching to another app is announced, returning to this one
            // soon is not.
            if (was.app && was.app != entry.app) state.activity_ended[{id, *was.app}] = now;
            if (entry.app && entry.app != was.app) {
                if (!state.activity_ended.contains({id, *entry.app}))
                    changes.emplace_back(StartedPlaying{id, *entry.app});
                // Skips the online check even when the app was muted, so a friend who appears
                // already playing never gives two changes.
                continue;
            }
            if (!was.online && entry.online && !state.went_offline.contains(id)) changes.emplace_back(CameOnline{id});
        } else if (before.outgoing.contains(id)) {
            // A new friend who was not in the outgoing list gives no change.
            changes.emplace_back(RequestWasAccepted{id});
        }
    }
    state.previous = std::move(snap);
    return changes;
}

} // namespace notices
