#pragma once
// What the game page, its notes and its dialogs keep between frames.

namespace games {

struct PageState {
};

} // namespace games
