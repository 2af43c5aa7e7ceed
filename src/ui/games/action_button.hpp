#pragma once
// The action row: the first line of the game page body. The app's main button (install, update,
// the progress of a running job), the play controls of an installed app, then the play-time
// line. It reads the app's InstallJob, the running-game state and the busy list, and pushes
// UiActions.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
}

namespace games {

inline constexpr float action_row_height = 52;

void app_action_button(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                       const std::optional<std::string>& installed_version, bool update_available,
                       ui::Actions& actions);

} // namespace games

namespace ui {

// "Last played …" over "… played", only for an app with play time: a column at the cursor.
void play_time_line(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index);

} // namespace ui
