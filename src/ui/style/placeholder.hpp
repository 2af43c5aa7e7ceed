#pragma once
// The two colours an app's art placeholder is painted from, derived from the app id alone so an
// app keeps its colours from run to run and between the library and big picture mode.

#include <string_view>
#include <utility>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace ui {

// Six-sector HSV to RGB (hue from 0 to 1), the result taken as linear light and encoded as sRGB.
ImU32 hsv_color(float hue, float saturation, float value);

// (top, bottom), opaque.
std::pair<ImU32, ImU32> placeholder_colors(std::string_view app_id);

// 1 × 64 pixels: top at the first row moving to bottom at the last. Colours are opaque RGBA.
util::RgbaImage placeholder_image(ImU32 top, ImU32 bottom);
// The app's placeholder texture "<app id>-placeholder" from its two placeholder colours.
util::Result<toolkit::Texture> art_placeholder(const toolkit::Context& ctx, std::string_view app_id, ImU32 top,
                                               ImU32 bottom);

} // namespace ui
