#pragma once
// The launcher's own update in the side panel, right under the settings row: a button when a
// newer launcher exists, a progress line with "Cancel" while it downloads, a restart button once
// installed, a warning when it failed.

#include <cstddef>
#include <vector>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct LauncherUpdate;
}

namespace ui {

struct SettingsView;

// The top of the side panel: the settings row with its menu, then the launcher update controls.
void update_menu(const SettingsView& view, const toolkit::Context& ctx, Actions& actions);

// The controls by LauncherUpdate; a separator follows in every state.
void launcher_update_menu(const launcher::LauncherUpdate& update, const toolkit::Context& ctx, Actions& actions);

// "Updating launcher… 43%" and a small "Cancel".
void update_progress(float fraction, const toolkit::Context& ctx, Actions& actions);

} // namespace ui
