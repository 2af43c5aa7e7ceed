#pragma once
// Removing an installed app, from its game page or its storage row. Every way in goes through
// the inline confirmation that names the app; only its red "Uninstall" deletes anything (the
// deletion itself is the core's, after the frame).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace uninstall {

// What the controls read: the core, and the app whose confirmation is open.
struct View {
    const launcher::CoreView& core;
    const std::optional<std::string>& prompt;
};

// The app is in State.installed, its confirmation is the open one, it is not running and no job
// runs for it. A running or busy app hides an open confirmation without closing it.
bool is_confirming(const View& view, std::size_t index);
// Installed, idle and not running.
bool can_uninstall(const View& view, std::size_t index);

// The game page's "Uninstall" button: nothing for an app that is not installed or while its
// confirmation shows; disabled while it runs or a job runs.
void draw_button(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions);
// "Delete {} from this computer?" with the red "Uninstall" and "Cancel".
void draw_confirm(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions);

// The end of a storage row. `busy`: the row's own mark (running, or a download, install or
// uninstall in flight); `compact`: the row is narrower than 620; `show_in`: "Show in folder".
void draw_storage_actions(const View& view, const toolkit::Context& ctx, std::size_t index, bool compact,
                          bool busy, std::string_view show_in, ui::Actions& actions);
// The compact row's "⋯" menu (inside an open popup).
void draw_more_menu(const toolkit::Context& ctx, const std::string& app, bool busy, std::string_view show_in,
                    ui::Actions& actions);

} // namespace uninstall
