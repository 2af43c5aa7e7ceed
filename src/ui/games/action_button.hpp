#pragma once
// The action row: the first line of the game page body. The app's main button (install, update,
// the progress of a running job), the play controls of an installed app, then the play-time
// line. It answers from launcher::app_action_state (the app's InstallJob, its installed version,
// the running-game state and the busy list, as the core's view holds them) and pushes UiActions.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
} // namespace launcher

namespace games {

inline constexpr float action_row_height = 52;

void app_action_button(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                       ui::Actions& actions);

} // namespace games

namespace ui {

// "Last played …" over "… played", only for an app with play time: a column at the cursor.
void play_time_line(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index);

} // namespace ui
