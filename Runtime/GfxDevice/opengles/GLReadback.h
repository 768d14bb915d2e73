#pragma once
// What read-back from the bound render target decides: the channels a GL pixel format carries for
// the copy rules, and which way a grab into a texture went.

#include <cstdint>

// Colour channels (0-3) and alpha (0 or 1) of a GL pixel format; -1 both for formats the copy
// rules do not know.
struct GLCopyChannels
{
    int color;
    int alpha;
};
GLCopyChannels GetCopyChannels(uint32_t glFormat);

enum GLReadbackPath
{
    // Nothing copied (no target, no texture, or a format no path serves).
    kGLReadbackNothing = 0,
    // A whole multisampled source resolved straight into the destination.
    kGLReadbackResolve,
    // A texture source drawn with the blit program.
    kGLReadbackBlitProgram,
    // glCopyTexSubImage2D into the destination texture.
    kGLReadbackCopy,
    // A framebuffer blit into the destination.
    kGLReadbackBlit,
    // Pixels read as RGBA8 and uploaded into the destination.
    kGLReadbackReadAndUpload,
};
