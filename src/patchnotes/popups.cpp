/*
 * Decides which app versions get a patch notes popup and when. on_updated and the open app in
 * advance_popups feed the queue in the store, and advance_popups turns at most one entry per call
 * into the popup. The seen map in the launcher state holds one version per app as the baseline;
 * opening a popup does not move it, mark_seen does.
 */
#include "patchnotes/popups.hpp"

#include <algorithm>

namespace patchnotes {

bool is_unseen(SeenMap& seen, const std::string& app, const std::string& version)
{
    // The first sight of an app records its version as the baseline and announces nothing. With
    // 1.0 recorded, 1.1 is unseen, and the entry stays at 1.0 until mark_seen.
    auto [entry, fresh] = seen.try_emplace(app, version);
    if (fresh) return false;
    return entry->second != version;
}

void queue_popup(PatchNotes& store, const std::string& app, const std::string& version)
{
    if (store.popup && store.popup->app == app && store.popup->notes.version == version) return;
    NotesKey key{app, version};
    if (std::find(store.queue.begin(), store.queue.end(), key) != store.queue.end()) return;
    store.queue.push_back(std::move(key));
}

void on_updated(PatchNotes& store, launcher::State& state, const std::string& app, const std::string& version,
                bool announce)
{
    // Needs state.installed to still hold the version being replaced. Going from 1.0 to 1.1 with
    // no entry, the next lines record 1.0 first, so 1.1 counts as unseen and is queued.
    auto installed = state.installed.find(app);
    if (announce && installed != state.installed.end() && installed->second.version != version) {
        state.patch_notes_seen.try_emplace(app, installed->second.version);
        if (is_unseen(state.patch_notes_seen, app, version)) queue_popup(store, app, version);
        return;
    }
    mark_seen(state.patch_notes_seen, app, version);
}

LibraryApps library_apps(std::span<const CatalogApp> apps)
{
    // The lambda copies the span, not the apps, so the array must outlive the result and the
    // pointers it returns.
    return LibraryApps{apps.empty(), [apps](std::string_view id) -> const CatalogApp* {
                           for (const auto& a : apps)
                               if (a.id == id) return &a;
                           return nullptr;
                       }};
}

bool advance_popups(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                    launcher::State& state, const CatalogApp* open_app, const LibraryApps& apps)
{
    bool changed = false;
    if (open_app) {
        auto installed = state.installed.find(open_app->id);
        if (installed != state.installed.end()) {
            const std::string version = installed->second.version;
            const auto before = state.patch_notes_seen.size();
            // The shown set keeps the open app from queueing again what this run has already taken
            // off the queue.
            if (is_unseen(state.patch_notes_seen, open_app->id, version) &&
                !store.shown.contains(NotesKey{open_app->id, version}))
                queue_popup(store, open_app->id, version);
            // is_unseen can only add an entry, so a grown map is the sign that the state changed.
            changed = state.patch_notes_seen.size() > before;
        }
    }
    if (store.popup) return changed;
    if (apps.empty) {
        store.queue.clear();
        return changed;
    }
    while (!store.queue.empty()) {
        // A copy, because pop_front destroys the element that app_id and version would otherwise
        // refer to.
        const NotesKey front = store.queue.front();
        const auto& [app_id, version] = front;
        const CatalogApp* app = apps.find ? apps.find(app_id) : nullptr;
        if (!app) {
            store.queue.pop_front();
            continue;
        }
        // Drops an entry that another version has overtaken; an app that is not installed keeps
        // its entry.
        if (auto installed = state.installed.find(app_id);
            installed != state.installed.end() && installed->second.version != version) {
            store.queue.pop_front();
            continue;
        }
        NotesState notes = notes_for(store, context, client, *app, version);
        // The entry stays in front, so a later call asks again and those behind it wait.
        if (notes.kind == NotesState::Kind::Loading) return changed;
        store.queue.pop_front();
        store.shown.insert(front);
        if (notes.kind == NotesState::Kind::Failed) continue; // stays unseen, not retried in this run
        if (notes.notes) {
            store.popup = NotesPopup{app_id, app->name, std::move(*notes.notes)};
            return changed;
        }
        // Loading ended without any notes, so there is nothing to show and the baseline moves on.
        mark_seen(state.patch_notes_seen, app_id, version);
        changed = true;
    }
    return changed;
}

void mark_seen(SeenMap& seen, const std::string& app, const std::string& version)
{
    seen.insert_or_assign(app, version);
}

} // namespace patchnotes
