#pragma once
// What the home and store pages keep between frames.

#include "ui/library/carousel_state.hpp"

namespace library {

struct PagesState {
    carousel::State carousel; // the store's banner
};

} // namespace library
