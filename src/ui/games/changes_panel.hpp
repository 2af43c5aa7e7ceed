#pragma once
// The game page's list of what an update would bring: the commits of the app's branch since the
// installed build, fetched in the background and drawn once they are there.

#include <string>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace changelog {
class ChangelogCache;
}

namespace games {

// Every frame the page shows the panel. Draws nothing while the commits are loading, after a
// failure, or when there are none; pushes a fetch (never waited for) when one is due. `changes`
// holds the commits fetched so far.
void changes_panel(const launcher::CoreView& core, const changelog::ChangelogCache& changes,
                   const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                   const std::string& installed, const std::string& newest, ui::Actions& actions);

} // namespace games
