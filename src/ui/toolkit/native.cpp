#include "ui/toolkit/native.hpp"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/frame_log.hpp"
#include "ui/toolkit/kept_frame.hpp"
#include "ui/toolkit/pointer.hpp"
#include "ui/toolkit/texture.hpp"

namespace toolkit {

namespace {

// How long to sleep at most when nothing asked for a frame: a safety net, not a timer.
constexpr int idle_wait_ms = 5000;

struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui = false;
    ~SdlSession()
    {
        if (imgui) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
        }
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// How close two frames may follow each other: one display refresh (60 a second where the rate is
// unknown), and 1/60 s without vsync. With vsync the swap waits anyway; without it (a virtual
// display, some drivers) nothing else would keep an animation from drawing as fast as the CPU
// allows.
std::chrono::nanoseconds frame_interval(SDL_Window* window, bool vsync)
{
    int rate = 60;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (vsync && SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    return std::chrono::nanoseconds(1'000'000'000 / rate);
}

// The font atlas in GL, and nowhere else. Dear ImGui's backend uploads it as RGBA and the atlas
// keeps both its one-channel pixels and that RGBA copy: with Mesa's software GL, which keeps
// textures in main memory, the atlas was held three times over, nine bytes a texel. Here it is
// one channel, which the texture's swizzle reads as white with the coverage as alpha (exactly
// what the RGBA copy holds, so text draws the same), and the atlas lets go of its pixels once
// they are uploaded: the next rebuild makes new ones.
class AtlasTexture {
public:
    AtlasTexture() = default;
    AtlasTexture(const AtlasTexture&) = delete;
    AtlasTexture& operator=(const AtlasTexture&) = delete;
    // Before the GL context goes.
    ~AtlasTexture() { release(); }

    void upload(ImFontAtlas& atlas)
    {
        // Asked for pixels it let go of, the atlas would bake itself anew with Dear ImGui's
        // default font alone (its faces are gone after a build): keep the texture there is.
        if (!atlas.TexPixelsAlpha8 && !atlas.TexPixelsRGBA32) return;
        release();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Coloured glyphs (none of our faces has them, but a face found through fontconfig
        // might) need all four channels.
        const bool colours = atlas.TexPixelsUseColors;
        if (colours)
            atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        else
            atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
        GLint last_texture = 0, last_alignment = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (colours) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
            const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
        atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name_)));
        atlas.ClearTexData();
    }

    void release()
    {
        if (name_ != 0) glDeleteTextures(1, &name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

// One frame of the interface after its atlas is uploaded: the application's input hook, the
// backends' and Dear ImGui's new frame at the drawable's size under the zoom, the application's
// update, then the draw data. `pointer`: the pointer as the window's events put it (none while the
// window is unseen). Returns the drawable's size.
std::pair<int, int> build_frame(App& app, const Context& ctx, SDL_Window* window, const WindowPointer* pointer)
{
    app.raw_input_hook(ctx);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (pointer) pointer->apply(ImGui::GetIO(), SDL_GetMouseFocus() == window, SDL_GetMouseState(nullptr, nullptr) != 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    apply_zoom(ImGui::GetIO(), ctx.zoom(), w, h);
    ImGui::NewFrame();
    app.update(ctx);
    after_update(ctx);
    ImGui::Render();
    return {w, h};
}

// The icon's pixels go into a surface of SDL's own, which SDL may read or change as it likes.
void set_icon(SDL_Window* window, const util::RgbaImage& icon)
{
    if (icon.pixels.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, icon.width, icon.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    const auto row = static_cast<std::size_t>(icon.width) * 4;
    for (int y = 0; y < icon.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch,
                    icon.pixels.data() + static_cast<std::size_t>(y) * row, row);
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// A start with nothing before the window: the creator makes the application once it is open.
class CreatorStart final : public Start {
public:
    explicit CreatorStart(const Creator& creator) : creator_(creator) {}
    std::unique_ptr<App> open(const Context& ctx) override { return creator_(ctx); }

private:
    const Creator& creator_;
};

} // namespace

util::Status run_native(const std::string& app_name, const NativeOptions& options, const Creator& creator)
{
    return run_native(app_name, options,
                      Starter([&creator](const Context&) { return std::make_unique<CreatorStart>(creator); }));
}

util::Status run_native(const std::string& app_name, const NativeOptions& options, const Starter& starter)
{
    Context ctx;
    // The application's atlas; it outlives the ImGui context, which borrows it.
    auto atlas = std::make_unique<ImFontAtlas>();
    SDL_SetHint(SDL_HINT_APP_NAME, app_name.c_str());
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A desktop window or nothing: without X11 or Wayland SDL would fall back to the console
    // (KMS) or an invisible dummy display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        return util::fail("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        std::string why = SDL_GetError();
        SDL_Quit();
        return util::fail(fmt::format("couldn't open a window (no X11 or Wayland display?): {}", why));
    }
    SdlSession session;
    // Repaint requests wake the loop from here on; those made before it runs wait in SDL's queue.
    Uint32 wake = SDL_RegisterEvents(1);
    if (wake != static_cast<Uint32>(-1)) ctx.set_wake_event(wake);
    // The application's first work (its requests above all) runs while the window and GL start.
    // Declared after the session: a window that fails to open ends the start, and whatever it
    // began, before SDL shuts down.
    std::unique_ptr<Start> start = starter(ctx);
    if (!start) return util::fail("the application could not be created");
    // The fonts' faces are looked up, and the application's atlas is baked, beside the window's
    // and GL's start: until its upload the atlas is CPU work of its own, and that start keeps one
    // core alone busy. Not beside SDL_Init, which may fork a D-Bus launcher: a child forked while
    // another thread holds an allocator's lock can wait for it for ever (as under the address
    // sanitizer's allocator).
    FontDefinitions::look_up_defaults_early();
    std::future<void> fonts_baked;
    if (options.fonts) {
        auto bake = [&ctx, &atlas, &set_up = options.fonts] {
            set_up(ctx.fonts());
            ctx.fonts().prepare(*atlas, Context::Clock::now(), Fonts::Pace::at_once);
        };
        try {
            fonts_baked = std::async(std::launch::async, bake);
        } catch (const std::system_error&) {
            bake(); // no thread to be had
        }
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Dear ImGui draws without depth or stencil tests: a window without those buffers leaves Mesa's
    // software rasteriser its faster path for plain rectangles and pictures, and its memory.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // Hidden until its first frames were drawn unseen (see draw_unseen_frames below).
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = options.width, h = options.height;
    SDL_Rect bounds{};
    if (options.fullscreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // Sized to the monitor as well, so full screen holds even without a window manager.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    }
    // A title the start set is the one the window opens with.
    const std::string title = ctx.take_title().value_or(options.title);
    session.window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!session.window) return util::fail(SDL_GetError());
    SDL_SetWindowMinimumSize(session.window, options.min_width, options.min_height);
    set_icon(session.window, options.icon);

    session.gl = SDL_GL_CreateContext(session.window);
    if (!session.gl) return util::fail(SDL_GetError());
    SDL_GL_MakeCurrent(session.window, session.gl);
    const bool vsync = SDL_GL_SetSwapInterval(1) == 0;

    // Joined before the ImGui context exists: Dear ImGui's allocations count themselves in the
    // current context.
    if (fonts_baked.valid()) fonts_baked.get();
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the launcher keeps no layout file of the toolkit's own
    io.ConfigMemoryCompactTimer = unused_window_seconds;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplSDL2_InitForOpenGL(session.window, session.gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    session.imgui = true;
    // The backend's shaders and buffers now, while the atlas holds only Dear ImGui's small
    // default font: made on the first frame, they would also convert and upload our whole atlas
    // as RGBA. The atlas's own texture replaces the backend's (AtlasTexture).
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    if (options.fonts) {
        // The baked atlas takes the place of the context's own, which held Dear ImGui's default
        // font for the backend's start alone.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        IM_DELETE(g.IO.Fonts);
        g.IO.Fonts = atlas.get();
        g.FontAtlasOwnedByContext = false;
        io.FontDefault = ctx.fonts().resolve(ctx.fonts().default_font()).font;
    }
    AtlasTexture atlas_texture;

    ctx.note_fullscreen(options.fullscreen);
    ctx.textures().use_gl();

    std::unique_ptr<App> app = start->open(ctx);
    if (!app) return util::fail("the application could not be created");

    // The text of the first frames asks for sizes and glyphs the start-up's atlas lacks. Drawn on
    // screen, they would show it scaled from other sizes and be redrawn after a rebuild a quarter
    // of a second later; drawn unseen first, the first frame shown has them all.
    draw_unseen_frames(ctx, [&] {
        atlas_texture.upload(*io.Fonts); // as every frame's atlas: in GL, one channel (when rebuilt)
        build_frame(*app, ctx, session.window, nullptr);
        after_render(ctx);
    });
    SDL_ShowWindow(session.window);

    bool running = true;
    bool fullscreen = options.fullscreen;
    // After any event the window draws until the interface has settled, then waits again.
    Settle settle;
    bool fonts_uploaded = false;
    bool shown = false; // a frame was drawn on screen
    // The pointer as the window's events put it, over the backend's guess (see pointer.hpp).
    WindowPointer pointer;
    benchlog::FrameLog frame_log;
    MotionSteps motion_steps; // for the frame log alone
    const std::chrono::nanoseconds interval = frame_interval(session.window, vsync);
    std::optional<Context::Clock::time_point> last_frame;
    // The frame on screen, kept to be painted over where only its animations changed; painted
    // whole at the start, after the window was uncovered, resized or shown again, and after the
    // font atlas was uploaded again. Where the window system shows part of the back buffer, the
    // back buffer is the kept frame.
    KeptFrame kept(KeptFrame::Keep::window);
    IdleTrim idle_trim;
    while (running) {
        int timeout = idle_wait_ms;
        if (settle.wanted() || frame_log.continuous()) {
            timeout = 0;
        } else if (auto due = ctx.repaint_deadline()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Context::Clock::now()).count();
            timeout = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, idle_wait_ms));
        }
        if (idle_trim.resting(std::chrono::milliseconds(timeout))) release_free_memory();
        SDL_Event event;
        bool got = timeout == 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
        if (!got && !settle.wanted() && !frame_log.continuous()) {
            auto due = ctx.repaint_deadline();
            if (!due || *due > Context::Clock::now()) continue; // woke for nothing: draw nothing
        }
        while (got) {
            // Under a zoom the interface's points are larger than window units: the pointer is
            // handed over in points.
            const float zoom = ctx.zoom();
            if (zoom != 1 && event.type == SDL_MOUSEMOTION) {
                event.motion.x = static_cast<Sint32>(std::lround(static_cast<float>(event.motion.x) / zoom));
                event.motion.y = static_cast<Sint32>(std::lround(static_cast<float>(event.motion.y) / zoom));
            }
            if (event.type != wake) ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_DROPBEGIN) ctx.set_files_hovering(true);
            if (event.type == SDL_DROPCOMPLETE) ctx.set_files_hovering(false);
            if (event.type == SDL_DROPFILE && event.drop.file) {
                ctx.drop_file(event.drop.file);
                SDL_free(event.drop.file);
            }
            if (event.type == SDL_MOUSEMOTION)
                pointer.moved(ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) pointer.left(ctx);
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_ENTER) pointer.entered();
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_WINDOWEVENT) {
                switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    kept.forget();
                    break;
                default:
                    break;
                }
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) ctx.set_focus(true);
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ctx.set_focus(false);
            }
            // A repaint request wakes the loop through an event of its own; it is no input.
            if (event.type == wake) settle.woken();
            else settle.input();
            got = SDL_PollEvent(&event);
        }
        if (!running) break;
        if (last_frame) {
            const auto early = *last_frame + interval - Context::Clock::now();
            if (early > Context::Clock::duration::zero()) std::this_thread::sleep_for(early);
        }
        last_frame = Context::Clock::now();
        frame_log.begin();
        ctx.clear_repaint_deadline(Context::Clock::now());

        auto commands = ctx.take_commands();
        if (commands.title) SDL_SetWindowTitle(session.window, commands.title->c_str());
        if (commands.fullscreen && *commands.fullscreen != fullscreen) {
            fullscreen = *commands.fullscreen;
            if (fullscreen) {
                // Sized to the monitor before the switch: once SDL counts the window as full
                // screen it reports the monitor's size and ignores new sizes, so where no window
                // manager carries the switch out the window would keep its own size while every
                // layer is laid out for the monitor's, cut at the window's edges.
                SDL_SetWindowBordered(session.window, SDL_FALSE);
                int display = SDL_GetWindowDisplayIndex(session.window);
                if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
                    SDL_SetWindowPosition(session.window, bounds.x, bounds.y);
                    SDL_SetWindowSize(session.window, bounds.w, bounds.h);
                }
                SDL_SetWindowFullscreen(session.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else {
                SDL_SetWindowFullscreen(session.window, 0);
                SDL_SetWindowBordered(session.window, SDL_TRUE);
                SDL_SetWindowSize(session.window, options.width, options.height);
                SDL_SetWindowPosition(session.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            }
        }
        if (commands.close) break;
        if (commands.visible) *commands.visible ? SDL_ShowWindow(session.window) : SDL_HideWindow(session.window);
        if (commands.minimised) *commands.minimised ? SDL_MinimizeWindow(session.window) : SDL_RestoreWindow(session.window);
        if (commands.focus) SDL_RaiseWindow(session.window);

        if (before_frame(ctx) || !fonts_uploaded) {
            atlas_texture.upload(*io.Fonts);
            kept.forget(); // the glyphs of the frame on screen may have moved in the atlas
            idle_trim.rebuilt(Context::Clock::now());
        }
        fonts_uploaded = true;
        const auto [w, h] = build_frame(*app, ctx, session.window, &pointer);

        ImDrawData& data = *ImGui::GetDrawData();
        const FrameDigest digest = frame_digest(data);
        const std::uint64_t whole = digest.whole();
        // A frame that looks like the one on screen is not painted again, and one whose
        // animations alone moved is painted where they are: under a software rasteriser, painting
        // and handing over the window's pixels is much of a frame's cost.
        const KeptFrame::Look look{w, h, app->background_color(), ctx.textures().deleted()};
        const KeptFrame::Painted painted = kept.paint(data, digest, look);
        kept.present(session.window, painted);
        settle.drawn(whole, windows_appearing());
        after_render(ctx);
        idle_trim.drawn();
        const auto drawn_at = Context::Clock::now();
        if (idle_trim.rebuilds_settled(drawn_at) || idle_trim.busy_too_long(drawn_at)) release_free_memory();
        frame_log.end(whole, [&] { return motion_steps.only_motion(data, whole); });
        if (!shown) {
            shown = true;
            app->first_frame_shown(ctx);
        }
    }
    app->on_exit();
    app.reset();
    // While the GL context still exists; handles kept elsewhere release nothing after this.
    ctx.textures().shutdown();
    atlas_texture.release();
    return {};
}

} // namespace toolkit
