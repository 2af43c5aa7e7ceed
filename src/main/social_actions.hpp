#pragma once
// Performs the social pages' requests after the frame (called by the action drain).

#include <vector>

#include "main/actions.hpp"

namespace hub {
class Hub;
}
namespace launcher {
class LauncherApp;
}

namespace friends {

// Changes a few fields of the application or starts the matching hub request; returns follow-up
// actions for the drain (launching or installing a game to join). Sub-kinds that need the hub do
// nothing while there is none.
std::vector<launcher::UiAction> handle_social_action(launcher::LauncherApp& app, launcher::SocialAction action);

// The part of a social action that only asks the hub (a fetch, the people search, a friend
// request, the wall, the profile save, the hub's part of opening a profile): performed on `hub`.
// The sub-kinds that need more of the core (the dock's open state, an invite, joining a game, the
// party) are handle_social_action's alone and do nothing here.
void perform_on_hub(hub::Hub& hub, launcher::SocialAction action);

} // namespace friends
