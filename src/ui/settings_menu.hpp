#pragma once
// The launcher's settings: one popup menu, opened from the "Settings" row at the top of the side
// panel or from the floating gear button the router places while there is no library. The menu
// reads the current values every frame and pushes every change as a UiAction.

#include <optional>
#include <string_view>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LauncherUpdate;
} // namespace launcher
namespace disk {
class SizeCache;
}
namespace dnd {
struct MenuView;
}

namespace ui {

// What the menu and the launcher update controls under it read: the core's view, the size cache
// (the installed apps' total), the launcher's own update and the do-not-disturb controls' facts.
struct SettingsView {
    const launcher::CoreView& core;
    const disk::SizeCache& sizes;
    const launcher::LauncherUpdate& launcher_update;
    const dnd::MenuView& dnd;
};

// The side panel's 42-point "Settings" row, the menu it opens, then the launcher update controls.
void settings_row(const SettingsView& view, const toolkit::Context& ctx, Actions& actions);

// The 36 × 36 gear button at the cursor and the menu it opens (above it).
void settings_button(const SettingsView& view, const toolkit::Context& ctx, Actions& actions);

// The entries, 290 points wide.
void settings_menu(const SettingsView& view, const toolkit::Context& ctx, Actions& actions);

// The blue 110 × 36 "Save" ("Saving…" while saving); inactive while not enabled.
Response save_button(const toolkit::Context& ctx, bool enabled, bool saving);

// A label at 14 points beside a switch; the new value when the user flipped it this frame.
std::optional<bool> toggle_row(const toolkit::Context& ctx, std::string_view text, bool on,
                               std::string_view tooltip = {});

// "{n} installed {app|apps} · {size} on disk"; none when nothing is installed.
std::optional<std::string> installed_line(const launcher::CoreView& core, const disk::SizeCache& sizes);

} // namespace ui
