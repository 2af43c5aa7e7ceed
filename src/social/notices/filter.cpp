/*
 * Translates social events into notices and decides what becomes of an event while the user is
 * busy. notice_of chooses a branch by the event's type, with person filling in the part shared by
 * the events about a user. filter_push_for_notices returns either the event itself, to be handled
 * as usual, or a Quiet with the notice that notice_of made for it. Nothing is stored here, so
 * keeping a stopped notice is up to the caller.
 */
#include "social/notices/filter.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace notices {

using hub::SocialEvent;

namespace {

using Kind = Notice::Kind;

Notice person(Kind kind, const social::UserSummary& user)
{
    Notice n;
    n.kind = kind;
    n.user_id = static_cast<std::uint64_t>(user.id);
    n.name = user.display_name;
    return n;
}

} // namespace

std::optional<Notice> notice_of(const SocialEvent& event)
{
    // The branches are chosen at compile time, which lets each one name members that only its own
    // event type has. A type without a branch falls to the last one and gets no notice.
    return std::visit(
        [](const auto& e) -> std::optional<Notice> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SocialEvent::Invite>) {
                Notice n = person(Kind::Invite, e.invite.from);
                n.id = e.invite.id;
                n.app = e.invite.app;
                n.join = e.invite.join;
                n.sent_at = e.invite.sent_at;
                return n;
            } else if constexpr (std::is_same_v<E, SocialEvent::FriendRequest>) {
                return person(Kind::FriendRequest, e.from);
            } else if constexpr (std::is_same_v<E, SocialEvent::Badge>) {
                Notice n;
                n.kind = Kind::Badge;
                n.id = e.badge.id;
                n.app = e.badge.app.value_or("");
                if (e.badge.tier) n.tier = std::string(social::wire_name(*e.badge.tier));
                n.icon = e.badge.icon;
                n.label = e.badge.display_name();
                n.description = e.badge.description;
                return n;
            } else if constexpr (std::is_same_v<E, SocialEvent::Achievement>) {
                Notice n;
                n.kind = Kind::Achievement;
                n.id = e.achievement.id;
                n.app = e.achievement.app.value_or("");
                n.label = e.achievement.name;
                n.description = e.achievement.description;
                n.icon = e.achievement.icon.value_or("");
                n.percent = e.achievement.percent;
                return n;
            } else if constexpr (std::is_same_v<E, SocialEvent::FriendOnline>) {
                return person(Kind::FriendOnline, e.user);
            } else if constexpr (std::is_same_v<E, SocialEvent::FriendPlaying>) {
                Notice n = person(Kind::FriendPlaying, e.user);
                n.app = e.app;
                const auto& activity = e.user.presence.activity;
                // The activity has to be for the same app as the event. A friend who hosts one app
                // while the event names another is not marked as hosting, nor is one without an
                // activity.
                n.hosting = activity && activity->app == e.app && activity->state == presence::PlayState::Hosting;
                return n;
            } else if constexpr (std::is_same_v<E, SocialEvent::NewFriend>) {
                return person(Kind::FriendAccepted, e.user);
            } else if constexpr (std::is_same_v<E, SocialEvent::PartyInvite>) {
                Notice n = person(Kind::PartyInvite, e.invite.from);
                n.id = e.invite.id;
                n.app = e.invite.app.value_or("");
                // Capped before narrowing: a count of 5000000000 becomes 4294967295, where a bare
                // cast would wrap it to 705032704.
                n.members = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.invite.members, UINT32_MAX));
                n.sent_at = e.invite.sent_at;
                return n;
            } else {
                return std::nullopt; // SocialEvent::SessionsSent, SocialEvent::PartyLaunch
            }
        },
        event.kind);
}

Filtered filter_push_for_notices(SocialEvent event, bool invites_through, bool friend_popups)
{
    // The application's own events pass whatever the flags say. notice_of has no notice for them,
    // so stopping them would lose them altogether.
    const bool passes = std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SocialEvent::SessionsSent> || std::is_same_v<E, SocialEvent::PartyLaunch>) return true;
            else if constexpr (std::is_same_v<E, SocialEvent::Invite> || std::is_same_v<E, SocialEvent::PartyInvite>)
                return invites_through;
            else return false;
        },
        event.kind);
    if (passes) return event;
    const bool presence =
        event.get<SocialEvent::FriendOnline>() || event.get<SocialEvent::FriendPlaying>();
    // Only the two presence events obey friend_popups. Friend requests, badges, achievements and
    // accepted requests are held either way, and so are invites when invites_through is false.
    if (presence && !friend_popups) return Quiet{};
    return Quiet{notice_of(event)};
}

} // namespace notices
