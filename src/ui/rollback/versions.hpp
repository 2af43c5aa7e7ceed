#pragma once
// The "Other versions…" control of the game page's "Installed" row and its versions popup: every
// installable version of the app for this machine, newest first, one click away from being
// installed (which pins the app to it, unless it is the newest).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"
#include "versions/versions.hpp"

namespace launcher {
struct CoreView;
}

namespace rollback {

// The installed version (or "—"), then the button that opens the popup and starts a load of the
// app's versions. No button for an app without a build for this machine.
void draw_other_versions(const launcher::CoreView& core, const versions::VersionsState& store, const toolkit::Context& ctx,
                         std::size_t index, const std::optional<std::string>& installed_version, ui::Actions& actions);

// The popup's content: "VERSIONS", then the list.
// Where a popup of `size` opens for a button: below it when it fits inside `window` (less an
// 8 px margin), else above it, else at the window's top, where its height is cut to the window's
// and it scrolls. Across, it starts at the button's left edge and stays inside the window.
ImVec2 popup_position(toolkit::Rect button, ImVec2 size, toolkit::Rect window);

void draw_versions_heading(const toolkit::Context& ctx);
void draw_versions(const versions::VersionsState& store, const std::string& app_id, const toolkit::Context& ctx,
                   const launcher::CoreView& core, std::size_t index,
                   const std::optional<std::string>& installed_version, ui::Actions& actions);

// One row, 46 tall across the available width. True when it was clicked (the install is pushed).
bool draw_version_row(const toolkit::Context& ctx, const versions::AppVersion& version,
                      const std::optional<std::string>& installed_version,
                      const std::optional<std::string>& newest_version, const std::string& app_id,
                      ui::Actions& actions);

// Paints one chip with its right edge at `right_x` and its middle at `center_y`; returns the right
// edge of the next chip to its left.
float draw_chip(const toolkit::Context& ctx, ImDrawList* list, std::string_view text, ImU32 color, float right_x,
                float center_y);

} // namespace rollback
