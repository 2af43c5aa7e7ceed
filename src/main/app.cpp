#include "main/app.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "account/access.hpp"
#include "account/gitlab_auth.hpp"
#include "install/layout.hpp"
#include "main/background_jobs.hpp"
#include "main/check.hpp"
#include "main/dev_user.hpp"
#include "main/self_update.hpp"
#include "playtime/playtime.hpp"
#include "social/client.hpp"
#include "social/url.hpp"
#include "sound/player.hpp"
#include "util/job.hpp"

namespace launcher {

namespace {

// Queued sessions joined where one starts exactly when the previous one of the app ended.
struct PlayInterval {
    std::string app;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

std::vector<PlayInterval> queued_intervals(const std::vector<PlayedSession>& queue)
{
    std::vector<PlayedSession> sessions = queue;
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const PlayedSession& a, const PlayedSession& b) { return a.started_at < b.started_at; });
    std::vector<PlayInterval> intervals;
    for (const PlayedSession& session : sessions) {
        auto joined = std::find_if(intervals.begin(), intervals.end(), [&](const PlayInterval& interval) {
            return interval.app == session.app && interval.end == session.started_at;
        });
        if (joined != intervals.end())
            joined->end = session.ended_at;
        else
            intervals.push_back({session.app, session.started_at, session.ended_at});
    }
    return intervals;
}

void back_fill_history(State& state)
{
    const std::int64_t now = std::max<std::int64_t>(0, playtime::now_secs());
    for (const PlayInterval& interval : queued_intervals(state.pending_sessions))
        playtime::add_to_history(state.history, interval.app, interval.start, interval.end, now);
}

// Finishes or undoes a swap that a crash interrupted, so a half-replaced install is never shown
// and the record says which version is on disk; then clears what killed jobs left behind. A swap
// note also outlives a finished install whose record could not be saved (a full disk): the record
// learns the version from it here, for a first install too, and the note stays until a save of
// the corrected record works (`unsaved` lists those still waiting).
void recover_swaps(State& state, const Config& config, const std::filesystem::path& install_dir,
                   std::set<std::string>& unsaved)
{
    std::vector<std::string> known;
    for (const auto& [app, installed] : state.installed) known.push_back(app);
    auto add = [&](const std::string& app) {
        if (std::find(known.begin(), known.end(), app) == known.end()) known.push_back(app);
    };
    for (const AppOverride& app : config.app) add(app.id);
    for (const std::string& app : install::apps_with_swap_records(install_dir)) add(app);
    bool changed = false;
    std::vector<std::string> noted;
    for (const std::string& app : known) {
        auto settled = install::settle_interrupted_swap(install_dir, app, install::SwapNote::Keep);
        if (!settled) {
            fmt::print(stderr, "couldn't recover the interrupted install of {}: {}\n", app,
                       settled.error().to_string());
            continue;
        }
        if (!*settled) continue;
        noted.push_back(app);
        Installed now{(*settled)->version, (*settled)->program};
        auto found = state.installed.find(app);
        if (found == state.installed.end() || !(found->second == now)) {
            state.installed[app] = std::move(now);
            changed = true;
        }
    }
    if (changed) state.save();
    for (const std::string& app : noted) {
        if (changed && state.saved.failure) unsaved.insert(app);
        else install::forget_swap_record(install_dir, app);
    }
    std::error_code ec;
    const auto temp_root = std::filesystem::temp_directory_path(ec);
    if (!ec) install::remove_stale_temp_folders(temp_root, known);
}

} // namespace

LauncherApp::LauncherApp(WindowLink link, StartOptions options)
    : state(State::load()),
      whats_new(std::string(LAUNCHER_VERSION)),
      window(std::move(link)),
      presence(presence::PresenceState::start(window.repaint, !state.hide_presence, options.lan)),
      sizes(disk::SizeCache::load(data_folder() / "sizes.json")),
      patch_notes(data_folder()),
      next_check(Clock::now() + check_interval),
      program(options.program ? *options.program : launcher_exe())
{
    back_fill_history(state);
    sounds = sound::start_sound_thread(data_folder());
    pads.emplace(pad::start_pad_reader(window.repaint, controllers::joined_mappings(state.input.valid_mappings())));
}

namespace {

// The token source handed to the hub: the current bearer token of a copy of the catalogue client
// (a browser sign-in about to expire is refreshed on the way), or none.
social::TokenSource refresh_gitlab_session(gitlab::GitlabClient client)
{
    return [client = std::move(client)]() -> std::optional<std::string> { return client.token_if_any(); };
}

} // namespace

std::unique_ptr<LauncherApp> LauncherApp::create(WindowLink window, StartOptions options)
{
    std::unique_ptr<LauncherApp> app(new LauncherApp(std::move(window), std::move(options)));
    app->reload_config();
    if (app->config) recover_swaps(app->state, *app->config, app->install_dir, app->save_retry.unsaved_installs);
    app->check_installed_programs();
    return app;
}

LauncherApp::~LauncherApp()
{
    // Workers that still report find the channel closed and drop their events. Every job is asked
    // to stop and joined; one that doesn't end within the grace is left to the process's end.
    jobs.close();
    util::process_jobs().stop_and_join(util::JobSet::exit_grace);
}

std::array<float, 4> LauncherApp::background_color() const
{
    return {8 / 255.f, 8 / 255.f, 8 / 255.f, 180 / 255.f};
}

std::optional<std::size_t> LauncherApp::index_of(const std::string& app) const { return core_view(*this).index_of(app); }

void LauncherApp::reload_config()
{
    ++generation;
    open_app.reset();
    apps.clear();
    gitlab.reset();
    publish_client.reset();
    publish_panel.reset();
    settings_app.reset();
    // The old hub goes first; the lobby invites it announced are not announced by the next.
    std::set<std::string> seen_invites;
    std::set<std::uint64_t> followed_launches;
    if (hub) {
        followed_launches = hub->followed_launches();
        seen_invites = std::move(*hub).shut_down();
        hub.reset();
    }

    auto loaded = Config::load();
    if (!loaded) {
        library.state = ui::LibraryState::ConfigError{loaded.error().to_string()};
        return;
    }
    install_dir = config::install_dir(*loaded);
    config = std::move(*loaded);

    server_user.reset();
    signed_in_with_gitlab = false;
    const auth::Env env{data_dir()}; // sign-in files always live in the default data folder
    auto access = account::choose_gitlab_access(*config, env);
    if (!access) {
        library.state = ui::LibraryState::SignedOut{};
        return;
    }
    using Source = account::GitlabAccess::Source;
    if (access->source == Source::ServerProxy) {
        server_user = access->user;
    } else {
        signed_in_with_gitlab = access->source == Source::SavedSignIn;
        if (auto token = config->token()) {
            publish_client.emplace(config->gitlab_url, account::token_source(account::GitlabAuth::token(*token)));
        } else if (auto oauth = config->oauth_app()) {
            if (auto auth = account::GitlabAuth::saved(*oauth, true, env))
                publish_client.emplace(config->gitlab_url, account::token_source(auth));
        }
    }
    gitlab = access->client;
    if (access->source != Source::ServerProxy) presence.fetch_user_name(*gitlab);

    if (!config->social_url.empty()) {
        if (!social::is_secure_url(config->social_url)) {
            fmt::print(stderr,
                       "social_url {} ignored: it must be https:// (or http://localhost for development) so your "
                       "GitLab token isn't sent unencrypted\n",
                       config->social_url);
        } else {
            hub::Hub next(config->social_url, refresh_gitlab_session(*gitlab), config->gitlab_url, window.repaint);
            if (access->source == Source::ServerProxy) next = std::move(next).without_token();
            if (auto user = dev_user()) {
                if (social::is_loopback_url(config->social_url)) {
                    next = std::move(next).with_dev_user(*user);
                } else {
                    fmt::print(stderr,
                               "OVRA_DEV_USER={} ignored: dev identities are only for a dev server on this machine, "
                               "and social_url {} isn't one\n",
                               *user, config->social_url);
                    window.set_title("Ovra Launcher");
                }
            }
            next.adopt_seen_invites(std::move(seen_invites));
            next.adopt_followed_launches(std::move(followed_launches));
            hub.emplace(std::move(next));
        }
    }

    library.state = ui::LibraryState::Loading{};
    util::start_job("loading the catalogue", std::bind_front(load_catalogue_job, jobs, window.repaint, *gitlab, config->group, *config));
}

} // namespace launcher
