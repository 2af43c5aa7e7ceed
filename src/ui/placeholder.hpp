#pragma once
// The two colours an app's art placeholder is painted from, derived from the app id alone so an
// app keeps its colours from run to run and between the library and big picture mode.

#include <string_view>
#include <utility>

#include <imgui.h>

namespace ui {

// (top, bottom), opaque.
std::pair<ImU32, ImU32> placeholder_colors(std::string_view app_id);

} // namespace ui
