/*
 * Sorts one frame's social events into the lists of FrameNotices: events for the application,
 * cards, desktop items and badges. While the user is busy, each event first goes through
 * filter_push_for_notices, and one that is stopped goes to the held list or is dropped. The others
 * are sorted by type and by whether the window has focus. frame_desktop_notices is the second
 * step: it takes the sorted frame and turns its desktop items and badges into the final notices.
 */
#include "social/notices/frame.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "social/notices/filter.hpp"
#include "social/notices/holding.hpp"

namespace notices {

using hub::SocialEvent;

FrameNotices sort_frame_events(std::vector<SocialEvent> events, const FrameContext& context,
                               std::vector<toasts::Notice>& held)
{
    FrameNotices out;
    const bool unfocused = !context.focused;
    for (SocialEvent& incoming : events) {
        if (context.busy) {
            Filtered filtered =
                filter_push_for_notices(std::move(incoming), context.invites_through, context.friend_popups);
            if (Quiet* quiet = std::get_if<Quiet>(&filtered)) {
                if (quiet->notice) hold(held, std::move(*quiet->notice));
                // A stopped event ends here, so it makes neither a card nor a desktop item, even
                // when the window is unfocused.
                continue;
            }
            // The filter took the event by value and left incoming moved from; this puts the
            // passed event back before it is sorted below.
            incoming = std::move(std::get<SocialEvent>(filtered));
        }
        const SocialEvent& event = incoming;
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, SocialEvent::SessionsSent> || std::is_same_v<E, SocialEvent::PartyLaunch>) {
                    out.for_app.push_back(SocialEvent{e});
                } else if constexpr (std::is_same_v<E, SocialEvent::Invite>) {
                    // The dereference here and in the branches below relies on notice_of giving a
                    // notice for every type except the two taken by the first branch. A new event
                    // type without a notice must not reach such a line. An invite always gets its
                    // card, and the desktop item comes on top when unfocused.
                    out.cards.push_back(*notice_of(event));
                    if (unfocused) {
                        const std::string app = context.app_name(e.invite.app);
                        out.desktop.push_back({fmt::format("{} invited you", e.invite.from.display_name),
                                               fmt::format("Join them in {} from Ovra Launcher.", app),
                                               DesktopKind::Invite});
                    }
                } else if constexpr (std::is_same_v<E, SocialEvent::PartyInvite>) {
                    out.cards.push_back(*notice_of(event));
                    if (unfocused)
                        out.desktop.push_back({fmt::format("{} invited you", e.invite.from.display_name),
                                               "Join their party from Ovra Launcher.", DesktopKind::Invite});
                } else if constexpr (std::is_same_v<E, SocialEvent::FriendRequest>) {
                    out.cards.push_back(*notice_of(event));
                    if (unfocused)
                        out.desktop.push_back({"Friend request",
                                               fmt::format("{} wants to be friends.", e.from.display_name),
                                               DesktopKind::FriendRequest});
                } else if constexpr (std::is_same_v<E, SocialEvent::Achievement>) {
                    out.cards.push_back(*notice_of(event));
                    // Without unlock_text the achievement still has its card and only the desktop
                    // item is left out.
                    if (unfocused && context.unlock_text) out.desktop.push_back(context.unlock_text(e.achievement));
                } else if constexpr (std::is_same_v<E, SocialEvent::Badge>) {
                    // A badge goes to one place or the other, unlike an invite. Unfocused badges
                    // have a list of their own, so that several become one counted notice and take
                    // none of the places desktop_pending_text gives to items.
                    if (unfocused) out.badges.push_back(e.badge);
                    else out.cards.push_back(*notice_of(event));
                } else if constexpr (std::is_same_v<E, SocialEvent::NewFriend>) {
                    if (unfocused)
                        out.desktop.push_back({fmt::format("{} accepted", e.user.display_name), "You're friends now.",
                                               DesktopKind::FriendAccepted});
                    else out.cards.push_back(*notice_of(event));
                } else if constexpr (std::is_same_v<E, SocialEvent::FriendOnline> || std::is_same_v<E, SocialEvent::FriendPlaying>) {
                    // Presence changes are shown only as cards, and only with focus; otherwise
                    // they are dropped without a desktop item. In a busy frame they don't get this
                    // far, because the filter stops them.
                    if (!unfocused && context.friend_popups) out.cards.push_back(*notice_of(event));
                }
            },
            event.kind);
    }
    return out;
}

std::vector<DesktopNotice> frame_desktop_notices(FrameNotices& frame, const AppName& app_name)
{
    std::vector<DesktopNotice> out = desktop_pending_text(std::move(frame.desktop));
    // The items are used up by the call above, while the badges are only read and stay in the
    // frame. A second call on the same frame would return the badge notice again but no items.
    frame.desktop.clear();
    if (auto badges = badge_desktop_notice(frame.badges, app_name)) out.push_back(std::move(*badges));
    return out;
}

} // namespace notices
