/*
 * Reduces one app's records to plain facts, then picks the label, verb and action to offer from
 * those facts alone. The first step reads the job variant, the cancel handle, the installed
 * version and the presence and launch state through a core view. The second is a chain of early
 * returns, so the order of its tests decides which state wins when several facts hold at once. A
 * busy answer carries no action, except for a download that can still be cancelled.
 */
#include "main/app_action_state.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "main/app.hpp"
#include "main/core_view.hpp"

namespace launcher {

AppFacts app_facts(const CoreView& core, std::size_t index)
{
    AppFacts f;
    // An index past the end leaves `listed` false, which `app_action_state` answers with "Not
    // available" before it looks at any other fact.
    if (index >= core.apps.size()) return f;
    const LibraryEntry& entry = core.apps[index];
    f.listed = true;
    f.id = entry.app.id;
    f.name = entry.app.name;
    const auto& job = entry.job.state;
    // The variant holds one alternative at a time, so at most one of these tests sets `job`; a
    // state that matches none leaves it at `none`.
    if (std::holds_alternative<InstallJob::Checking>(job)) f.job = AppFacts::Job::checking;
    if (const auto* down = std::get_if<InstallJob::Downloading>(&job)) {
        f.job = AppFacts::Job::downloading;
        // A broken progress report (not a number) must not reach a bar or a percentage.
        f.fraction = std::isfinite(down->fraction) ? std::clamp(down->fraction, 0.f, 1.f) : 0.f;
        f.cancellable = entry.job_handle != nullptr;
        // The flag stays true from `cancel_install` until the job's own event resets the handle,
        // so the entry reads as cancelling while the download winds down.
        f.cancelling = entry.job_handle && entry.job_handle->load();
    }
    if (std::holds_alternative<InstallJob::Installing>(job)) f.job = AppFacts::Job::installing;
    if (std::holds_alternative<InstallJob::Uninstalling>(job)) f.job = AppFacts::Job::uninstalling;
    if (std::holds_alternative<InstallJob::Failed>(job)) f.job = AppFacts::Job::failed;
    f.installed = core.installed_version(entry.app.id);
    f.update_available = core.update_available(entry);
    f.build_for_this_machine = entry.newest.has_value();
    f.builds_fetched = entry.builds_loaded;
    f.no_builds = entry.builds.empty();
    f.running = core.presence.is_running(entry.app.id);
    f.stopping = core.presence.is_stopping(entry.app.id);
    f.starting = core.is_busy(entry.app.id);
    return f;
}

AppFacts app_facts(const LauncherApp& app, std::size_t index) { return app_facts(core_view(app), index); }

namespace {

AppActionState waiting(std::string label)
{
    AppActionState s;
    s.label = std::move(label);
    s.busy = true;
    return s;
}

AppActionState doing(AppActionState::Verb verb, std::string label, UiAction action)
{
    AppActionState s;
    s.verb = verb;
    s.label = std::move(label);
    s.action = std::move(action);
    return s;
}

std::string why_not(const AppFacts& f)
{
    // An empty list has no build for this machine either, so this test must come before the next
    // one.
    if (f.builds_fetched && f.no_builds) return "No builds yet";
    if (f.builds_fetched && !f.build_for_this_machine) return "Not on Linux";
    return "Not available";
}

} // namespace

AppActionState app_action_state(const AppFacts& f)
{
    using Job = AppFacts::Job;
    using Verb = AppActionState::Verb;
    if (!f.listed) {
        AppActionState s;
        s.label = "Not available";
        s.reason = "Not available";
        return s;
    }
    switch (f.job) {
    case Job::downloading: {
        AppActionState s = waiting(f.cancelling ? "Cancelling…" : "Downloading");
        s.progress = f.fraction;
        // Cancelled: the download is stopping and its files go; the app is free once they have.
        if (f.cancellable && !f.cancelling) {
            s.verb = Verb::cancel;
            s.action = UiAction::CancelInstall{f.id};
        }
        return s;
    }
    case Job::installing: return waiting("Installing…");
    case Job::uninstalling: return waiting("Uninstalling…");
    case Job::checking:
        // For an installed app the check doesn't hide a running game: the code goes on, so Stop
        // stays on offer.
        if (!f.installed) return waiting("Checking…");
        break;
    case Job::none:
    // A failed job counts as no job, so the user can try the install or update again.
    case Job::failed: break;
    }
    const bool wants_install = f.build_for_this_machine && !f.installed;
    // Tested before `running`, so a game with both flags set doesn't offer a second Stop.
    if (f.stopping) return waiting("Stopping…");
    if (f.running) {
        AppActionState s = doing(Verb::stop, "Stop", UiAction::Stop{f.id});
        // The game's files must not change under it.
        if (f.update_available) s.reason = fmt::format("{} is running. Quit it to update it.", f.name);
        else if (wants_install) s.reason = fmt::format("{} is running. Quit it to install it.", f.name);
        return s;
    }
    if (f.starting) return waiting("Starting…");
    // Only an installed app that is idle gets here; Update and Play wait until the check ends.
    if (f.job == Job::checking) return waiting("Checking…");
    if (f.update_available) return doing(Verb::update, "Update", UiAction::Install{f.id});
    if (wants_install) return doing(Verb::install, "Install", UiAction::Install{f.id});
    // Neither installed nor installable: `wants_install` was false, so there is no build for this
    // machine.
    if (!f.installed) {
        AppActionState s;
        s.label = "Not available";
        s.reason = why_not(f);
        return s;
    }
    return doing(Verb::play, "Play", UiAction::Launch{f.id});
}

} // namespace launcher
