#pragma once
// What the side panel keeps between frames.

#include <string>

namespace ui {

struct SidePanelState {
    // The search field's buffer: the application's search text, as the field edits it this frame.
    std::string search;
};

} // namespace ui
