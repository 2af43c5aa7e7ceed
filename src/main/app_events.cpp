// Applying what the workers report. Each frame drains the job channel without waiting and applies
// every event to the application object: the library, the entries' jobs and maintainer states, the
// persisted state and the launcher's own update. Superseded results are recognised and dropped: an
// install's events by the identity of its cancel handle, a depth preview by its request number, a
// sign-in result by the library no longer signing in.
//
// Sections: helpers; library and sign-in; builds and installs; the launcher's update; maintainer
// jobs; art; the drain.

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "account/gitlab_auth.hpp"
#include "changelog/changelog.hpp"
#include "gitlab/builds.hpp"
#include "install/layout.hpp"
#include "main/app.hpp"
#include "main/art_actions.hpp"
#include "patchnotes/popups.hpp"
#include "patchnotes/store.hpp"
#include "playtime/playtime.hpp"
#include "main/busy.hpp"
#include "social/notices/desktop.hpp"
#include "whatsnew/whats_new.hpp"

namespace launcher {

namespace {

// ---- Helpers ------------------------------------------------------------------------------

// Desktop notices only reach a user who is looking elsewhere and not busy by do-not-disturb.
bool desktop_notice_allowed(const LauncherApp& app)
{
    return !app.window.has_focus() && !notices::is_busy(app, playtime::now_secs());
}

LibraryEntry* entry_of(LauncherApp& app, const std::string& id)
{
    auto index = app.index_of(id);
    return index ? &app.apps[*index] : nullptr;
}

// ---- Library and sign-in ------------------------------------------------------------------

void apply(LauncherApp& app, JobEvent::Catalogue event)
{
    if (!event.result) {
        app.library.state = ui::LibraryState::Failed{std::move(event.result.error())};
        return;
    }
    auto& loaded = *event.result;
    std::vector<LibraryEntry> entries;
    entries.reserve(loaded.apps.size());
    for (CatalogApp& record : loaded.apps) {
        const bool maintainer = loaded.maintained.contains(record.project);
        LibraryEntry& entry = entries.emplace_back(std::move(record));
        entry.maintainer = maintainer;
    }
    app.apps = std::move(entries);
    // The open page follows its app into the new list, and closes with an app that left it.
    if (app.open_app && !app.index_of(*app.open_app)) app.open_app.reset();
    app.library.state = ui::LibraryState::Ready{};
    app.check_installed_programs();

    std::vector<std::string> installed;
    for (const auto& [id, record] : app.state.installed) installed.push_back(id);
    for (const std::string& id : installed) app.measure_app(id, false);

    app.check_for_updates();
    if (app.gitlab && app.config)
        whatsnew::check_at_start(app.whats_new, {app.state.whats_new, [&app] { app.state.save(); }}, *app.gitlab, config::launcher_app(*app.config).project,
                                 app.window.repaint);
}

void apply(LauncherApp& app, JobEvent::SignInBrowser event)
{
    if (auto* signing_in = app.library.get<ui::LibraryState::SigningIn>()) signing_in->url = std::move(event.url);
}

void apply(LauncherApp& app, JobEvent::SignInFinished event)
{
    if (!app.library.is<ui::LibraryState::SigningIn>()) return; // cancelled meanwhile
    if (event.error) app.library.state = ui::LibraryState::SignedOut{std::move(event.error)};
    else app.reload_config();
}

// The publishing client from the configuration and the saved publishing sign-in.
std::optional<gitlab::GitlabClient> publishing_client(const LauncherApp& app)
{
    if (!app.config) return std::nullopt;
    if (auto token = app.config->token())
        return gitlab::GitlabClient(app.config->gitlab_url, account::token_source(account::GitlabAuth::token(*token)));
    auto oauth = app.config->oauth_app();
    if (!oauth) return std::nullopt;
    auto auth = account::GitlabAuth::saved(*oauth, true, auth::Env{data_dir()});
    if (!auth) return std::nullopt;
    return gitlab::GitlabClient(app.config->gitlab_url, account::token_source(auth));
}

void apply(LauncherApp& app, JobEvent::PublishSignInFinished event)
{
    if (!app.publish_sign_in) return; // cancelled
    app.publish_sign_in.reset();
    if (event.error) {
        app.fail_publish_queue(*event.error);
        return;
    }
    auto client = publishing_client(app);
    if (!client) {
        app.fail_publish_queue("sign-in didn't save a session");
        return;
    }
    app.publish_client = std::move(*client);
    std::vector<PublishRequest> queued = std::move(app.publish_queue);
    app.publish_queue.clear();
    for (PublishRequest& request : queued) app.run_publish_job(std::move(request));
}

// ---- Builds and installs ------------------------------------------------------------------

void apply(LauncherApp& app, JobEvent::Builds event)
{
    auto index = app.index_of(event.app);
    if (!index) return;
    LibraryEntry& entry = app.apps[*index];
    if (!event.result) {
        if (!event.quiet) entry.job.state = InstallJob::Failed{.message = std::move(event.result.error()), .from_check = true};
        return;
    }
    auto newest = gitlab::pick_build(*event.result, platform::this_machine.os, platform::this_machine.cpu);
    const bool changed = newest.has_value() != entry.newest.has_value() ||
                         (newest && entry.newest && newest->version != entry.newest->version);
    entry.newest = std::move(newest);
    entry.builds = std::move(*event.result);
    entry.builds_loaded = true;
    // A good look-up, even a quiet periodic one, ends an earlier failed look-up's card; a failed
    // install keeps its own until the user acts on it.
    const auto* failed = std::get_if<InstallJob::Failed>(&entry.job.state);
    if (entry.job.is<InstallJob::Checking>() || (failed && failed->from_check)) entry.job.state = InstallJob::None{};
    if (changed) {
        changelog::invalidate(app.changelog, event.app);
        patchnotes::invalidate(app.patch_notes, event.app);
    }
    if (!entry.newest || !app.state.update_available(event.app, entry.newest)) return;

    const std::string version = entry.newest->version;
    const std::string name = entry.app.name;
    (void)patchnotes::notes_for(app.patch_notes, app.window.repaint, app.gitlab ? &*app.gitlab : nullptr, entry.app, version);
    if (!app.state.remember_version(event.app, version)) return;
    app.state.save();
    if (app.open_app != event.app) app.unseen_updates.insert(event.app);
    if (desktop_notice_allowed(app))
        notices::send_desktop_notice(fmt::format("{}: update available", name),
                                     fmt::format("Version {} is ready to install in Ovra Launcher.", version));
}

void apply(LauncherApp& app, JobEvent::DownloadProgress event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (entry && same_install(entry->job_handle, event.job))
        entry->job.state = InstallJob::Downloading{event.fraction};
}

void apply(LauncherApp& app, JobEvent::Installing event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (entry && same_install(entry->job_handle, event.job)) entry->job.state = InstallJob::Installing{};
}

void apply(LauncherApp& app, JobEvent::InstallFinished event)
{
    // What was installed is recorded whichever install is current and whether or not the app is
    // still listed: the files on disk changed either way.
    if (event.result) {
        const Installed& installed = *event.result;
        app.state.update_pin(event.app, installed.version, event.newest);
        const bool latest = !event.newest || event.newest->version == installed.version;
        patchnotes::on_updated(app.patch_notes, app.state, event.app, installed.version, latest);
        app.state.installed[event.app] = installed;
        app.missing_programs.erase(event.app); // the job has just put the program there
        app.state.save();
        if (app.state.saved.failure) app.save_retry.unsaved_installs.insert(event.app);
        else install::forget_swap_record(app.install_dir, event.app); // the record now says what is on disk
        app.unseen_updates.erase(event.app);
        app.measure_app(event.app, true);
    }
    // Outer none: no launch waits; an empty join text launches without one.
    std::optional<std::optional<std::string>> join;
    if (auto waiting = app.pending_joins.find(event.app); waiting != app.pending_joins.end()) {
        join = waiting->second.empty() ? std::nullopt : std::optional(std::move(waiting->second));
        app.pending_joins.erase(waiting);
    }

    if (LibraryEntry* entry = entry_of(app, event.app); entry && same_install(entry->job_handle, event.job)) {
        entry->job_handle.reset();
        if (event.result) entry->job.state = InstallJob::None{};
        else entry->job.state = InstallJob::Failed{event.result.error()};
    }
    if (event.result && join)
        if (auto index = app.index_of(event.app)) app.launch(*index, *join);
}

void apply(LauncherApp& app, JobEvent::InstallCancelled event)
{
    // Only now is the app free: the cancelled job's download and temporary folder are gone.
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry || !same_install(entry->job_handle, event.job)) return;
    entry->job_handle.reset();
    if (entry->job.is<InstallJob::Downloading>()) entry->job.state = InstallJob::None{};
}

void apply(LauncherApp& app, JobEvent::Uninstalled event)
{
    if (event.result) {
        app.state.installed.erase(event.app);
        app.missing_programs.erase(event.app);
        app.state.pinned.erase(event.app);
        app.state.announced.erase(event.app);
        app.state.patch_notes_seen.erase(event.app);
        app.state.save();
        app.sizes.forget(event.app);
        app.unseen_updates.erase(event.app);
        changelog::invalidate(app.changelog, event.app);
    }
    if (LibraryEntry* entry = entry_of(app, event.app)) {
        if (event.result) entry->job.state = InstallJob::None{};
        else entry->job.state = InstallJob::Failed{std::move(event.result.error())};
    }
}

// ---- The launcher's update ----------------------------------------------------------------

void apply(LauncherApp& app, JobEvent::LauncherUpdateFound event)
{
    if (!event.quiet) {
        app.start_self_update(event.build);
        return;
    }
    if (app.launcher_update.is<LauncherUpdate::Downloading>() || app.launcher_update.is<LauncherUpdate::Ready>())
        return;
    const std::string key = config::launcher_app_id(app.config ? &*app.config : nullptr);
    if (app.state.remember_version(key, event.build.version)) {
        app.state.save();
        if (desktop_notice_allowed(app))
            notices::send_desktop_notice(
                "Ovra Launcher: update available",
                fmt::format("Version {} is ready. Open the launcher to update.", event.build.version));
    }
    app.launcher_update.state = LauncherUpdate::Available{std::move(event.build)};
}

// Only a failure gives way: an update found, downloading or installed stays what it is.
void apply(LauncherApp& app, JobEvent::LauncherUpToDate)
{
    if (app.launcher_update.is<LauncherUpdate::Failed>()) app.launcher_update.state = LauncherUpdate::Idle{};
}

void apply(LauncherApp& app, JobEvent::SelfUpdateProgress event)
{
    if (app.self_update.build) app.launcher_update.state = LauncherUpdate::Downloading{event.fraction};
}

void apply(LauncherApp& app, JobEvent::LauncherUpdateResult event)
{
    app.self_update = SelfUpdate{};
    if (event.result) app.launcher_update.state = LauncherUpdate::Ready{std::move(*event.result)};
    else app.launcher_update.state = LauncherUpdate::Failed{std::move(event.result.error())};
}

// ---- Maintainer jobs ----------------------------------------------------------------------

void apply(LauncherApp& app, JobEvent::UploadProgress event)
{
    if (LibraryEntry* entry = entry_of(app, event.app))
        entry->publish.state = PublishStatus::Uploading{std::move(event.label), event.fraction};
}

void apply(LauncherApp& app, JobEvent::Published event)
{
    auto index = app.index_of(event.app);
    if (!index) return;
    LibraryEntry& entry = app.apps[*index];
    if (!event.result) {
        entry.publish.state = PublishStatus::Failed{std::move(event.result.error())};
        return;
    }
    const std::size_t count = event.result->count;
    entry.publish.state =
        PublishStatus::Done{count == 1 ? std::string("Build published.") : fmt::format("{} builds published.", count)};
    // Friends see the release in their activity feed.
    if (app.hub) app.hub->post_event(event.app, event.result->version);
    // The new build shows at once instead of at the next periodic check.
    app.check_app_update(*index, false);
}

void apply(LauncherApp& app, JobEvent::TopicsSaved event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    if (!event.result) {
        entry->publish.state = PublishStatus::Failed{std::move(event.result.error())};
        return;
    }
    entry->app.topics = std::move(*event.result);
    entry->publish.state = PublishStatus::Idle{};
}

void apply(LauncherApp& app, JobEvent::ArtCommitted event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    if (!event.result) {
        entry->publish.state = PublishStatus::Failed{std::move(event.result.error())};
        return;
    }
    std::size_t count = 0;
    for (art::ArtKind kind : art::art_kinds) {
        if (entry->staged[art::index(kind)]) ++count;
        if (entry->previews[art::index(kind)].is<DepthPreviewState::Ready>()) ++count;
    }
    for (art::ArtKind kind : art::art_kinds) {
        entry->staged[art::index(kind)].reset();
        entry->aside_images[art::index(kind)].reset();
        entry->aside_depth[art::index(kind)].reset();
    }
    // Cover before hero, so a hero preview's layers win over a cover preview's.
    for (art::ArtKind kind : {art::ArtKind::Cover, art::ArtKind::Hero}) {
        DepthPreviewState preview = std::move(entry->previews[art::index(kind)]);
        entry->previews[art::index(kind)] = DepthPreviewState{};
        if (auto* ready = std::get_if<DepthPreviewState::Ready>(&preview.state)) {
            entry->depth[art::index(kind)] = std::move(ready->preview.depth);
            if (kind == art::ArtKind::Hero && ready->layers) entry->layers = std::move(ready->layers);
        }
    }
    entry->publish.state =
        PublishStatus::Done{fmt::format("{} published in commit {}.", count == 1 ? "Art" : "Art changes", *event.result)};
    // The previews just taken stay on screen until the repository's copies arrive.
    if (auto index = app.index_of(event.app)) reload_art(app, *index);
}

// ---- Art ----------------------------------------------------------------------------------

void apply(LauncherApp& app, JobEvent::ArtLoaded event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    auto image = std::make_shared<const util::RgbaImage>(std::move(event.image));
    const std::size_t slot = art::index(event.kind);
    // While a staged image shows, the repository's art waits aside for an undo.
    if (entry->staged[slot]) entry->aside_images[slot] = std::move(image);
    else entry->art_images[slot] = std::move(image);
}

void apply(LauncherApp& app, JobEvent::DepthMapLoaded event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    const std::size_t slot = art::index(event.kind);
    if (entry->staged[slot]) entry->aside_depth[slot] = std::optional<art::DepthMap>(std::move(event.depth));
    else entry->depth[slot] = std::move(event.depth);
}

void apply(LauncherApp& app, JobEvent::DepthPreview event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    const std::size_t slot = art::index(event.kind);
    if (event.request != entry->preview_requests[slot] || !entry->previews[slot].is<DepthPreviewState::Pending>())
        return; // a newer request runs, or the staging was undone
    if (!event.result) {
        entry->previews[slot].state = DepthPreviewState::Failed{std::move(event.result.error())};
        return;
    }
    DepthPreviewState::Ready ready{std::move(*event.result), nullptr};
    if (ready.preview.layers) {
        ready.layers = std::make_shared<const art::HeroLayers>(std::move(*ready.preview.layers));
        ready.preview.layers.reset();
    }
    entry->previews[slot].state = std::move(ready);
}

void apply(LauncherApp& app, JobEvent::HeroLayersLoaded event)
{
    LibraryEntry* entry = entry_of(app, event.app);
    if (!entry) return;
    entry->layers = std::make_shared<const art::HeroLayers>(std::move(event.layers));
}

void apply(LauncherApp& app, JobEvent::ArtStaged event) { apply_art_staged(app, std::move(event)); }

} // namespace

// ---- The drain ----------------------------------------------------------------------------

void LauncherApp::handle_job_events()
{
    while (auto event = jobs.try_recv()) apply_job_event(std::move(*event));
}

void LauncherApp::apply_job_event(JobEvent event)
{
    ++generation;
    std::visit([this](auto&& e) { apply(*this, std::move(e)); }, std::move(event.event));
}

} // namespace launcher
