// HubState::merge: one push applied to the shared state, kind by kind.

#include <type_traits>

#include "social/hub/state.hpp"
#include "social/push.hpp"

namespace hub {

// Turns a push into one merge_* call according to the kind it holds. from_push reaches only the
// friend request, badge and achievement handlers; the other kinds merge alike whether live or
// replayed.
void HubState::merge(const social::Push& push, bool from_push)
{
    using P = social::Push;
    // The lambda is instantiated once for each alternative of the variant, so a new kind without
    // its own branch stops the build at the static_assert. Other passes that assert and changes
    // nothing.
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, P::Hello>) merge_hello();
            else if constexpr (std::is_same_v<K, P::Invite>) merge_invite(kind.invite);
            else if constexpr (std::is_same_v<K, P::InviteWithdrawn>) merge_invite_withdrawn(kind.id);
            else if constexpr (std::is_same_v<K, P::FriendRequest>)
                merge_friend_request(kind.from, kind.incoming_requests, from_push);
            else if constexpr (std::is_same_v<K, P::Friendship>)
                merge_friendship(kind.user, kind.friendship, kind.incoming_requests);
            else if constexpr (std::is_same_v<K, P::Presence>) merge_presence(kind.user);
            else if constexpr (std::is_same_v<K, P::Comment>) merge_comment(kind.comment, kind.new_comments);
            else if constexpr (std::is_same_v<K, P::Feed>) merge_feed(kind.event);
            else if constexpr (std::is_same_v<K, P::Badge>) merge_badge(kind.badge, from_push);
            else if constexpr (std::is_same_v<K, P::Achievement>) merge_achievement(kind.achievement, from_push);
            else if constexpr (std::is_same_v<K, P::Party>) merge_party(kind.party);
            else if constexpr (std::is_same_v<K, P::PartyInvite>) merge_party_invite(kind.invite);
            else if constexpr (std::is_same_v<K, P::PartyInviteWithdrawn>) merge_party_invite_withdrawn(kind.id);
            else if constexpr (std::is_same_v<K, P::PartyLaunch>) merge_party_launch(kind.follow);
            else static_assert(std::is_same_v<K, P::Other>, "every push kind is merged");
        },
        push.value);
}

void HubState::receive_push(const social::Push& push)
{
    // The push is kept only while a backlog exists, and it is merged below whether or not it was
    // kept.
    if (push_backlog && push.kept_for_replay()) push_backlog->push_back(push);
    merge(push, true);
}

// Calls merge directly, not receive_push, so a replayed push is never appended to push_backlog
// again. The list is merged in its stored order with from_push false.
void HubState::replay_backlog(std::vector<social::Push> backlog)
{
    for (const social::Push& push : backlog) merge(push, false);
}

} // namespace hub
