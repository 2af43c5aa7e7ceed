#pragma once
// After an app has been updated its new version's notes pop up once. This is the model side:
// which popup is due and what is marked seen. The seen versions live in State's
// patch_notes_seen (compared as plain texts); the queue, the popup on screen and the pairs
// handled in this run live in the store and are not saved.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gitlab/client.hpp"
#include "records/catalogue.hpp"
#include "records/state.hpp"
#include "patchnotes/store.hpp"
#include "util/repaint.hpp"

namespace patchnotes {

using SeenMap = std::unordered_map<std::string, std::string>;

// Whether a popup is due for (app, version). The first version seen of an app is recorded as
// seen and never pops up.
bool is_unseen(SeenMap& seen, const std::string& app, const std::string& version);

// Appends (app, version) unless it is queued already or is the popup on screen.
void queue_popup(PatchNotes& store, const std::string& app, const std::string& version);

// An install of `version` finished (before State records it). With `announce`, an update from
// another installed version queues the popup when the version is unseen; otherwise the new
// version is simply marked seen.
void on_updated(PatchNotes& store, launcher::State& state, const std::string& app, const std::string& version,
                bool announce);

// The apps of the library: whether there are none, and the entry of an app id.
struct LibraryApps {
    bool empty = true;
    std::function<const CatalogApp*(std::string_view id)> find;
};
LibraryApps library_apps(std::span<const CatalogApp> apps);

// Every frame, from the popup window: queues the open page's installed version when it is
// unseen, then takes the next queued popup whose notes are ready. True when State changed (the
// caller saves it).
bool advance_popups(PatchNotes& store, const util::Repaint& context, const gitlab::GitlabClient* client,
                    launcher::State& state, const CatalogApp* open_app, const LibraryApps& apps);

// Records `version` as the app's seen version.
void mark_seen(SeenMap& seen, const std::string& app, const std::string& version);

} // namespace patchnotes
