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

// After drawing into a texture or copying into one, before the window's framebuffer is bound
// again: waits until that drawing is done. Mesa's software rasteriser finishes a framebuffer's
// drawing on threads of its own while the next framebuffer's is recorded; a recording begun while
// the last is still in work takes a further one of its own, and each keeps what it last drew to
// and read from (the window's back buffer among them) and its command memory until it is used
// again, which may be never: a window resized to full screen kept its old back buffer, 3.4 MiB,
// and 2.5 MiB of commands. Drawing that is done lets the one recording be used again.
void finish_offscreen();

} // namespace toolkit
