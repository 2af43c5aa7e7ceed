#pragma once
// The turning arc shown while something loads or a job runs. The interface kit has none yet;
// the game page, the versions popup and the uninstall controls share this one.

#include <imgui.h>

#include "ui/toolkit/context.hpp"

namespace rollback {

// A `size` × `size` item at the cursor; asks for the next frame while it is drawn.
void spinner(const toolkit::Context& ctx, float size, ImU32 color);

} // namespace rollback
