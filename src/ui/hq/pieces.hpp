#pragma once
// Small helpers the HQ page's files share.

#include <imgui.h>

#include "ui/toolkit/fonts.hpp"

namespace hq {

inline toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }
inline void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

} // namespace hq
