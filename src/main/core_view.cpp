/*
 * Builds the read-only view that pages get of the application and answers their questions about
 * installs and updates from it. The answers come from the recorded installs and the set of missing
 * programs, so none of these methods looks at the disk. core_view fills the view for a frame;
 * needs_install and apps_with_updates build on its methods.
 */
#include "main/core_view.hpp"

#include "main/app.hpp"

namespace launcher {

std::optional<std::size_t> CoreView::index_of(const std::string& app) const
{
    for (std::size_t i = 0; i < apps.size(); ++i)
        if (apps[i].app.id == app) return i;
    return std::nullopt;
}

std::optional<std::string> CoreView::installed_version(const std::string& app) const
{
    auto installed = state.installed.find(app);
    // A recorded install whose program is gone counts as not installed, so needs_install offers it
    // again.
    if (installed == state.installed.end() || missing_programs.contains(app)) return std::nullopt;
    return installed->second.version;
}

std::optional<std::string> CoreView::installed_version(std::size_t index) const
{
    if (index >= apps.size()) return std::nullopt;
    return installed_version(apps[index].app.id);
}

bool CoreView::is_busy(const std::string& app) const { return busy.contains(app); }

bool CoreView::update_available(const LibraryEntry& entry) const
{
    const std::string& id = entry.app.id;
    const auto installed = state.installed.find(id);
    if (installed == state.installed.end() || !entry.newest || missing_programs.contains(id)) return false;
    // Versions are compared for difference, not order: installed 2.0 with newest 1.9 still counts
    // as an update. A pin suppresses it.
    return entry.newest->version != installed->second.version && !state.pinned.contains(id);
}

CoreView core_view(const LauncherApp& app)
{
    // The reference members bind to the application's own objects, so later changes to those show
    // through, while the flags and the generation are copies from this moment. An empty hub,
    // reader or user becomes a null pointer.
    return CoreView{.apps = app.apps,
                    .state = app.state,
                    .library = app.library,
                    .missing_programs = app.missing_programs,
                    .busy = *app.busy,
                    .presence = app.presence,
                    .unseen_updates = app.unseen_updates,
                    .config = app.config,
                    .install_dir = app.install_dir,
                    .generation = app.generation,
                    .gitlab_access = app.gitlab.has_value(),
                    .server_user = app.server_user ? &*app.server_user : nullptr,
                    .signed_in_with_gitlab = app.signed_in_with_gitlab,
                    .hub = app.hub ? &*app.hub : nullptr,
                    .pads = app.pads ? &*app.pads : nullptr};
}

bool needs_install(const CoreView& core, const LibraryEntry& entry)
{
    return entry.newest && !core.installed_version(entry.app.id);
}

std::vector<std::size_t> apps_with_updates(const CoreView& core)
{
    // The positions hold only while the app list keeps its order.
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < core.apps.size(); ++i)
        if (core.update_available(core.apps[i])) due.push_back(i);
    return due;
}

} // namespace launcher
