#pragma once
// What the home and store pages keep between frames.

#include "ui/library/carousel_state.hpp"
#include "ui/library/sections.hpp"

namespace library {

struct PagesState {
    carousel::State carousel; // the store's banner
    SectionsCache store;      // the store's sections in its order
    SectionsCache home;       // the played apps
};

} // namespace library
