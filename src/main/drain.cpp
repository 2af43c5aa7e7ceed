/*
 * Performs the actions a frame asked for, one after another, against the application.
 * apply_actions moves the fetches to the front, raises the generation if anything else was asked,
 * and hands the list to a Drain. For each action the Drain runs the storage check, then the
 * interface's step, then the core's own part in perform. Handlers can return follow-up actions,
 * which join the same queue and take the same path, so the order of the queue decides what each
 * step sees.
 */
#include "main/drain.hpp"

#include <algorithm>
#include <chrono>
#include <deque>

#include "auth/oauth.hpp"
#include "config/config.hpp"
#include "dnd/mode.hpp"
#include "main/achievement_icons.hpp"
#include "main/app.hpp"
#include "main/art_actions.hpp"
#include "main/busy.hpp"
#include "main/core_view.hpp"
#include "main/patch_notes_popup.hpp"
#include "main/refusals.hpp"
#include "main/self_update.hpp"
#include "main/server_info.hpp"
#include "main/review_actions.hpp"
#include "main/controller_actions.hpp"
#include "main/safety_actions.hpp"
#include "main/social_actions.hpp"
#include "main/storage_actions.hpp"
#include "ovra_session/session.hpp"
#include "platform/process.hpp"
#include "social/hub/hub.hpp"
#include "whatsnew/whats_new.hpp"
#include "util/overload.hpp"

namespace launcher {

namespace {

using util::Overload;

// Holds the queue for one run. Both ends are used: follow-ups go to the back, while ShowPage puts
// its OpenApp at the front so that it comes next.
class Drain {
public:
    Drain(LauncherApp& app, const InterfaceStep& interface) : app_(app), interface_(interface) {}

    void run(Actions actions)
    {
        for (UiAction& action : actions) queue_.push_back(std::move(action));
        // The run ends only when the queue is empty, follow-ups included, so a handler that
        // returned a new action every time would keep it going forever.
        while (!queue_.empty()) {
            UiAction next = std::move(queue_.front());
            queue_.pop_front();
            // The check takes the action and gives back the one to perform. With none returned,
            // neither the interface nor the core acts on it.
            auto kept = storage::check_space_before_install(app_, std::move(next));
            if (!kept) continue;
            // The view is built anew for each action because the ones before it may have changed
            // the core. The interface goes first and so sees the state from before this action;
            // perform then moves the action's contents away, so the two calls can't be swapped.
            if (interface_) interface_(core_view(app_), *kept);
            perform(std::move(*kept));
        }
    }

private:
    // The row of the app an action names, while that app is in the list.
    std::optional<AppIndex> row(const AppId& app) const { return app_.index_of(app); }

    // Follow-ups wait behind everything already queued and pass through the storage check and the
    // interface's step like any other action.
    void append(std::vector<UiAction> more)
    {
        for (UiAction& action : more) queue_.push_back(std::move(action));
    }

    // The index must be inside the list; callers get it from row or apps_with_updates. An app
    // without a known newest build is left alone.
    void install_newest(AppIndex index)
    {
        const auto& newest = app_.apps[index].newest;
        if (!newest) return;
        // The build is copied because newest refers into the app list, which install can change
        // through the application while it still uses its argument.
        const gitlab::Build build = *newest;
        app_.install(index, build);
    }

    void perform(UiAction action)
    {
        // An action names its app by id. Where a branch calls row, the id is resolved at that
        // moment, since the list may have changed after the action was made; an id no longer
        // listed makes the branch do nothing. The alternatives are visited as mutable references
        // so that a branch can move their contents out.
        std::visit(Overload{
                       [&](UiAction::OpenApp& a) {
                           // An unknown app leaves the current page as it is, whereas no app at
                           // all closes the open app page.
                           if (a.app && !row(*a.app)) return;
                           app_.open_app = a.app;
                           app_.settings_app.reset();
                           // Opening the page counts as seeing the app's update.
                           if (a.app) app_.unseen_updates.erase(*a.app);
                       },
                       [&](UiAction::ShowPage& a) {
                           app_.storage_page = a.page == Page::Storage;
                           // OpenApp without an app closes the app page and its settings. At the
                           // front of the queue it runs before any other waiting action can open
                           // something else.
                           queue_.push_front(UiAction::OpenApp{std::nullopt});
                       },
                       [&](UiAction::SetFavorite& a) {
                           if (!row(a.app)) return;
                           if (a.starred)
                               app_.state.favorites.insert(a.app);
                           else
                               app_.state.favorites.erase(a.app);
                           app_.state.save();
                       },
                       // The search and the store filters are the window's own (its step keeps them).
                       [](UiAction::SetFilters&) {},
                       [](UiAction::ClearFilters&) {},
                       [](UiAction::SetSearch&) {},
                       [&](UiAction::SetStoreSort& a) {
                           app_.state.store_sort = a.sort;
                           app_.state.save();
                       },
                       [&](UiAction::Install& a) {
                           if (auto index = row(a.app)) install_newest(*index);
                       },
                       [&](UiAction::UpdateAll&) {
                           // A running game's files stay as they are; the others update.
                           std::vector<AppIndex> running;
                           bool started = false;
                           // The due indices are gathered before the loop starts, so installs
                           // begun inside it don't alter the list being walked. With 0, 2 and 5
                           // due and 2 running, 0 and 5 are installed, running holds 2 and started
                           // is true.
                           for (AppIndex index : apps_with_updates(app_)) {
                               if (app_.presence.is_running(app_.apps[index].app.id)) {
                                   running.push_back(index);
                               } else {
                                   install_newest(index);
                                   started = true;
                               }
                           }
                           // Called even when no app was left out; running is then empty.
                           notice_updates_left_out(app_, running, started);
                       },
                       [&](UiAction::Launch& a) {
                           // Without a join this is a plain start; LaunchAndJoin makes the same
                           // call with one.
                           if (auto index = row(a.app)) app_.launch(*index, std::nullopt);
                       },
                       [&](UiAction::Stop& a) {
                           if (row(a.app)) app_.presence.stop_app(a.app);
                       },
                       [&](UiAction::ShowInFolder& a) {
                           if (!row(a.app)) return;
                           auto installed = app_.state.installed.find(a.app);
                           if (installed == app_.state.installed.end()) return;
                           const auto& path = installed->second.path;
                           // Opens the folder that holds the recorded path: for
                           // games/demo/demo.exe that is games/demo. A path without a parent part
                           // is opened itself.
                           platform::open_external(path.has_parent_path() ? path.parent_path() : path);
                       },
                       [&](UiAction::CheckForUpdates&) { app_.check_for_updates(); },
                       [&](UiAction::ReloadConfig&) { app_.reload_config(); },
                       [&](UiAction::EditConfig&) { platform::open_external(config::config_path()); },
                       [&](UiAction::SignInGitLab&) { app_.start_gitlab_sign_in(); },
                       [&](UiAction::SignInDiscord&) { app_.start_server_sign_in(); },
                       [&](UiAction::CancelSignIn&) {
                           // The flag has to be raised before the state is replaced below:
                           // assigning SignedOut destroys the SigningIn record that signing points
                           // to and with it this way to the flag.
                           if (auto* signing = app_.library.get<LibraryState::SigningIn>())
                               if (signing->cancel) signing->cancel->store(true);
                           app_.library.state = LibraryState::SignedOut{};
                       },
                       [&](UiAction::SignOut&) {
                           const auto data = data_dir(); // where the sign-in files always live
                           // Both variants of the saved sign-in and the session are removed before
                           // the configuration is reloaded, so the reload can't pick up what the
                           // user has just signed out of.
                           auth::forget(data, false);
                           auth::forget(data, true);
                           ovra_session::sign_out(data);
                           app_.reload_config();
                       },
                       [&](UiAction::RestartToUpdate&) {
                           if (!app_.program) return;
                           // Finished sessions are recorded before the relaunch, while this
                           // process still has them.
                           app_.record_finished_sessions();
                           relaunch(*app_.program);
                       },
                       [&](UiAction::AddDroppedBuilds& a) {
                           if (auto index = row(a.app)) app_.publish_dropped_files(*index, a.paths);
                       },
                       [&](UiAction::ShowAppSettings& a) {
                           if (a.app && !row(*a.app)) return;
                           // Before the page changes, the app whose settings were open loses a
                           // finished publish result, Done or Failed, so that it isn't shown again
                           // next time. A publish in any other state is kept. This also happens
                           // when the same app's settings are asked for again.
                           if (app_.settings_app) {
                               if (auto open = app_.index_of(*app_.settings_app)) {
                                   auto& publish = app_.apps[*open].publish;
                                   if (publish.is<PublishStatus::Done>() || publish.is<PublishStatus::Failed>())
                                       publish.state = PublishStatus::Idle{};
                               }
                           }
                           app_.settings_app = a.app;
                       },
                       [&](UiAction::SetCategory& a) {
                           if (!row(a.app)) return;
                           app_.run_publish_job(PublishRequest{PublishRequest::SetCategory{a.app, a.kind}});
                       },
                       [&](UiAction::CancelPublishSignIn&) { app_.cancel_publish_sign_in(); },
                       [&](UiAction::PublishDrafts&) {
                           // The panel is taken out and cleared before publishing starts, so
                           // publish_drafts works on its own copy and a panel it might set would
                           // not be wiped here.
                           auto panel = std::move(app_.publish_panel);
                           app_.publish_panel.reset();
                           if (panel) app_.publish_drafts(std::move(*panel));
                       },
                       [&](UiAction::ClearDroppedBuilds&) { app_.publish_panel.reset(); },
                       [&](UiAction::SetDraftTarget& a) {
                           // The panel may be gone, or hold fewer drafts, by the time this runs;
                           // with two drafts only rows 0 and 1 are accepted.
                           if (!app_.publish_panel || a.row >= app_.publish_panel->drafts.size()) return;
                           BuildDraft& draft = app_.publish_panel->drafts[a.row];
                           draft.os = a.os;
                           draft.cpu = a.cpu;
                       },
                       [&](UiAction::InstallVersion& a) {
                           const auto index = row(a.app);
                           if (!index) return;
                           // A running app's files are left alone, as in UpdateAll: the user gets
                           // a notice naming the version and nothing is installed.
                           if (app_.presence.is_running(a.app)) return notice_version_left_out(app_, *index, a.build.version);
                           app_.install(*index, a.build);
                       },
                       [&](UiAction::UnpinVersion& a) {
                           if (!row(a.app)) return;
                           // Without the pin, CoreView::update_available can report the app again.
                           app_.state.pinned.erase(a.app);
                           app_.state.save();
                       },
                       [&](UiAction::LaunchAndJoin& a) {
                           if (auto index = row(a.app)) app_.launch(*index, a.join);
                       },
                       [&](UiAction::InstallAndJoin& a) {
                           auto index = row(a.app);
                           // Without a newest build there is nothing to install, so no join is
                           // recorded that would be left waiting.
                           if (!index || !app_.apps[*index].newest) return;
                           // The join is stored before the install starts, so it is already there
                           // whenever the install finishes. A second request for the same app
                           // replaces the first.
                           app_.pending_joins[a.app] = a.join;
                           install_newest(*index);
                       },
                       [&](UiAction::SetSharePlaying& a) {
                           // The state keeps the opposite of the switch: sharing on is stored as
                           // hide_presence false. The presence side gets the switch's own value.
                           app_.state.hide_presence = !a.on;
                           app_.state.save();
                           app_.presence.set_sharing(a.on);
                       },
                       [&](UiAction::SetFriendPopups& a) {
                           app_.state.hide_friend_popups = !a.on;
                           app_.state.save();
                       },
                       [&](UiAction::SetUiSounds& a) {
                           app_.state.ui_muted = a.muted;
                           app_.state.ui_volume = a.volume;
                           app_.state.save();
                       },
                       [&](UiAction::SetDoNotDisturb& a) {
                           // The change is applied with the knowledge of whether any game runs
                           // now. update_busy comes last so that it works from the changed
                           // settings.
                           dnd::apply_change(app_.state.dnd, a.change, app_.presence.any_running());
                           app_.state.save();
                           notices::update_busy(app_, std::chrono::steady_clock::now());
                       },
                       [&](UiAction::CancelInstall& a) {
                           if (auto index = row(a.app)) app_.cancel_install(*index);
                       },
                       [](UiAction::ShowUninstall&) {}, // the confirmation is the window's own
                       [&](UiAction::Uninstall& a) {
                           if (auto index = row(a.app)) app_.uninstall(*index);
                       },
                       [&](UiAction::UpdateLauncher&) {
                           auto* available = std::get_if<LauncherUpdate::Available>(&app_.launcher_update.state);
                           if (!available) return;
                           // The build is copied out first, because available points into
                           // launcher_update.state and would dangle if start_self_update moved
                           // that state on.
                           const gitlab::Build build = available->build;
                           app_.start_self_update(build);
                       },
                       [&](UiAction::CancelLauncherUpdate&) { app_.cancel_self_update(); },
                       [&](UiAction::ShowWhatsNew&) { app_.show_whats_new(); },
                       [&](UiAction::OpenLink& a) { app_.open_link(a.target); },
                       [&](UiAction::LoadVersions& a) { app_.load_versions(a.app); },
                       [&](UiAction::FetchChanges& a) { app_.fetch_changes(a.app, a.installed, a.newest); },
                       [&](UiAction::LoadPatchNotes& a) { app_.load_patch_notes(a.app, a.version); },
                       [&](UiAction::LoadAchievementIcon& a) { achievements::fetch_icon(app_, a.app, a.icon); },
                       [&](UiAction::WhatsNewSeen&) { whatsnew::mark_seen(app_.whats_new, {app_.state.whats_new, [this] { app_.state.save(); }}); },
                       [&](UiAction::Storage& a) { append(storage::handle_action(app_, a.action)); },
                       [&](UiAction::PatchNotes& a) {
                           if (auto follow = patch_notes::handle_action(app_, a.action)) append({std::move(*follow)});
                       },
                       [&](UiAction::ShowHelp& a) { help::set_open(app_, a.open); },
                       [&](UiAction::Notices& a) { toasts::apply(app_.notices, a.report); },
                       [&](UiAction::Social& a) { append(friends::handle_social_action(app_, std::move(a.social))); },
                       [&](UiAction::Review& a) {
                           // Without a hub the review action is dropped, not kept for later.
                           if (app_.hub) append(reviews::apply_review_action(*app_.hub, std::move(a.review)));
                       },
                       [&](UiAction::Safety& a) {
                           if (a.action && app_.hub) safety::handle_action(*app_.hub, *a.action);
                       },
                       [&](UiAction::Hq& a) { hq::handle_action(app_, std::move(a.hq)); },
                       [&](UiAction::DepthTools& a) { app_.depth_tools.perform(a.op, app_.window.repaint); },
                       [&](UiAction::StageArtFile& a) {
                           if (auto index = row(a.app)) stage_dropped_art(app_, *index, std::move(a.paths));
                       },
                       [&](UiAction::ArtStaging& a) {
                           if (auto index = row(a.app)) apply_staging_action(app_, *index, std::move(a.op));
                       },
                       [&](UiAction::Controllers& a) { controllers::apply_controller_action(app_, std::move(a.controller)); },
                       // The window's own: the interface performs them after this drain.
                       [&](UiAction::BigPictureMode&) {},
                       [&](UiAction::BigPicture&) {},
                       [&](UiAction::SetUploadNotes& a) {
                           if (row(a.app)) patchnotes::set_upload_notes(app_.patch_notes, a.app, std::move(a.text));
                       },
                   },
                   action.action);
    }

    LauncherApp& app_;
    // Borrowed from the caller of apply_actions, which outlasts the Drain. It may be empty, and
    // run then skips the interface's step.
    const InterfaceStep& interface_;
    std::deque<UiAction> queue_;
};

} // namespace

void apply_actions(LauncherApp& app, Actions actions, const InterfaceStep& interface)
{
    // The fetches the frame's cached views wanted go first, in the order the pages read them: a
    // read is what the frame saw, before anything it asked for changed the hub. Starting them
    // changes nothing the pages show.
    const auto is_fetch = [](const UiAction& action) {
        const auto* social = action.get<UiAction::Social>();
        return social && social->social.get<SocialAction::Fetch>();
    };
    // Both groups keep their own order: Launch, Fetch a, Install, Fetch b becomes Fetch a, Fetch
    // b, Launch, Install, with asked at Launch.
    const auto asked = std::stable_partition(actions.begin(), actions.end(), is_fetch);
    // Raised once per call, however many actions there are, and not for a frame that only fetched.
    // It has to be read off the partition before the list is moved into the Drain.
    if (asked != actions.end()) ++app.generation;
    Drain(app, interface).run(std::move(actions));
}

} // namespace launcher
