#pragma once
// The game page's two layout shorthands: the regular font at a size, and a gap of `height`
// between the previous item and the next (the item spacing counted in).

#include <algorithm>

#include <imgui.h>

#include "ui/toolkit/fonts.hpp"

namespace games {

inline toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }
inline void space(float height) { ImGui::Dummy(ImVec2(0, std::max(0.f, height - ImGui::GetStyle().ItemSpacing.y))); }

} // namespace games
