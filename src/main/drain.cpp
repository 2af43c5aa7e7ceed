#include "main/drain.hpp"

#include <chrono>
#include <deque>

#include "auth/oauth.hpp"
#include "config/config.hpp"
#include "dnd/mode.hpp"
#include "main/app.hpp"
#include "main/busy.hpp"
#include "main/patch_notes_popup.hpp"
#include "main/self_update.hpp"
#include "main/server_info.hpp"
#include "main/storage_actions.hpp"
#include "ovra_session/session.hpp"
#include "platform/process.hpp"
#include "whatsnew/whats_new.hpp"

namespace launcher {

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// One queued action and the app list it was pushed against: a reload or sign-out in the same drain
// empties the list, and actions holding indices of the old one must not touch the new one.
struct Queued {
    UiAction action;
    std::uint64_t list = 0;
};

class Drain {
public:
    explicit Drain(LauncherApp& app) : app_(app) {}

    void run(Actions actions)
    {
        for (UiAction& action : actions) queue_.push_back({std::move(action), list_});
        while (!queue_.empty()) {
            Queued next = std::move(queue_.front());
            queue_.pop_front();
            auto kept = storage::check_space_before_install(app_, std::move(next.action));
            if (!kept) continue;
            current_list_ = next.list;
            perform(std::move(*kept));
        }
    }

private:
    // The entry an action names, when its index still refers to the list it was pushed against.
    LibraryEntry* entry(AppIndex index)
    {
        if (current_list_ != list_ || index >= app_.apps.size()) return nullptr;
        return &app_.apps[index];
    }

    void append(std::vector<UiAction> more)
    {
        for (UiAction& action : more) queue_.push_back({std::move(action), list_});
    }

    void list_replaced() { ++list_; }

    void install_newest(AppIndex index)
    {
        auto* e = entry(index);
        if (!e || !e->newest) return;
        const gitlab::Build build = *e->newest;
        app_.install(index, build);
    }

    void perform(UiAction action)
    {
        std::visit(Overload{
                       [&](UiAction::OpenApp& a) {
                           if (a.app && !entry(*a.app)) return;
                           app_.selected = a.app;
                           app_.app_settings.reset();
                           app_.uninstall_prompt.reset();
                           if (a.app) app_.unseen_updates.erase(app_.apps[*a.app].app.id);
                       },
                       [&](UiAction::ShowPage& a) {
                           app_.page = a.page;
                           queue_.push_front({UiAction::OpenApp{std::nullopt}, list_});
                       },
                       [&](UiAction::SetFavorite& a) {
                           auto* e = entry(a.app);
                           if (!e) return;
                           if (a.starred)
                               app_.state.favorites.insert(e->app.id);
                           else
                               app_.state.favorites.erase(e->app.id);
                           app_.state.save();
                       },
                       [&](UiAction::SetFilters& a) { app_.filters = std::move(a.filters); },
                       [&](UiAction::ClearFilters&) {
                           app_.filters.platforms.clear();
                           app_.filters.kinds.clear();
                           app_.filters.show = library::ShowFilter::All;
                           app_.search.clear();
                       },
                       [&](UiAction::SetStoreSort& a) {
                           app_.state.store_sort = a.sort;
                           app_.state.save();
                       },
                       [&](UiAction::Install& a) { install_newest(a.app); },
                       [&](UiAction::UpdateAll&) {
                           if (current_list_ != list_) return;
                           for (AppIndex index : apps_with_updates(app_)) install_newest(index);
                       },
                       [&](UiAction::Launch& a) {
                           if (entry(a.app)) app_.launch(a.app, std::nullopt);
                       },
                       [&](UiAction::Stop& a) {
                           if (auto* e = entry(a.app)) app_.presence.stop_app(e->app.id);
                       },
                       [&](UiAction::ShowInFolder& a) {
                           auto* e = entry(a.app);
                           if (!e) return;
                           auto installed = app_.state.installed.find(e->app.id);
                           if (installed == app_.state.installed.end()) return;
                           const auto& path = installed->second.path;
                           platform::open_external(path.has_parent_path() ? path.parent_path() : path);
                       },
                       [&](UiAction::CheckForUpdates&) { app_.check_for_updates(); },
                       [&](UiAction::ReloadConfig&) {
                           list_replaced();
                           app_.reload_config();
                       },
                       [&](UiAction::EditConfig&) { platform::open_external(config::config_path()); },
                       [&](UiAction::SignInGitLab&) { app_.start_gitlab_sign_in(); },
                       [&](UiAction::SignInDiscord&) { app_.start_server_sign_in(); },
                       [&](UiAction::CancelSignIn&) {
                           if (auto* signing = app_.library.get<LibraryState::SigningIn>())
                               if (signing->cancel) signing->cancel->store(true);
                           app_.library.state = LibraryState::SignedOut{};
                       },
                       [&](UiAction::SignOut&) {
                           const auto data = data_dir(); // where the sign-in files always live
                           auth::forget(data, false);
                           auth::forget(data, true);
                           ovra_session::sign_out(data);
                           list_replaced();
                           app_.reload_config();
                       },
                       [&](UiAction::RestartToUpdate&) {
                           if (!app_.program) return;
                           app_.record_finished_sessions();
                           relaunch(*app_.program);
                       },
                       [&](UiAction::AddDroppedBuilds& a) {
                           if (entry(a.app)) app_.publish_dropped_files(a.app, a.paths);
                       },
                       [&](UiAction::ShowAppSettings& a) {
                           if (a.app && !entry(*a.app)) return;
                           if (app_.app_settings) {
                               if (auto open = app_.index_of(*app_.app_settings)) {
                                   auto& publish = app_.apps[*open].publish;
                                   if (publish.is<PublishStatus::Done>() ||
                                       publish.is<PublishStatus::Failed>())
                                       publish.state = PublishStatus::Idle{};
                               }
                           }
                           if (a.app)
                               app_.app_settings = app_.apps[*a.app].app.id;
                           else
                               app_.app_settings.reset();
                       },
                       [&](UiAction::SetCategory& a) {
                           auto* e = entry(a.app);
                           if (!e) return;
                           app_.run_publish_job(
                               PublishRequest{PublishRequest::SetCategory{e->app.id, a.kind}});
                       },
                       [&](UiAction::CancelPublishSignIn&) { app_.cancel_publish_sign_in(); },
                       [&](UiAction::PublishDrafts&) {
                           auto panel = std::move(app_.publish_panel);
                           app_.publish_panel.reset();
                           if (panel) app_.publish_drafts(std::move(*panel));
                       },
                       [&](UiAction::ClearDroppedBuilds&) { app_.publish_panel.reset(); },
                       [&](UiAction::InstallVersion& a) {
                           if (entry(a.app)) app_.install(a.app, a.build);
                       },
                       [&](UiAction::UnpinVersion& a) {
                           auto* e = entry(a.app);
                           if (!e) return;
                           app_.state.pinned.erase(e->app.id);
                           app_.state.save();
                       },
                       [&](UiAction::LaunchAndJoin& a) {
                           if (entry(a.app)) app_.launch(a.app, a.join);
                       },
                       [&](UiAction::InstallAndJoin& a) {
                           auto* e = entry(a.app);
                           if (!e || !e->newest) return;
                           app_.pending_joins[e->app.id] = a.join;
                           install_newest(a.app);
                       },
                       [&](UiAction::SetSharePlaying& a) {
                           app_.state.hide_presence = !a.on;
                           app_.state.save();
                           app_.presence.set_sharing(a.on);
                       },
                       [&](UiAction::SetFriendPopups& a) {
                           app_.state.hide_friend_popups = !a.on;
                           app_.state.save();
                       },
                       [&](UiAction::SetDoNotDisturb& a) {
                           dnd::apply_change(app_.state.dnd, a.change, app_.presence.any_running());
                           app_.state.save();
                           notices::update_busy(app_, std::chrono::steady_clock::now());
                       },
                       [&](UiAction::CancelInstall& a) {
                           if (entry(a.app)) app_.cancel_install(a.app);
                       },
                       [&](UiAction::ShowUninstall& a) {
                           if (!a.app) {
                               app_.uninstall_prompt.reset();
                           } else if (auto* e = entry(*a.app)) {
                               app_.uninstall_prompt = e->app.id;
                           }
                       },
                       [&](UiAction::Uninstall& a) {
                           if (entry(a.app)) app_.uninstall(a.app);
                       },
                       [&](UiAction::UpdateLauncher&) {
                           auto* available = std::get_if<LauncherUpdate::Available>(&app_.launcher_update.state);
                           if (!available) return;
                           const gitlab::Build build = available->build;
                           app_.start_self_update(build);
                       },
                       [&](UiAction::CancelLauncherUpdate&) { app_.cancel_self_update(); },
                       [&](UiAction::ShowWhatsNew&) { app_.show_whats_new(); },
                       [&](UiAction::OpenLink& a) { app_.open_link(a.target); },
                       [&](UiAction::LoadVersions& a) { app_.load_versions(a.app); },
                       [&](UiAction::FetchChanges& a) { app_.fetch_changes(a.app, a.installed, a.newest); },
                       [&](UiAction::WhatsNewSeen&) { whatsnew::mark_seen(app_.whats_new, {app_.state.whats_new, [this] { app_.state.save(); }}); },
                       [&](UiAction::Storage& a) { append(storage::handle_action(app_, a.action)); },
                       [&](UiAction::PatchNotes& a) {
                           if (auto follow = patch_notes::handle_action(app_, a.action)) append({std::move(*follow)});
                       },
                       [&](UiAction::ShowHelp& a) { help::set_open(app_, a.open); },
                   },
                   action.action);
    }

    LauncherApp& app_;
    std::deque<Queued> queue_;
    std::uint64_t list_ = 0;         // bumped whenever the drain empties the app list
    std::uint64_t current_list_ = 0; // the list the action being performed was pushed against
};

} // namespace

void apply_actions(LauncherApp& app, Actions actions)
{
    Drain(app).run(std::move(actions));
}

} // namespace launcher
