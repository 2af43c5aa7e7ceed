// The anchor of bench/ui/run: Dear ImGui's own demo window, built from the same sources as the
// launcher's, in an SDL2 + OpenGL 3 window of the launcher's size. Like the launcher it sleeps
// until an event comes and then draws a few frames; OVRA_FRAME_CONTINUOUS=1 makes it draw every
// frame. It writes the same frame log (OVRA_FRAME_LOG). OVRA_BENCH_DEMO_FULLSCREEN=1 makes the
// window fill the screen, as big picture does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <SDL_opengl.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl2.h>

#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/frame_log.hpp"

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "ovra-bench-demo: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const char* full = std::getenv("OVRA_BENCH_DEMO_FULLSCREEN");
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = 1180, h = 720;
    SDL_Rect bounds{};
    if (full && std::strcmp(full, "1") == 0 && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // Sized to the screen as well: the virtual display has no window manager.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    }
    SDL_Window* window = SDL_CreateWindow("Dear ImGui demo", x, y, w, h, flags);
    if (!window) {
        std::fprintf(stderr, "ovra-bench-demo: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    benchlog::FrameLog log;
    toolkit::MotionSteps motion;
    // Frames still to draw after the last event: ImGui answers some events a frame or two late.
    int settle = 3;
    bool running = true;
    while (running) {
        SDL_Event event;
        const bool busy = settle > 0 || log.continuous();
        bool got = busy ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, 5000);
        if (!got && !busy) continue;
        while (got) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) running = false;
            settle = 3;
            got = SDL_PollEvent(&event);
        }
        if (settle > 0) --settle;
        log.begin();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Once);
        ImGui::SetNextWindowSize(ImVec2(700, 640), ImGuiCond_Once);
        ImGui::ShowDemoWindow();
        ImGui::Render();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        const std::uint64_t whole = toolkit::draw_digest(*ImGui::GetDrawData());
        log.end(whole, [&] { return motion.only_motion(*ImGui::GetDrawData(), whole); });
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
