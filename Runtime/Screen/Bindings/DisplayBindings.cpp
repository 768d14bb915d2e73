// The natives of the managed class Display: each forwards to the display functions the player's
// display manager installs. The render buffers arrive as two managed RenderBuffer values, and only
// their surface words are handed on; this platform writes neither.
//
// Main thread, like every script.

#include "Runtime/Screen/DisplayFunctions.h"

#include <cstddef>
#include <cstdint>

namespace
{
// The managed RenderBuffer's sequential layout: the texture's instance id, then the surface word,
// whose offset follows the word size.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    void* surface;
};

void** SurfaceWord(void* renderBuffer)
{
    return reinterpret_cast<void**>(static_cast<char*>(renderBuffer) + offsetof(ManagedRenderBuffer, surface));
}

void GetSize(void (*get)(int, int&, int&), int32_t display, int32_t* w, int32_t* h)
{
    if (get == nullptr)
        return;
    int width = *w;
    int height = *h;
    get(display, width, height);
    *w = width;
    *h = height;
}
} // namespace

void Display_CUSTOM_GetSystemExtImpl(int32_t display, int32_t* w, int32_t* h)
{
    if (const DisplayFunctions* functions = GetDisplayFunctions())
        GetSize(functions->getSystemSize, display, w, h);
}

void Display_CUSTOM_GetRenderingExtImpl(int32_t display, int32_t* w, int32_t* h)
{
    if (const DisplayFunctions* functions = GetDisplayFunctions())
        GetSize(functions->getRenderingSize, display, w, h);
}

void Display_CUSTOM_GetRenderingBuffersImpl(int32_t display, void* color, void* depth)
{
    const DisplayFunctions* functions = GetDisplayFunctions();
    if (functions != nullptr && functions->getRenderingBuffers != nullptr)
        functions->getRenderingBuffers(display, SurfaceWord(color), SurfaceWord(depth));
}

void Display_CUSTOM_SetRenderingResolutionImpl(int32_t display, int32_t w, int32_t h)
{
    const DisplayFunctions* functions = GetDisplayFunctions();
    if (functions != nullptr && functions->setRenderingResolution != nullptr)
        functions->setRenderingResolution(display, w, h);
}

void Display_CUSTOM_ActivateDisplayImpl(int32_t display, int32_t width, int32_t height, int32_t refreshRate)
{
    (void)width;
    (void)height;
    (void)refreshRate;
    const DisplayFunctions* functions = GetDisplayFunctions();
    if (functions != nullptr && functions->activate != nullptr)
        functions->activate(display);
}

void Display_CUSTOM_SetParamsImpl(int32_t display, int32_t width, int32_t height, int32_t x, int32_t y)
{
    (void)width;
    (void)height;
    (void)x;
    (void)y;
    const DisplayFunctions* functions = GetDisplayFunctions();
    if (functions != nullptr && functions->setParams != nullptr)
        functions->setParams(display);
}

int32_t Display_CUSTOM_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    const DisplayFunctions* functions = GetDisplayFunctions();
    int relativeX = 0;
    int relativeY = 0;
    const int display = functions != nullptr && functions->relativeMouseAt != nullptr
                            ? functions->relativeMouseAt(x, y, relativeX, relativeY)
                            : 0;
    *rx = relativeX;
    *ry = relativeY;
    return display;
}
