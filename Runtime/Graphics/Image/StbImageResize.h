#pragma once
// The one call the engine makes into stb_image_resize, compiled apart from the engine's own files
// (the library's sources keep their own warnings and macros). The build uses a copy of the system
// header with one more filter, the positive Mitchell kernel.

enum StbResizeFilter
{
    kStbResizeCubicBSpline,
    kStbResizeMitchell,
    // (M(t) + 2/27) x 27/35 for t < 2 with M the Mitchell-Netravali kernel (B = C = 1/3): integrates
    // to 1 and has no negative lobe.
    kStbResizePositiveMitchell,
};

// Channel type 8-bit unsigned (isFloat false) or 32-bit float; alphaChannel -1 for none. Clamped
// edges, linear colour space, alpha taken as premultiplied; scratch memory from ResamplerAllocate.
// Answers the library's result (1 on success).
int StbResize(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth,
              int outputHeight, int outputRowBytes, bool isFloat, int channels, int alphaChannel,
              StbResizeFilter horizontalFilter, StbResizeFilter verticalFilter);

// The kernel the patched library evaluates for kStbResizePositiveMitchell, for tests.
float StbPositiveMitchellKernel(float x);
