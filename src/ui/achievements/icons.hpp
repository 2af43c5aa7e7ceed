#pragma once
// Achievement icons: the textures of the images the core fetches (main/achievement_icons.hpp),
// and the painters of the three looks (hidden, unlocked, locked), the progress bar and the lock
// badge.

#include <string>
#include <utility>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"
#include "ui/toolkit/texture.hpp"

namespace launcher {
class LauncherApp;
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace social {
struct Achievement;
}

namespace achievements {

// The icon's texture for the library entry's app; none while it loads, after it failed, and
// without a GitLab client (a later frame tries again). Until its fetch started, each call asks
// the drain to start it.
const toolkit::Texture* load_icon(const launcher::CoreView& core, const toolkit::Context& ctx,
                                  const launcher::LibraryEntry& entry, const std::string& icon, ui::Actions& actions);
const toolkit::Texture* load_icon(const launcher::LauncherApp& app, const toolkit::Context& ctx,
                                  const launcher::LibraryEntry& entry, const std::string& icon, ui::Actions& actions);

void paint_icon(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect square, const social::Achievement& a,
                const toolkit::Texture* texture);
void paint_progress_bar(ImDrawList* list, toolkit::Rect rect, ImU32 colour, float fraction);

} // namespace achievements
