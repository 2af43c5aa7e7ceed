#include "main/patch_notes_popup.hpp"

#include <utility>

#include "main/app.hpp"
#include "patchnotes/popups.hpp"

namespace patch_notes {

std::optional<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PatchNotesAction& action)
{
    const std::optional<std::size_t> index = action.open_app ? app.index_of(*action.open_app) : std::nullopt;
    if (std::optional<patchnotes::NotesPopup> popup = std::exchange(app.patch_notes.popup, std::nullopt)) {
        patchnotes::mark_seen(app.state.patch_notes_seen, popup->app, popup->notes.version);
        app.state.save();
    }
    if (index) return launcher::UiAction::OpenApp{*index};
    return std::nullopt;
}

} // namespace patch_notes
