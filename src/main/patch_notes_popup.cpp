#include "main/patch_notes_popup.hpp"

#include <utility>

#include "main/app.hpp"
#include "patchnotes/popups.hpp"

namespace patch_notes {

std::optional<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PatchNotesAction& action)
{
    const bool listed = action.open_app && app.index_of(*action.open_app);
    if (std::optional<patchnotes::NotesPopup> popup = std::exchange(app.patch_notes.popup, std::nullopt)) {
        patchnotes::mark_seen(app.state.patch_notes_seen, popup->app, popup->notes.version);
        app.state.save();
    }
    if (listed) return launcher::UiAction::OpenApp{*action.open_app};
    return std::nullopt;
}

} // namespace patch_notes
