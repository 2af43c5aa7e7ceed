#include <cmath>

#include <gtest/gtest.h>

#include <imgui.h>

#include "ui/toolkit/frame.hpp"

namespace {

// The GL backend paints into (int)(display size × framebuffer scale) pixels: under every zoom
// that must be the drawable's size, not a pixel less.
TEST(Zoom, TheZoomedDisplayCoversTheWholeDrawable)
{
    struct Case {
        int width, height;
        float zoom;
    };
    const Case cases[] = {
        {1600, 1000, 1000.f / 720.f}, // big picture laid out for 720 rows on a 1000-row screen
        {1920, 1080, 1.5f},
        {1366, 768, 1.25f},
        {1280, 720, 1.1f},
        {2560, 1440, 1440.f / 720.f},
        {1181, 721, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.zoom);
        ImGuiIO io;
        io.DisplaySize = ImVec2(static_cast<float>(c.width), static_cast<float>(c.height));
        io.DisplayFramebufferScale = ImVec2(1, 1);
        toolkit::apply_zoom(io, c.zoom, c.width, c.height);
        EXPECT_EQ(static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x), c.width);
        EXPECT_EQ(static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y), c.height);
        EXPECT_NEAR(io.DisplaySize.x, static_cast<float>(c.width) / c.zoom, 1e-3);
        EXPECT_NEAR(io.DisplayFramebufferScale.y, c.zoom, 1e-5);
    }
}

} // namespace
