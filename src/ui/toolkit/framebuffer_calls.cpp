/*
 * Looks up the framebuffer calls through SDL into one table shared by the whole process, and
 * offers a blocking wait for the GL commands issued so far.
 */
#include "ui/toolkit/framebuffer_calls.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

namespace toolkit {

const FramebufferCalls& framebuffer_calls()
{
    // The lookups run once, and whatever they give is kept, nulls included: test offscreen() or
    // ok() before calling through a pointer.
    static const FramebufferCalls calls = [] {
        FramebufferCalls c;
        c.gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        c.remove = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        c.bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        c.attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        c.status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
        c.blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        return c;
    }();
    return calls;
}

void finish_offscreen() { glFinish(); }

} // namespace toolkit
