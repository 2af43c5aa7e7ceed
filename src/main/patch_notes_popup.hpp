#pragma once
// The update popup's side of the core: its queue moved on each frame, and what its answer changes
// (the popup closes and its version counts as seen).

#include <optional>

#include "main/actions.hpp"
#include "main/patch_notes_action.hpp"

namespace launcher {
class LauncherApp;
}

namespace patch_notes {

// The drain's handler: closes the popup and marks its version seen; with an app id still in the
// list, the follow-up opens that app's page.
std::optional<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PatchNotesAction& action);

// Every frame the popup can show (the core's frame step: not in big picture mode nor while the
// account is suspended), before the interface is drawn: queues the open app page's installed
// version when it is unseen and takes the next queued popup whose notes are ready (which may read
// or write the notes cache), saving State when the seen versions changed. Nothing moves before
// the library is listed.
void advance_popup(launcher::LauncherApp& app);

} // namespace patch_notes
