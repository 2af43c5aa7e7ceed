// What drawing code asks for and must not do itself: opening a link, starting a listing or a
// fetch, reading or writing a cache. The pages push an action; the drain calls these.

#include <exception>
#include <functional>

#include <fmt/format.h>

#include "main/app.hpp"
#include "platform/process.hpp"
#include "util/job.hpp"

namespace launcher {

void LauncherApp::open_link(const std::string& target)
{
    if (target.empty()) return;
    platform::open_external(target);
}

void LauncherApp::load_versions(const std::string& app)
{
    if (!gitlab) return;
    auto index = index_of(app);
    if (!index) return;
    if (!versions->begin_load(app)) return;
    const CatalogApp catalog = apps[*index].app;
    util::JobOptions options;
    // Only reached when no thread could start: the entry must not stay loading for ever.
    options.on_failure = [store = versions, app](const std::string& sentence) {
        store->finish_load(app, util::fail(fmt::format("couldn't start listing the versions: {}", sentence)));
    };
    util::start_job(
        "listing the versions of " + app,
        [client = *gitlab, catalog, store = versions, gui = window.repaint]() {
            versions::load_worker(client, catalog, store, [gui] { gui.request_repaint(); });
        },
        std::move(options));
}

void LauncherApp::fetch_changes(const std::string& app, const std::string& installed, const std::string& newest)
{
    if (!gitlab) return;
    auto index = index_of(app);
    if (!index) return;
    changelog::fetch_changes(changelog, window.repaint, *gitlab, apps[*index].app, installed, newest);
}

void LauncherApp::load_patch_notes(const std::string& app, const std::optional<std::string>& version)
{
    auto index = index_of(app);
    if (!index) return;
    const gitlab::GitlabClient* client = gitlab ? &*gitlab : nullptr;
    if (version) (void)patchnotes::notes_for(patch_notes, window.repaint, client, apps[*index].app, *version);
    else (void)patchnotes::fetch(patch_notes, window.repaint, client, apps[*index].app);
}

} // namespace launcher
