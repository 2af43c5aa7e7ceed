#pragma once
// What the game page, its notes and its dialogs keep between frames.

#include <map>
#include <memory>
#include <string>

#include "main/social_action.hpp"
#include "social/hub/fwd.hpp"
#include "ui/reviews/section_state.hpp"

namespace games {

struct PageState {
    // App id → the leaderboards card's choices (board, period, scope, a removal being confirmed);
    // changed only by the window's step of the leaderboards' actions.
    std::map<std::string, BoardView> board_views;
    // App id → the last fresh view its leaderboards card showed: shown dimmed while the view asked
    // for next (another board, period or scope) is on its way.
    std::map<std::string, std::shared_ptr<const hub::BoardView>> last_boards;
    reviews::SectionStates reviews; // the reviews section's, by app id
};

} // namespace games
