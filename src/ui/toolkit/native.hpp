#pragma once
// The native window: SDL2 + OpenGL 3 + Dear ImGui. The loop sleeps in SDL_WaitEventTimeout
// until input, a repaint request or a requested deadline, so an idle launcher uses no CPU.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/toolkit/context.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

union SDL_Event;

namespace toolkit {

class Fonts;

struct NativeOptions {
    std::string title;
    int width = 1180;
    int height = 720;
    int min_width = 760;
    int min_height = 480;
    util::RgbaImage icon;
    bool fullscreen = false; // borderless, on the current monitor
    // The application's fonts (faces, default font and the sizes its first frames draw), set up
    // and baked on a worker while the window opens, before the creator runs. Unset: the
    // application sets them up itself and they are baked before the first frame.
    std::function<void(Fonts&)> fonts;
};

// What the loop drives once per frame on the UI thread.
class App {
public:
    virtual ~App() = default;
    // Between ImGui::NewFrame and ImGui::Render.
    virtual void update(const Context& ctx) = 0;
    virtual void on_exit() {}
    // Before the frame: a chance to turn other input (pads) into the frame's input.
    virtual void raw_input_hook(const Context& ctx) {}
    virtual std::array<float, 4> background_color() const { return {8 / 255.f, 8 / 255.f, 8 / 255.f, 180 / 255.f}; }
};

using Creator = std::function<std::unique_ptr<App>(const Context&)>;

// Opens the window, calls the creator once and runs frames until the window closes. Fails with the
// windowing system's own description when no window can be opened (no display, no GL).
util::Status run_native(const std::string& app_name, const NativeOptions& options, const Creator& creator);

} // namespace toolkit
