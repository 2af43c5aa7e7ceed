/*
 * Turns one frame's hub events into effects. sort_frame_events gets them with the user's settings,
 * the busy state and the held events, and splits them into events for the app, cards and desktop
 * notices. Stored sessions leave the state, the notices are shown, and the party launches are
 * returned in order for the caller to act on.
 */
#include "main/social_notices.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "main/app.hpp"
#include "main/busy.hpp"
#include "main/unlock_notice.hpp"
#include "playtime/playtime.hpp"
#include "social/notices/desktop.hpp"
#include "social/notices/frame.hpp"

namespace launcher {

std::vector<social::Follow> apply_social_events(LauncherApp& app, std::vector<hub::SocialEvent> events,
                                                std::int64_t unix_now)
{
    const notices::AppName app_name = [&app](const std::string& id) {
        // An id that isn't in the app list stands in for the name, so a notice still says
        // something.
        const auto index = app.index_of(id);
        return index ? app.apps[*index].app.name : id;
    };
    const notices::FrameContext context{
        .busy = notices::is_busy(app, unix_now),
        .focused = app.window.has_focus(),
        .invites_through = app.state.dnd.invites_through,
        .friend_popups = !app.state.hide_friend_popups,
        .app_name = app_name,
        .unlock_text = [&app](const social::Achievement& a) { return achievements::unlock_notice_text(app.apps, a); },
    };
    notices::FrameNotices frame = notices::sort_frame_events(std::move(events), context, app.dnd_state.held);

    std::vector<social::Follow> launches;
    for (hub::SocialEvent& event : frame.for_app) {
        if (const auto* recorded = event.get<hub::SocialEvent::SessionsSent>()) {
            // Saved only if a session was really removed, which spares a disk write otherwise.
            if (playtime::forget_sessions(app.state, recorded->ids)) app.state.save();
        } else if (auto* launch = std::get_if<hub::SocialEvent::PartyLaunch>(&event.kind)) {
            launches.push_back(std::move(launch->follow));
        }
    }
    for (toasts::Notice& notice : frame.cards) toasts::show(app.notices, std::move(notice));
    for (const notices::DesktopNotice& notice : notices::frame_desktop_notices(frame, app_name))
        notices::send_desktop_notice(notice.title, notice.body);
    return launches;
}

} // namespace launcher
