#pragma once
// A real window on the virtual display of scripts/test, and a picture of the screen once its
// fonts have settled: the smoke test of what a page draws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/toolkit/context.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace test {

// Called once with the window's context (install fonts, make textures); returns what to draw
// each frame inside a full-window ImGui window.
using DrawSetup = std::function<std::function<void(const toolkit::Context&)>(const toolkit::Context&)>;

// The display's whole screen as RGBA. OVRA_KEEP_SCREENSHOT=path keeps a copy of the PNG.
util::Result<util::RgbaImage> screenshot(const std::string& display, const std::string& title, const DrawSetup& setup);
// How many pixels of the picture have exactly this opaque colour (IM_COL32 packing).
std::size_t count_pixels(const util::RgbaImage& image, std::uint32_t color);
// How many pixels lie within `tolerance` of (r, g, b) on every channel.
std::size_t count_pixels_near(const util::RgbaImage& image, int r, int g, int b, int tolerance);

// The same for a draw that lays out its own windows (the whole launcher frame).
util::Result<util::RgbaImage> screenshot_frames(const std::string& display, const std::string& title,
                                                const DrawSetup& setup);

} // namespace test
