#pragma once
// Achievements on a game page (a header with the count, a bar and a grid of tiles folded to a
// few rows until asked) and a profile's "Recent achievements" (one row of cards).

#include <cstddef>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct AppAchievements;
struct UserAchievements;
struct Achievement;
} // namespace social

namespace achievements {

// The game page's hook: after 28 px, the section at min(width, 760), only while the server is
// reachable and the app has at least one achievement. Icons not yet fetched are asked for in
// `actions`.
void draw_game_section(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                       ui::Actions& actions);
void draw_section(const launcher::CoreView& core, const toolkit::Context& ctx, float width,
                  const social::AppAchievements& list, const launcher::LibraryEntry& entry, ui::Actions& actions);
void draw_recent(const launcher::CoreView& core, const toolkit::Context& ctx, float width,
                 const social::UserAchievements& user, ui::Actions& actions);
void draw_tooltip(const toolkit::Context& ctx, const social::Achievement& a);

} // namespace achievements
