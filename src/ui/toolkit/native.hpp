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
    // Once, after the first frame drawn on screen was handed to the window system (the frames
    // drawn unseen before the window shows do not count).
    virtual void first_frame_shown(const Context& ctx) {}
    virtual std::array<float, 4> background_color() const { return {8 / 255.f, 8 / 255.f, 8 / 255.f, 180 / 255.f}; }
};

using Creator = std::function<std::unique_ptr<App>(const Context&)>;

// An application whose start begins before its window exists (see the second run_native).
class Start {
public:
    virtual ~Start() = default;
    // Once the window, its GL context and Dear ImGui's context exist: the application the
    // window's frames drive. Called at most once. A window that fails to open never calls it, and
    // the start is destroyed before SDL shuts down, so nothing it began outlives the loop.
    virtual std::unique_ptr<App> open(const Context& ctx) = 0;
};
using Starter = std::function<std::unique_ptr<Start>(const Context&)>;

// Opens the window, calls the creator once and runs frames until the window closes. Fails with the
// windowing system's own description when no window can be opened (no display, no GL).
util::Status run_native(const std::string& app_name, const NativeOptions& options, const Creator& creator);

// The same with the application's start in two steps. `starter` runs on the UI thread once SDL is
// up, before the window and its GL context are made (most of a start's wall clock), so what it
// begins (requests, files) runs beside them. Then there is no window and no Dear ImGui: of the
// context it may use the repaint requests (they wake the loop once it runs), the clock, the focus
// (counted as focused) and the title (the window opens with the last one set), nothing that
// draws or makes textures. Returning null fails the run.
util::Status run_native(const std::string& app_name, const NativeOptions& options, const Starter& starter);

} // namespace toolkit
