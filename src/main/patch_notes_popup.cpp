/*
 * Closes the update popup on its answer and moves the popup queue on each frame. The shown popup
 * sits in app.patch_notes and the seen versions in app.state: handle_action empties the first and
 * records into the second, while advance_popup passes both to the queue.
 */
#include "main/patch_notes_popup.hpp"

#include <utility>

#include "main/app.hpp"
#include "patchnotes/popups.hpp"

namespace patch_notes {

std::optional<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PatchNotesAction& action)
{
    const bool listed = action.open_app && app.index_of(*action.open_app);
    // Taking the popup out first leaves the slot empty, so a second answer marks nothing, though
    // its page still opens.
    if (std::optional<patchnotes::NotesPopup> popup = std::exchange(app.patch_notes.popup, std::nullopt)) {
        patchnotes::mark_seen(app.state.patch_notes_seen, popup->app, popup->notes.version);
        app.state.save();
    }
    if (listed) return launcher::UiAction::OpenApp{*action.open_app};
    return std::nullopt;
}

void advance_popup(launcher::LauncherApp& app)
{
    if (!app.library.is<ui::LibraryState::Ready>()) return;
    const auto open_index = app.open_app ? app.index_of(*app.open_app) : std::nullopt;
    const CatalogApp* open_app = open_index ? &app.apps[*open_index].app : nullptr;
    patchnotes::LibraryApps apps;
    apps.empty = app.apps.empty();
    // The returned pointer leads into app.apps, so it holds only while that list is unchanged.
    apps.find = [&app](std::string_view id) -> const CatalogApp* {
        auto index = app.index_of(std::string(id));
        return index ? &app.apps[*index].app : nullptr;
    };
    const gitlab::GitlabClient* client = app.gitlab ? &*app.gitlab : nullptr;
    if (patchnotes::advance_popups(app.patch_notes, app.window.repaint, client, app.state, open_app, apps))
        app.state.save();
}

} // namespace patch_notes
