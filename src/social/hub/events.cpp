/*
 * Collects what the application is to be told since its last drain and hands it over as one list.
 * Under the state's lock the drain empties the event queue, then adds party invites, party
 * launches and friend changes; lobby invites are copied out there and filtered afterwards.
 * Repeated invites and launches are held back by inserting their ids into sets, where a failed
 * insert means the id was met before. Friend changes come instead from comparing the lists with an
 * earlier snapshot.
 */
#include "social/hub/events.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"

namespace hub {

namespace {

// Whether a launch may be followed: ready, for the user's current party, by that party's leader
// (never the user), not followed before and not stale.
bool followable(const HubState& state, const social::Follow& follow)
{
    const auto& party = state.heartbeat.party;
    if (!party || party->id != follow.party_id || !follow.launch.ready) return false;
    if (follow.leader.id != party->leader || state.my_id() == follow.leader.id) return false;
    // Without launches_since no launch counts as stale; with it, one at exactly that time still
    // passes.
    return !state.launches_since || follow.launch.at >= *state.launches_since;
}

} // namespace

std::vector<SocialEvent> take_events(HubState& state)
{
    std::vector<SocialEvent> out = std::move(state.events);
    // A moved-from vector has no promised contents, so it is cleared before the state is used
    // again.
    state.events.clear();

    for (const social::PartyInvite& invite : state.heartbeat.party_invites) {
        // The id is recorded before the answered check, so an invite answered early is spent too
        // and stays silent later.
        if (!state.seen_party_invites.insert(invite.id).second) continue;
        if (state.answered_party_invites.contains(invite.id)) continue;
        out.push_back(SocialEvent{SocialEvent::PartyInvite{invite}});
    }

    std::vector<social::Follow> launches = std::move(state.party_launches);
    state.party_launches.clear();
    const auto& party = state.heartbeat.party;
    // A launch that happened while no push arrived: the party state shows it.
    if (state.me && party && party->launch && party->launch->ready && party->leader != state.me->user.id) {
        auto leader = std::find_if(party->members.begin(), party->members.end(),
                                   [&](const social::UserSummary& m) { return m.id == party->leader; });
        if (leader != party->members.end()) launches.push_back(social::Follow{party->id, *leader, *party->launch});
    }
    for (social::Follow& follow : launches) {
        // Checked before the id is recorded: a launch refused now, say because the party is not
        // known yet, can still be announced when the heartbeat shows it. One found both in the
        // queue and in the party state passes once, since the second insert fails.
        if (!followable(state, follow)) continue;
        if (!state.seen_party_launches.insert(follow.launch.id).second) continue;
        out.push_back(SocialEvent{SocialEvent::PartyLaunch{std::move(follow)}});
    }
    return out;
}

std::vector<SocialEvent> friend_change_events(HubState& state, notices::DiffState& diff, Clock::time_point now)
{
    // While the server is away the snapshot goes, so its return announces nothing.
    if (state.status != ServerStatus::Reachable) {
        diff.previous.reset();
        return {};
    }
    if (!state.friends) return {};
    // The lists the last snapshot was made from have nothing new to tell: a crowd of friends is
    // looked at when it changes, not on every frame.
    if (diff.previous && diff.lists_version == state.friends.version()) return {};
    diff.lists_version = state.friends.version();
    const std::vector<social::UserSummary>& friends = state.friends->friends;
    // The pointer leads into the friends list and holds only while the caller keeps the state
    // locked.
    auto summary = [&](std::int64_t id) -> const social::UserSummary* {
        auto it = std::find_if(friends.begin(), friends.end(), [&](const social::UserSummary& u) { return u.id == id; });
        return it == friends.end() ? nullptr : &*it;
    };
    std::vector<SocialEvent> out;
    for (const notices::FriendChange& change :
         notices::diff_snapshot(diff, state.my_id(), notices::snapshot(*state.friends), now)) {
        std::visit(
            [&](const auto& c) {
                const social::UserSummary* user = summary(c.user);
                if (!user) return;
                using C = std::decay_t<decltype(c)>;
                // Whatever is neither of the two named kinds becomes NewFriend, so a further kind
                // of change needs its own branch here.
                if constexpr (std::is_same_v<C, notices::CameOnline>)
                    out.push_back(SocialEvent{SocialEvent::FriendOnline{*user}});
                else if constexpr (std::is_same_v<C, notices::StartedPlaying>)
                    out.push_back(SocialEvent{SocialEvent::FriendPlaying{*user, c.app}});
                else
                    out.push_back(SocialEvent{SocialEvent::NewFriend{*user}});
            },
            change);
    }
    return out;
}

std::vector<SocialEvent> new_lobby_invites(const std::vector<social::Invite>& invites, std::set<std::string>& seen)
{
    std::vector<SocialEvent> out;
    for (const social::Invite& invite : invites)
        if (seen.insert(invite.id).second) out.push_back(SocialEvent{SocialEvent::Invite{invite}});
    return out;
}

std::vector<SocialEvent> Hub::drain_notices()
{
    Impl& f = *impl_;
    std::vector<social::Invite> invites;
    const Clock::time_point now = f.shared->now();
    std::vector<SocialEvent> out = f.shared->with([&](HubState& s) {
        invites = s.heartbeat.invites;
        std::vector<SocialEvent> events = take_events(s);
        for (SocialEvent& event : friend_change_events(s, f.friend_snapshot, now)) events.push_back(std::move(event));
        return events;
    });
    // seen_invites belongs to the Impl and not to HubState, so the filtering needs only the copy
    // and runs after the lock is given back.
    for (SocialEvent& event : new_lobby_invites(invites, f.seen_invites)) out.push_back(std::move(event));
    return out;
}

std::set<std::uint64_t> Hub::followed_launches() const
{
    return impl_->shared->with([](HubState& s) { return s.seen_party_launches; });
}

void Hub::adopt_followed_launches(std::set<std::uint64_t> ids)
{
    // Merged, not replaced: ids this hub has already recorded stay, and take_events passes over
    // the adopted ones.
    impl_->shared->with([&](HubState& s) { s.seen_party_launches.insert(ids.begin(), ids.end()); });
}

} // namespace hub
