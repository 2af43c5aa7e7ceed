#pragma once
// Performs the reviews section's actions after the frame (see main/review_action.hpp).

#include <string>
#include <vector>

#include "main/review_action.hpp"

namespace hub {
class Hub;
}
namespace launcher {
struct UiAction;
}

namespace reviews {

// The sentence shown when "Post review" cannot start because the signed-in user is not known yet.
inline constexpr const char* profile_unknown_text = "Your profile hasn't loaded yet. Try again in a moment.";

// One action's requests to the core's social hub (the drain performs none without one). A post
// that went out answers with ReviewAction::Sent for the interface.
std::vector<launcher::UiAction> apply_review_action(hub::Hub& hub, launcher::ReviewAction action);

} // namespace reviews
