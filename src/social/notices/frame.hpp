#pragma once
// One frame's social events sorted into what the launcher does with them: held while the user is
// busy (or dropped), shown as notice cards, told to the desktop while the window lacks focus,
// and the events that are the application's own to act on (sessions recorded, a party launch).

#include <functional>
#include <string>
#include <vector>

#include "social/notices/desktop.hpp"
#include "social/hub/state.hpp"
#include "toasts/stack.hpp"

namespace notices {

using AppName = std::function<std::string(const std::string&)>; // app id → the app's name

struct FrameContext {
    bool busy = false;
    bool focused = true;
    bool invites_through = true; // do-not-disturb lets lobby and party invites through
    bool friend_popups = true;   // not "hide_friend_popups"
    AppName app_name;
    // The desktop item of an unlocked achievement (the launcher names its app from the library).
    std::function<DesktopItem(const social::Achievement&)> unlock_text;
};

struct FrameNotices {
    std::vector<toasts::Notice> cards;      // to show, in order
    std::vector<DesktopItem> desktop;       // in arrival order
    std::vector<social::EarnedBadge> badges; // earned while unfocused, told to the desktop together
    std::vector<hub::SocialEvent> for_app;  // sessions sent and party launches, in order
};

// Sorts the events in order; while busy, held notices go onto `held`.
FrameNotices sort_frame_events(std::vector<hub::SocialEvent> events, const FrameContext& context,
                               std::vector<toasts::Notice>& held);

// The frame's desktop notices: the items cut down to at most four, then the badges' one.
std::vector<DesktopNotice> frame_desktop_notices(FrameNotices& frame, const AppName& app_name);

} // namespace notices
