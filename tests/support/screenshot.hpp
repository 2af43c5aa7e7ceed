#pragma once
// A real window on the test process's own virtual display, and a picture of the screen once its
// fonts have settled: the smoke test of what a page draws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ui/toolkit/context.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace test {

// An X server of our own (Xvfb) with one screen of this size, for as long as the object lives.
// Xvfb picks a display number no other server of this network namespace holds, so tests in
// parallel each get their own; it listens only on the namespace's abstract socket.
class OwnDisplay {
public:
    OwnDisplay(int width, int height);
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    // ":N", or empty when no server started.
    const std::string& name() const { return name_; }
    explicit operator bool() const { return !name_.empty(); }

private:
    int pid_ = -1;
    std::string name_;
};

// The test process's own virtual display, 1600 × 1000, started on first use when the tests run
// through scripts/test (OVRA_TEST_DISPLAY is set); nullptr when there is none. Each test process
// has its own, so tests that open windows and photograph the screen run side by side.
const char* virtual_display();

// A test that needs the virtual display: skipped when the tests run without one.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Called once with the window's context (install fonts, make textures); returns what to draw
// each frame inside a full-window ImGui window.
using DrawSetup = std::function<std::function<void(const toolkit::Context&)>(const toolkit::Context&)>;

// The virtual display's whole screen as RGBA. OVRA_KEEP_SCREENSHOT=path keeps a copy of the PNG.
util::Result<util::RgbaImage> screenshot(const std::string& title, const DrawSetup& setup);
// The same for a draw that lays out its own windows (the whole launcher frame).
util::Result<util::RgbaImage> screenshot_frames(const std::string& title, const DrawSetup& setup);

// The virtual display's whole screen as it stands, as another X client sees it; none when it
// cannot be taken.
std::optional<util::RgbaImage> screen_now();

// The opaque colour (IM_COL32 packing) of the pixel at x, y.
std::uint32_t pixel_at(const util::RgbaImage& image, int x, int y);
// How many pixels of the picture have exactly this opaque colour (IM_COL32 packing).
std::size_t count_pixels(const util::RgbaImage& image, std::uint32_t color);
// How many pixels lie within `tolerance` of (r, g, b) on every channel.
std::size_t count_pixels_near(const util::RgbaImage& image, int r, int g, int b, int tolerance);
// How many pixels pass the test.
std::size_t count_pixels_if(const util::RgbaImage& image,
                            const std::function<bool(std::uint8_t r, std::uint8_t g, std::uint8_t b)>& test);

} // namespace test
