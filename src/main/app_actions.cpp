// What a user's request turns into: the methods the action drain (and the frame and the job
// events) call. Each checks its guards (most failures are silent returns), changes the object so
// the interface shows the new state in the same frame, copies what the work needs and starts one
// job (util::start_job) whose result comes back as a job event.
//
// Sections: helpers; installs and launches; update checks; sign-ins; the launcher's own update;
// sessions, notes and sizes; maintainer jobs.

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "account/sign_in_jobs.hpp"
#include "main/app.hpp"
#include "main/art_actions.hpp"
#include "main/background_jobs.hpp"
#include "main/measure.hpp"
#include "main/publish_job.hpp"
#include "main/self_update.hpp"
#include "main/sign_in_job_events.hpp"
#include "net/server_lane.hpp"
#include "platform/platform.hpp"
#include "playtime/playtime.hpp"
#include "social/hub/api_client.hpp"
#include "social/url.hpp"
#include "util/job.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// ---- Helpers ------------------------------------------------------------------------------

// The sign-in files live where the configuration's reload looks for them.
auth::Env sign_in_env() { return auth::Env{data_dir()}; } // sign-in files always live in the default data folder

std::shared_ptr<std::atomic<bool>> new_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The program file is there (symlinks followed).
bool program_present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// The social server's Discord sign-in, reporting through the job channel.
void server_sign_in_thread(JobChannel channel, util::Repaint gui, std::string server_url, account::CancelFlag cancel,
                           auth::Env env)
{
    account::SignInReports reports{
        [&](const std::string& url) { send_job_event(channel, gui, JobEvent::SignInBrowser{url}); },
        [&](std::optional<std::string> error) {
            send_job_event(channel, gui, JobEvent::SignInFinished{std::move(error)});
        },
    };
    try {
        account::server_sign_in_job(reports, std::move(server_url), std::move(cancel), env);
    } catch (const std::exception& e) {
        reports.finished(std::string("signing in: ") + e.what());
    } catch (...) {
        reports.finished(std::string("signing in failed"));
    }
}

// The OS and CPU pairs a build can be published for: universal only for macOS.
bool publishable(platform::Os os, platform::Cpu cpu)
{
    if (os == platform::Os::MacOs) return true;
    return cpu == platform::Cpu::X64 || cpu == platform::Cpu::Arm64;
}

} // namespace

// ---- Installs and launches ----------------------------------------------------------------

void LauncherApp::install(std::size_t app, const gitlab::Build& build)
{
    if (!gitlab || app >= apps.size()) return;
    LibraryEntry& entry = apps[app];
    if (entry.job.busy()) return; // one install of an app at a time
    // Its files must not change under a running game; the action row says why.
    if (presence.is_running(entry.app.id)) return;
    InstallHandle handle = new_install_handle();
    entry.job.state = InstallJob::Downloading{0};
    entry.job_handle = handle;
    InstallOrder order{entry.app.id, build, entry.newest, install_dir};
    util::JobOptions options;
    options.stop = util::StopToken(handle); // leaving the launcher cancels the download
    util::start_job("installing " + entry.app.id,
                    std::bind_front(install_job, jobs, window.repaint, *gitlab, std::move(order), std::move(handle)), options);
}

void LauncherApp::cancel_install(std::size_t app)
{
    if (app >= apps.size()) return;
    LibraryEntry& entry = apps[app];
    if (!entry.job_handle) return;
    // The entry stays busy until the job reports that it has stopped and removed its temporary
    // folder (JobEvent::InstallCancelled), so no second download starts beside the first.
    entry.job_handle->store(true);
}

void LauncherApp::launch(std::size_t app, const std::optional<std::string>& join)
{
    if (app >= apps.size()) return;
    const std::string id = apps[app].app.id;
    auto installed = state.installed.find(id);
    if (installed == state.installed.end()) return;
    if (!program_present(installed->second.path)) {
        missing_programs.insert(id); // the pages stop offering to play it
        return;
    }
    missing_programs.erase(id);

    // The family of the pad last used, while one is connected.
    std::optional<std::string> pad_family;
    if (pads && pads->connected() != 0) pad_family = std::string(pad::family_word(pads->last_family()));
    const controllers::EffectiveInput input = state.input.effective_for(id);

    LaunchRequest request;
    request.app = id;
    request.program = installed->second.path;
    request.version = installed->second.version;
    request.mappings = state.input.valid_mappings();
    request.pad_family = pad_family;
    if (input.glyphs != controllers::GlyphStyle::Auto)
        request.glyphs = std::string(controllers::glyph_style_word(input.glyphs));
    request.deadzone = input.deadzone;
    request.rumble = input.rumble;
    request.controller = input.start_in_controller_mode;
    request.swap_confirm = input.swap_confirm.value_or(pad_family == "nintendo");
    request.invert_y = input.invert_y;
    request.fullscreen = input.fullscreen;
    // Games started from big picture mode are played from the couch: full screen and in
    // controller mode, whatever the settings say.
    if (in_big_picture) {
        request.controller = true;
        request.fullscreen = true;
    }
    if (hub) {
        request.dev = hub->has_dev_user();
        // A server that stopped us would refuse the token request anyway.
        if (hub->status() != hub::ServerStatus::Stopped) {
            hub::ApiClient api = hub->api_client();
            request.social = launch_social(api.client, std::move(api.dev_user));
        }
    }
    // Parses the join text and takes the app into `busy`; both refusals leave everything as it was.
    (void)start_launch(std::move(request), join, presence, busy, window.repaint);
}

void LauncherApp::uninstall(std::size_t app)
{
    if (app >= apps.size()) return;
    LibraryEntry& entry = apps[app];
    const std::string id = entry.app.id;
    if (entry.job.busy() || presence.is_running(id)) return;
    auto installed = state.installed.find(id);
    if (installed == state.installed.end()) return;
    entry.job.state = InstallJob::Uninstalling{};
    util::start_job("uninstalling " + id, std::bind_front(uninstall_job, jobs, window.repaint, id, installed->second.path, install_dir));
}

bool LauncherApp::is_busy(const std::string& app) const { return busy->contains(app); }

bool needs_install(const LauncherApp& app, const LibraryEntry& entry) { return needs_install(core_view(app), entry); }

void LauncherApp::check_installed_programs()
{
    ++generation;
    missing_programs.clear();
    for (const auto& [id, installed] : state.installed)
        if (!program_present(installed.path)) missing_programs.insert(id);
}

std::optional<std::string> LauncherApp::installed_version(const std::string& app) const
{
    return core_view(*this).installed_version(app);
}

std::optional<std::string> installed_version(const LauncherApp& app, std::size_t index)
{
    return core_view(app).installed_version(index);
}

std::vector<std::size_t> display_order(const LauncherApp& app)
{
    std::set<std::string> on_home = app.state.favorites;
    auto [recent, earlier] = playtime::recently_played(app.state, playtime::now_secs());
    on_home.insert(recent.begin(), recent.end());
    on_home.insert(earlier.begin(), earlier.end());
    auto rank = [&](std::size_t i) {
        const LibraryEntry& entry = app.apps[i];
        if (on_home.contains(entry.app.id)) return 0;
        switch (entry.app.kind()) {
        case AppKind::Game: return 1;
        case AppKind::Software: return 2;
        case AppKind::Uncategorized: return 3;
        }
        return 3;
    };
    std::vector<std::size_t> order(app.apps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    return order;
}

std::vector<std::size_t> apps_with_updates(const LauncherApp& app) { return apps_with_updates(core_view(app)); }

// ---- Update checks ------------------------------------------------------------------------

void LauncherApp::check_for_updates()
{
    if (!gitlab) return;
    check_launcher_update(*gitlab, false);
    // The server's lane hands these out a few at a time, so the apps on screen come first.
    for (std::size_t i : display_order(*this)) {
        reload_art(*this, i);
        check_app_update(i, false);
    }
}

void LauncherApp::check_launcher_update(const gitlab::GitlabClient& client, bool quiet)
{
    if (!program || !config) return; // a development build never updates itself
    if (launcher_update.is<LauncherUpdate::Downloading>() || launcher_update.is<LauncherUpdate::Ready>()) return;
    if (auto reason = self_update_blocker(*program)) {
        launcher_update.state = LauncherUpdate::Failed{std::move(*reason)};
        return;
    }
    util::JobOptions options;
    options.lane = net::server_lane(client.api_base());
    util::start_job("checking for a launcher update",
                    std::bind_front(launcher_update_check_job, jobs, window.repaint, client, config::launcher_app(*config), quiet),
                    std::move(options));
}

void LauncherApp::check_app_update(std::size_t app, bool quiet)
{
    if (!gitlab || app >= apps.size()) return;
    LibraryEntry& entry = apps[app];
    if (entry.job.busy()) return;
    if (!quiet) entry.job.state = InstallJob::Checking{};
    start_app_update_check(jobs, window.repaint, *gitlab, entry.app, quiet);
}

// ---- Sign-ins -----------------------------------------------------------------------------

void LauncherApp::start_gitlab_sign_in()
{
    if (!config) return;
    auto oauth = config->oauth_app();
    if (!oauth) {
        library.state = ui::LibraryState::SignedOut{
            std::string("No OAuth app configured: set `oauth_client_id` (or `token`) in the config.")};
        return;
    }
    auto cancel = new_cancel_flag();
    library.state = ui::LibraryState::SigningIn{std::nullopt, cancel};
    util::JobOptions options;
    options.stop = util::StopToken(cancel);
    util::start_job("signing in with GitLab",
                    std::bind_front(gitlab_sign_in_job, jobs, window.repaint, std::move(*oauth), std::move(cancel), sign_in_env()),
                    options);
}

void LauncherApp::start_server_sign_in()
{
    if (!config || config->social_url.empty() || !social::is_secure_url(config->social_url)) {
        library.state = ui::LibraryState::SignedOut{
            std::string("Discord sign-in goes through Ovra Server: set `social_url` in the config.")};
        return;
    }
    auto cancel = new_cancel_flag();
    library.state = ui::LibraryState::SigningIn{std::nullopt, cancel};
    util::JobOptions options;
    options.stop = util::StopToken(cancel);
    util::start_job("signing in through the server",
                    std::bind_front(server_sign_in_thread, jobs, window.repaint, config->social_url, std::move(cancel), sign_in_env()),
                    options);
}

// ---- The launcher's own update ------------------------------------------------------------

void LauncherApp::start_self_update(const gitlab::Build& build)
{
    if (!gitlab || !program) return;
    auto cancel = new_cancel_flag();
    self_update = SelfUpdate{cancel, build};
    launcher_update.state = LauncherUpdate::Downloading{0};
    util::JobOptions options;
    options.stop = util::StopToken(cancel);
    util::start_job("updating the launcher",
                    std::bind_front(self_update_job, jobs, window.repaint, *gitlab, build, *program, std::move(cancel)), options);
}

void LauncherApp::cancel_self_update()
{
    if (!self_update.build) return;
    gitlab::Build build = std::move(*self_update.build);
    if (self_update.cancel) self_update.cancel->store(true);
    self_update = SelfUpdate{};
    launcher_update.state = LauncherUpdate::Available{std::move(build)};
}

// ---- Sessions, notes and sizes ------------------------------------------------------------

void LauncherApp::record_finished_sessions()
{
    // Games still running are closed now: nothing would record them after the window goes.
    auto sessions = presence.take_all_sessions();
    if (sessions.empty()) return;
    for (const presence::FinishedSession& session : sessions)
        (void)playtime::record_session(state, session.app, session.started_at, session.ended_at);
    state.save();
}

void LauncherApp::show_whats_new()
{
    std::optional<std::string> project;
    if (config) project = config::launcher_app(*config).project;
    whatsnew::show(whats_new, gitlab ? &*gitlab : nullptr, project, window.repaint);
}

void LauncherApp::measure_app(const std::string& app, bool force)
{
    launcher::measure_app(sizes, state, install_dir, app, force, window.repaint);
}

// ---- Maintainer jobs ----------------------------------------------------------------------

void LauncherApp::publish_dropped_files(std::size_t app, const std::vector<fs::path>& paths)
{
    if (app >= apps.size()) return;
    LibraryEntry& entry = apps[app];
    if (!entry.maintainer || entry.app.source != Source::Package || paths.empty()) return;

    std::vector<BuildDraft> drafts;
    bool unknown = false;
    for (const fs::path& path : paths) {
        const std::string name = path.filename().string();
        std::error_code error;
        if (!fs::is_regular_file(path, error) || !platform::build_suffix(name)) {
            entry.publish.state = PublishStatus::Failed{fmt::format(
                "{} isn't a build the launcher can install. Drop a .dmg, .zip, .exe, .AppImage or .tar.gz.", name)};
            return;
        }
        const platform::Sniffed sniffed = platform::sniff_build(path);
        BuildDraft draft{path, name, sniffed.os, sniffed.cpu, sniffed.os, sniffed.cpu};
        if (!draft.cpu && draft.os == platform::Os::MacOs) draft.cpu = platform::Cpu::Universal;
        unknown = unknown || !sniffed.os || !sniffed.cpu;
        drafts.push_back(std::move(draft));
    }
    PublishPanel panel{entry.app.id, std::move(drafts)};
    if (unknown) publish_panel = std::move(panel); // the maintainer picks what is missing
    else publish_drafts(std::move(panel));
}

void LauncherApp::publish_drafts(PublishPanel panel)
{
    // A build without a platform is never left out quietly: the drafts wait for the choice.
    const bool complete = std::ranges::all_of(panel.drafts, [](const BuildDraft& draft) {
        return draft.os && draft.cpu && publishable(*draft.os, *draft.cpu);
    });
    if (!complete || panel.drafts.empty()) {
        if (!panel.drafts.empty()) publish_panel = std::move(panel);
        return;
    }
    std::vector<UploadFile> files;
    for (const BuildDraft& draft : panel.drafts) files.push_back(UploadFile{draft.path, *draft.os, *draft.cpu});
    publish_panel.reset();
    run_publish_job(PublishRequest{PublishRequest::Upload{std::move(panel.app), std::move(files)}});
}

void LauncherApp::run_publish_job(PublishRequest request)
{
    auto index = index_of(request.app());
    if (!index || !apps[*index].maintainer) return;
    LibraryEntry& entry = apps[*index];

    if (!publish_client) {
        entry.publish.state = PublishStatus::WaitingForSignIn{};
        publish_queue.push_back(std::move(request));
        if (publish_sign_in) return; // one sign-in serves every queued request
        auto oauth = config ? config->oauth_app() : std::nullopt;
        if (!oauth) {
            fail_publish_queue("No OAuth app configured: set `token` in the config to publish.");
            return;
        }
        publish_sign_in = new_cancel_flag();
        util::JobOptions options;
        options.stop = util::StopToken(publish_sign_in);
        util::start_job("signing in to publish",
                        std::bind_front(publish_sign_in_job, jobs, window.repaint, std::move(*oauth), publish_sign_in, sign_in_env()),
                        options);
        return;
    }

    const std::string id = entry.app.id;
    if (auto* upload = std::get_if<PublishRequest::Upload>(&request.request)) {
        entry.publish.state = PublishStatus::Uploading{};
        PublishOrder order{entry.app, std::move(upload->files), patchnotes::take_upload_notes(patch_notes, id),
                           patch_notes.upload_notes, {}};
        util::start_job("publishing " + id, std::bind_front(publish_job, jobs, window.repaint, *publish_client, std::move(order)));
    } else if (auto* category = std::get_if<PublishRequest::SetCategory>(&request.request)) {
        entry.publish.state = PublishStatus::Working{};
        util::start_job("setting the category of " + id,
                        std::bind_front(topics_job, jobs, window.repaint, *publish_client, entry.app, id, category->kind));
    } else if (auto* commit = std::get_if<PublishRequest::CommitArt>(&request.request)) {
        entry.publish.state = PublishStatus::Working{};
        util::start_job("committing the art of " + id, std::bind_front(art_commit_job, jobs, window.repaint, *publish_client,
                                                                       entry.app, std::move(commit->payload)));
    }
}

void LauncherApp::cancel_publish_sign_in()
{
    if (publish_sign_in) {
        publish_sign_in->store(true);
        publish_sign_in.reset();
    }
    std::vector<PublishRequest> queued = std::move(publish_queue);
    publish_queue.clear();
    for (const PublishRequest& request : queued)
        if (auto index = index_of(request.app())) apps[*index].publish.state = PublishStatus::Idle{};
}

void LauncherApp::fail_publish_queue(const std::string& message)
{
    std::vector<PublishRequest> queued = std::move(publish_queue);
    publish_queue.clear();
    for (const PublishRequest& request : queued)
        if (auto index = index_of(request.app())) apps[*index].publish.state = PublishStatus::Failed{message};
}

} // namespace launcher
