/*
 * Carries out party controls and follows a leader's launch. A control's action is visited and
 * turned into a hub call; launching with the party can also hand a UiAction::Launch back, which
 * starts the leader's own game. On a member's side the event either launches the app directly or
 * leaves the join text in app.pending_joins, keyed by app id, for when the install ends. Both
 * sides use the same test to avoid starting a game twice.
 */
#include "main/party_actions.hpp"

#include "main/app.hpp"
#include "social/follow.hpp"
#include "social/hub/hub.hpp"
#include "util/overload.hpp"

namespace party {

namespace {

using util::Overload;

// A failed job counts as idle, so an earlier failure blocks neither a launch nor a new install.
bool job_idle(const launcher::LibraryEntry& entry)
{
    return entry.job.is<launcher::InstallJob::None>() || entry.job.is<launcher::InstallJob::Failed>();
}

bool running_or_starting(const launcher::LauncherApp& app, const std::string& id)
{
    return app.presence.is_running(id) || app.is_busy(id);
}

} // namespace

std::vector<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PartyAction& action)
{
    if (!app.hub) return {};
    hub::Hub& hub = *app.hub;
    using Follow = std::vector<launcher::UiAction>;
    return std::visit(Overload{
                          [&](const PartyAction::Invite& a) -> Follow {
                              hub.invite_to_party(a.user);
                              return {};
                          },
                          [&](const PartyAction::Accept& a) -> Follow {
                              hub.accept_party_invite(a.invite);
                              return {};
                          },
                          [&](const PartyAction::Decline& a) -> Follow {
                              hub.decline_party_invite(a.invite);
                              return {};
                          },
                          [&](const PartyAction::Withdraw& a) -> Follow {
                              hub.withdraw_party_invite(a.invite);
                              return {};
                          },
                          [&](const PartyAction::Leave&) -> Follow {
                              hub.leave_party();
                              return {};
                          },
                          [&](const PartyAction::Kick& a) -> Follow {
                              hub.kick_from_party(a.user);
                              return {};
                          },
                          [&](const PartyAction::MakeLeader& a) -> Follow {
                              hub.make_party_leader(a.user);
                              return {};
                          },
                          [&](const PartyAction::SetApp& a) -> Follow {
                              hub.set_party_app(a.app);
                              return {};
                          },
                          [&](const PartyAction::Launch& a) -> Follow {
                              // An app missing from this launcher's list stops here, before the
                              // hub is told, so no party launch goes out for it.
                              if (!app.index_of(a.app)) return {};
                              hub.launch_party(a.app);
                              // The leader's own game starts in the same frame.
                              if (running_or_starting(app, a.app)) return {};
                              return {launcher::UiAction::Launch{a.app}};
                          },
                      },
                      action.action);
}

void on_party_event(launcher::LauncherApp& app, const social::Follow& follow)
{
    const std::string& id = follow.launch.app;
    // Only the notice depends on the hub; the launch below goes on without one.
    if (app.hub) {
        toasts::Notice notice;
        notice.kind = toasts::Notice::Kind::PartyJoining;
        notice.user_id = static_cast<std::uint64_t>(follow.leader.id);
        notice.name = follow.leader.display_name;
        notice.app = id;
        toasts::show(app.notices, std::move(notice));
    }
    const auto index = app.index_of(id);
    if (!index) return;
    if (running_or_starting(app, id)) return;
    const launcher::LibraryEntry& entry = app.apps[*index];
    if (launcher::installed_version(app, *index)) {
        if (job_idle(entry)) app.launch(*index, follow.launch.join);
        return;
    }
    // Not installed, but a job is already under way: only the join text is recorded, and a later
    // launch of the same app overwrites it. An empty string stands for a launch without join text.
    if (!job_idle(entry)) {
        // The job under way ends in the launch.
        app.pending_joins[id] = follow.launch.join.value_or("");
        return;
    }
    // Without a newest build there is nothing to install, so no pending join is left behind.
    if (!launcher::needs_install(app, entry) || !entry.newest) return;
    // Recorded before the install begins, so the text is in place however soon the job ends.
    app.pending_joins[id] = follow.launch.join.value_or("");
    // A copy, so install() isn't handed a reference into the app list's own entry.
    const gitlab::Build build = *entry.newest;
    app.install(*index, build);
}

} // namespace party
