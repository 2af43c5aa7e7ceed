#pragma once
// What the home and store pages keep between frames.

namespace library {

struct PagesState {
};

} // namespace library
