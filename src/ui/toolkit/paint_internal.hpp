#pragma once
// Between the painters and the frame loop: the automatic shadow of popups, menus and tooltips.

#include "ui/toolkit/paint.hpp"

struct ImGuiWindow;

namespace toolkit::detail {

void shadow_behind_window(ImGuiWindow* window, const Shadow& shadow, float rounding);
// After the pages drew, before ImGui::Render.
void paint_popup_shadows(const Shadow& shadow);

} // namespace toolkit::detail
