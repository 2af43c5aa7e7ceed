#pragma once
// What the update popup's answer changes: the popup closes and its version counts as seen.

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

} // namespace patch_notes
