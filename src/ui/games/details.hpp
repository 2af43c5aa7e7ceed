#pragma once
// The "About" block's detail rows under the game page body, the folder buttons of an installed
// app and its uninstall controls.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
class LauncherApp;
}

namespace games {

// The label column is 130 wide; values, and the buttons under the rows, start 138 in.
inline constexpr float detail_label_width = 130;
inline constexpr float detail_indent = 138;

// One row: the label cell, then `value` draws the value cell at the cursor.
void detail_row(const toolkit::Context& ctx, std::string_view label, const std::function<void()>& value);

// Every row of the block: Installed, Latest, Platforms, GitLab project, and for an app in
// State.installed its location, size, folder buttons and uninstall controls.
void detail_rows(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                 const std::optional<std::string>& installed_version,
                 const std::optional<std::string>& uninstall_prompt, ui::Actions& actions);

// "Show in folder" and "Controller settings…" (this game's) for an app whose folder is there,
// then the open uninstall confirmation.
void folder_buttons(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                    const std::optional<std::string>& installed_version,
                    const std::optional<std::string>& uninstall_prompt, ui::Actions& actions);
// The "Uninstall" button, 138 in, for an app in State.installed.
void uninstall_area(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                    const std::optional<std::string>& uninstall_prompt, ui::Actions& actions);

} // namespace games
