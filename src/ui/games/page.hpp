#pragma once
// The game page: what the central panel shows for the selected app. A full-width banner with the
// app's art, title and overlay buttons, then the body: the action row, the pinned card, the
// problem card, the changes an update brings, the "About" block and the detail rows. Drawn
// afresh every frame; every decision is a UiAction.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/games/page_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
}

namespace games {

inline constexpr float banner_height = 360;

// The whole page in the current window: banner, then the body inset 40.
// `uninstall_prompt`: the app id the uninstall confirmation asks about (the window's).
void app_page(PageState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
              const std::optional<std::string>& installed_version, bool update_available,
              const std::optional<std::string>& uninstall_prompt, ui::Actions& actions);

// The body's sections, in order, at the cursor.
void app_page_body(PageState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                   const std::optional<std::string>& installed_version, bool update_available,
                   const std::optional<std::string>& uninstall_prompt, ui::Actions& actions);

} // namespace games
