#pragma once
// What the side panel keeps between frames.

namespace ui {

struct SidePanelState {
};

} // namespace ui
