#pragma once
// The notices for installs the launcher leaves undone because the app's game is running (its
// files must not change under it): what was left out and what to do, instead of nothing at all.

#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

class LauncherApp;

// "Update all" left out the apps at these rows; `others_started`: it updated the rest.
void notice_updates_left_out(LauncherApp& app, const std::vector<std::size_t>& running, bool others_started);
// Installing `version` of the app at `index` was refused.
void notice_version_left_out(LauncherApp& app, std::size_t index, const std::string& version);

} // namespace launcher
