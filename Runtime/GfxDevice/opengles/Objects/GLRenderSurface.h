#pragma once
// The OpenGL device's render-surface record: the device layer's common part, then the objects
// that back it in GL. A surface with a texture id whose record has a GL name lives in that
// texture; any other lives in renderbuffers (colour, or depth with an optional separate stencil).
// Aliases of a surface share its GL objects and one reference count.
//
// Device thread; the shared count changes atomically.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include <cstdint>

// Flags of RenderSurfaceBase::flags the OpenGL device reads.
enum : uint32_t
{
    kGLSurfaceHasMipMaps = 0x02,
    kGLSurfaceSRGB = 0x04,
    // No GL object: never attached, and absent from framebuffer keys.
    kGLSurfaceDummy = 0x40,
    kGLSurfaceAutoGenerateMips = 0x80,
    kGLSurfaceExternalStorage = 0x400,
};

// Rows of the GL format table the surfaces name directly.
constexpr GLFormatIndex kGLFormatRowRGBA8 = 3;
constexpr GLFormatIndex kGLFormatRowStencil8 = 32;

// Store actions of RenderSurfaceBase::storeHint.
enum
{
    kStoreActionKeep = 0,
    kStoreActionDiscard = 1,
};

struct GLRenderSurface : RenderSurfaceBase
{
    int32_t* sharedCount;
    uint32_t renderbuffer;
    int32_t formatIndex;
    uint32_t stencilRenderbuffer;
};
static_assert(sizeof(GLRenderSurface) == 56, "the device layer allocates RenderSurfaceStructSize bytes");

inline GLRenderSurface* AsGLSurface(RenderSurfaceBase* surface)
{
    return static_cast<GLRenderSurface*>(surface);
}
inline const GLRenderSurface* AsGLSurface(const RenderSurfaceBase* surface)
{
    return static_cast<const GLRenderSurface*>(surface);
}

inline bool IsDummySurface(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kGLSurfaceDummy) != 0;
}
