#pragma once
// Performs the social pages' requests after the frame (called by the action drain).

#include <vector>

#include "main/actions.hpp"

namespace launcher {
class LauncherApp;
}

namespace friends {

// Changes a few fields of the application or starts the matching hub request; returns follow-up
// actions for the drain (launching or installing a game to join). Sub-kinds that need the hub do
// nothing while there is none.
std::vector<launcher::UiAction> handle_social_action(launcher::LauncherApp& app, launcher::SocialAction action);

} // namespace friends
