/*
 * Runs the social hub's share of a frame: it gives the hub the local activity and the queued
 * sessions, ticks it, applies the events it hands back and passes the party launches among them
 * on. The hub may be missing, in which case the account doesn't count as suspended.
 */
#include "main/social_frame.hpp"

#include "main/app.hpp"
#include "main/social_notices.hpp"
#include "main/party_actions.hpp"
#include "playtime/playtime.hpp"
#include "presence/presence.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"

namespace launcher {

std::optional<social::Activity> local_social_activity(const presence::PresenceState& presence)
{
    if (!presence.is_sharing()) return std::nullopt;
    const std::optional<presence::LocalActivity> local = presence.local_activity();
    if (!local) return std::nullopt;
    social::Activity activity;
    activity.state = local->state;
    activity.app = local->app;
    activity.join = local->join;
    return activity;
}

bool account_suspended(const LauncherApp& app)
{
    return app.hub && app.hub->shared()->with([](const hub::HubState& s) { return s.ban.has_value(); });
}

std::chrono::steady_clock::time_point drive_social_hub(LauncherApp& app, hub::Hub& hub,
                                                       std::chrono::steady_clock::time_point now)
{
    const auto wake = hub.tick(now, local_social_activity(app.presence), app.state.pending_sessions);
    hub.load_hq();
    auto notices = hub.drain_notices();
    // Has to be checked before the notices are moved into apply_social_events below; a frame
    // without events leaves the generation as it was.
    if (!notices.empty()) ++app.generation;
    for (const social::Follow& launch : apply_social_events(app, std::move(notices), playtime::now_secs()))
        party::on_party_event(app, launch);
    return wake;
}

} // namespace launcher
