#pragma once
// The framebuffer object calls, which libGL need not export: looked up once through SDL, for the
// kept frame and the kept pictures (the two places that draw into a texture).

#include <SDL_opengl.h>

namespace toolkit {

struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
    // Drawing into a texture works.
    bool offscreen() const { return gen && remove && bind && attach && status; }
    // And copying between framebuffers too.
    bool ok() const { return offscreen() && blit; }
};

// Needs a current GL context on the first call.
const FramebufferCalls& framebuffer_calls();

} // namespace toolkit
