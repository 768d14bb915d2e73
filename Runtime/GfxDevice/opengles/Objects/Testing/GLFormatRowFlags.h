#pragma once
// Tests on a format row of the cache the last GLStateCache::Init published, for tests of the
// format rows the device's capabilities choose.

#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include <cstdint>

inline uint32_t PublishedGLFormatFlags(GLFormatIndex index)
{
    return GetGLStateCache()->GetTranslationTables().GetFormatRow(index).flags;
}

inline bool IsGLFormatDepthStencil(GLFormatIndex index)
{
    const uint32_t both = kGLFormatDepth | kGLFormatStencil;
    return (PublishedGLFormatFlags(index) & both) == both;
}

inline bool IsGLFormatFloat(GLFormatIndex index)
{
    return (PublishedGLFormatFlags(index) & (kGLFormatFloat32 | kGLFormatFloat16)) != 0;
}

inline bool IsGLFormatInteger(GLFormatIndex index)
{
    return (PublishedGLFormatFlags(index) & kGLFormatInteger) != 0;
}
